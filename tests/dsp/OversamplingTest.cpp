#include "dsp/Oversampling.h"
#include "dsp/Xorshift.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace
{

TEST(Oversampling, ThePrototypeIsALinearPhaseHalfBandSummingToOne)
{
    const std::array<float, 32> taps = tolvane::dsp::halfbandTaps32();
    double sum = 0.0;
    for (std::size_t i = 0; i < 32; ++i)
    {
        sum += taps[i];
        EXPECT_FLOAT_EQ(taps[i], taps[31 - i]) << "linear phase";
    }
    EXPECT_NEAR(sum, 1.0, 1e-6);
}

TEST(Oversampling, TheResamplersRunThePrototypeFilter)
{
    const std::array<float, 32> taps = tolvane::dsp::halfbandTaps32();
    // Impulse responses: the upsampler's two phases are twice the even and odd taps; the decimator weights the
    // newer input of a pair with the even taps and the older one with the odd taps.
    tolvane::dsp::Up2 up;
    up.setTaps(taps.data());
    for (std::size_t t = 0; t < 40; ++t)
    {
        float y0 = 0.0f, y1 = 0.0f;
        up.process(t == 0 ? 1.0f : 0.0f, y0, y1);
        EXPECT_FLOAT_EQ(y0, t < 16 ? 2.0f * taps[2 * t] : 0.0f) << t;
        EXPECT_FLOAT_EQ(y1, t < 16 ? 2.0f * taps[2 * t + 1] : 0.0f) << t;
    }
    for (const bool older : {true, false})
    {
        tolvane::dsp::Down2 down;
        down.setTaps(taps.data());
        for (std::size_t t = 0; t < 40; ++t)
        {
            const float a = t == 0 && older ? 1.0f : 0.0f;
            const float b = t == 0 && !older ? 1.0f : 0.0f;
            const std::size_t k = 2 * t + (older ? 1 : 0);
            EXPECT_FLOAT_EQ(down.process(a, b), k < 32 ? taps[k] : 0.0f) << t;
        }
    }
}

TEST(Oversampling, FourTimesUpAndDownPassesALowToneAtUnityAfterItsDelay)
{
    const std::array<float, 32> taps = tolvane::dsp::halfbandTaps32();
    tolvane::dsp::FourTimes os;
    os.setTaps(taps.data());
    constexpr double kHz = 1000.0, kRate = 48000.0;
    double inPower = 0.0, outPower = 0.0;
    for (int i = 0; i < 4800; ++i)
    {
        const float x = static_cast<float>(std::sin(2.0 * std::numbers::pi * kHz * i / kRate));
        float four[4];
        os.up(x, four);
        const float y = os.down(four);
        if (i >= 2400)
        {
            inPower += static_cast<double>(x) * x;
            outPower += static_cast<double>(y) * y;
        }
    }
    EXPECT_NEAR(10.0 * std::log10(outPower / inPower), 0.0, 0.05);

    os.reset();
    float four[4];
    os.up(0.0f, four);
    EXPECT_EQ(os.down(four), 0.0f) << "reset clears every stage";
}

// The block forms go eight outputs at a time and carry the transposed state across blocks; each must give exactly
// what the one-sample steps give, across blocks shorter than the state's reach, blocks longer than a piece and
// single steps in between.
TEST(Oversampling, TheBlockFormsGiveTheOneSampleStepsBitForBit)
{
    const std::array<float, 32> taps = tolvane::dsp::halfbandTaps32();
    std::vector<float> x(2000);
    std::uint32_t r = 1;
    for (float& v : x)
    {
        r = tolvane::dsp::xorshift32(r);
        v = static_cast<float>(static_cast<std::int32_t>(r)) * 4.6566e-10f; // -1 .. 1
    }
    tolvane::dsp::FourTimes steps, blocks;
    steps.setTaps(taps.data());
    blocks.setTaps(taps.data());
    std::size_t at = 0;
    for (const int n : {1, 3, 8, 15, 16, 17, 0, 64, 1, 100, 200, 7, 300, 5})
    {
        SCOPED_TRACE(n);
        std::vector<float> expectFour(4 * static_cast<std::size_t>(n)), four(expectFour.size());
        std::vector<float> expect(static_cast<std::size_t>(n)), back(expect.size());
        for (int i = 0; i < n; ++i)
        {
            steps.up(x[at + static_cast<std::size_t>(i)], expectFour.data() + 4 * i);
            // The way down takes a signal of its own, so its state does not just mirror the way up's.
            expect[static_cast<std::size_t>(i)] = steps.down(x.data() + at + static_cast<std::size_t>(i));
        }
        blocks.up(x.data() + at, four.data(), n);
        EXPECT_EQ(four, expectFour);
        // The way down reads x four at a time from the same place.
        std::vector<float> fours(4 * static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            std::copy_n(x.data() + at + static_cast<std::size_t>(i), 4, fours.data() + 4 * i);
        blocks.down(fours.data(), back.data(), n);
        EXPECT_EQ(back, expect);
        at += static_cast<std::size_t>(n);

        // One sample through the one-sample steps of the block object keeps the two in step.
        float a[4], b[4];
        steps.up(x[at], a);
        blocks.up(x[at], b);
        EXPECT_EQ(std::vector<float>(a, a + 4), std::vector<float>(b, b + 4));
        EXPECT_EQ(steps.down(a), blocks.down(b));
        ++at;
    }
}

} // namespace
