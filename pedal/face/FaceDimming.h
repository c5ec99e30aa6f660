#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

/** Opacity steps the dark single-effect faces share: inks at a given alpha and knobs dimmed while they have
    no effect. */
namespace tolvane::pedal
{

/** `c` with its alpha byte set to `a` (0 .. 255). */
inline juce::Colour alphaByte(juce::Colour c, int a)
{
    return c.withAlpha(static_cast<juce::uint8>(a));
}

/** The alpha byte for an opacity `a` of a colour whose own alpha byte is `full`: round(a x full), halves away
    from zero (the same on every build, whatever the rounding mode), nothing at or below 0 or for a value that is
    not a number, `full` at or above 1. */
inline juce::uint8 alphaStep(float a, juce::uint8 full = 255) noexcept
{
    if (!(a > 0.0f))
        return 0;
    if (a >= 1.0f)
        return full;
    return static_cast<juce::uint8>(std::lround(a * static_cast<float>(full)));
}

/** `c` at a fractional opacity `a` of its own alpha (for the opaque inks the faces use, round(255 a)). */
inline juce::Colour alphaOf(juce::Colour c, float a)
{
    return alphaByte(c, alphaStep(a, c.getAlpha()));
}

/** Sets `c`'s opacity only when it differs, so a tick that changes nothing repaints nothing; juce::Component keeps
    the opacity in 8 bits and ignores a setting that lands on the byte it holds, so a slow fade still reaches its
    exact end. */
inline void fadeTo(juce::Component& c, float alpha)
{
    if (c.getAlpha() != alpha)
        c.setAlpha(alpha);
}

/** The same for a control the face may not have made (a row whose parameter is missing): nothing then. */
template <typename C>
void fadeTo(const std::unique_ptr<C>& c, float alpha)
{
    if (c != nullptr)
        fadeTo(*c, alpha);
}

/** Which of `knobs` are dimmed now: bit i for knob i, set below 0.99 opacity. */
template <typename Knobs>
std::uint64_t knobDimMask(const Knobs& knobs)
{
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < knobs.size(); ++i)
        if (knobs[i].getAlpha() < 0.99f)
            mask |= std::uint64_t{1} << i;
    return mask;
}

} // namespace tolvane::pedal
