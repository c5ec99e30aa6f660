#pragma once

#include "framework/materials/Enclosure.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>

/** Drawing steps that the dark single-effect pedals share, in pedal units (the body is 360 x 686). */
namespace tolvane::pedal::FaceRecipes
{

/** The body's fill: `top` at the top-left corner, `mid` at 0.55 of the way, `bottom` at the bottom-right one. */
inline juce::ColourGradient darkBody(juce::Colour top, juce::Colour mid, juce::Colour bottom)
{
    juce::ColourGradient body(top, 0.0f, 0.0f, bottom, tolvane::materials::kBodyWidth, tolvane::materials::kBodyHeight,
                              false);
    body.addColour(0.55, mid);
    return body;
}

/** `value` to the nearest whole number, a half going to the even one (12.5 gives 12, 13.5 gives 14), as every
    readout rounds; a value that is not finite gives 0. */
inline long long wholeToEven(double value)
{
    const double n = std::nearbyint(value);
    return static_cast<long long>(std::isfinite(n) ? std::clamp(n, -1.0e15, 1.0e15) : 0.0);
}

/** A 0..1 knob value as a whole per cent (ties to even, so 0.125 reads "12"); a value that is not finite reads
    "0". */
inline juce::String wholePercent(double value)
{
    return juce::String(wholeToEven(value * 100.0));
}

/** The hairline under the title: 1.4 units high at y 77, `halfWidth` either side of the centre (x 180), in
    `colour` at the middle and fading out to both ends. */
inline void paintTitleRule(juce::Graphics& g, juce::Colour colour, float halfWidth)
{
    constexpr float centre = 180.0f, y = 77.0f;
    const juce::Colour clear = colour.withAlpha(0.0f);
    g.setGradientFill(juce::ColourGradient(clear, centre - halfWidth, y, colour, centre, y, false));
    g.fillRect(juce::Rectangle<float>(centre - halfWidth, y, halfWidth, 1.4f));
    g.setGradientFill(juce::ColourGradient(colour, centre, y, clear, centre + halfWidth, y, false));
    g.fillRect(juce::Rectangle<float>(centre, y, halfWidth, 1.4f));
}

} // namespace tolvane::pedal::FaceRecipes
