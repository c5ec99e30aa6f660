#pragma once

#include "widgets/ChipRow.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tolvane::widgets
{

/** Where the parts of a drawn tray of `count` equal segments sit in a `width` x `height` component (component
    units): the tray, each segment's start, its lamp, the lit key and the places dividers can take. */
struct TrayGeometry
{
    float trayWidth = 0.0f, trayHeight = 0.0f, corner = 0.0f; ///< the recess: width - 1, height - 2, half-height
    int count = 1;
    float segmentWidth = 0.0f;
    float lampWidth = 0.0f, lampHeight = 2.2f, lampTop = 0.0f; ///< lamps are never wider than 16
    float keyWidth = 0.0f, keyHeight = 0.0f, keyTop = 2.6f;

    static TrayGeometry of(int width, int height, int count) noexcept;

    /** The left edge of segment i (a divider before it stands there). */
    float segmentX(int i) const noexcept { return static_cast<float>(i) * segmentWidth + 0.5f; }
    /** The lamp under segment i. */
    juce::Rectangle<float> lamp(int i) const noexcept;
    /** The lit key on segment i. */
    juce::Rectangle<float> key(int i) const noexcept;
    /** Segment i's label area. */
    juce::Rectangle<float> labelArea(int i) const noexcept;
};

/** Draws a tray row: segments lit where `litMask` has a bit (bit 0 the first), the label of `dimmedIndex`
    faded, no divider beside a lit segment; a `count` below 1 draws the empty tray. Message thread, inside a
    paint. */
void paintTrayRow(juce::Graphics& g,
                  const TrayPaint& paint,
                  const juce::StringArray& items,
                  int count,
                  unsigned litMask,
                  int dimmedIndex,
                  int width,
                  int height);

} // namespace tolvane::widgets
