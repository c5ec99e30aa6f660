#pragma once

#include <cmath>
#include <numbers>

namespace tolvane::dsp
{

/** The phase of an oscillator in 0..1, advanced by `increment` (frequency / rate) per sample. */
struct Phasor
{
    float phase = 0.0f;
    float increment = 0.0f;

    /** Returns the phase and advances it, wrapping at 1. */
    float next() noexcept
    {
        const float p = phase;
        phase += increment;
        if (phase >= 1.0f)
            phase -= 1.0f;
        return p;
    }

    /** sin(2 pi x next()): a sine oscillator's sample. */
    float nextSine() noexcept { return sine(next()); }

    /** sin(2 pi p) in single precision. */
    static float sine(float p) noexcept { return std::sin(2.0f * std::numbers::pi_v<float> * p); }
};

} // namespace tolvane::dsp
