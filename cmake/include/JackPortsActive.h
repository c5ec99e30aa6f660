#pragma once

// Forced into every file of juce_shared, before JUCE's own includes (cmake/JuceShared.cmake).
//
// JUCE's JACK device counts a port as an active channel only while it is connected. Each time a connection is
// made or broken (a patchbay, a probe, the program's own start), it stops its callback, changes its channel set
// and starts the callback again, while its process thread counts the channels before it takes the callback's
// lock. A process call that counted the old set and was held up until the callback was back (a busy machine, a
// thread without real-time priority) hands the stand-alone wrapper a channel count it was not prepared for: the
// wrapper then reads and writes channel pointers past the ones it was given, and the program crashes.
//
// Here every port of the program's own client counts as connected, always: the channel set is fixed when the
// device opens and never changes under a running callback. An unconnected JACK input reads as silence and an
// unconnected output goes nowhere, so nothing a player hears changes.
//
// How: the macro renames JUCE's wrapper of jack_port_connected and its calls alike (its library symbol, named by
// the wrapper's string, stays the real one). The calls pass a `jack_port_t*`, so they take the overload below,
// an exact match; JUCE's renamed wrapper takes a `const jack_port_t*` and is left unused. The library's own
// declaration is read first, before the macro exists.

#if __has_include(<jack/jack.h>)
#include <jack/jack.h>

namespace juce
{
inline int tolvaneJackPortCountsAsConnected(jack_port_t*) noexcept
{
    return 1;
}
} // namespace juce

#define jack_port_connected(port) tolvaneJackPortCountsAsConnected(port)
#endif
