#pragma once

#include <cmath>
#include <numbers>

namespace tolvane::dsp
{

/** Coefficient of a one-pole low-pass at `hz`: c = 1 - exp(-2 pi f / rate). */
inline float lowPassCoefficient(double hz, double rate) noexcept
{
    return static_cast<float>(1.0 - std::exp(-2.0 * std::numbers::pi * hz / rate));
}

/** One-pole low-pass: y = y + (x - y) x c. */
struct OnePole
{
    float state = 0.0f;
    float coefficient = 1.0f;

    float process(float x) noexcept
    {
        state += (x - state) * coefficient;
        return state;
    }
};

/** Envelope follower step: e moves toward `magnitude` with the attack coefficient when the magnitude is above it,
    else with the release coefficient (both shares per sample, as a one-pole's). */
inline float followEnvelope(float& envelope, float magnitude, float attack, float release) noexcept
{
    envelope += (magnitude - envelope) * (magnitude > envelope ? attack : release);
    return envelope;
}

} // namespace tolvane::dsp
