#include "plugins/plenwick/RoarSample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace
{

using tolvane::plenwick::makeRoarSample;

std::vector<float> sine(int count, double rate, double hz, float level)
{
    std::vector<float> x(static_cast<size_t>(count));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = level * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate));
    return x;
}

float peakOf(const std::vector<float>& x)
{
    float peak = 0.0f;
    for (const float v : x)
        peak = std::max(peak, std::abs(v));
    return peak;
}

TEST(RoarSample, KeepsSixSecondsAt24kHzNormalisedTo0891)
{
    struct Case
    {
        int count;
        double rate;
        size_t expected;
    };
    const Case cases[] = {
        {441000, 44100.0, 144000}, // ten seconds: the first six (264600 samples) kept
        {96000, 48000.0, 48000},   // two seconds
        {24000, 24000.0, 24000},   // already at the rate
        {100, 96000.0, 25},        // floor(100 x 24000 / 96000)
        {1000, 0.0, 500},          // a rate at or below 0 counts as 48000
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.count);
        const auto in = sine(c.count, c.rate > 0.0 ? c.rate : 48000.0, 220.0, 0.3f);
        const auto out = makeRoarSample(in.data(), c.count, c.rate);
        ASSERT_EQ(out.size(), c.expected);
        EXPECT_NEAR(peakOf(out), 0.891f, 1e-6f);
    }
    // Linear interpolation: a ramp at 48 kHz becomes every other sample at 24 kHz, then is scaled.
    std::vector<float> ramp(20);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<float>(i) / 19.0f;
    const auto out = makeRoarSample(ramp.data(), 20, 48000.0);
    ASSERT_EQ(out.size(), 10u);
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_NEAR(out[i], 0.891f * static_cast<float>(2 * i) / 18.0f, 1e-6f);
}

TEST(RoarSample, TooShortSilentOrBrokenInputs)
{
    const auto eight = sine(8, 48000.0, 440.0, 0.5f);
    EXPECT_TRUE(makeRoarSample(eight.data(), 8, 48000.0).empty());
    EXPECT_TRUE(makeRoarSample(nullptr, 1000, 48000.0).empty());
    const auto short96 = sine(35, 96000.0, 440.0, 0.5f);
    EXPECT_TRUE(makeRoarSample(short96.data(), 35, 96000.0).empty()) << "8 samples at 24 kHz are too few";

    const std::vector<float> silent(1000, 1e-7f);
    const auto quiet = makeRoarSample(silent.data(), 1000, 48000.0);
    ASSERT_EQ(quiet.size(), 500u);
    EXPECT_NEAR(quiet[10], 1e-7f, 1e-12f) << "a silent sample stays unnormalised";

    auto broken = sine(4800, 48000.0, 440.0, 0.5f);
    broken[100] = std::numeric_limits<float>::quiet_NaN();
    broken[2001] = std::numeric_limits<float>::infinity();
    const auto mended = makeRoarSample(broken.data(), 4800, 48000.0);
    ASSERT_EQ(mended.size(), 2400u);
    EXPECT_TRUE(std::all_of(mended.begin(), mended.end(), [](float v) { return std::isfinite(v); }));
    EXPECT_NEAR(peakOf(mended), 0.891f, 1e-6f);
}

} // namespace
