#pragma once

#include <cmath>

namespace vantrel
{

/** A one-pole smoothed value that lands exactly on its target.

    Each step moves v <- v + (t - v) * c; the value takes the target exactly once a step makes no progress
    or comes within `tolerance` of it. Belongs to the thread that runs its owner. */
struct Smoother
{
    /** Present value. */
    float value = 1.0f;

    /** Value glided to. */
    float target = 1.0f;

    /** Share of the distance covered per step: 1 - exp(-1 / (time constant * rate)). */
    float coefficient = 1.0f;

    /** Distance under which the value snaps to the target. */
    float tolerance = 1e-4f;

    /** Sets the coefficient for a time constant in seconds at a rate in Hz (`expf`, as the audio path uses). */
    void setTimeConstant(float seconds, double sampleRate) noexcept
    {
        coefficient = 1.0f - std::exp(-1.0f / (static_cast<float>(sampleRate) * seconds));
    }

    /** Advances one sample and returns the new value. */
    float step() noexcept
    {
        if (value != target)
        {
            const float next = value + (target - value) * coefficient;
            value = (next == value || std::fabs(target - next) < tolerance) ? target : next;
        }
        return value;
    }

    /** Jumps the value to the target. */
    void jump() noexcept { value = target; }

    /** Sets target and value at once. */
    void jumpTo(float v) noexcept { value = target = v; }
};

} // namespace vantrel
