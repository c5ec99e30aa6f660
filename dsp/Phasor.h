#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tolvane::dsp
{

/** The phase of an oscillator in 0..1, advanced by `increment` (frequency / rate) per sample, kept in `Real`.
    `Phasor` keeps it in single precision; a very slow oscillator kept that way drifts off its speed (near a
    phase of 1 a float's step is 6e-8 of a turn), so `PhasorOf<double>` holds one whose speed must be exact. */
template <typename Real>
struct PhasorOf
{
    Real phase = 0;
    Real increment = 0;

    /** Returns the phase and advances it, wrapping at 1. */
    Real next() noexcept
    {
        const Real p = phase;
        phase += increment;
        if (phase >= Real(1))
            phase -= Real(1);
        return p;
    }

    /** sin(2 pi x next()): a sine oscillator's sample. */
    float nextSine() noexcept { return sine(next()); }

    /** The same through fastSine: for oscillators run every sample, where the library's sine would be most of
        their cost. */
    float nextFastSine() noexcept { return fastSine(static_cast<float>(next())); }

    /** sin(2 pi p) in single precision. */
    static float sine(Real p) noexcept { return std::sin(2.0f * std::numbers::pi_v<float> * static_cast<float>(p)); }

    /** The triangle wave asin(sin(2 pi p)) x 2 / pi for any finite p, without either library call: 0 at p = 0,
        1 at a quarter turn, -1 at three quarters, straight lines between. */
    static float triangle(float p) noexcept
    {
        const float r = p - std::nearbyint(p);
        const float a = std::fabs(r);
        return std::copysign(4.0f * std::min(a, 0.5f - a), r);
    }

    /** sin(2 pi p) for any finite p without a library call, within 1e-6 of `sine`: the phase is folded into a
        quarter turn either side of 0 and an odd polynomial (Taylor to x^11) does the rest. Branch-free, so a loop
        of them vectorises. For engines that run many sines per sample. */
    static float fastSine(float p) noexcept
    {
        const float r = p - std::nearbyint(p); // -0.5 .. 0.5 turns
        const float a = std::fabs(r);
        // sin(2 pi (1/2 - a)) = sin(2 pi a): fold the outer quarter turns in, keeping the sign.
        const float x = std::copysign(2.0f * std::numbers::pi_v<float> * std::min(a, 0.5f - a), r);
        return sineSeries(x);
    }

    /** sin(x) for |x| <= pi/2 by its odd series to the x^11 term (at pi/2 the next term is below 6e-8), for a float
        or a vector of floats, each lane with the same steps: the one series behind every folded fast sine. */
    template <class Value>
    static Value sineSeries(Value x) noexcept
    {
        const Value x2 = x * x;
        return x * (1.0f + x2 * (-1.0f / 6.0f + x2 * (1.0f / 120.0f + x2 * (-1.0f / 5040.0f
                    + x2 * (1.0f / 362880.0f + x2 * (-1.0f / 39916800.0f))))));
    }
};

/** The single-precision phase. */
using Phasor = PhasorOf<float>;

} // namespace tolvane::dsp
