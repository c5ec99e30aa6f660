// The delay and the reverb.
#include "StageTestSupport.h"

#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

namespace quorrel_engines::test
{
namespace
{
using quorrel::FessaEngine;
using quorrel::NembleEngine;

std::vector<float> impulse(std::size_t n, float height = 1.0f)
{
    std::vector<float> x(n, 0.0f);
    x[0] = height;
    return x;
}

/** Index of the largest magnitude in x[from, to). */
std::size_t loudestAt(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    std::size_t best = from;
    for (std::size_t i = from; i < std::min(to, x.size()); ++i)
        if (std::abs(x[i]) > std::abs(x[best]))
            best = i;
    return best;
}

TEST(Delay, TimeEndsLineLengthAndTheWowLead)
{
    EXPECT_EQ(NembleEngine::lineLength(48000.0), 43212);
    EXPECT_EQ(NembleEngine::lineLength(0.0), 43212);
    GenericAdapter<NembleEngine> stage(0.0f, 0.0f, 1.0f);
    EXPECT_EQ(stage.engine.left.line.size(), 43212);
    EXPECT_EQ(stage.engine.left.wow.phase, 0.0f);
    EXPECT_EQ(stage.engine.right.wow.phase, 0.4f);

    // The repeat of an impulse lands at 40 ms (TIME 0) and 800 ms (TIME 1), within the 0.25 % wow.
    const struct
    {
        float time;
        double ms;
    } cases[] = {{0.0f, 40.0}, {1.0f, 800.0}};
    for (const auto& c : cases)
    {
        GenericAdapter<NembleEngine> d(c.time, 0.0f, 1.0f);
        const auto out = render(d, impulse(48000));
        const double at = (double)loudestAt(out.left, 0, out.left.size());
        EXPECT_NEAR(at, c.ms * 48.0, c.ms * 48.0 * 0.0025 + 1.0) << c.time;
    }
}

// A ramp through the delay comes back as the ramp at the delayed time (linear interpolation is exact on it), so the
// output shows the delay of every sample: 40 ms swaying by 0.25 % at 0.6 Hz, the right channel 0.4 cycle ahead.
TEST(Delay, WowSwaysTheDelayWithTheRightChannelAhead)
{
    GenericAdapter<NembleEngine> stage(0.0f, 0.0f, 1.0f);
    constexpr double slope = 1e-5;
    std::vector<float> ramp(96000);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float)(slope * (double)i);
    const auto out = render(stage, ramp);
    const double g = stage.engine.smoothedTrim.value;
    double worst = 0.0;
    for (std::size_t n = 2000; n < ramp.size(); n += 97)
        for (int ch = 0; ch < 2; ++ch)
        {
            const double y = (ch == 0 ? out.left : out.right)[n] / g;
            const double delay = (double)n - y / slope;
            const double phase = 0.6 * (double)n / 48000.0 + (ch == 0 ? 0.0 : 0.4);
            const double want = 1920.0 * (1.0 + 0.0025 * std::sin(2.0 * std::numbers::pi * phase));
            worst = std::max(worst, std::abs(delay - want));
        }
    EXPECT_LT(worst, 0.1);
}

// Turning TIME glides the delay with an 80 ms smoother instead of jumping.
TEST(Delay, TimeChangeGlides)
{
    GenericAdapter<NembleEngine> stage(0.0f, 0.0f, 1.0f);
    const double from = stage.engine.smoothedDelay;
    EXPECT_NEAR(from, 1920.0, 1e-9);
    stage.set(1.0f, 0.0f, 1.0f);
    render(stage, std::vector<float>(3840, 0.0f)); // 80 ms: one time constant
    const double to = NembleEngine::delaySamples(1.0f, 48000.0);
    EXPECT_NEAR(stage.engine.smoothedDelay, to - (to - from) * std::exp(-1.0), 2.0);
    render(stage, std::vector<float>(48000, 0.0f));
    EXPECT_NEAR(stage.engine.smoothedDelay, to, 0.1);
}

TEST(Delay, MixZeroPassesTheInputAndMixOneOnlyTheRepeats)
{
    GenericAdapter<NembleEngine> dry(0.5f, 0.7f, 0.0f);
    const auto in = noise(48000, 0.8f);
    const auto out = render(dry, in);
    EXPECT_EQ(out.left, in);
    EXPECT_EQ(out.right, in);

    GenericAdapter<NembleEngine> wet(0.0f, 0.0f, 1.0f);
    const auto repeats = render(wet, impulse(4800));
    EXPECT_EQ(peak(repeats.left, 0, 1900), 0.0);
    EXPECT_GT(peak(repeats.left, 1900, 1940), 0.5 * wet.engine.smoothedTrim.value);
}

// At FEEDBACK 1 the loop gain is 0.95 through the 3200 Hz damping: each repeat is quieter and darker, and an
// impulse's tail falls below -90 dB in bounded time.
TEST(Delay, FullFeedbackRepeatsFade)
{
    GenericAdapter<NembleEngine> stage(0.0f, 1.0f, 1.0f);
    const auto out = render(stage, impulse(48000 * 12));
    const float g = stage.engine.smoothedTrim.value;
    double previous = 1e9;
    for (int k = 1; k <= 5; ++k)
    {
        const std::size_t at = (std::size_t)(1920 * k);
        double energy = 0.0;
        for (std::size_t i = at - 40; i < at + 200; ++i)
            energy += (double)out.left[i] * out.left[i];
        energy = std::sqrt(energy) / g;
        EXPECT_LT(energy, 0.95 * previous + 1e-9) << "repeat " << k;
        previous = energy;
    }
    EXPECT_LT(peak(out.left, 48000 * 11) / g, std::pow(10.0, -90.0 / 20.0));
    EXPECT_TRUE(allFinite(out.left) && allFinite(out.right));
}

TEST(Delay, ResetClearsTheLinesAndKeepsTheWow)
{
    GenericAdapter<NembleEngine> stage(0.2f, 0.8f, 0.5f);
    render(stage, noise(10000, 0.5f));
    const float wowLeft = stage.engine.left.wow.phase, wowRight = stage.engine.right.wow.phase;
    {
        tolvane::test::AllocationGuard guard;
        stage.reset();
        EXPECT_EQ(guard.allocations(), 0u);
    }
    EXPECT_EQ(stage.engine.left.wow.phase, wowLeft);
    EXPECT_EQ(stage.engine.right.wow.phase, wowRight);
    EXPECT_EQ(peak(stage.engine.left.line.samples()), 0.0);
    EXPECT_EQ(stage.engine.left.line.writeIndex(), 0);
    EXPECT_EQ(stage.engine.right.line.writeIndex(), 0);
}

TEST(Reverb, LineLengthsAtBothRates)
{
    const struct
    {
        double rate;
        std::array<int, 4> combs;
        std::array<int, 2> allPasses;
        int modulated;
    } cases[] = {{44100.0, {1116, 1277, 1422, 1557}, {556, 441}, 541},
                 {48000.0, {1214, 1389, 1547, 1694}, {605, 480}, 588}};
    for (const auto& c : cases)
    {
        FessaEngine e;
        e.prepare(c.rate, 512);
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto& r = ch == 0 ? e.left : e.right;
            const int spread = ch == 0 ? 0 : 23;
            for (std::size_t i = 0; i < 4; ++i)
            {
                EXPECT_EQ(r.combs[i].line.size(), c.combs[i] + spread) << c.rate;
            }
            for (std::size_t i = 0; i < 2; ++i)
                EXPECT_EQ(r.allPasses[i].size(), c.allPasses[i] + spread) << c.rate;
            EXPECT_EQ(r.modulated.line.size(), c.modulated) << c.rate;
        }
    }
    FessaEngine e;
    e.prepare(48000.0, 512);
    EXPECT_EQ(e.rampLength, 1440);
    EXPECT_EQ(e.left.modulated.lfo.phase, 0.0f);
    EXPECT_EQ(e.right.modulated.lfo.phase, 0.5f);
    EXPECT_FLOAT_EQ(e.left.modulated.lfo.increment, 0.5f / 48000.0f);
    e.prepare(0.0, 512);
    EXPECT_EQ(e.rampLength, 1440);
}

// MIX 0: the input alone. MIX 0.5: dry at full level, wet at the cap. MIX 1: no dry, the wet boosted by 1.30299997.
TEST(Reverb, MixLaw)
{
    EXPECT_EQ(FessaEngine::dryGainFor(0.0f), 1.0f);
    EXPECT_EQ(FessaEngine::dryGainFor(0.5f), 1.0f);
    EXPECT_EQ(FessaEngine::dryGainFor(1.0f), 0.0f);
    EXPECT_NEAR(FessaEngine::dryGainFor(0.75f), std::cos(std::numbers::pi / 4.0), 1e-6);
    EXPECT_EQ(FessaEngine::wetGainFor(0.0f, 0.0f, 0.8f), 0.0f);
    EXPECT_EQ(FessaEngine::wetGainFor(0.5f, 0.5f, 0.8f), 0.8f);
    EXPECT_FLOAT_EQ(FessaEngine::wetGainFor(1.0f, 1.0f, 0.8f), 0.8f * 1.30299997f);

    GenericAdapter<FessaEngine> dry(0.7f, 0.3f, 0.0f);
    const auto in = noise(48000, 0.8f);
    const auto out = render(dry, in);
    EXPECT_EQ(out.left, in);
    EXPECT_EQ(out.right, in);

    // Same DECAY and TONE, so the same cap (MIX' is 1 for both): the wet of MIX 1 is that of MIX 0.5 times the boost.
    GenericAdapter<FessaEngine> half(1.0f, 1.0f, 0.5f);
    GenericAdapter<FessaEngine> full(1.0f, 1.0f, 1.0f);
    EXPECT_EQ(half.engine.cap, full.engine.cap);
    EXPECT_NEAR(half.engine.cap, std::pow(10.0f, -9.165f / 20.0f), 1e-6f);
    const auto a = render(half, impulse(24000));
    const auto b = render(full, impulse(24000));
    EXPECT_EQ(a.left[0], 1.0f); // the dry impulse (the wet path starts later)
    EXPECT_EQ(b.left[0], 0.0f);
    double worst = 0.0;
    for (std::size_t i = 1; i < a.left.size(); ++i)
        worst = std::max(worst, std::abs((double)b.left[i] - 1.30299997 * (double)a.left[i]));
    EXPECT_LT(worst, 1e-6);
    EXPECT_GT(peak(a.left, 1), 0.01);
}

// A MIX change from 0.2 to 0.8 moves the dry gain over 30 ms along the cosine law; the wet follows the
// exponential mix smoother.
TEST(Reverb, MixChangeRampsTheDryAlongTheCosine)
{
    GenericAdapter<FessaEngine> stage(0.5f, 0.5f, 0.2f);
    render(stage, std::vector<float>(480, 0.0f));
    EXPECT_EQ(stage.engine.ramp, 0.2f);
    stage.set(0.5f, 0.5f, 0.8f);
    std::vector<float> silence(1, 0.0f), out(1);
    for (int k = 1; k <= 1440; ++k)
    {
        stage.process(silence.data(), silence.data(), out.data(), out.data(), 1);
        const double r = 0.2 + 0.6 * k / 1440.0;
        const double want = r <= 0.5 ? 1.0 : std::cos((2.0 * r - 1.0) * std::numbers::pi / 2.0);
        ASSERT_NEAR(stage.engine.dryGain, want, 2e-4) << "sample " << k;
    }
    EXPECT_EQ(stage.engine.ramp, 0.8f);
    EXPECT_NEAR(stage.engine.smoothedMix.value, 0.8 - 0.6 * std::exp(-1.0), 2e-3);
}

TEST(Reverb, DecayZeroHasFeedbackPointSevenAndNoCap)
{
    EXPECT_FLOAT_EQ(FessaEngine::feedbackFor(0.0f), 0.7f);
    EXPECT_FLOAT_EQ(FessaEngine::feedbackFor(1.0f), 0.978f);
    for (float tone : {0.0f, 0.3f, 1.0f})
        for (float mix : {0.0f, 0.4f, 1.0f})
        {
            GenericAdapter<FessaEngine> stage(0.0f, tone, mix);
            EXPECT_EQ(stage.engine.cap, 1.0f) << tone << " " << mix;
        }
}

TEST(Reverb, LongestDecayTailDiesAway)
{
    GenericAdapter<FessaEngine> stage(1.0f, 1.0f, 1.0f);
    const auto out = render(stage, impulse(48000 * 30));
    const double start = peak(out.left, 0, 48000);
    EXPECT_LT(peak(out.left, 48000 * 25), start * std::pow(10.0, -90.0 / 20.0));
    EXPECT_TRUE(allFinite(out.left) && allFinite(out.right));
}

TEST(Reverb, ResetClearsTheLinesAndKeepsPhasesAndRamp)
{
    GenericAdapter<FessaEngine> stage(0.5f, 0.5f, 0.3f);
    render(stage, noise(10000, 0.5f));
    stage.set(0.5f, 0.5f, 0.9f);
    render(stage, noise(100, 0.5f)); // in the middle of a mix ramp
    const auto before = stage.engine;
    stage.reset();
    EXPECT_EQ(stage.engine.left.modulated.lfo.phase, before.left.modulated.lfo.phase);
    EXPECT_EQ(stage.engine.right.modulated.lfo.phase, before.right.modulated.lfo.phase);
    EXPECT_EQ(stage.engine.ramp, before.ramp);
    EXPECT_EQ(stage.engine.rampRemaining, before.rampRemaining);
    EXPECT_EQ(stage.engine.smoothedMix.value, before.smoothedMix.value);
    for (const auto& comb : stage.engine.left.combs)
    {
        EXPECT_EQ(peak(comb.line.samples()), 0.0);
        EXPECT_EQ(comb.store, 0.0f);
        EXPECT_EQ(comb.line.writeIndex(), 0);
    }
    EXPECT_EQ(peak(stage.engine.right.allPasses[1].samples()), 0.0);
    EXPECT_EQ(peak(stage.engine.right.modulated.line.samples()), 0.0);
    EXPECT_EQ(stage.engine.right.allPasses[0].writeIndex(), 0);
    EXPECT_EQ(stage.engine.right.allPasses[1].writeIndex(), 0);
    EXPECT_EQ(stage.engine.right.modulated.line.writeIndex(), 0);
}

} // namespace
} // namespace quorrel_engines::test
