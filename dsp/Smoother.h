#pragma once

#include "dsp/OnePole.h"

#include <cmath>

namespace tolvane::dsp
{

/** Coefficient of a smoother with time constant `seconds` at `rate`: c = 1 - exp(-1 / (t x rate)). */
inline float smoothingCoefficient(double seconds, double rate) noexcept
{
    return static_cast<float>(1.0 - std::exp(-1.0 / (seconds * rate)));
}

/** One glide step of `value` toward `target` that lands on the target once the step makes no progress (in single
    precision a slow glide would otherwise stall short of it) or comes within `tolerance`. Returns the new value. */
inline float glideAndLand(float& value, float target, float coefficient, float tolerance) noexcept
{
    float moved = value;
    glide(moved, target, coefficient);
    value = (moved == value || std::fabs(target - moved) < tolerance) ? target : moved;
    return value;
}

/** A value gliding toward a target: per sample v = v + (t - v) x c.

    Two ways to run it: `next(t)` glides toward a target given each sample and never snaps (its resting value may
    sit a few hundred steps of float precision short of the target, which the board's measured trims assume);
    `step()` glides toward `target` and lands on it exactly once a step makes no progress or comes within
    `tolerance`, so a finished ramp costs a comparison. Belongs to the thread that runs its owner. */
struct Smoother
{
    /** Present value. */
    float value = 0.0f;

    /** Share of the distance covered per step (`smoothingCoefficient`). */
    float coefficient = 1.0f;

    /** Value `step()` glides to. */
    float target = 0.0f;

    /** Distance under which `step()` snaps to the target. */
    float tolerance = 1e-4f;

    /** Sets the coefficient for a time constant in seconds at a rate in Hz. */
    void setTimeConstant(double seconds, double rate) noexcept { coefficient = smoothingCoefficient(seconds, rate); }

    /** Advances one sample toward `t` and returns the new value. */
    float next(float t) noexcept { return glide(value, t, coefficient); }

    /** Advances one sample toward `target`, landing on it, and returns the new value. */
    float step() noexcept { return value != target ? glideAndLand(value, target, coefficient, tolerance) : value; }

    /** Jumps the value to the target. */
    void jump() noexcept { value = target; }

    /** Sets target and value at once. */
    void jumpTo(float v) noexcept { value = target = v; }
};

} // namespace tolvane::dsp
