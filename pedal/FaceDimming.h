#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

/** Opacity steps the dark single-effect faces share: inks at a given alpha and knobs dimmed while they have
    no effect. */
namespace tolvane::pedal
{

/** `c` with its alpha byte set to `a` (0 .. 255). */
inline juce::Colour alphaByte(juce::Colour c, int a)
{
    return c.withAlpha(static_cast<juce::uint8>(a));
}

/** `c` at a fractional alpha: nothing at or below 0, opaque at or above 1, else round(255 a). Rounding here
    rather than in juce::Colour keeps the pictures the same on every build. */
inline juce::Colour alphaOf(juce::Colour c, float a)
{
    const int byte = a <= 0.0f ? 0 : (a >= 1.0f ? 255 : static_cast<int>(std::lround(255.0f * a)));
    return alphaByte(c, byte);
}

/** Sets `c`'s opacity only when it differs, so a tick that changes nothing repaints nothing. */
inline void fadeTo(juce::Component& c, float alpha)
{
    if (c.getAlpha() != alpha)
        c.setAlpha(alpha);
}

/** Stores in `held` which of `knobs` are dimmed now (bit i for knob i, below 0.99 opacity) and says whether
    that changed. The static layer draws each knob's well at its knob's opacity, so a change means that layer
    must be drawn again. */
template <typename Knobs>
bool takeKnobDimMask(const Knobs& knobs, std::uint64_t& held)
{
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < knobs.size(); ++i)
        if (knobs[i].getAlpha() < 0.99f)
            mask |= std::uint64_t{1} << i;
    if (mask == held)
        return false;
    held = mask;
    return true;
}

} // namespace tolvane::pedal
