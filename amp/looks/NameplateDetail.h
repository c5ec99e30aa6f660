#pragma once

// The nameplate's lettering rule, declared here only so that tests can reach it; nothing else calls it.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantrel_ui::detail
{

/** How drawLeftWhole sets a text: one or two lines, the font height chosen and where the lines go. */
struct LeftWholeLayout
{
    int lines = 0;        ///< 0 (nothing drawn), 1 or 2
    bool ellipsis = false; ///< the one-line fallback, cut with an ellipsis
    juce::String first, second;
    float height = 0;      ///< font height used
    float y0 = 0;          ///< top of line one (two lines)
    float bottom = 0;      ///< where the lettering ends
};

/** Names longer than this skip the two-line search: no two lines of a plate's strip could hold them, and
    the search costs each candidate break two measurements. */
inline constexpr int kLongestBrokenName = 200;

LeftWholeLayout layoutLeftWhole(const juce::String& text, const juce::Font& font, juce::Rectangle<float> area, float top);

/** Draws `text` left-aligned in `area` on one line or two, shrinking the font before breaking and breaking
    between words where it can; leaves the font used set on `g`. `bottom`, when given, receives where the
    lettering ends; `top` >= 0 places a two-line layout's first line. */
void drawLeftWhole(juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Rectangle<float> area,
                   float* bottom, float top);

} // namespace vantrel_ui::detail
