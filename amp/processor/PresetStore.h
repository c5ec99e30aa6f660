#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace vantrel
{

/** One user preset: a name and a copy of the session tree. */
struct UserPreset
{
    /** The preset's name, unique in its store. */
    juce::String name;

    /** The session tree the preset recalls. */
    juce::ValueTree state;
};

/** The player's user presets, kept in one file ("Presets.xml") shared by the amp program and the amp inside the
    board. Message thread. */
class PresetStore
{
public:
    /** A store over `presetsFile` (none: a store that can neither read nor write); nothing is read yet. */
    explicit PresetStore(juce::File presetsFile = {});

    /** The presets file: TOLVANE_VANTREL_PRESETS when set and not empty, else "Presets.xml" beside the library
        folder. */
    static juce::File defaultFile();

    /** The cleaned form of a preset name: line breaks and tabs become spaces, white space is trimmed, and the
        name is cut to 40 characters. */
    static juce::String cleanName(const juce::String& text);

    /** Replaces `presets` with the contents of the file (empty when it is missing, no regular file, nested deeper
        than our formats or not a presets file). */
    void reload();

    /** Writes `presets` to the file (`tolvane::replaceFileAtomically`); true when the file is in place. A file
        there that is not a presets file is first moved aside to "Presets.xml.broken-<unix time>". */
    bool write();

    /** Adds or replaces the preset `name` (cleaned) in the file as it is now and writes it back, holding the
        file's advisory lock ("Presets.xml.lock") from the read to the write; the name saved under, or "" when
        writing failed. */
    juce::String save(const juce::String& name, const juce::ValueTree& state);

    /** The preset of exactly that name, or nullptr. */
    const UserPreset* find(const juce::String& name) const;

    /** The presets file. */
    juce::File file;

    /** The presets in file order. */
    std::vector<UserPreset> presets;
};

/** Whether every property of `a` but "preset" has the same text in `b` (a property `b` lacks counts as empty).
    Children are not compared. One direction only: a preset matches a sound when both directions hold. */
bool statesMatch(const juce::ValueTree& a, const juce::ValueTree& b);

} // namespace vantrel
