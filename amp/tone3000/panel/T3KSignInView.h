#pragma once

// The sign-in view: the wordmark, what TONE3000 offers, a hint (or the address to open by hand with COPY while
// the browser sign-in waits), SIGN IN and NOT NOW, and DONE in the footer. Its card (wordmark, paragraph, two
// buttons) is also the deletion advice's. Message thread.

#include "amp/tone3000/panel/T3KLayout.h"

namespace vantrel_ui
{

struct T3KSignInView
{
    /** Lays out the view's part of `r`. */
    static void layout(T3KPanel& panel, juce::Rectangle<int>& r, T3KLayout::FooterRow footer);
    static void paint(T3KPanel& panel, juce::Graphics& g);

    /** The card shared with the deletion advice; `signIn` adds the hint (or address row) and DONE. */
    static void layoutCard(T3KPanel& panel, juce::Rectangle<int>& r, T3KLayout::FooterRow footer, bool signIn);
    /** Draws the wordmark and leaves the paragraph's ink and font set. */
    static void paintCard(T3KPanel& panel, juce::Graphics& g);
};

} // namespace vantrel_ui
