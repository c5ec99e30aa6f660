#pragma once

// A program's window on a screen smaller than its face: the face is shown smaller as a whole, so the window, its
// title bar with "Options" and its close button among it, lies inside the display's usable area.

#include <juce_audio_processors/juce_audio_processors.h>

namespace tolvane
{

/** The scale at which a face of `face` size fits `area` inside a window that adds `frame` to it (title bar, borders,
    notices): 1 when it fits at full size, less when it does not (never more). */
float faceScaleToFit(juce::Point<int> face, juce::Point<int> frame, juce::Rectangle<int> area);

/** Where a window of `size` goes inside `area`: at `wanted` moved the least to lie inside it, or centred when
    `centre`; its top-left corner stays inside the area when it is larger. */
juce::Point<int> placeInside(juce::Point<int> size, juce::Rectangle<int> area, juce::Point<int> wanted, bool centre);

/** Fits `window`, which shows `face`, into `area`: the face scaled down by `faceScaleToFit` (its own layout
    unchanged), and the window placed inside the area, centred when the face had to be scaled. The window follows
    its face's size on its own (as the stand-alone wrapper's does). */
void fitWindowInto(juce::Component& window, juce::AudioProcessorEditor& face, juce::Rectangle<int> area);

/** `fitWindowInto` the usable area of the display the window is on (the main one when it is on none). */
void fitWindowOnDisplay(juce::Component& window, juce::AudioProcessorEditor& face);

} // namespace tolvane
