#pragma once

// The chip strips: DOWNLOADED, FAVORITES and CREATED over the own tones; ALL, AMP, AMP + CAB, PEDAL and the
// ADJUSTABLE filter (with its note) over the catalogue. Painted by the panel, clicked through its hit areas.
// Message thread.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantrel_ui
{

class T3KPanel;

struct T3KChips
{
    /** Makes the current view's chips and wraps them into rows at the top of `r` (with the adjustable filter's
        note under them), taken off `r`; no chips for a view without a strip. */
    static void layout(T3KPanel& panel, juce::Rectangle<int>& r);

    /** The chips, the divider before ADJUSTABLE and the filter's note. */
    static void paint(T3KPanel& panel, juce::Graphics& g);
};

} // namespace vantrel_ui
