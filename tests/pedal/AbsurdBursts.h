#pragma once

// A short burst of absurd input in the middle of playing, and the judgement of what a pedal or an engine plays a
// second after it, against what it plays after the same burst at full scale.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace tolvane::test::bursts
{
constexpr double kLeadSeconds = 0.5;   // playing before the burst
constexpr double kBurstSeconds = 0.01; // the burst itself
constexpr double kGraceSeconds = 1.0;  // how long recovery may take
constexpr double kWindowSeconds = 0.5; // what is measured after that

/** The peaks tried: the largest finite float is about 3.40282e38. */
constexpr float kAbsurdPeaks[] = {3.4e38f, 1000.0f};
/** The loudest a converter delivers: what a pedal plays after a burst of it is its normal sound (an onset there
    draws a new scatter, starts a call or a swell as it would in playing). */
constexpr float kFullScale = 1.0f;

/** A note played again every half second (110 Hz with two harmonics, peak about 0.3, fading as a string does),
    with a 10 ms, 1 kHz square burst of `peak` written over it after half a second: a pedal that answers onsets
    (an animal call, a swell) sounds in the measured window, as one that holds a level does. */
inline std::vector<float> playedWithBurst(double rate, float peak)
{
    const auto total = std::size_t((kLeadSeconds + kBurstSeconds + kGraceSeconds + kWindowSeconds) * rate);
    const auto burstFrom = std::size_t(kLeadSeconds * rate);
    const auto burstTo = std::size_t((kLeadSeconds + kBurstSeconds) * rate);
    const auto halfPeriod = std::max<std::size_t>(1, std::size_t(rate / 2000.0));
    std::vector<float> input(total);
    for (std::size_t i = 0; i < total; ++i)
    {
        const double t = double(i) / rate;
        const double phase = 2.0 * std::numbers::pi * 110.0 * t;
        const double note = 0.18 * std::sin(phase) + 0.08 * std::sin(2.0 * phase) + 0.04 * std::sin(3.0 * phase);
        input[i] = float(note * std::exp(-std::fmod(t, 0.5) / 0.3));
    }
    for (std::size_t i = burstFrom; i < burstTo; ++i)
        input[i] = ((i - burstFrom) / halfPeriod) % 2 == 0 ? peak : -peak;
    return input;
}

struct Level
{
    double rms = 0.0;
    double peak = 0.0;
    bool finite = true;
};

/** The level of every channel over the measured window; a sample that is not finite counts as silence there (the
    shell's last stage writes it so) and clears `finite`. */
inline Level levelAfter(const std::vector<std::vector<float>>& out, double rate)
{
    const auto from = std::size_t((kLeadSeconds + kBurstSeconds + kGraceSeconds) * rate);
    const auto to = from + std::size_t(kWindowSeconds * rate);
    Level level;
    double sum = 0.0;
    std::size_t count = 0;
    for (const auto& channel : out)
        for (std::size_t i = from; i < std::min(to, channel.size()); ++i, ++count)
        {
            const double v = channel[i];
            if (!std::isfinite(v))
            {
                level.finite = false;
                continue;
            }
            sum += v * v;
            level.peak = std::max(level.peak, std::abs(v));
        }
    level.rms = count > 0 ? std::sqrt(sum / double(count)) : 0.0;
    return level;
}

/** Within 6 dB of the full-scale run, in level and in peak: a stage left silent or stuck loud is far outside. */
inline void expectNormal(const Level& after, const Level& clean)
{
    ASSERT_GT(clean.rms, 0.01) << "the sound must be there in the window for its recovery to show";
    EXPECT_TRUE(after.finite);
    EXPECT_LE(after.rms, 2.0 * clean.rms);
    EXPECT_GE(after.rms, 0.5 * clean.rms);
    EXPECT_LE(after.peak, 2.0 * clean.peak);
}

} // namespace tolvane::test::bursts
