#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace tolvane::pedal
{

/** The stand-alone program's last line of defence for the player's ears and speakers: a peak limiter with
    instant attack and a 100 ms recovery, which also clamps what it touches to -1..1.

    For each sample (in double precision) the gain first recovers, g += (1 - g) * coefficient, and snaps to 1
    above 0.99999; when the gain times the peak of the limited channels would pass the ceiling (0.98), the gain
    falls to ceiling / peak at once. While the gain is below 1 the limited samples are multiplied by it, rounded
    to float and clamped to -1..1; at a gain of 1 they are left as they are. A non-finite sample is written as 0
    whatever the gain, so nothing but finite audio ever leaves the program.

    Channels 0 and 1 are limited together when there are two, channel 0 alone when there is one; further
    channels are not touched. The gain carries from block to block.

    Threads: `process` and `idle` run on the audio thread and allocate nothing; the read-outs may be asked from
    the audio thread, or from any thread while no block runs. */
class SafetyLimiter
{
public:
    /** Peak ceiling of the limited output. */
    static constexpr float kCeiling = 0.98f;
    /** Recovery coefficient used when the sample rate is unknown (0 or less). */
    static constexpr double kFallbackCoefficient = 0.0002;
    /** Recovery time constant in seconds. */
    static constexpr double kRecoverySeconds = 0.1;
    /** The gain becomes exactly 1 once it passes this. */
    static constexpr double kSnapToUnity = 0.99999;

    /** Limits the first min(buffer channels, `outs`) channels (at most two) of the whole buffer. A change of
        `sampleRate` recomputes the coefficient and resets the gain to 1. */
    void process(juce::AudioBuffer<float>& buffer, int outs, double sampleRate) noexcept;

    /** The limiter is not running this block (bypass, or not the stand-alone program): the gain goes back to 1. */
    void idle() noexcept { gainNow = 1.0; }

    /** The gain after the last sample processed. */
    double gain() const noexcept { return gainNow; }
    /** Samples at which the gain was below 1, since construction. */
    std::int64_t hits() const noexcept { return hitCount; }
    /** Per-sample recovery coefficient for the current rate. */
    double coefficient() const noexcept { return coeff; }

private:
    float ceiling = kCeiling;
    double coeff = kFallbackCoefficient;
    double gainNow = 1.0;
    std::int64_t hitCount = 0;
    double rate = 0.0;
};

} // namespace tolvane::pedal
