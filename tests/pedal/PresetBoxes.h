#pragma once

// Face suites reach into the preset bar's list and write the older presets file by hand; these keep that in
// one place.

#include <juce_core/juce_core.h>

namespace tolvane::test
{

/** The item id of the entry called `name` in a preset list box, or 0 when there is none. */
template <typename Box>
int presetItemId(const Box& box, const juce::String& name)
{
    for (int i = 0; i < box.getNumItems(); ++i)
        if (box.getItemText(i) == name)
            return box.getItemId(i);
    return 0;
}

/** Writes an older-form presets file whose root element is `rootTag`, with `rootAttributes` on it and
    `entries` inside; false when the file cannot be written. */
inline bool writeOlderPresets(const juce::File& file,
                              const juce::String& rootTag,
                              const juce::String& rootAttributes,
                              const juce::String& entries)
{
    return file.replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<" + rootTag + rootAttributes + ">" +
                                entries + "</" + rootTag + ">");
}

} // namespace tolvane::test
