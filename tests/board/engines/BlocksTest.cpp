// The building blocks every pedal engine shares.
#include "board/engines/Blocks.h"

#include <gtest/gtest.h>

#include <limits>

namespace quorrel_engines
{
namespace
{

TEST(Blocks, RateAndKnobSanitising)
{
    EXPECT_EQ(usableRate(44100.0), 44100.0);
    for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_EQ(usableRate(bad), 48000.0) << bad;

    const struct
    {
        float given, meant;
    } knobs[] = {{0.25f, 0.25f},
                 {1.5f, 1.0f},
                 {-0.2f, 0.0f},
                 {std::numeric_limits<float>::quiet_NaN(), 0.0f},
                 {std::numeric_limits<float>::infinity(), 0.0f},
                 {-std::numeric_limits<float>::infinity(), 0.0f}};
    for (const auto& k : knobs)
        EXPECT_EQ(knob(k.given), k.meant) << k.given;
}

TEST(Blocks, SmootherReachesOneTimeConstant)
{
    Smoother s{0.0f, smoothingCoefficient(0.010, 48000.0)};
    for (int i = 0; i < 480; ++i)
        s.next(1.0f);
    EXPECT_NEAR(s.value, 1.0 - std::exp(-1.0), 1e-4);
}

TEST(Blocks, OnePoleAndDcBlocker)
{
    // A DC blocker turns a step into a decay to silence; the one-pole low-pass settles on the step.
    DcBlocker dc{0.0f, 0.0f, dcBlockerPole(18.0, 48000.0)};
    OnePole lp{0.0f, lowPassCoefficient(1000.0, 48000.0)};
    float y = 0.0f, z = 0.0f;
    for (int i = 0; i < 48000; ++i)
    {
        y = dc.process(1.0f);
        z = lp.process(1.0f);
    }
    EXPECT_LT(std::abs(y), 1e-5f);
    EXPECT_NEAR(z, 1.0f, 1e-6f);
}

TEST(Blocks, OneDimensionalLookupInterpolatesAndHoldsTheEnds)
{
    const std::array<float, 11> t = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 20};
    EXPECT_FLOAT_EQ(lookupTrimDb(t, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(lookupTrimDb(t, 0.35f), 3.5f);
    EXPECT_FLOAT_EQ(lookupTrimDb(t, 0.95f), 14.5f);
    EXPECT_FLOAT_EQ(lookupTrimDb(t, 1.0f), 20.0f);
    EXPECT_FLOAT_EQ(lookupTrimDb(t, 3.0f), 20.0f);
    EXPECT_FLOAT_EQ(lookupTrimDb(t, -1.0f), 0.0f);
}

TEST(Blocks, ThreeDimensionalLookupHitsGridPointsAndTheTopOfEachAxis)
{
    // value = 100 a + 10 b + c on a 3 x 4 x 5 grid: trilinear interpolation reproduces it exactly.
    std::vector<float> table;
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 4; ++b)
            for (int c = 0; c < 5; ++c)
                table.push_back((float)(100 * a + 10 * b + c));
    const auto at = [&](float a, float b, float c) { return lookupTableDb(table.data(), 3, 4, 5, a, b, c); };
    EXPECT_FLOAT_EQ(at(0, 0, 0), 0.0f);
    EXPECT_FLOAT_EQ(at(1, 1, 1), 234.0f);
    EXPECT_FLOAT_EQ(at(0.5f, 1.0f / 3.0f, 0.25f), 111.0f);
    EXPECT_FLOAT_EQ(at(0.25f, 0.5f, 0.625f), 50.0f + 15.0f + 2.5f);
    EXPECT_FLOAT_EQ(at(-1.0f, -1.0f, -1.0f), 0.0f);
    EXPECT_FLOAT_EQ(at(2.0f, 2.0f, 2.0f), 234.0f);
}

TEST(Blocks, DelayedReadStaysInsideTheLine)
{
    // The sample written k steps ago holds k; a read never reaches beyond n - 2 samples back.
    constexpr int n = 684;
    std::vector<float> line(n);
    const int write = 100;
    for (int k = 1; k <= n; ++k)
        line[(std::size_t)((write - k + n) % n)] = (float)k;
    EXPECT_FLOAT_EQ(readDelayed(line.data(), n, write, 10.0), 10.0f);
    EXPECT_FLOAT_EQ(readDelayed(line.data(), n, write, 10.25), 10.25f);
    EXPECT_FLOAT_EQ(readDelayed(line.data(), n, write, 682.0), 682.0f);
    EXPECT_FLOAT_EQ(readDelayed(line.data(), n, write, 1e9), 682.0f);
    EXPECT_FLOAT_EQ(readDelayed(line.data(), n, write, -5.0),
                    (float)n); // no delay: the oldest sample, not yet overwritten
    EXPECT_FLOAT_EQ(readDelayed(line.data(), n, n + 7, 1.0), line[(std::size_t)(n - 1)]); // stray index reads as 0
}

} // namespace
} // namespace quorrel_engines
