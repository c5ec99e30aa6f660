#pragma once

// What the board's tuner pieces share of their look: the ink and brass of the tuner sheet and the input jack's
// badge, and the letter-spaced monospaced lettering of the sheet and the paper note.

#include "framework/light/Light.h"

#include <juce_graphics/juce_graphics.h>

namespace board::tuner_look
{

/** The dark ink of the dial, its ticks and hub, and the badge's tuning fork. */
inline constexpr juce::uint32 kInk = 0xff2a2016;
/** The house brass of the dial's rim, the needle's hub and the badge. */
inline const juce::Colour& kBrass = tolvane::light::kBrass;

/** The default monospaced typeface at `size`, letter-spaced by `tracking` (same units as the size). */
inline juce::Font mono(float size, float tracking)
{
    juce::Font font(juce::Font::getDefaultMonospacedFontName(), size, juce::Font::plain);
    if (size > 0.0f && tracking > 0.0f)
        font.setExtraKerningFactor(tracking / size);
    return font;
}

} // namespace board::tuner_look
