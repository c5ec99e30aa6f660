#include "amp/engine/core/ToneStack.h"
#include "tests/amp/engine/TestModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vantrel::test
{
namespace
{

/** Steady-state gain in dB of a stack at fixed gains for a sine of `hz`. */
double responseDb(float bass, float mid, float treble, double hz, double rate = 48000.0)
{
    ToneStack stack;
    stack.setTargets(bass, mid, treble);
    stack.prepare(rate);
    const int length = static_cast<int>(rate); // one second: long enough for 20 Hz-ish shelves to settle
    std::vector<float> x = sine(length, hz, 0.25f, rate);
    const std::vector<float> in = x;
    stack.run(x.data(), nullptr, length);
    return toDb(rms(x, length / 2, length) / rms(in, length / 2, length));
}

TEST(ToneStack, FlatStackLeavesTheSignalBitForBit)
{
    ToneStack stack;
    stack.prepare(44100.0);
    std::vector<float> x = noise(5000, 0.8f);
    const std::vector<float> in = x;
    stack.run(x.data(), nullptr, 3333);
    stack.run(x.data() + 3333, nullptr, 1667);
    EXPECT_EQ(x, in);
    EXPECT_TRUE(stack.isIdle());
}

TEST(ToneStack, BandsShapeTheSpectrumAsDesigned)
{
    const struct
    {
        float bass, mid, treble;
        double hz, expectedDb, toleranceDb;
    } cases[] = {
        {12.0f, 0.0f, 0.0f, 20.0, 12.0, 0.3},  // low shelf, well below its corner
        {12.0f, 0.0f, 0.0f, 120.0, 6.0, 0.05}, // a slope-1 shelf has half its gain at the centre
        {12.0f, 0.0f, 0.0f, 8000.0, 0.0, 0.1},
        {0.0f, 12.0f, 0.0f, 700.0, 12.0, 0.05}, // the peak's full gain sits at its centre
        {0.0f, -12.0f, 0.0f, 700.0, -12.0, 0.05},
        {0.0f, 12.0f, 0.0f, 60.0, 0.0, 0.6},
        {0.0f, 0.0f, -12.0f, 3200.0, -6.0, 0.05},
        {0.0f, 0.0f, -12.0f, 18000.0, -12.0, 0.6},
        {0.0f, 0.0f, -12.0f, 100.0, 0.0, 0.1},
        {40.0f, 0.0f, 0.0f, 20.0, 12.0, 0.3}, // clamped to +12 dB
    };
    for (const auto& c : cases)
        EXPECT_NEAR(responseDb(c.bass, c.mid, c.treble, c.hz), c.expectedDb, c.toleranceDb)
            << c.bass << "/" << c.mid << "/" << c.treble << " dB at " << c.hz << " Hz";
}

TEST(ToneStack, CentresStayBelowNyquist)
{
    const struct
    {
        double rate, low, mid, high;
    } cases[] = {
        {6000.0, 120.0, 700.0, 2700.0},  {44100.0, 120.0, 700.0, 3200.0}, {48000.0, 120.0, 700.0, 3200.0},
        {96000.0, 120.0, 700.0, 3200.0}, {0.0, 120.0, 700.0, 3200.0}, // an unknown rate plays as 48 kHz
    };
    for (const auto& c : cases)
    {
        ToneStack stack;
        stack.prepare(c.rate);
        EXPECT_DOUBLE_EQ(stack.centreFrequency(ToneStack::Low), c.low) << c.rate;
        EXPECT_DOUBLE_EQ(stack.centreFrequency(ToneStack::Mid), c.mid) << c.rate;
        EXPECT_DOUBLE_EQ(stack.centreFrequency(ToneStack::High), c.high) << c.rate;
    }
}

TEST(ToneStack, GainStepGlidesOver20msAndSnapsWithin0005Db)
{
    const double rate = 48000.0;
    ToneStack stack;
    stack.prepare(rate);
    stack.setTargets(12.0f, 0.0f, 0.0f);

    std::vector<float> block(16, 0.0f);
    int oneTimeConstant = -1;
    int landed = -1;
    float before = 0.0f;
    for (int t = 0; t < 48000 && landed < 0; t += 16)
    {
        before = stack.applied(ToneStack::Low);
        stack.run(block.data(), nullptr, 16);
        const float now = stack.applied(ToneStack::Low);
        ASSERT_LE(now, 12.0f);
        if (oneTimeConstant < 0 && now >= 12.0f * (1.0f - std::exp(-1.0f)))
            oneTimeConstant = t;
        if (now == 12.0f)
            landed = t;
    }
    EXPECT_NEAR(oneTimeConstant, 0.02 * rate, 16);
    // The snap happens once the glide comes within 0.005 dB: after ln(12 / 0.005) time constants.
    EXPECT_NEAR(landed, 0.02 * rate * std::log(12.0 / 0.005), 32);
    EXPECT_GT(12.0f - before, 0.005f);
}

TEST(ToneStack, BandReturnedToZeroIsSkippedOnceItsMemoryDiesAway)
{
    ToneStack stack;
    stack.setTargets(6.0f, 0.0f, 0.0f);
    stack.prepare(48000.0);
    std::vector<float> x = noise(4800, 0.5f);
    stack.run(x.data(), nullptr, 4800);
    EXPECT_FALSE(stack.isIdle());

    stack.setTargets(0.0f, 0.0f, 0.0f);
    std::vector<float> silence(48000, 0.0f);
    stack.run(silence.data(), nullptr, 48000);
    EXPECT_EQ(stack.applied(ToneStack::Low), 0.0f);
    EXPECT_TRUE(stack.isIdle());
    EXPECT_EQ(stack.mainMemory().s1[ToneStack::Low], 0.0);

    std::vector<float> y = noise(1000, 0.5f, 7);
    const std::vector<float> in = y;
    stack.run(y.data(), nullptr, 1000);
    EXPECT_EQ(y, in);
}

TEST(ToneStack, NonFiniteTargetsPlayFlatAndNonFiniteMemoryIsCleared)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    ToneStack stack;
    stack.setTargets(nan, inf, -inf);
    EXPECT_EQ(stack.target(ToneStack::Low), 0.0f);
    EXPECT_EQ(stack.target(ToneStack::Mid), 0.0f);
    EXPECT_EQ(stack.target(ToneStack::High), 0.0f);

    stack.setTargets(6.0f, 6.0f, 6.0f);
    stack.reset();
    std::vector<float> x = noise(64, 0.5f);
    x[10] = nan;
    stack.run(x.data(), nullptr, 64);
    for (int band = 0; band < 3; ++band)
    {
        EXPECT_TRUE(std::isfinite(stack.mainMemory().s1[band]));
        EXPECT_TRUE(std::isfinite(stack.mainMemory().s2[band]));
    }
    std::vector<float> y = noise(64, 0.5f, 3);
    stack.run(y.data(), nullptr, 64);
    for (float v : y)
        EXPECT_TRUE(std::isfinite(v));
}

TEST(ToneStack, SecondSignalRunsWithItsOwnMemory)
{
    const auto warmed = []
    {
        ToneStack stack;
        stack.setTargets(9.0f, -4.0f, 5.0f);
        stack.prepare(48000.0);
        std::vector<float> warm = noise(512, 0.5f);
        stack.run(warm.data(), nullptr, 512);
        return stack;
    };
    ToneStack dual = warmed();
    ToneStack single = warmed();

    // Starting from a copy of the main memory, the same signal comes out the same on both sides.
    dual.beginSecondSignal();
    std::vector<float> a = noise(512, 0.5f, 5);
    std::vector<float> b = a;
    dual.run(a.data(), b.data(), 512);
    EXPECT_EQ(a, b);

    // The main signal is unaffected by what the second one does.
    std::vector<float> reference = noise(512, 0.5f, 5);
    single.run(reference.data(), nullptr, 512);
    EXPECT_EQ(a, reference);
    std::vector<float> c = noise(512, 0.5f, 9);
    std::vector<float> silence(512, 0.0f);
    dual.run(c.data(), silence.data(), 512);
    std::vector<float> d = noise(512, 0.5f, 9);
    single.run(d.data(), nullptr, 512);
    EXPECT_EQ(c, d);

    dual.adoptSecondSignal();
    EXPECT_EQ(dual.mainMemory().s1, dual.secondMemory().s1);
    EXPECT_EQ(dual.mainMemory().s2, dual.secondMemory().s2);
}

} // namespace
} // namespace vantrel::test
