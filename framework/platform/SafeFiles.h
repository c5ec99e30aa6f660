#pragma once

#include <juce_core/juce_core.h>

namespace tolvane
{

/** Replaces `target` with `text` (written as UTF-8, as given) through a hidden temporary sibling that is
    renamed over it, so a reader never sees half a file and a failed write leaves the old file alone.
    Creates the parent folder when missing. Returns false when anything fails. */
bool replaceFileAtomically(const juce::File& target, const juce::String& text);

/** Moves a file that exists but cannot be used out of the way, to "<name>.broken-<unix time>" beside it,
    before something writes a fresh one. Returns the new location, or a default `juce::File` when the file
    could not be moved. */
juce::File moveAsideBroken(const juce::File& file);

} // namespace tolvane
