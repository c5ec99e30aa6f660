#pragma once

// The name a program's JACK client registers under. JUCE's audio devices are compiled once, into juce_shared,
// where no program name exists; JUCE's JACK code asks for the name through JUCE_JACK_CLIENT_NAME, which the build
// points at `tolvane::jackClientName()` (cmake/JuceShared.cmake). A stand-alone program sets its own name at
// start, before it opens an audio device; until then (and in tests) the name is "Tolvane".

namespace tolvane
{

/** Sets the client name: `name` is copied, cut to JACK's 63-byte limit at a whole UTF-8 character; an empty or
    null name leaves the name as it is. Call it on the message thread before any audio device is opened. */
void setJackClientName(const char* name) noexcept;

/** The client name: never null, never empty. */
const char* jackClientName() noexcept;

} // namespace tolvane
