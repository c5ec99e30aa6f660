// Zanthe's engine on rendered buffers: the delay times and the right-hand offsets, the glides, the ratio steps
// and the random ratio, the pace, the feedback law of each mode, the tone and mix, the octave shifter, and
// values that must never reach the lines. No JUCE.
#include "plugins/zanthe/ZantheEngine.h"
#include "tests/support/EngineRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace
{
using zanthe::ZantheEngine;

constexpr double kRate = 48000.0;

using tolvane::test::render;
using tolvane::test::Stereo;

std::vector<float> impulse(int length, float height = 0.5f)
{
    std::vector<float> x(static_cast<std::size_t>(length), 0.0f);
    x[0] = height;
    return x;
}

std::vector<float> sine(int length, double hz, float amplitude = 0.3f)
{
    std::vector<float> x(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i)
        x[static_cast<std::size_t>(i)] =
            amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / kRate));
    return x;
}

int argmax(const std::vector<float>& x, int from = 1)
{
    const auto it = std::max_element(x.begin() + from, x.end(),
                                     [](float a, float b) { return std::abs(a) < std::abs(b); });
    return static_cast<int>(it - x.begin());
}

/** Magnitude of the `hz` component of x[from..], Hann-windowed. */
double magnitudeAt(const std::vector<float>& x, double hz, int from)
{
    double re = 0.0, im = 0.0;
    const int n = static_cast<int>(x.size()) - from;
    for (int i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / (n - 1));
        const double a = 2.0 * std::numbers::pi * hz * i / kRate;
        re += w * x[static_cast<std::size_t>(from + i)] * std::cos(a);
        im += w * x[static_cast<std::size_t>(from + i)] * std::sin(a);
    }
    return std::hypot(re, im) / n;
}

/** Voice 1 alone, wet only, flat tone, no feedback to speak of. */
ZantheEngine single(float time)
{
    ZantheEngine e;
    e.params.mode = 0;
    e.params.time = time;
    e.params.feedback = 0.0f;
    e.params.filter = 0.5f;
    e.params.mix = 1.0f;
    e.prepare(kRate, 64);
    return e;
}

TEST(ZantheEngine, FreeDelayRunsFromFortyMillisecondsToASecondAndAHalfWithTheRightTapOffset)
{
    for (const auto& [time, samples] : {std::pair{0.0f, 1920.0}, std::pair{1.0f, 72000.0},
                                        std::pair{0.5f, 48000.0 * 0.04 * std::pow(37.5, 0.5)}})
    {
        SCOPED_TRACE(time);
        ZantheEngine e = single(time);
        const int length = static_cast<int>(samples * 1.013) + 400;
        const auto out = render(e, impulse(length), 64);
        EXPECT_NEAR(e.voice1Delay(), samples, samples * 1e-5);
        EXPECT_NEAR(argmax(out.left), samples, 1.0);
        EXPECT_NEAR(argmax(out.right), samples * 1.013 + 5.0, 1.0);
        // A flat tone passes the repeat as it was written: 0.9 of the saturated impulse.
        if (time == 0.0f)
        {
            EXPECT_NEAR(out.left[1920], 0.9f * std::tanh(0.5f), 1e-5f);
        }
    }
}

TEST(ZantheEngine, VoiceTwoRightTapSitsSeventeenThousandthsAndNineSamplesLater)
{
    ZantheEngine e;
    e.params.mode = 1;
    e.params.time = 0.0f;     // 1920 samples
    e.params.ratio = 0.5f;    // 1:2: 960 samples
    e.params.undertow = 1.0f; // voice 2 at full weight, voice 1 at 0.15
    e.params.feedback = 0.0f;
    e.params.mix = 1.0f;
    e.prepare(kRate, 64);
    const auto out = render(e, impulse(1500), 64);
    EXPECT_FLOAT_EQ(e.voice2Delay(), 960.0f);
    EXPECT_EQ(argmax(out.left), 960);
    EXPECT_EQ(argmax(out.right), static_cast<int>(std::lround(960.0 * 1.017 + 9.0)));
}

TEST(ZantheEngine, VoiceOneJumpsInSyncWhileVoiceTwoGlidesOverFortyFiveMilliseconds)
{
    ZantheEngine e;
    e.params.ratio = 0.0f; // 1:1
    e.params.syncRate = 10.0f;
    e.prepare(kRate, 64);
    const std::vector<float> silence(64, 0.0f);
    render(e, std::vector<float>(64 * 200, 0.0f));
    ASSERT_FLOAT_EQ(e.voice2Delay(), 4800.0f);

    e.params.syncRate = 5.0f; // 4800 -> 9600 samples
    render(e, silence);
    EXPECT_FLOAT_EQ(e.voice1Delay(), 9600.0f);
    EXPECT_LT(e.voice2Delay(), 4800.0f + 4800.0f * 0.05f);
    render(e, std::vector<float>(2160 - 64, 0.0f)); // 45 ms in all
    EXPECT_NEAR((9600.0f - e.voice2Delay()) / 4800.0f, std::exp(-1.0f), 0.01f);

    // Free-running, voice 1 glides too: one block after a jump of the time it has barely moved.
    ZantheEngine free = single(0.0f);
    render(free, std::vector<float>(64 * 100, 0.0f));
    free.params.time = 1.0f;
    render(free, silence);
    EXPECT_GT(free.voice1Delay(), 1920.0f);
    EXPECT_LT(free.voice1Delay(), 0.5f * (1920.0f + free.plan().voice1Target));
}

TEST(ZantheEngine, RatioIndexPicksTheFixedRatiosAndTheRandomStep)
{
    EXPECT_EQ(ZantheEngine::ratioIndex(0.92f), 6);
    EXPECT_STREQ(ZantheEngine::kRatioNames[6], "RND");
    EXPECT_STREQ(ZantheEngine::kRatioNames[3], "1:2");
    EXPECT_EQ(ZantheEngine::ratioIndex(0.9f), 5);
    EXPECT_EQ(ZantheEngine::ratioIndex(-1.0f), 0);
    EXPECT_EQ(ZantheEngine::ratioIndex(std::numeric_limits<float>::quiet_NaN()), 0);
    for (int k = 0; k < 6; ++k)
    {
        SCOPED_TRACE(k);
        ZantheEngine e;
        e.params.time = 0.3f;
        e.params.ratio = static_cast<float>(k) / 6.0f;
        e.prepare(kRate, 64);
        render(e, std::vector<float>(64, 0.0f));
        EXPECT_FLOAT_EQ(e.plan().ratio, ZantheEngine::kRatioVals[static_cast<std::size_t>(k)]);
        EXPECT_FLOAT_EQ(e.voice2Delay(), e.plan().ratio * e.plan().voice1Target);
    }
}

TEST(ZantheEngine, RandomRatioHoldsForItsOwnRepeatCountedInWholeBlocks)
{
    ZantheEngine e;
    e.params.time = 0.0f; // L = 1920: a hold of ratio x 1920 samples, at least 64
    e.params.ratio = 0.92f;
    e.prepare(kRate, 64);
    const std::vector<float> block(64, 0.0f);
    std::vector<float> out(64);
    float last = -1.0f;
    int heldBlocks = 0, changes = 0;
    for (int b = 0; b < 2000; ++b)
    {
        e.process(block.data(), block.data(), out.data(), out.data(), 64);
        const float r = e.randomRatio();
        ASSERT_GE(r, 0.12f);
        ASSERT_LT(r, 1.0f);
        ASSERT_FLOAT_EQ(e.plan().ratio, r);
        if (r != last)
        {
            if (last >= 0.0f)
            {
                // Drawn when the countdown of max(64, ratio L) ran out, block by block.
                const int expected = static_cast<int>(std::ceil(std::max(64.0f, last * 1920.0f) / 64.0f));
                EXPECT_EQ(heldBlocks, expected);
                ++changes;
            }
            last = r;
            heldBlocks = 0;
        }
        ++heldBlocks;
    }
    EXPECT_GT(changes, 50);
}

TEST(ZantheEngine, PaceHalfDoublesAndDoubleHalvesVoiceTwo)
{
    struct Case
    {
        int pace;
        float ratio, factor;
    };
    for (const Case c : {Case{0, 0.0f, 2.0f}, Case{2, 5.0f / 6.0f, 0.125f}, Case{1, 0.5f, 0.5f}})
    {
        SCOPED_TRACE(c.pace);
        ZantheEngine e;
        e.params.time = 0.4f;
        e.params.ratio = c.ratio;
        e.params.pace = c.pace;
        e.prepare(kRate, 64);
        render(e, std::vector<float>(64, 0.0f));
        EXPECT_NEAR(e.voice2Delay() / e.voice1Delay(), c.factor, 1e-5f);
    }
}

TEST(ZantheEngine, FeedbackLawOfEachMode)
{
    ZantheEngine e;
    e.params.mode = 1;
    e.params.feedback = 1.0f;
    e.params.undertow = 0.5f;
    e.prepare(kRate, 64);
    render(e, std::vector<float>(64, 0.0f));
    EXPECT_FLOAT_EQ(e.plan().fb, 0.92f);
    // A 0.705 and B 0.598 sum above 0.95, so both scale down.
    EXPECT_NEAR(e.plan().fb2, 0.705 * 0.95 / 1.303, 1e-4);
    EXPECT_NEAR(e.plan().fb2, 0.514, 1e-3);
    EXPECT_NEAR(e.plan().fb1, 0.436, 1e-3);
    EXPECT_NEAR(e.plan().g1, 1.0f - 0.425f, 1e-6f);
    EXPECT_NEAR(e.plan().g2, 0.5f, 1e-6f);

    e.params.mode = 2;
    render(e, std::vector<float>(64, 0.0f));
    EXPECT_NEAR(e.plan().fb1, 0.598, 1e-3);
    EXPECT_NEAR(e.plan().fb2, 0.705, 1e-3);

    e.params.mode = 0;
    render(e, std::vector<float>(64, 0.0f));
    EXPECT_FLOAT_EQ(e.plan().fb1, 0.92f);
    EXPECT_FLOAT_EQ(e.plan().fb2, 0.0f);
    EXPECT_FLOAT_EQ(e.plan().g2, 0.0f);
}

TEST(ZantheEngine, InSingleModeUndertowAndOctaveChangeNothing)
{
    const auto in = sine(48000, 330.0);
    std::vector<Stereo> outs;
    for (const auto& [undertow, octave] : {std::pair{0.0f, 1}, std::pair{1.0f, 2}, std::pair{0.6f, 0}})
    {
        ZantheEngine e = single(0.1f);
        e.params.feedback = 0.7f;
        e.params.undertow = undertow;
        e.params.octave = octave;
        outs.push_back(render(e, in));
    }
    for (std::size_t k = 1; k < outs.size(); ++k)
    {
        EXPECT_EQ(outs[k].left, outs[0].left);
        EXPECT_EQ(outs[k].right, outs[0].right);
    }
}

TEST(ZantheEngine, FilterAtHalfLeavesRepeatsUnfilteredAndEitherSideShapesThem)
{
    for (const float filter : {0.5f, 0.0f, 1.0f})
    {
        SCOPED_TRACE(filter);
        ZantheEngine e = single(0.0f);
        e.params.filter = filter;
        const auto out = render(e, impulse(2200));
        const float echo = out.left[1920];
        if (filter == 0.5f)
        {
            EXPECT_FLOAT_EQ(echo, 0.9f * std::tanh(0.5f));
            EXPECT_EQ(out.left[1921], 0.0f);
        }
        else
        {
            // Dark smears the repeat into a decaying tail; bright takes some away and leaves a negative dip.
            EXPECT_LT(echo, 0.9f * std::tanh(0.5f) - 1e-3f);
            EXPECT_NE(out.left[1921], 0.0f);
        }
    }
}

TEST(ZantheEngine, MixZeroIsTheInputAndMixOneIsNineTenthsOfTheVoices)
{
    const auto in = sine(9600, 500.0);
    ZantheEngine dry = single(0.0f);
    dry.params.mode = 1;
    dry.params.mix = 0.0f;
    dry.params.feedback = 0.8f;
    const auto outDry = render(dry, in);
    EXPECT_EQ(outDry.left, in);
    EXPECT_EQ(outDry.right, in);

    ZantheEngine wet = single(0.0f);
    const auto outWet = render(wet, impulse(2000, 0.3f));
    EXPECT_EQ(outWet.left[0], 0.0f); // no dry impulse
    EXPECT_FLOAT_EQ(outWet.left[1920], 0.9f * std::tanh(0.3f));
}

TEST(ZantheEngine, OctaveShiftsVoiceTwoOutputButNotItsFeedback)
{
    // Voice 2 carries the repeats at full weight; voice 1 is heard at 0.15.
    const auto in = sine(48000, 440.0);
    std::vector<std::vector<float>> lines;
    for (const int octave : {1, 2, 0})
    {
        SCOPED_TRACE(octave);
        ZantheEngine e;
        e.params.mode = 2;
        e.params.time = 0.2f;
        e.params.ratio = 0.5f;
        e.params.undertow = 1.0f;
        e.params.feedback = 0.3f;
        e.params.mix = 1.0f;
        e.params.octave = octave;
        e.prepare(kRate, 64);
        ASSERT_EQ(e.shifter(0).window(), 2400);
        ASSERT_EQ(e.shifter(0).ringSize(), 2408);
        const auto out = render(e, in);
        const double at440 = magnitudeAt(out.left, 440.0, 24000);
        const double at880 = magnitudeAt(out.left, 880.0, 24000);
        const double at220 = magnitudeAt(out.left, 220.0, 24000);
        if (octave == 1)
            EXPECT_GT(at440, 10.0 * std::max(at880, at220));
        else if (octave == 2)
            EXPECT_GT(at880, 2.0 * at440);
        else
            EXPECT_GT(at220, 2.0 * at440);
        lines.push_back(e.line(2).samples());
    }
    EXPECT_EQ(lines[1], lines[0]);
    EXPECT_EQ(lines[2], lines[0]);
}

TEST(ZantheEngine, ShifterWindowIsFiftyMillisecondsAndAtLeastThirtyTwo)
{
    ZantheEngine::OctShifter s;
    s.prepare(static_cast<int>(8000.0f * 0.05f));
    EXPECT_EQ(s.window(), 400);
    s.prepare(20);
    EXPECT_EQ(s.window(), 32);
    EXPECT_EQ(s.ringSize(), 40);
    // A steady input comes out steady, whatever the ratio.
    for (const float ratio : {0.5f, 2.0f})
    {
        s.reset();
        float y = 0.0f;
        for (int i = 0; i < 500; ++i)
            y = s.process(0.25f, ratio);
        EXPECT_NEAR(y, 0.25f, 1e-4f);
    }
}

TEST(ZantheEngine, LinesNeverHoldANonFiniteValue)
{
    for (const int mode : {0, 1, 2})
    {
        SCOPED_TRACE(mode);
        ZantheEngine e;
        e.params.mode = mode;
        e.params.time = 0.0f;
        e.params.feedback = 1.0f;
        e.params.mix = 1.0f;
        e.params.octave = 2;
        e.prepare(kRate, 64);
        render(e, sine(4000, 200.0));
        // A value that got into a line anyway (a fault elsewhere) is read once, then replaced by what S makes.
        for (int l = 0; l < 4; ++l)
        {
            auto& cells = const_cast<std::vector<float>&>(e.line(l).samples());
            for (int back = 1; back < 2500; back += 7)
                cells[static_cast<std::size_t>((e.line(l).writeIndex() - back + e.lineLength()) % e.lineLength())] =
                    std::numeric_limits<float>::quiet_NaN();
        }
        std::vector<float> big(64 * 100, 1.0e30f);
        big[5] = std::numeric_limits<float>::infinity();
        const auto out = render(e, big);
        const auto huge = render(e, sine(e.lineLength(), 300.0, 50.0f)); // every cell written again
        for (int l = 0; l < 4; ++l)
            for (const float v : e.line(l).samples())
                ASSERT_TRUE(std::isfinite(v) && std::abs(v) <= 4.0f);
        for (const float v : huge.left)
            ASSERT_TRUE(std::isfinite(v));
        EXPECT_EQ(ZantheEngine::sanitise(std::numeric_limits<float>::infinity()), 0.0f);
        EXPECT_EQ(ZantheEngine::sanitise(1e-25f), 0.0f);
        EXPECT_EQ(ZantheEngine::sanitise(-9.0f), -4.0f);
        (void) out;
    }
}

TEST(ZantheEngine, RateZeroPreparesAsFortyEightKilohertz)
{
    ZantheEngine e;
    e.prepare(0.0, 64);
    EXPECT_EQ(e.sampleRate(), 48000.0f);
    EXPECT_EQ(e.lineLength(), static_cast<int>(48000.0f * 3.2f) + 64);
    EXPECT_EQ(e.shifter(1).window(), 2400);
    e.params.octave = 0;
    const auto out = render(e, sine(9600, 200.0));
    for (const float v : out.left)
        ASSERT_TRUE(std::isfinite(v));
    EXPECT_GT(*std::max_element(out.left.begin() + 4000, out.left.end()), 0.01f);
}

TEST(ZantheEngine, EmptyBlockRunsTheBlockStartAndWritesNothing)
{
    ZantheEngine e;
    e.params.time = 0.0f;
    e.prepare(kRate, 64);
    float sample = 7.0f;
    e.process(&sample, &sample, &sample, &sample, 0);
    EXPECT_EQ(sample, 7.0f);
    EXPECT_FLOAT_EQ(e.voice1Delay(), 1920.0f);
    EXPECT_EQ(e.line(0).writeIndex(), 0);

    // Unprepared, nothing at all happens.
    ZantheEngine fresh;
    float x = 0.5f, y = 9.0f;
    fresh.process(&x, &x, &y, &y, 1);
    EXPECT_EQ(y, 9.0f);
}

TEST(ZantheEngine, ALongSyncedDivisionPlaysAtTheLongestDelayTheLineHolds)
{
    ZantheEngine e;
    e.params.syncRate = 0.1f; // ten seconds
    e.params.pace = 0;
    e.prepare(kRate, 64);
    render(e, std::vector<float>(64, 0.0f));
    EXPECT_FLOAT_EQ(e.voice1Delay(), static_cast<float>(e.lineLength() - 8));
    EXPECT_FLOAT_EQ(e.voice2Delay(), static_cast<float>(e.lineLength() - 8));
}

} // namespace
