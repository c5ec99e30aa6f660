#pragma once

#include "framework/materials/Chips.h"

namespace tolvane::test
{

/** A light face's chip palette, filled by position as that face does: all fourteen colours from its ink
    (0xFF15171B) and its red lamp (0xFFD12B2B). */
inline materials::ChipPalette lightChipPalette()
{
    return materials::lightCoatChips (juce::Colour (0xff15171b), juce::Colour (0xffd12b2b));
}

} // namespace tolvane::test
