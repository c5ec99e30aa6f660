#pragma once

#include <juce_core/juce_core.h>

namespace tolvane
{

/** The file mode `replaceFileAtomically` leaves to the usual defaults. */
inline constexpr int kDefaultFileMode = -1;

/** Replaces `target` with `text` (written as UTF-8, as given) through a hidden temporary sibling that is
    renamed over it, so a reader never sees half a file and a failed write leaves the old file alone.
    Creates the parent folder when missing. Returns false when anything fails.

    `fileMode` (for example 0600 for a file holding a secret), when given, is the mode the temporary file is
    created with, exclusively and not through a symbolic link, so the text never exists on disk under looser
    permissions, not even for a moment. */
bool replaceFileAtomically(const juce::File& target, const juce::String& text, int fileMode = kDefaultFileMode);

/** Moves a file that exists but cannot be used out of the way, to "<name>.broken-<unix time>" beside it,
    before something writes a fresh one. Returns the new location, or a default `juce::File` when the file
    could not be moved. */
juce::File moveAsideBroken(const juce::File& file);

} // namespace tolvane
