#pragma once

// The colours of the board's pedal tiles: brass, cream, the nameplate's paper and ink, the labels and the amber
// lamp. Every source file that draws a tile or one of its controls takes them from here.

#include <juce_graphics/juce_graphics.h>

namespace pimmet_ui
{

/** The palette every source file that draws pedal tiles uses. */
namespace col
{
inline const juce::Colour brass1{0xfff2d489};
inline const juce::Colour brass2{0xffc39b46};
inline const juce::Colour brass3{0xff6f5320};
inline const juce::Colour cream{0xffefe6d2};
inline const juce::Colour plate1{0xfff3ead6};
inline const juce::Colour plate2{0xffe2d6bd};
inline const juce::Colour plateInk{0xff26332e};
inline const juce::Colour label{0xffe7ece6};
inline const juce::Colour amber1{0xffffd98a};
inline const juce::Colour amber2{0xffff9d2e};
inline const juce::Colour subInk{0xffb9b2a2};
} // namespace col

} // namespace pimmet_ui
