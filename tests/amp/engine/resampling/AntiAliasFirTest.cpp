#include "amp/engine/resampling/AntiAliasFir.h"

#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using vantrel::AntiAliasFir;

/** The gain of `filter` for a sine at `hz` (whole Hz), measured on one second of its steady-state output. */
double sineGainDb(AntiAliasFir& filter, double hz)
{
    const int settle = filter.length();
    const int n = settle + (int)filter.sampleRate();
    std::vector<float> x((std::size_t)n);
    for (int i = 0; i < n; ++i)
        x[(std::size_t)i] = (float)std::sin(2.0 * M_PI * hz * i / filter.sampleRate());
    filter.process(x.data(), n);
    double energy = 0.0;
    for (int i = settle; i < n; ++i)
        energy += (double)x[(std::size_t)i] * x[(std::size_t)i];
    return 10.0 * std::log10(std::max(energy / (n - settle), 1e-300) / 0.5);
}

struct Design
{
    double rate;
    double outputRate;
    int taps;
    double passEdge;
    double stopEdge;
};

TEST(AntiAliasFir, DesignsTheExpectedFilters)
{
    const Design designs[] = {
        {96000.0, 48000.0, 165, 20000.0, 24000.0}, // the first estimate is already good enough
        {96000.0, 44100.0, 319, 20000.0, 22050.0},
        {176400.0, 48000.0, 301, 20000.0, 24000.0}, // needs one step past the estimate
        {384000.0, 96000.0, 101, 20000.0, 48000.0},
    };
    for (const auto& d : designs)
    {
        AntiAliasFir filter;
        filter.design(d.rate, d.outputRate);
        SCOPED_TRACE(std::to_string(d.rate) + " -> " + std::to_string(d.outputRate));
        EXPECT_EQ(filter.length(), d.taps);
        EXPECT_EQ(filter.delay(), (d.taps - 1) / 2);
        EXPECT_DOUBLE_EQ(filter.passEdgeHz(), d.passEdge);
        EXPECT_DOUBLE_EQ(filter.stopEdgeHz(), d.stopEdge);
        EXPECT_GE(filter.stopbandAttenuation(), 105.0);
        EXPECT_LE(filter.passbandRipple(), 0.001);
        const auto& h = filter.coefficients();
        for (int k = 0; k < filter.length() / 2; ++k)
            ASSERT_EQ(h[(std::size_t)k], h[h.size() - 1 - (std::size_t)k]);
    }

    AntiAliasFir filter;
    filter.design(96000.0, 48000.0);
    EXPECT_NEAR(filter.stopbandAttenuation(), 105.7, 0.1);
}

TEST(AntiAliasFir, PassesTheBandAndStopsWhatWouldFold)
{
    AntiAliasFir filter;
    filter.design(96000.0, 48000.0);
    EXPECT_NEAR(sineGainDb(filter, 1000.0), 0.0, 0.001);
    EXPECT_NEAR(sineGainDb(filter, 19000.0), 0.0, 0.001);
    EXPECT_LT(sineGainDb(filter, 30000.0), -100.0);
}

TEST(AntiAliasFir, StaysWithinTheLongestLengthAndAPositivePassBand)
{
    // So narrow a transition at so high a rate that Kaiser's first estimate is already above 8191 taps.
    AntiAliasFir wide;
    wide.design(2.0e7, 48000.0);
    EXPECT_EQ(wide.length(), AntiAliasFir::maxDesignLength);

    // Output rates so low that the usual 2050 Hz transition would put the pass edge at or below 0 Hz: the pass
    // edge stays at a quarter of the stop edge and the design ends.
    struct Case
    {
        double rate;
        double outputRate;
    };
    for (const Case c : {Case{192000.0, 4000.0}, Case{96000.0, 1000.0}, Case{48000.0, 3000.0}})
    {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz to " + std::to_string(c.outputRate) + " Hz");
        AntiAliasFir filter;
        filter.design(c.rate, c.outputRate);
        EXPECT_DOUBLE_EQ(filter.passEdgeHz(), 0.125 * c.outputRate);
        EXPECT_LE(filter.length(), AntiAliasFir::maxDesignLength);
        EXPECT_NEAR(sineGainDb(filter, 0.1 * c.outputRate), 0.0, 0.3);
        EXPECT_LT(sineGainDb(filter, 0.75 * c.outputRate), -30.0);
    }
}

TEST(AntiAliasFir, AVeryLowOutputRateStillGetsAPassBandAndAShortSearch)
{
    // A model file may name a rate as low as the resampler takes (1 kHz): 2050 Hz of transition would leave no
    // pass band, and the search then ran through every length up to the limit (minutes, found by fuzzing).
    AntiAliasFir filter;
    filter.design(48000.0, 1000.0);
    EXPECT_TRUE(filter.active());
    EXPECT_LE(filter.length(), AntiAliasFir::maxDesignLength);
}

TEST(AntiAliasFir, ConvolvesAcrossBlocksInPlaceAndWithoutAllocating)
{
    AntiAliasFir filter;
    filter.design(96000.0, 48000.0);
    std::vector<float> x(1000, 0.0f);
    x[0] = 1.0f;
    x[400] = std::numeric_limits<float>::infinity(); // counts as 0
    {
        tolvane::test::AllocationGuard guard;
        filter.process(x.data(), 7);
        filter.process(x.data() + 7, 500);
        filter.process(x.data() + 507, 493);
        EXPECT_EQ(guard.allocations(), 0u);
    }
    const auto& h = filter.coefficients();
    for (int i = 0; i < filter.length(); ++i)
        ASSERT_FLOAT_EQ(x[(std::size_t)i], h[(std::size_t)i]) << i;
    for (std::size_t i = h.size(); i < x.size(); ++i)
        ASSERT_EQ(x[i], 0.0f) << i;

    filter.clear();
    EXPECT_FALSE(filter.active());
    std::vector<float> y{0.5f, -0.25f};
    filter.process(y.data(), 2);
    EXPECT_EQ(y, (std::vector<float>{0.5f, -0.25f}));
}

} // namespace
