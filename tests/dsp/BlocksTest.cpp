// The DSP layer's small pieces: sanitising, the smoother's two ways of running, one-pole and DC blocker, the delay
// line, the oscillator phase, the fast tanh and exponential and the engine concept.
#include "dsp/dsp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

namespace tolvane::dsp
{
namespace
{

TEST(DspBlocks, RateAndKnobSanitising)
{
    EXPECT_EQ(usableRate(44100.0), 44100.0);
    EXPECT_TRUE(isUsableRate(44100.0));
    for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
    {
        EXPECT_EQ(usableRate(bad), 48000.0) << bad;
        EXPECT_FALSE(isUsableRate(bad)) << bad;
    }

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
    EXPECT_FLOAT_EQ(dbToGain(-6.0206f), 0.5f);
}

TEST(Smoother, AGlideRestsOnlyWhereAStepLeavesItsBits)
{
    // A slow glide stalls short of its target: from there a step changes nothing, and it rests.
    const float c = smoothingCoefficient(0.010, 48000.0);
    float stalled = 0.0f;
    for (int i = 0; i < 48000; ++i)
        glide(stalled, 1.0f, c);
    ASSERT_NE(stalled, 1.0f);
    EXPECT_TRUE(glideRests(stalled, 1.0f, c));
    EXPECT_TRUE(glideRests(0.25f, 0.25f, c));
    EXPECT_FALSE(glideRests(0.0f, 1.0f, c));
    // -0 gliding to +0 becomes +0: equal as numbers, not the same bits.
    EXPECT_FALSE(glideRests(-0.0f, 0.0f, 1.0f));
    EXPECT_FALSE(glideRests(std::numeric_limits<float>::quiet_NaN(), 0.0f, c));
}

TEST(Smoother, GlidesOneTimeConstantAndOnlyStepLands)
{
    // Both ways cover 1 - 1/e of the distance in one time constant.
    Smoother glide{0.0f, smoothingCoefficient(0.010, 48000.0)};
    Smoother landing = glide;
    landing.target = 1.0f;
    for (int i = 0; i < 480; ++i)
    {
        glide.next(1.0f);
        landing.step();
    }
    EXPECT_NEAR(glide.value, 1.0 - std::exp(-1.0), 1e-4);
    EXPECT_EQ(glide.value, landing.value) << "the same arithmetic until the landing";

    // After a second `step()` sits exactly on the target; `next` rests a little short of it.
    for (int i = 0; i < 48000; ++i)
    {
        glide.next(1.0f);
        landing.step();
    }
    EXPECT_EQ(landing.value, 1.0f);
    EXPECT_NE(glide.value, 1.0f);
    EXPECT_NEAR(glide.value, 1.0f, 1e-4f);

    landing.setTimeConstant(0.010, 48000.0);
    EXPECT_EQ(landing.coefficient, glide.coefficient);
    landing.target = 0.25f;
    landing.jump();
    EXPECT_EQ(landing.value, 0.25f);
    landing.jumpTo(-2.0f);
    EXPECT_EQ(landing.value, -2.0f);
    EXPECT_EQ(landing.target, -2.0f);
}

TEST(DspBlocks, OnePoleDcBlockerAndEnvelope)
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
    dc.reset();
    EXPECT_EQ(dc.process(0.5f), 0.5f) << "a cleared blocker passes the first step whole";

    float envelope = 0.0f;
    EXPECT_FLOAT_EQ(followEnvelope(envelope, 1.0f, 0.5f, 0.1f), 0.5f);  // rising: attack
    EXPECT_FLOAT_EQ(followEnvelope(envelope, 0.0f, 0.5f, 0.1f), 0.45f); // falling: release
}

TEST(DspBlocks, GlideStepsInTheTypesItIsGiven)
{
    // A float state with a double share steps in double and rounds once, as the written-out step does; the
    // envelope follower picks its share by direction and an equal value stays put.
    float x = 0.1f;
    const double share = 1.0 / 3.0;
    const float expected = static_cast<float>(0.1f + (0.7 - static_cast<double>(0.1f)) * share);
    EXPECT_EQ(glide(x, 0.7, share), expected);
    EXPECT_EQ(x, expected);
    EXPECT_NE(expected, 0.1f + (0.7f - 0.1f) * static_cast<float>(share)) << "the case must tell the two apart";

    float e = 0.5f;
    EXPECT_EQ(followEnvelope(e, 0.5f, 1.0f, 0.0f), 0.5f);
    EXPECT_EQ(followEnvelope(e, 0.25f, 1.0f, 0.5f), 0.375f);

    // The landing form takes the target within its tolerance, and with none once a step stalls short of it.
    float v = 0.0f;
    EXPECT_EQ(glideAndLand(v, 1.0f, 0.5f, 0.3f), 0.5f);
    EXPECT_EQ(glideAndLand(v, 1.0f, 0.5f, 0.3f), 1.0f);
    float slow = 1.0f - 1e-7f;
    EXPECT_EQ(glideAndLand(slow, 1.0f, 1e-3f, 0.0f), 1.0f) << "a step too small to move lands";
}

TEST(DelayLine, ReadsStayInsideAndPushesWrap)
{
    // The sample pushed k pushes ago holds k; a read never reaches beyond n - 2 samples back.
    constexpr int n = 684;
    DelayLine line;
    line.resize(n);
    for (int k = n; k >= 1; --k)
        line.push((float)k);
    for (int i = 0; i < 100; ++i) // moves the write position away from the front, renumbering
        line.push(0.0f);
    const auto back = [&](double delay) { return line.read(delay); };
    EXPECT_EQ(back(1.0), 0.0f);
    EXPECT_FLOAT_EQ(back(100.0), 0.0f);
    EXPECT_FLOAT_EQ(back(101.0), 1.0f);
    EXPECT_FLOAT_EQ(back(110.25), 10.25f);
    EXPECT_FLOAT_EQ(back(682.0), 582.0f);
    EXPECT_FLOAT_EQ(back(1e9), 582.0f) << "limited to n - 2";
    EXPECT_FLOAT_EQ(back(-5.0), line.oldest()) << "no delay: the oldest sample, not yet overwritten";
    EXPECT_FLOAT_EQ(line.oldest(), 584.0f);
    EXPECT_EQ(line.writeIndex(), 100);

    line.reset();
    EXPECT_EQ(line.writeIndex(), 0);
    EXPECT_EQ(line.size(), n);
    for (const float s : line.samples())
        ASSERT_EQ(s, 0.0f);
}

TEST(DelayLine, FixedDelayOfItsLengthAndAnUnsizedLine)
{
    // Read-then-push is a delay of exactly the line's length (a comb's or an all-pass's).
    DelayLine line;
    line.resize(5);
    std::vector<float> out;
    for (int i = 1; i <= 12; ++i)
    {
        out.push_back(line.oldest());
        line.push((float)i);
    }
    EXPECT_EQ(out, (std::vector<float>{0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7}));

    DelayLine never;
    never.push(1.0f);
    EXPECT_EQ(never.size(), 0);
    EXPECT_EQ(never.oldest(), 0.0f);
    EXPECT_EQ(never.read(3.0), 0.0f);
    never.resize(-3);
    EXPECT_EQ(never.size(), 0);
}

TEST(DelayLine, CubicReadsPassThroughTheSamplesAndAgreeInBatches)
{
    DelayLine line;
    line.resize(16);
    for (int i = 0; i < 20; ++i)
        line.push(static_cast<float>(i * i) * 0.01f); // a parabola, which Catmull-Rom follows exactly
    // Whole delays give the samples themselves; delay 1 is the newest.
    EXPECT_FLOAT_EQ(line.readCubic(1.0), 19.0f * 19.0f * 0.01f);
    EXPECT_FLOAT_EQ(line.readCubic(5.0), 15.0f * 15.0f * 0.01f);
    // Between samples the parabola itself: half-way between 14 and 15, and a quarter past 12.
    EXPECT_NEAR(line.readCubic(5.5), 14.5f * 14.5f * 0.01f, 1e-5f);
    EXPECT_NEAR(line.readCubic(7.75), 12.25f * 12.25f * 0.01f, 1e-5f);

    // Across the wrap, at both ends and beyond them, a batch gives what single reads give.
    const std::vector<double> delays{0.0, 0.25, 1.0, 3.7, 8.5, 14.9, 15.0, 40.0};
    std::vector<float> batch(delays.size());
    line.readCubic(delays.data(), batch.data(), static_cast<int>(delays.size()));
    for (std::size_t k = 0; k < delays.size(); ++k)
        EXPECT_EQ(batch[k], line.readCubic(delays[k])) << delays[k];
    // And so do the delays the single read limits: none, below none, past the line's end.
    const std::vector<double> odd{std::numeric_limits<double>::quiet_NaN(), -3.0, 1.0e9, 2.0};
    std::vector<float> oddBatch(odd.size());
    line.readCubic(odd.data(), oddBatch.data(), static_cast<int>(odd.size()));
    for (std::size_t k = 0; k < odd.size(); ++k)
        EXPECT_EQ(oddBatch[k], line.readCubic(odd[k])) << odd[k];

    // Batches of every size whose reads all lie clear of the ends (the neighbours loaded four at a time) give
    // what single reads give too, on samples that are no curve.
    DelayLine wide;
    wide.resize(64);
    for (int i = 0; i < 90; ++i)
        wide.push(std::sin(static_cast<float>(i) * 0.77f) + 0.01f * static_cast<float>(i % 7));
    const std::vector<double> clear{3.25, 17.5, 9.0, 40.125, 5.75, 22.0, 33.3, 12.6};
    for (int count = 1; count <= 8; ++count)
    {
        std::vector<float> some(8, -7.0f);
        wide.readCubic(clear.data(), some.data(), count);
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(some[static_cast<std::size_t>(k)],
                      k < count ? wide.readCubic(clear[static_cast<std::size_t>(k)]) : -7.0f)
                << count << " reads, lane " << k;
    }

    DelayLine tiny;
    tiny.resize(3);
    EXPECT_EQ(tiny.readCubic(1.0), 0.0f);
}

TEST(DelayLine, FourReadsAndSplitReadsAreTheCubicReadsBitForBit)
{
    // At every write position (so with reads clear of the ends, at them and across the wrap), four reads in each
    // lane order, the limited delays among them, give what the row read gives, bit for bit.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::array<double, 4>> sets{{1.5, 2.25, 7.75, 11.0}, {12.0, 0.5, 6.125, 3.0},
                                                  {0.0, 13.9, 1.0, 9.5},   {nan, -2.0, 1.0e9, 4.4},
                                                  {4.4, 1.0e9, -2.0, nan}, {10.3, 10.3, 10.3, 10.3}};
    DelayLine line;
    line.resize(14);
    for (int i = 0; i < 30; ++i)
    {
        line.push(std::sin(static_cast<float>(i) * 0.9f) + 0.05f * static_cast<float>(i % 5));
        for (const auto& delays : sets)
        {
            std::array<float, 4> four{}, row{};
            line.readCubic4(delays.data(), four.data());
            line.readCubic(delays.data(), row.data(), 4);
            for (std::size_t k = 0; k < 4; ++k)
                EXPECT_EQ(std::bit_cast<std::uint32_t>(four[k]), std::bit_cast<std::uint32_t>(row[k]))
                    << "after " << i << ", lane " << k << " at " << delays[k];
        }
    }
    // A delay split once into whole samples and a fraction reads what the cubic read gives for it, at every write
    // position: whole delays, fractions on either side of one half, the line's ends and across its wrap.
    for (int i = 0; i < 30; ++i)
    {
        line.push(std::cos(static_cast<float>(i) * 1.7f) - 0.03f * static_cast<float>(i % 4));
        for (const float delay : {1.0f, 1.25f, 2.0f, 2.5f, 6.999f, 7.0001f, 9.75f, 12.5f, 13.0f})
            EXPECT_EQ(std::bit_cast<std::uint32_t>(line.readCubicAt(DelayLine::splitCubic(delay))),
                      std::bit_cast<std::uint32_t>(line.readCubic(static_cast<double>(delay))))
                << "after " << i << " at " << delay;
    }

    DelayLine tiny;
    tiny.resize(3);
    tiny.push(1.0f);
    EXPECT_EQ(tiny.readCubicAt(DelayLine::splitCubic(1.5f)), 0.0f);
    std::array<float, 4> none{-1.0f, -1.0f, -1.0f, -1.0f};
    tiny.readCubic4(sets[0].data(), none.data());
    EXPECT_EQ(none, (std::array<float, 4>{})) << "too short for four taps";
}

TEST(DelayLine, WholeReadsAreTheLinearReadsBitForBit)
{
    // Every whole delay, the limited ones beyond both ends included, at every write position (so across the
    // wrap), reads what the linear read gives, bit for bit.
    DelayLine line;
    line.resize(7);
    for (int i = 0; i < 20; ++i)
    {
        line.push(std::sin(static_cast<float>(i) * 1.3f));
        for (int delay = -2; delay <= 9; ++delay)
            EXPECT_EQ(std::bit_cast<std::uint32_t>(line.readWhole(delay)),
                      std::bit_cast<std::uint32_t>(line.read(static_cast<double>(delay))))
                << "delay " << delay << " after " << i;
    }
    // A neighbour that is not finite spoils the read as it spoils the linear one.
    line.push(std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(line.readWhole(2)));
    EXPECT_TRUE(std::isnan(line.read(2.0)));
    DelayLine tiny;
    tiny.resize(1);
    EXPECT_EQ(tiny.readWhole(0), 0.0f);
}

#if defined(__AVX2__)
TEST(DelayLine, RowGatherHoldsEachReadsFourSamples)
{
    // Each lane's four samples, the first and the last read a row may take included.
    std::vector<float> data(12);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<float>(i) + 0.5f;
    const Ints8 at{1, 9, 4, 1, 7, 2, 9, 5};
    Floats8 rows[4];
    DelayLine::gatherRows(data.data(), at, rows[0], rows[1], rows[2], rows[3]);
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(rows[r][k], data[static_cast<std::size_t>(at[k] - 1 + r)]) << "row " << r << ", lane " << k;
}
#endif

TEST(Remembered, CallsAgainOnlyForANewArgumentBitForBit)
{
    int calls = 0;
    const auto sine = [&calls](float x) noexcept
    {
        ++calls;
        return std::sin(x);
    };
    Remembered last;
    EXPECT_EQ(last(0.5f, sine), std::sin(0.5f));
    EXPECT_EQ(last(0.5f, sine), std::sin(0.5f));
    EXPECT_EQ(calls, 1);
    // -0 equals +0 but has a sine of its own sign: the argument is told apart by its bits.
    EXPECT_FALSE(std::signbit(last(0.0f, sine)));
    EXPECT_TRUE(std::signbit(last(-0.0f, sine)));
    EXPECT_EQ(calls, 3);
    // A NaN is never taken for the last argument, whatever its bits.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(std::isnan(last(nan, sine)));
    EXPECT_TRUE(std::isnan(last(nan, sine)));
    EXPECT_EQ(calls, 5);
}

TEST(Phasor, WrapsAndGivesTheSine)
{
    Phasor p{0.75f, 0.125f};
    EXPECT_EQ(p.next(), 0.75f);
    EXPECT_EQ(p.next(), 0.875f);
    EXPECT_EQ(p.next(), 0.0f);
    EXPECT_NEAR(p.nextSine(), std::sin(2.0 * std::numbers::pi * 0.125), 1e-6);
    EXPECT_NEAR(Phasor::sine(0.25f), 1.0f, 1e-7f);
}

TEST(Tanh, FastTanhFollowsTheLibrarysTanh)
{
    float worst = 0.0f;
    for (int i = -200000; i <= 200000; ++i)
    {
        const float x = static_cast<float>(i) * 0.0001f + 0.00003f; // -20 .. 20, across the switch at 0.5
        worst = std::max(worst, std::fabs(tolvane::dsp::fastTanh(x) - std::tanh(x)));
    }
    EXPECT_LT(worst, 2e-7f);
    EXPECT_EQ(tolvane::dsp::fastTanh(0.0f), 0.0f);
    EXPECT_EQ(tolvane::dsp::fastTanh(100.0f), 1.0f);
    EXPECT_EQ(tolvane::dsp::fastTanh(-1.0e30f), -1.0f);
    EXPECT_TRUE(std::isnan(tolvane::dsp::fastTanh(std::numeric_limits<float>::quiet_NaN())));
}

TEST(Exp, FastExpFollowsTheLibrarysExpAndHoldsItsRange)
{
    double worst = 0.0;
    for (int i = -860000; i <= 870000; ++i)
    {
        const float x = static_cast<float>(i) * 0.0001f + 0.00003f; // -86 .. 87, every power of two in between
        const double exact = std::exp(static_cast<double>(x));
        // The error the rounding of x log2 e brings grows with |x|: measured against 1 + |x|.
        const double share = std::fabs(static_cast<double>(fastExp(x)) - exact) / exact;
        worst = std::max(worst, share / (1.0 + std::fabs(static_cast<double>(x))));
    }
    EXPECT_LT(worst, 4e-7);
    EXPECT_EQ(fastExp(0.0f), 1.0f);
    // Beyond the range the result is the range's end, a normal float, never an infinity or 0; a NaN counts as -86.
    EXPECT_EQ(fastExp(1000.0f), fastExp(87.0f));
    EXPECT_TRUE(std::isfinite(fastExp(1000.0f)));
    EXPECT_EQ(fastExp(-1000.0f), fastExp(-86.0f));
    EXPECT_GT(fastExp(-1000.0f), 0.0f);
    EXPECT_EQ(fastExp(std::numeric_limits<float>::quiet_NaN()), fastExp(-86.0f));
}

TEST(Exp, AccurateExpStaysWithinAboutAnUlpInEveryLane)
{
    using tolvane::dsp::accurateExp;
    using Floats8 = tolvane::dsp::Floats8;
    double worst = 0.0;
    for (int i = -869992; i <= 879984; i += 8)
    {
        Floats8 x;
        for (int j = 0; j < 8; ++j)
            x[j] = static_cast<float>(i + j) * 0.0001f + 0.00003f; // -87 .. 88
        const Floats8 e = accurateExp(x);
        for (int j = 0; j < 8; ++j)
        {
            // A lane of a vector gives the very float the scalar form gives.
            ASSERT_EQ(e[j], accurateExp(x[j])) << x[j];
            const double exact = std::exp(static_cast<double>(x[j]));
            worst = std::max(worst, std::fabs(static_cast<double>(e[j]) - exact) / exact);
        }
    }
    EXPECT_LT(worst, 2.5e-7); // two float ulps at the most
    EXPECT_EQ(accurateExp(0.0f), 1.0f);
    EXPECT_EQ(accurateExp(1000.0f), accurateExp(88.0f));
    EXPECT_TRUE(std::isfinite(accurateExp(1000.0f)));
    EXPECT_EQ(accurateExp(-1000.0f), accurateExp(-87.0f));
    EXPECT_GT(accurateExp(-1000.0f), 0.0f);
    Floats8 nan{};
    nan[3] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(std::isnan(accurateExp(nan)[3]));
    EXPECT_EQ(accurateExp(nan)[0], 1.0f);
    EXPECT_TRUE(std::isnan(accurateExp(std::numeric_limits<float>::quiet_NaN())));
}

TEST(Phasor, TriangleIsTheArcSineOfTheSine)
{
    float worst = 0.0f;
    for (int i = -40000; i <= 40000; ++i)
    {
        const float p = static_cast<float>(i) * 0.0001f + 0.00003f;
        const double expected = std::asin(std::sin(2.0 * std::numbers::pi * p)) * 2.0 / std::numbers::pi;
        worst = std::max(worst, static_cast<float>(std::abs(Phasor::triangle(p) - expected)));
    }
    EXPECT_LT(worst, 1e-5f);
    EXPECT_FLOAT_EQ(Phasor::triangle(0.25f), 1.0f);
    EXPECT_FLOAT_EQ(Phasor::triangle(0.75f), -1.0f);
    EXPECT_FLOAT_EQ(Phasor::triangle(0.125f), 0.5f);
}

TEST(Phasor, FastSineFollowsTheLibrarySine)
{
    float worst = 0.0f;
    for (int i = -40000; i <= 40000; ++i)
    {
        const float p = static_cast<float>(i) * 0.0001f + 0.00003f; // several turns either side of 0
        worst = std::max(worst, std::fabs(Phasor::fastSine(p) - static_cast<float>(std::sin(2.0 * std::numbers::pi * p))));
    }
    EXPECT_LT(worst, 1e-6f);
    EXPECT_FLOAT_EQ(Phasor::fastSine(0.25f), 1.0f);
    EXPECT_FLOAT_EQ(Phasor::fastSine(-0.25f), -1.0f);
}

// The concept admits the engine shape and nothing short of it.
struct Complete
{
    void prepare(double, int) {}
    void reset() noexcept {}
    void process(const float*, const float*, float*, float*, int) noexcept {}
};
struct ThrowingReset
{
    void prepare(double, int) {}
    void reset() {}
    void process(const float*, const float*, float*, float*, int) noexcept {}
};
struct OutputsFirst
{
    void prepare(double, int) {}
    void reset() noexcept {}
    void process(float*, float*, const float*, const float*, int) noexcept {}
};
struct RateOnly
{
    void prepare(float) {}
    void reset() noexcept {}
    void process(const float*, const float*, float*, float*, int) noexcept {}
};
static_assert(StereoEngine<Complete>);
static_assert(!StereoEngine<ThrowingReset>);
static_assert(!StereoEngine<OutputsFirst>);
static_assert(!StereoEngine<RateOnly>);

TEST(StereoEngine, RenderStereoReadsBothInputsBeforeWriting)
{
    // Crossed in place: left and right swap through the loop without one overwriting the other first.
    std::vector<float> a{1, 2, 3}, b{4, 5, 6};
    int advances = 0;
    renderStereo(
        a.data(), b.data(), b.data(), a.data(), 3, [&] { ++advances; }, [](float x) { return x; },
        [](float x) { return x; });
    EXPECT_EQ(advances, 3);
    EXPECT_EQ(a, (std::vector<float>{4, 5, 6}));
    EXPECT_EQ(b, (std::vector<float>{1, 2, 3}));
}

TEST(DelayLine, CubicReadFollowsPolynomialsAndStaysInside)
{
    // Catmull-Rom reproduces a straight line exactly and passes through the stored samples; reads far out of
    // range land inside the line.
    constexpr int n = 64;
    DelayLine line;
    line.resize(n);
    for (int k = 0; k < 200; ++k)
        line.push(0.25f * static_cast<float>(k)); // the newest (k = 199) is one push back
    const auto newest = 0.25f * 199.0f;
    EXPECT_FLOAT_EQ(line.readCubic(1.0), newest);
    EXPECT_FLOAT_EQ(line.readCubic(10.0), newest - 0.25f * 9.0f);
    EXPECT_NEAR(line.readCubic(10.4), newest - 0.25f * 9.4f, 1e-4);
    EXPECT_NEAR(line.readCubic(30.75), newest - 0.25f * 29.75f, 1e-4);
    EXPECT_TRUE(std::isfinite(line.readCubic(1e9)));
    EXPECT_TRUE(std::isfinite(line.readCubic(-1e9)));
    EXPECT_FLOAT_EQ(line.readCubic(std::numeric_limits<float>::quiet_NaN()), line.readCubic(0.0f));

    DelayLine tiny;
    tiny.resize(3);
    tiny.push(1.0f);
    EXPECT_EQ(tiny.readCubic(1.0), 0.0f) << "too short for four taps";
}

} // namespace
} // namespace tolvane::dsp
