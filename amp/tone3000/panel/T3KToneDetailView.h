#pragma once

// One tone: BACK and the TONE3000 mark, its picture, title, meta line, creator and description, the VIEW ON
// TONE3000 link, and its captures in the list (the footer adds ADD ALL when there are two or more). Narrow
// panels stack the parts; wide ones put the captures in the right half. Message thread.

#include "amp/tone3000/panel/T3KLayout.h"

namespace vantrel_ui
{

struct T3KToneDetailView
{
    static void layout(T3KPanel& panel, juce::Rectangle<int>& r, T3KLayout::FooterRow footer);
    static void paint(T3KPanel& panel, juce::Graphics& g);

    /** After the list has its final height: rows that would end just above its bottom are shortened so that the
        top of the next one shows, and the player sees that the list scrolls. */
    static void fitRows(T3KPanel& panel);
};

} // namespace vantrel_ui
