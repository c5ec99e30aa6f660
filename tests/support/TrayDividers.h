#pragma once

// Whether a tray chip row draws a divider at a place: found by drawing the row again with its divider strokes made
// invisible and looking for a change near that place.

#include "widgets/SegChip.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tolvane::test
{

/** Whether `row` (drawn as a tray) draws a divider within a pixel or two of x (row units). */
inline bool dividerAt(tolvane::widgets::SegChip& row, float x)
{
    constexpr float scale = 4.0f;
    const auto with = row.createComponentSnapshot(row.getLocalBounds(), true, scale);
    const auto paint = *row.trayPaint;
    row.trayPaint->dividerDark = row.trayPaint->dividerLight = juce::Colours::transparentBlack;
    const auto without = row.createComponentSnapshot(row.getLocalBounds(), true, scale);
    row.trayPaint = paint;
    bool differs = false;
    for (int px = static_cast<int>((x - 1.0f) * scale); px <= static_cast<int>((x + 2.0f) * scale); ++px)
        for (int py = 0; py < with.getHeight(); ++py)
            differs = differs || with.getPixelAt(px, py) != without.getPixelAt(px, py);
    return differs;
}

} // namespace tolvane::test
