#pragma once

// Catalogue browsing: the search field in its painted box, the gear chips and the ADJUSTABLE filter, and the
// trending or found tones in the list. Message thread.

#include "amp/tone3000/panel/T3KLayout.h"

namespace vantrel_ui
{

struct T3KCatalogueView
{
    static void layout(T3KPanel& panel, juce::Rectangle<int>& r, T3KLayout::FooterRow footer);
    static void paint(T3KPanel& panel, juce::Graphics& g);
};

} // namespace vantrel_ui
