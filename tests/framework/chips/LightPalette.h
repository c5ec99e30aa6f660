#pragma once

#include "framework/materials/Chips.h"

namespace tolvane::test
{

/** A light face's chip palette, filled by position as that face does: all fourteen colours from its ink
    (0xFF15171B) and its red lamp (0xFFD12B2B). */
inline materials::ChipPalette lightChipPalette()
{
    using materials::brighten;
    const juce::Colour ink (0xff15171b), red (0xffd12b2b);
    return { false,
             ink.withAlpha ((juce::uint8) 0x29),
             ink.withAlpha ((juce::uint8) 0x14),
             brighten (ink, 0.55f),
             brighten (ink, 0.2f),
             ink,
             juce::Colour (0xfffafaf7),
             ink.withAlpha ((juce::uint8) 0xb8),
             ink,
             red,
             brighten (ink, 0.55f),
             brighten (ink, 0.2f),
             ink,
             juce::Colour (0xfffafaf7),
             juce::Colour (0x8c3a3c42) };
}

} // namespace tolvane::test
