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

/** The one-pole step every glide, smoother and low-pass here takes: x = x + (target - x) x c, in the types it is
    given (a float state with a double coefficient steps in double and rounds once into the state), so a state kept
    as a plain member steps exactly as the written-out expression would. Returns the new value. */
template <typename State, typename Target, typename Share>
constexpr State glide(State& x, Target target, Share c) noexcept
{
    x += (target - x) * c;
    return x;
}

/** Whether one `glide` step of `x` toward `target` by `c` leaves it as it is, sign of a zero included: then so does
    every later step toward the same target, and a block may hold the value still. A NaN never rests. */
template <typename State, typename Target, typename Share>
constexpr bool glideRests(State x, Target target, Share c) noexcept
{
    State moved = x;
    glide(moved, target, c);
    return moved == x && std::signbit(moved) == std::signbit(x);
}

/** One-pole low-pass: y = y + (x - y) x c. */
struct OnePole
{
    float state = 0.0f;
    float coefficient = 1.0f;

    float process(float x) noexcept { return glide(state, x, coefficient); }
};

/** Envelope follower step: e moves toward `magnitude` with the attack share when the magnitude is above it, else
    with the release share (both shares per sample, as a one-pole's; equal values stay put either way). */
template <typename State, typename Magnitude, typename Attack, typename Release>
constexpr State followEnvelope(State& envelope, Magnitude magnitude, Attack attack, Release release) noexcept
{
    return glide(envelope, magnitude, magnitude > envelope ? attack : release);
}

} // namespace tolvane::dsp
