#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace tolvane::pedal
{

/** How the XML text of a saved state is laid out. Every pedal writes one line; `wrapped` (CR LF line ends,
    60 columns) exists for the one pedal whose older versions wrote that form and whose readers expect it. */
enum class XmlTextForm
{
    singleLine,
    wrapped
};

/** What a pedal adds to the shell's saved state. Every hook may be empty.

    - `accepts` receives a root of our own state type before anything changes: a program whose state type other
      programs share tells its own blocks from theirs there (false changes nothing at all).
    - `decorate` receives the root element ("PARAMS") after the tree was turned into XML and before it is
      stored: the pedal adds or removes its own attributes and children there.
    - `migrate` receives a restored root of our own before it replaces the tree: older numberings are brought
      up to date there.
    - `afterReplace` receives the same root after the tree was replaced: state that lives outside the tree
      (a file path, a child element) is applied there. A block that is not ours never reaches it.

    All hooks run on the message thread. */
struct StateHooks
{
    XmlTextForm form = XmlTextForm::singleLine;
    std::function<bool(const juce::XmlElement&)> accepts;
    std::function<void(juce::XmlElement&)> decorate;
    std::function<void(juce::XmlElement&)> migrate;
    std::function<void(const juce::XmlElement&)> afterReplace;
};

/** The saved state of a pedal: the parameter tree as XML in JUCE's binary wrapping.

    The block is the 32-bit little-endian magic "VC2!", a 32-bit little-endian length equal to the block size
    minus 9, the XML text in UTF-8 (with the XML header) and a terminating zero byte.

    Reading ignores a block shorter than 9 bytes, with another magic, with a length of 0 or less, whose text
    nests deeper than our formats do or does not parse, and any block whose root is not the tree's state type
    ("PARAMS", case ignored): such a block changes nothing. A restored parameter value that is not a finite
    number becomes the parameter's default.

    Threads: message thread only (the tree's own lock guards the replacement). */
class StateCodec
{
public:
    /** Writes the tree, decorated by the hooks, into `destination` (replacing its content). Writes nothing when
        the tree's state is invalid. */
    static void
    write(juce::AudioProcessorValueTreeState& tree, const StateHooks& hooks, juce::MemoryBlock& destination);

    /** Restores a block written by `write` (or by an older version of the pedal). Returns true when the tree
        was replaced. */
    static bool
    read(juce::AudioProcessorValueTreeState& tree, const StateHooks& hooks, const void* data, int sizeInBytes);
};

} // namespace tolvane::pedal
