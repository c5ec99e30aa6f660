#pragma once

// The player's own tones: the user row (picture, name, SIGN OUT), the DELETE TONE3000 ACCOUNT link, the chips
// of the downloaded, favourite and created lists, and those tones in the list. Message thread.

#include "amp/tone3000/panel/T3KLayout.h"

namespace vantrel_ui
{

struct T3KOwnTonesView
{
    static void layout(T3KPanel& panel, juce::Rectangle<int>& r, T3KLayout::FooterRow footer);
    static void paint(T3KPanel& panel, juce::Graphics& g);
};

} // namespace vantrel_ui
