#pragma once

#include <cmath>
#include <numbers>

namespace tolvane::dsp
{

/** Pole of a DC blocker (one-pole high-pass) at `hz`: R = exp(-2 pi f / rate). */
inline float dcBlockerPole(double hz, double rate) noexcept
{
    return static_cast<float>(std::exp(-2.0 * std::numbers::pi * hz / rate));
}

/** One step of a DC blocker whose state lives elsewhere: y = R y + (x - previous x). The input difference is
    taken first: added to a large input, a small output would lose its low bits and stall instead of decaying. */
inline float dcBlock(float pole, float& output, float& previousInput, float x) noexcept
{
    output = pole * output + (x - previousInput);
    previousInput = x;
    return output;
}

/** DC blocker (one-pole high-pass) with its own state. */
struct DcBlocker
{
    float previousInput = 0.0f;
    float output = 0.0f;
    float pole = 0.0f;

    float process(float x) noexcept { return dcBlock(pole, output, previousInput, x); }

    void reset() noexcept { previousInput = output = 0.0f; }
};

} // namespace tolvane::dsp
