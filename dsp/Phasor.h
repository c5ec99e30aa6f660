#pragma once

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

    /** sin(2 pi p) in single precision. */
    static float sine(Real p) noexcept { return std::sin(2.0f * std::numbers::pi_v<float> * static_cast<float>(p)); }
};

/** The single-precision phase. */
using Phasor = PhasorOf<float>;

} // namespace tolvane::dsp
