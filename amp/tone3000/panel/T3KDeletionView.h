#pragma once

// The account-deletion advice: the account belongs to TONE3000, so the view offers to email its support (the
// player is signed out here) or CANCEL back to the own tones. It shares the sign-in view's card. Message thread.

#include "amp/tone3000/panel/T3KLayout.h"

namespace vantrel_ui
{

struct T3KDeletionView
{
    static void layout(T3KPanel& panel, juce::Rectangle<int>& r, T3KLayout::FooterRow footer);
    static void paint(T3KPanel& panel, juce::Graphics& g);

    /** The address "EMAIL TONE3000" opens: the service's support address with the subject filled in. */
    static juce::String mailAddress(const T3KPanel& panel);
};

} // namespace vantrel_ui
