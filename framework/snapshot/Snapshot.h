#pragma once

// The snapshot hook of every face: a PNG picture of a component, asked for through the environment
// (TOLVANE_SNAPSHOT_DIR, TOLVANE_SNAPSHOT_NAME, TOLVANE_SNAPSHOT_SCALE, TOLVANE_SNAPSHOT_TICKS), written once and
// followed by the program's end with an exit status that says whether the picture was written. Message thread.

#include <juce_gui_basics/juce_gui_basics.h>

namespace tolvane::snapshot
{

/** What the environment asks for. */
struct Request
{
    /** TOLVANE_SNAPSHOT_DIR is set and not empty. */
    bool asked = false;

    /** The PNG to write; empty when the request is refused. */
    juce::File file;

    /** Why nothing will be written ("" when `file` is set). */
    juce::String refusal;

    /** Pixels per component unit: TOLVANE_SNAPSHOT_SCALE when it is a finite number in (0, 8], else 2. */
    float scale = 2.0f;

    /** The timer tick on which to take it: TOLVANE_SNAPSHOT_TICKS when that is a whole number of 4 or more,
        else 3. */
    int tick = 3;
};

/** Reads the request. The file is "<TOLVANE_SNAPSHOT_NAME or defaultName>.png" inside TOLVANE_SNAPSHOT_DIR;
    a folder that is not absolute, or a name that is empty or holds "/", "\" or "..", is refused. With
    `readScale` false the scale stays 2 whatever the environment says. */
Request fromEnvironment(const juce::String& defaultName, bool readScale = true);

/** The component and its children painted into an image at `scale`, clipped to its bounds. */
juce::Image render(juce::Component& component, float scale);

/** Writes `image` as PNG to `file` through a temporary sibling renamed over it; an older file of that name
    is deleted first, so a failed write never leaves a stale picture behind. On failure `why` (when given) says
    what went wrong. */
bool writeImage(const juce::Image& image, const juce::File& file, juce::String* why = nullptr);

/** `render` then `writeImage`. */
bool write(juce::Component& component, const juce::File& file, float scale, juce::String* why = nullptr);

/** Carries out a request: writes the picture (or refuses it), telling standard error why when nothing was
    written. True only when the file was written. */
bool take(juce::Component& component, const Request& request);

/** Ends the running program with `status` as its exit status (does nothing outside an application). */
void quitProgram(int status);

} // namespace tolvane::snapshot
