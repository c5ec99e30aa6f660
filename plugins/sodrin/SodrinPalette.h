#pragma once

#include <juce_graphics/juce_graphics.h>

/** Sodrin's colours, 32-bit ARGB, fixed for the life of the program. */
namespace sodrin_ui::col
{
inline const juce::Colour ember1{0xfff2a07a};   // light ember: key tops, lamp centres, typing box
inline const juce::Colour ember2{0xffd7572e};   // the accent: keys, lamps, rules, glows
inline const juce::Colour ember3{0xff8f3318};   // dark ember: key and lamp edges
inline const juce::Colour emberMid{0xffd99a72}; // subtitle, readouts, "BYPASS", mode names
inline const juce::Colour bone{0xffece4d3};     // title, version text, wave start
inline const juce::Colour label{0xffd9d4cc};    // engraved names
inline const juce::Colour faint{0xff6a6a70};    // unselected segment labels, inactive mode names
inline const juce::Colour ledwhite{0xfff6eccb}; // the power lamp
inline const juce::Colour body1{0xff1c1c1f};    // enclosure gradient, top
inline const juce::Colour body2{0xff141416};    // enclosure gradient, at 0.55
inline const juce::Colour body3{0xff0a0a0b};    // enclosure gradient, bottom
} // namespace sodrin_ui::col
