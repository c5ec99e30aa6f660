// Every pedal, driven through its processor as the program drives it, comes back to its normal sound within a
// second after a short burst of absurd input (a broken driver, a feedback loop): neither silent, nor stuck loud.
#include "tests/support/FreshHome.h"
#include "tools/pedal-render/PedalRegistry.h"
#include "tools/pedal-render/PedalRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

TOLVANE_FRESH_HOME_FOR_EVERY_TEST();

namespace
{
constexpr double kLeadSeconds = 0.5;   // the pedal plays normally before the burst
constexpr double kBurstSeconds = 0.01; // the burst itself
constexpr double kGraceSeconds = 1.0;  // how long the pedal may take to recover
constexpr double kWindowSeconds = 0.5; // what is measured after that
constexpr int kBlock = 256;

/** A note played again every half second (110 Hz with two harmonics, peak about 0.3, fading as a string does):
    a pedal that answers onsets (an animal call, a swell) sounds in every window, as one that holds a level does. */
float playing(std::size_t i, double rate)
{
    const double t = double(i) / rate;
    const double sinceStrike = std::fmod(t, 0.5);
    const double phase = 2.0 * std::numbers::pi * 110.0 * t;
    const double note = 0.18 * std::sin(phase) + 0.08 * std::sin(2.0 * phase) + 0.04 * std::sin(3.0 * phase);
    return float(note * std::exp(-sinceStrike / 0.3));
}

struct Level
{
    double rms = 0.0;
    double peak = 0.0;
    bool finite = true;
};

/** The level of both output channels over frames [from, to). */
Level levelOf(const std::vector<std::vector<float>>& out, std::size_t from, std::size_t to)
{
    Level level;
    double sum = 0.0;
    std::size_t count = 0;
    for (const auto& channel : out)
        for (std::size_t i = from; i < std::min(to, channel.size()); ++i)
        {
            const double v = channel[i];
            level.finite = level.finite && std::isfinite(v);
            sum += v * v;
            level.peak = std::max(level.peak, std::abs(v));
            ++count;
        }
    level.rms = count > 0 ? std::sqrt(sum / double(count)) : 0.0;
    return level;
}

struct Burst
{
    const char* name;
    float peak;
};

/** The burst is a 1 kHz square wave of this peak; the largest finite float is about 3.40282e38. */
constexpr Burst kBursts[] = {{"3.4e38", 3.4e38f}, {"1000", 1000.0f}};
/** The same burst at full scale, the loudest a converter delivers: what the pedal does after it is its normal
    sound (an onset there draws a new scatter, starts a call or a swell as it would in playing). */
constexpr Burst kFullScale{"full scale", 1.0f};

/** Renders the playing signal through a fresh `entry` at `rate`, with the burst written over it when given. */
std::vector<std::vector<float>> render(const tolvane::render::PedalEntry& entry, double rate, const Burst* burst)
{
    auto processor = entry.make();
    tolvane::render::PedalSetup setup;
    setup.rate = rate;
    setup.block = kBlock;
    const std::string problem = tolvane::render::setUpPedal(*processor, setup);
    EXPECT_TRUE(problem.empty()) << entry.name << ": " << problem;

    const auto total = std::size_t((kLeadSeconds + kBurstSeconds + kGraceSeconds + kWindowSeconds) * rate);
    const auto burstFrom = std::size_t(kLeadSeconds * rate);
    const auto burstTo = std::size_t((kLeadSeconds + kBurstSeconds) * rate);
    const auto halfPeriod = std::max<std::size_t>(1, std::size_t(rate / 2000.0));
    std::vector<float> input(total);
    for (std::size_t i = 0; i < total; ++i)
        input[i] = playing(i, rate);
    if (burst != nullptr)
        for (std::size_t i = burstFrom; i < burstTo; ++i)
            input[i] = ((i - burstFrom) / halfPeriod) % 2 == 0 ? burst->peak : -burst->peak;
    return tolvane::render::renderPedal(*processor, {input, input}, kBlock);
}

/** Checks that `entry` at `rate` sounds, from a second after each absurd burst on, as it does after a full-scale
    one. */
void expectRecovers(const tolvane::render::PedalEntry& entry, double rate)
{
    const auto from = std::size_t((kLeadSeconds + kBurstSeconds + kGraceSeconds) * rate);
    const auto to = from + std::size_t(kWindowSeconds * rate);
    const Level clean = levelOf(render(entry, rate, &kFullScale), from, to);
    ASSERT_GT(clean.rms, 0.01) << entry.name << " must sound in the window for its recovery to show";
    for (const Burst& burst : kBursts)
    {
        const Level after = levelOf(render(entry, rate, &burst), from, to);
        SCOPED_TRACE(entry.name + " at " + std::to_string(int(rate)) + " Hz after a burst of " + burst.name + ": rms " +
                     std::to_string(after.rms) + " against " + std::to_string(clean.rms) + " clean");
        EXPECT_TRUE(after.finite);
        // Within 6 dB of the clean run's level: a pedal left silent or stuck loud is far outside it.
        EXPECT_LE(after.rms, 2.0 * clean.rms);
        EXPECT_GE(after.rms, 0.5 * clean.rms);
        EXPECT_LE(after.peak, 2.0 * clean.peak);
    }
}

TEST(PedalRecovery, EveryPedalSoundsNormallyASecondAfterAbsurdInput)
{
    const auto& pedals = tolvane::render::registeredPedals();
    ASSERT_EQ(pedals.size(), 25u);
    for (const auto& entry : pedals)
        expectRecovers(entry, 48000.0);
}

TEST(PedalRecovery, GaudrilRecoversAtTheHighestRate)
{
    for (const auto& entry : tolvane::render::registeredPedals())
        if (entry.name == "gaudril")
            return expectRecovers(entry, 384000.0);
    FAIL() << "gaudril is not registered";
}

} // namespace
