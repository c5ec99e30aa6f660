#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace tolvane::pedal
{

/** A preset's level trim after a pedal's engine: a gain that moves linearly to each new target over a fixed
    number of samples (20 ms of the rate it was prepared for; a jump when that comes to 0). Prepared on the message
    thread while no block runs, then audio thread only: no allocation, no lock. */
struct TrimRamp
{
    float current = 1.0f;
    float target = 1.0f;
    float stepSize = 0.0f;
    int remaining = 0;
    int length = 0; ///< samples a change takes

    /** The gain of a trim in dB (0 at or below -100 dB, or when it is not a number). */
    static float gainOf(float db) noexcept
    {
        if (!std::isfinite(db) || db <= -100.0f)
            return 0.0f;
        return std::pow(10.0f, db / 20.0f);
    }

    /** Ready for `sampleRate`, standing at the gain of `db` already: playing starts without a ramp. */
    void prepare(double sampleRate, float db) noexcept
    {
        length = sampleRate > 0.0 ? static_cast<int>(std::floor(0.02 * sampleRate)) : 0;
        current = target = gainOf(db);
        remaining = 0;
    }

    /** Starts a ramp toward `gain`, unless it is the present target within float tolerance. */
    void setTarget(float gain) noexcept
    {
        if (std::abs(gain - target) <= 1.0e-6f * std::max(1.0f, std::abs(target)))
            return;
        target = gain;
        if (length <= 0)
        {
            current = gain;
            remaining = 0;
            return;
        }
        remaining = length;
        stepSize = (target - current) / static_cast<float>(length);
    }

    /** Scales the n samples from `start` of each of the first `count` channels. */
    void apply(float* const* channels, int count, int start, int n) noexcept
    {
        int i = 0;
        for (; i < n && remaining > 0; ++i)
        {
            current = --remaining == 0 ? target : current + stepSize;
            for (int c = 0; c < count; ++c)
                channels[c][start + i] *= current;
        }
        if (i < n && current != 1.0f)
            for (int c = 0; c < count; ++c)
                juce::FloatVectorOperations::multiply(channels[c] + start + i, current, n - i);
    }
};

} // namespace tolvane::pedal
