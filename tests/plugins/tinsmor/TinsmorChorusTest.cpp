// The chorus core on rendered buffers: the voices, LFOs and pans of the modes, the vibrato end of the blend, the
// split modes, cavern, chop and tape drift, and tempo sync.
#include "tests/plugins/tinsmor/EngineSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace tolvane::test::tinsmor_engine;
using tinsmor::TinsmorChorus;
constexpr double kPi = std::numbers::pi;

/** Per impulse of a train (one every `spacing` samples): the delays, in ms, of the voice peaks found in L + R
    between 1 ms and `window` ms after it. */
std::vector<std::vector<double>> voiceDelays(
    const Stereo& out, std::size_t spacing, double rate, double window, float floor = 0.1f, std::size_t skip = 0)
{
    std::vector<float> sum(out.left.size());
    for (std::size_t i = 0; i < sum.size(); ++i)
        sum[i] = out.left[i] + out.right[i];
    std::vector<std::vector<double>> delays;
    for (std::size_t s = 0; s + spacing <= sum.size(); s += spacing)
    {
        std::vector<double> found;
        const auto from = s + (skip > 0 ? skip : static_cast<std::size_t>(0.001 * rate));
        const auto to = s + static_cast<std::size_t>(window * 0.001 * rate);
        for (double at : peaks(sum, from, to, floor))
            found.push_back((at - static_cast<double>(s)) * 1000.0 / rate);
        delays.push_back(found);
    }
    return delays;
}

TEST(TinsmorChorus, SubtleRunsTwoTriangleVoicesAtElevenMsPannedApart)
{
    for (const double rate : {48000.0, 44100.0})
    {
        SCOPED_TRACE(rate);
        auto chorus = preparedChorus(subtleDigital(), float(rate));
        const auto spacing = static_cast<std::size_t>(std::lround(0.02 * rate));
        const Stereo out = render(*chorus, impulses(static_cast<std::size_t>(3.6 * rate), spacing));

        EXPECT_EQ(chorus->voices[0], 2);
        EXPECT_EQ(chorus->shape[0], 1);
        EXPECT_FLOAT_EQ(chorus->baseMs[0], 11.0f);
        EXPECT_NEAR(chorus->depthMs[0], 1.25f, 1e-5f);
        EXPECT_NEAR(chorus->inc[0] * rate / (2.0 * kPi), 0.5715, 0.0005);
        EXPECT_NEAR(chorus->spreadAmt[0] * chorus->width[0], 0.3075f, 1e-5f);
        EXPECT_EQ(chorus->dryGain, 1.0f);
        EXPECT_EQ(chorus->wetGain, 1.0f);

        // The dry impulse passes at unit gain: the taps lie further back.
        EXPECT_NEAR(out.left[spacing], 1.0f, 1e-4f);

        const auto delays = voiceDelays(out, spacing, rate, 16.0);
        double lowest = 1e9, highest = 0.0;
        std::vector<double> earliest;
        for (const auto& d : delays)
        {
            ASSERT_FALSE(d.empty());
            lowest = std::min(lowest, d.front());
            highest = std::max(highest, d.back());
            earliest.push_back(d.front());
        }
        // Voice 0 swings 11 +- 1.25 ms, voice 1 11.7 -+ 1.25 ms.
        EXPECT_NEAR(lowest, 9.75, 0.06);
        EXPECT_NEAR(highest, 12.95, 0.06);

        // Voice 0's triangle bottoms out at three quarters of a cycle, and again one period (1/0.571 s) later.
        const double period = 1.0 / 0.5715;
        const auto minimumIn = [&](double from, double to)
        {
            std::size_t best = 0;
            for (std::size_t k = 0; k < earliest.size(); ++k)
            {
                const double t = double(k * spacing) / rate;
                if (t >= from && t < to && (best == 0 || earliest[k] < earliest[best]))
                    best = k;
            }
            return double(best * spacing) / rate;
        };
        const double first = minimumIn(0.2, period + 0.2);
        const double second = minimumIn(period + 0.2, 2.0 * period + 0.2);
        EXPECT_NEAR(first, 0.75 * period, 0.03);
        EXPECT_NEAR(second - first, period, 0.04);

        // There the two voices lie apart: voice 0 leans left, voice 1 right, by the pans of +-0.3075.
        const auto k = static_cast<std::size_t>(first * rate) / spacing;
        const auto& at = delays[k];
        ASSERT_EQ(at.size(), 2u);
        const double theta = (0.5 * -0.3075 + 0.5) * kPi / 2.0;
        const auto sample = [&](double ms)
        { return std::size_t(std::lround(double(k * spacing) + ms * rate / 1000.0)); };
        EXPECT_NEAR(out.left[sample(at[0])] / out.right[sample(at[0])], std::cos(theta) / std::sin(theta), 0.05);
        EXPECT_NEAR(out.right[sample(at[1])] / out.left[sample(at[1])], std::cos(theta) / std::sin(theta), 0.05);
    }
}

TEST(TinsmorChorus, FullBlendIsTheFirstVoiceAloneWithoutDry)
{
    auto params = subtleDigital();
    params.blend = 1.0f;
    auto chorus = preparedChorus(params);
    constexpr std::size_t spacing = 4800;
    const Stereo out = render(*chorus, impulses(48000, spacing, 100));
    EXPECT_EQ(chorus->dryGain, 0.0f);
    // Undo the 100 Hz high-pass that follows the voices: what is left is the wet sum itself.
    const double a = std::exp(-2.0 * kPi * 100.0 / 48000.0);
    std::vector<float> wet(out.left.size());
    for (std::size_t i = 1; i < wet.size(); ++i)
        wet[i] = float(out.left[i] - a * out.left[i - 1] + wet[i - 1]);
    for (std::size_t s = 100; s + spacing < out.left.size(); s += spacing)
    {
        EXPECT_NEAR(out.left[s], 0.0f, 1e-6f) << s;
        const auto found = peaks(out.left, s + 48, s + 900, 0.2f);
        ASSERT_EQ(found.size(), 1u) << s; // one voice: vibrato
        const auto centre = static_cast<std::size_t>(std::lround(found[0]));
        double area = 0.0;
        for (std::size_t i = centre - 3; i <= centre + 3; ++i)
        {
            area += wet[i];
            EXPECT_EQ(out.left[i], out.right[i]); // the same on both sides
        }
        EXPECT_NEAR(area, 1.85 * 0.70711, 0.005) << s; // the cubic's weights sum to 1
    }
}

TEST(TinsmorChorus, AnImpulseAtEitherEndOfTheLineIsReadWholeAcrossTheWrap)
{
    auto params = subtleDigital();
    params.blend = 1.0f; // the first voice alone
    const std::size_t length = static_cast<std::size_t>(preparedChorus(params)->bufferLen);
    const double a = std::exp(-2.0 * kPi * 100.0 / 48000.0);
    // Written to the line's last two slots and, a lap on, its first two (the read's four samples then straddle the
    // wrap), and well inside it for comparison.
    for (const std::size_t at : {length / 2, length - 2, length - 1, length, length + 1})
    {
        SCOPED_TRACE(at);
        auto chorus = preparedChorus(params);
        std::vector<float> in(at + 1200, 0.0f);
        in[at] = 1.0f;
        const Stereo out = render(*chorus, in);
        std::vector<float> wet(out.left.size()); // the wet sum before the 100 Hz high-pass
        for (std::size_t i = 1; i < wet.size(); ++i)
            wet[i] = float(out.left[i] - a * out.left[i - 1] + wet[i - 1]);
        const auto found = peaks(out.left, at + 48, at + 900, 0.2f);
        ASSERT_EQ(found.size(), 1u);
        const auto centre = static_cast<std::size_t>(std::lround(found[0]));
        double area = 0.0;
        for (std::size_t i = centre - 3; i <= centre + 3; ++i)
            area += wet[i];
        EXPECT_NEAR(area, 1.85 * 0.70711, 0.005); // the cubic's four weights sum to 1
    }
}

TEST(TinsmorChorus, DeepPlusWallRunsNineVoicesInTwoPannedGroups)
{
    auto params = subtleDigital();
    params.mode = 8;
    auto chorus = preparedChorus(params);
    const Stereo out = render(*chorus, impulses(48000, 4800, 0));
    EXPECT_EQ(chorus->groups, 2);
    EXPECT_EQ(chorus->firstVoice, (std::array<int, 3>{0, 3, 9}));
    EXPECT_FLOAT_EQ(chorus->baseMs[0], 6.0f - 2.5f * 0.5f);
    EXPECT_FLOAT_EQ(chorus->baseMs[1], 9.0f * 0.5f + 13.0f);
    EXPECT_FLOAT_EQ(chorus->pan[0], -0.5f);
    EXPECT_FLOAT_EQ(chorus->pan[1], 0.5f);

    // The early group (Deep, about 4.75 ms) leans left, the late one (Wall, about 17.5 ms) right.
    double earlyL = 0, earlyR = 0, lateL = 0, lateR = 0;
    for (std::size_t s = 4800; s + 4800 <= out.left.size(); s += 4800)
    {
        for (std::size_t i = s + 48; i < s + 576; ++i)
            earlyL += out.left[i] * out.left[i], earlyR += out.right[i] * out.right[i];
        for (std::size_t i = s + 720; i < s + 1200; ++i)
            lateL += out.left[i] * out.left[i], lateR += out.right[i] * out.right[i];
    }
    EXPECT_GT(earlyL, 1.5 * earlyR);
    EXPECT_GT(lateR, 1.5 * lateL);
}

TEST(TinsmorChorus, CavernDeepLengthensDelaysSevenfoldOnceSettled)
{
    constexpr double rate = 48000.0;
    auto chorus = preparedChorus(subtleDigital());
    render(*chorus, std::vector<float>(4800, 0.0f));
    chorus->params.cavern = 2;
    // 100 ms in, the 250 ms smoothing is under way; after 2 s it has settled.
    render(*chorus, std::vector<float>(4800, 0.0f));
    EXPECT_GT(chorus->cavernSmoothed.value, 0.5f);
    EXPECT_LT(chorus->cavernSmoothed.value, 1.0f);
    render(*chorus, std::vector<float>(96000 - 4800, 0.0f));
    EXPECT_EQ(chorus->cavernSmoothed.value, 2.0f);

    constexpr std::size_t spacing = 4800; // 100 ms: the longest tap (85.65 ms) lands before the next impulse
    const Stereo out = render(*chorus, impulses(static_cast<std::size_t>(1.9 * rate), spacing));
    double lowest = 1e9, highest = 0.0;
    for (const auto& d : voiceDelays(out, spacing, rate, 95.0))
    {
        ASSERT_FALSE(d.empty());
        lowest = std::min(lowest, d.front());
        highest = std::max(highest, d.back());
    }
    // Base x 7, modulation x 3: 77 - 3.75 ms up to 81.9 + 3.75 ms.
    // Impulses 100 ms apart sample a slope of 8.6 ms/s: the extremes are caught within 0.45 ms.
    EXPECT_GE(lowest, 77.0 - 3.75 - 0.05);
    EXPECT_LE(lowest, 77.0 - 3.75 + 0.45);
    EXPECT_LE(highest, 81.9 + 3.75 + 0.05);
    EXPECT_GE(highest, 81.9 + 3.75 - 0.45);
}

TEST(TinsmorChorus, ChopKeepsEveryTapAtLeastItsFloor)
{
    // Deep+Wall with full spread puts the first group at 3.5 ms with 6.9 ms of swing: without the floor the
    // taps reach the one-sample minimum.
    constexpr double rate = 48000.0;
    for (const float warp : {0.0f, 0.5f})
    {
        auto params = subtleDigital();
        params.mode = 8;
        params.spread = 1.0f;
        params.warp = warp;
        auto chorus = preparedChorus(params);
        const Stereo out = render(*chorus, impulses(static_cast<std::size_t>(12.0 * rate), 2400));
        double lowest = 1e9;
        for (const auto& d : voiceDelays(out, 2400, rate, 40.0, 0.02f, 3))
            if (!d.empty())
                lowest = std::min(lowest, d.front());
        if (warp == 0.0f)
            EXPECT_GE(lowest, 1.0 - 0.03); // (0.7 k + 1) ms at k = 0
        else
            EXPECT_LT(lowest, 0.5);
    }
}

TEST(TinsmorChorus, FullTapeWarpDropsOutToFifteenPercentForSixtyToHundredFiftyMs)
{
    constexpr float rate = 48000.0f;
    for (const int character : {0, 2})
    {
        auto params = subtleDigital();
        params.warp = 1.0f;
        params.character = character;
        auto chorus = preparedChorus(params, rate);
        std::vector<float> in(64, 0.1f), outL(64), outR(64);
        int dropouts = 0, lastCount = 0;
        float lowestGain = 1.0f;
        for (int block = 0; block < int(20 * rate / 64); ++block)
        {
            for (int i = 0; i < 64; ++i)
            {
                chorus->process(in.data() + i, in.data() + i, outL.data() + i, outR.data() + i, 1);
                if (chorus->dropCount > lastCount)
                {
                    // A dropout starts (or a new one restarts a running one): 60 to 150 ms at 0.15.
                    ++dropouts;
                    EXPECT_EQ(chorus->dropTarget, 0.15f);
                    EXPECT_GE(chorus->dropCount, int(0.06f * rate) - 1);
                    EXPECT_LE(chorus->dropCount, int(0.15f * rate));
                }
                lastCount = chorus->dropCount;
                lowestGain = std::min(lowestGain, chorus->dropGain);
                ASSERT_GE(chorus->wow, 0.0f);
                ASSERT_LT(chorus->wow, 1.0f);
            }
        }
        EXPECT_GT(dropouts, 5);
        EXPECT_LT(lowestGain, 0.2f);
        EXPECT_GE(lowestGain, 0.15f);
        // The 0.7 and 9 Hz wobble belongs to "Tape" alone.
        EXPECT_EQ(chorus->wobblePhase[0] != 0.0f, character == 2);
    }
}

TEST(TinsmorChorus, SyncRunsEveryGroupAtTheTempoAndLocksThePhaseToThePosition)
{
    constexpr float rate = 48000.0f;
    auto params = subtleDigital();
    params.mode = 8;
    params.rate = 0.97f;
    params.syncRatio = 1.0f;
    params.syncPpq = 3.0;
    auto chorus = preparedChorus(params, rate);
    std::vector<float> in(64, 0.0f), out(64);
    chorus->process(in.data(), in.data(), out.data(), out.data(), 1);
    const float step = float(2.0 * kPi) / rate;
    EXPECT_NEAR(chorus->syncPhase, float(kPi) + step, 1e-5f); // two beats a cycle: beat 3 is half way
    for (int g = 0; g < 2; ++g)
        EXPECT_NEAR(chorus->inc[g], step, 1e-9f) << g; // 1 Hz, the split's detuning left out

    // Without a position the master phase runs on; the voices' LFO locks to it and keeps 1 Hz.
    chorus->params.syncPpq = -1.0;
    for (int i = 0; i < 750 * 20; ++i)
        chorus->process(in.data(), in.data(), out.data(), out.data(), 64);
    EXPECT_NEAR(std::remainder(chorus->phase[0] - chorus->syncPhase, float(2.0 * kPi)), 0.0f, 0.01f);
    const float before = chorus->phase[0];
    for (int i = 0; i < 750; ++i)
        chorus->process(in.data(), in.data(), out.data(), out.data(), 64);
    EXPECT_NEAR(std::remainder(chorus->phase[0] - before, float(2.0 * kPi)), 0.0f, 0.01f);
}

TEST(TinsmorChorus, LegacyComparisonCountsNaNAsDifferent)
{
    TinsmorChorus::Params::Legacy a, b;
    EXPECT_FALSE(a != b);
    b.width = std::nanf("");
    EXPECT_TRUE(a != b);
    a.width = b.width;
    EXPECT_TRUE(a != b);
    a = {};
    b = {};
    b.voice = true;
    EXPECT_TRUE(a != b);
}

} // namespace
