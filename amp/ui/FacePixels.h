#pragma once

// The rounding rules, the device pixel scale and the shadow ink that the amp face's drawing and placing share.
// Message thread.

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>

namespace vantrel_ui::face_pixels
{

/** Nearest integer, halves to even (the layout's rounding). */
inline int even(float v)
{
    return (int)std::nearbyint(v);
}

/** Nearest integer, halves away from zero. */
inline int away(float v)
{
    return (int)std::round(v);
}

/** `c` with alpha `a` (clamped to 0..1) as a byte, rounded halves to even. */
inline juce::Colour alpha(juce::Colour c, float a)
{
    const float clamped = std::clamp(a, 0.0f, 1.0f);
    return c.withAlpha((juce::uint8)even(255.0f * clamped));
}

/** Device pixels per logical pixel of `g`; 1 when the context reports nothing usable. */
inline float physicalScale(juce::Graphics& g)
{
    const auto s = g.getInternalContext().getPhysicalPixelScaleFactor();
    return s > 0.0f && std::isfinite(s) ? s : 1.0f;
}

/** The shadow printed under lettering on wood. */
inline const juce::Colour kShadowInk{0xa6000000};

} // namespace vantrel_ui::face_pixels
