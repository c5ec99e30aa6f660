#include "tuner/McLeod.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace
{
using tolvane::tuner::detail::McLeod;
using tolvane::tuner::detail::Ring;

Ring ringOf (const std::vector<float>& samples, int size = 16384)
{
    Ring ring;
    ring.prepare (size);
    for (float s : samples)
        ring.push (s);
    return ring;
}

// Every (window, largest lag) pair the tracker prepares at 44.1, 48, 96 and 192 kHz, with the transform size it
// must get: the FFT result must equal the direct sum at each.
TEST (RealAcf, EqualsTheDirectSumAtEveryTrackerSize)
{
    struct Case
    {
        int window, maxLag, transform;
    };
    const Case cases[] = { { 1024, 245, 2048 }, { 1024, 267, 2048 }, { 2048, 788, 4096 }, { 2048, 858, 4096 },
                           { 2048, 762, 4096 }, { 2048, 534, 4096 }, { 4096, 1067, 8192 } };
    std::mt19937 rng (45);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    for (const auto& c : cases)
    {
        McLeod analyser;
        analyser.prepare (c.window, c.maxLag);
        ASSERT_EQ (analyser.acf.n, c.transform) << c.window << "/" << c.maxLag;

        for (int trial = 0; trial < 3; ++trial)
        {
            std::vector<float> x ((std::size_t) c.window);
            for (auto& s : x)
                s = dist (rng);
            std::vector<float> r ((std::size_t) c.maxLag + 1);
            analyser.acf.autocorrelate (x.data(), c.window, r.data(), c.maxLag);

            double r0 = 0.0, worst = 0.0;
            for (int tau = 0; tau <= c.maxLag; ++tau)
            {
                double direct = 0.0;
                for (int j = 0; j + tau < c.window; ++j)
                    direct += (double) x[(std::size_t) j] * x[(std::size_t) (j + tau)];
                if (tau == 0)
                    r0 = direct;
                worst = std::max (worst, std::abs (r[(std::size_t) tau] - direct));
            }
            // Single-precision rounding of a transform pair, relative to the window's energy.
            EXPECT_LT (worst / r0, 2e-6) << c.window << "/" << c.maxLag << " trial " << trial;
        }
    }
}

TEST (McLeod, FindsAPeriodOf100Samples)
{
    std::vector<float> x (4096);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = (float) (0.5 * std::sin (2.0 * std::numbers::pi * (double) i / 100.0));
    McLeod analyser;
    analyser.prepare (2048, 858);
    const auto result = analyser.run (ringOf (x), 2, 0.93, 0.03, 0.95);
    ASSERT_TRUE (result.found);
    EXPECT_NEAR (result.period, 100.0, 0.01);
    EXPECT_GT (result.clarity, 0.99);
}

TEST (McLeod, FindsNothingInSilenceOrWithoutANegativeLobe)
{
    McLeod analyser;
    analyser.prepare (2048, 858);

    const auto silent = analyser.run (ringOf (std::vector<float> (4096, 0.0f)), 2, 0.93, 0.03, 0.95);
    EXPECT_FALSE (silent.found);
    EXPECT_EQ (silent.clarity, 0.0);

    // An unwritten ring reads as silence.
    EXPECT_FALSE (analyser.run (ringOf ({}), 2, 0.93, 0.03, 0.95).found);

    // A constant (and a very slow wave) keeps the NSDF positive up to the largest lag.
    EXPECT_FALSE (analyser.run (ringOf (std::vector<float> (4096, 0.3f)), 2, 0.93, 0.03, 0.95).found);
    std::vector<float> slow (4096);
    for (std::size_t i = 0; i < slow.size(); ++i)
        slow[i] = (float) std::sin (2.0 * std::numbers::pi * (double) i / 20000.0);
    EXPECT_FALSE (analyser.run (ringOf (slow), 2, 0.93, 0.03, 0.95).found);
}

// The peak picking on hand-made NSDF curves: symmetric triangular lobes, so each peak sits exactly on its lag.
TEST (McLeod, PicksPeaksByThresholdAndOctaveCheck)
{
    struct Lobe
    {
        int lag;
        float value;
    };
    struct Case
    {
        const char* name;
        std::vector<Lobe> lobes;
        bool found;
        double period;
    };
    const Case cases[] = {
        { "first peak over 0.93 of the highest", { { 20, 0.90f }, { 40, 0.95f } }, true, 20.0 },
        { "a low first peak is passed over", { { 20, 0.80f }, { 40, 0.95f } }, true, 40.0 },
        { "clearer by more than 0.03 at twice the lag", { { 20, 0.93f }, { 40, 0.97f } }, true, 40.0 },
        { "clearer by only 0.02", { { 20, 0.93f }, { 40, 0.95f } }, true, 20.0 },
        { "clearer but below 0.95", { { 20, 0.88f }, { 40, 0.94f } }, true, 20.0 },
        { "a lobe peaking at maxLag - 1 is not recorded", { { 99, 0.97f } }, false, 0.0 },
    };
    for (const auto& c : cases)
    {
        McLeod analyser;
        analyser.prepare (2048, 100);
        auto& nsdf = analyser.nsdf;
        std::fill (nsdf.begin(), nsdf.end(), -0.1f);
        nsdf[0] = 1.0f;
        nsdf[1] = 0.5f;
        for (const auto& lobe : c.lobes)
            for (int d = -3; d <= 3; ++d)
                if (lobe.lag + d <= 100)
                    nsdf[(std::size_t) (lobe.lag + d)] = lobe.value - 0.05f * (float) std::abs (d);
        const auto result = analyser.pick (2, 0.93, 0.03, 0.95);
        EXPECT_EQ (result.found, c.found) << c.name;
        if (c.found)
        {
            EXPECT_NEAR (result.period, c.period, 1e-9) << c.name;
        }
    }
}

} // namespace
