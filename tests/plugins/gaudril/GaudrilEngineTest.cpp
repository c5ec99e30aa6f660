// Gaudril's engine on rendered buffers: the filter lengths, the loop gain and the decay it gives, the three
// freeze styles, bloom's swell and latch, duck and surge, the void taps, and the dry/wet stage. No JUCE.
#include "plugins/gaudril/GaudrilEngine.h"
#include "tests/support/EngineParams.h"
#include "tests/support/EngineRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <numeric>
#include <vector>

namespace
{
using gaudril::GaudrilEngine;
using Params = GaudrilEngine::Params;

using tolvane::test::render;
using tolvane::test::Stereo;
using tolvane::test::tweak;

std::vector<float> silence(int n)
{
    return std::vector<float>(static_cast<std::size_t>(n), 0.0f);
}

std::vector<float> impulse(int n)
{
    auto x = silence(n);
    x[0] = 1.0f;
    return x;
}

std::vector<float> sine(double rate, double hz, float amplitude, int n)
{
    std::vector<float> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t>(i)] =
            amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / rate));
    return x;
}

std::vector<float> noise(int n, float amplitude, std::uint32_t seed = 777u)
{
    std::vector<float> x(static_cast<std::size_t>(n));
    for (auto& v : x)
    {
        seed = seed * 1664525u + 1013904223u;
        v = amplitude * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
    return x;
}

double rms(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

/** A prepared engine giving the wet signal alone (kill dry, already ramped) at full mix. */
GaudrilEngine wetOnly(double rate)
{
    GaudrilEngine e;
    e.prepare(rate, 64);
    tweak(e, &Params::killDry, true);
    tweak(e, &Params::mix, 1.0f);
    return e;
}

TEST(GaudrilEngine, FilterLengthsFollowTheRate)
{
    GaudrilEngine e;
    e.prepare(44100.0, 64);
    const int left44[6] = {1557, 1617, 1491, 1422, 556, 441};
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(e.combLength(0, k), left44[k]);
        EXPECT_EQ(e.combLength(1, k), left44[k] + 23);
    }
    for (int k = 0; k < 2; ++k)
    {
        EXPECT_EQ(e.allPassLength(0, k), left44[4 + k]);
        EXPECT_EQ(e.allPassLength(1, k), left44[4 + k] + 23);
    }
    EXPECT_EQ(e.voidLength(), static_cast<int>(0.06 * 44100.0) + 8);
    EXPECT_FLOAT_EQ(e.rampSamples(), 882.0f);

    e.prepare(48000.0, 64);
    const int left48[6] = {1695, 1760, 1623, 1548, 605, 480};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(e.combLength(0, k), left48[k]);
    for (int k = 0; k < 2; ++k)
        EXPECT_EQ(e.allPassLength(0, k), left48[4 + k]);

    // A rate of 0 is not refused: every filter takes its minimum and the ramps their fixed length.
    e.prepare(0.0, 64);
    for (int c = 0; c < 2; ++c)
    {
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(e.combLength(c, k), 8);
        for (int k = 0; k < 2; ++k)
            EXPECT_EQ(e.allPassLength(c, k), 8);
    }
    EXPECT_EQ(e.voidLength(), 8);
    EXPECT_FLOAT_EQ(e.rampSamples(), 960.0f);
    tweak(e, &Params::voidMode, GaudrilEngine::voidFull);
    tweak(e, &Params::bloom, 1.0f);
    auto out = render(e, noise(4096, 0.5f));
    for (float v : out.left)
        ASSERT_TRUE(std::isfinite(v));
}

TEST(GaudrilEngine, AnImpulseDecaysAtTheLoopGain)
{
    EXPECT_FLOAT_EQ(GaudrilEngine::loopGainFor(0.0f), 0.78f);
    EXPECT_NEAR(GaudrilEngine::loopGainFor(1.0f), 0.9985f, 1e-6f);

    // The lowest modes, which the loop's low-pass barely touches, fall by g once per comb length (1522 samples
    // on average at 44.1 kHz). Two windows of a quarter of the span, half the span apart.
    struct Case
    {
        float decay;
        double from, span; // seconds
        bool lowestModes;  // a long tail is measured on its lowest modes only
    };
    for (const Case c : {Case{0.0f, 0.05, 0.2, false}, Case{0.5f, 0.5, 1.0, true}, Case{1.0f, 1.5, 3.0, true}})
    {
        SCOPED_TRACE(c.decay);
        auto e = wetOnly(44100.0);
        tweak(e, &Params::decay, c.decay);
        tweak(e, &Params::damp, 0.0f);
        tweak(e, &Params::tone, 0.0f);
        auto in = impulse(static_cast<int>((c.from + c.span) * 44100.0) + 10);
        in[0] = 0.01f; // keeps the loop's soft limiter linear
        auto out = render(e, in);
        // Only the lowest modes: two one-pole low-passes at 40 Hz.
        for (int pass = 0; pass < (c.lowestModes ? 2 : 0); ++pass)
        {
            const float k = 1.0f - std::exp(-2.0f * std::numbers::pi_v<float> * 40.0f / 44100.0f);
            float y = 0.0f;
            for (auto& v : out.left)
                v = (y += (v - y) * k);
        }
        const auto at = [](double seconds) { return static_cast<std::size_t>(seconds * 44100.0); };
        const double quarter = c.span / 4.0;
        const double measured = rms(out.left, at(c.from + quarter * 2.0), at(c.from + quarter * 3.0)) /
                                rms(out.left, at(c.from), at(c.from + quarter));
        const double expected = std::pow(GaudrilEngine::loopGainFor(c.decay), 2.0 * quarter * 44100.0 / 1522.0);
        EXPECT_LT(std::log(measured), 0.9 * std::log(expected)) << measured << " against " << expected;
        EXPECT_GT(std::log(measured), 1.35 * std::log(expected)) << measured << " against " << expected;
    }
}

/** An engine that has rung for 0.3 s on an impulse at decay 0.5, then is frozen in `hold`. */
GaudrilEngine frozenAfterImpulse(int hold)
{
    auto e = wetOnly(48000.0);
    tweak(e, &Params::decay, 0.5f);
    render(e, impulse(14400));
    tweak(e, &Params::freeze, true);
    tweak(e, &Params::holdMode, hold);
    return e;
}

TEST(GaudrilEngine, FreezeStylesHoldFeedOrFade)
{
    const int n = 96000;
    const auto burst = noise(n, 0.5f);
    for (const int hold : {GaudrilEngine::holdFreeze, GaudrilEngine::holdInf, GaudrilEngine::holdFade})
    {
        SCOPED_TRACE(hold);
        auto quiet = frozenAfterImpulse(hold);
        auto fed = frozenAfterImpulse(hold);
        const auto a = render(quiet, silence(n));
        const auto b = render(fed, burst);
        EXPECT_FLOAT_EQ(quiet.lastLoopGain(), hold == GaudrilEngine::holdFade ? 0.965f : 1.0f);
        const double start = rms(a.left, 0, 4800);
        const double end = rms(a.left, n - 4800, n);
        if (hold == GaudrilEngine::holdFade)
            EXPECT_LT(end, 0.2 * start); // dies away without input, 0.965 a round
        else
            EXPECT_GT(end, 0.6 * start); // rings on
        // Input played during the freeze is heard only in Inf.
        double difference = 0.0;
        for (int i = 0; i < n; ++i)
            difference = std::max(difference, static_cast<double>(std::fabs(a.left[i] - b.left[i])));
        if (hold == GaudrilEngine::holdInf)
            EXPECT_GT(difference, 0.01);
        else
            EXPECT_EQ(difference, 0.0);
    }
}

TEST(GaudrilEngine, FreezeTakesOverDampingAndDuckIn30ms)
{
    auto e = wetOnly(48000.0);
    tweak(e, &Params::touchMode, GaudrilEngine::touchDuck);
    render(e, silence(4800));
    auto loud = sine(48000.0, 220.0, 0.8f, 2400);
    render(e, loud);
    const float ducked = e.duckGain();
    EXPECT_LT(ducked, 0.5f);
    tweak(e, &Params::freeze, true);
    render(e, silence(1440)); // 30 ms
    EXPECT_NEAR(e.freezeAmount(), 1.0f - std::exp(-1.0f), 0.01f);
    render(e, silence(14400));
    EXPECT_GT(e.freezeAmount(), 0.999f);
    EXPECT_GT(e.duckGain(), 0.99f); // released
    // Fade keeps the damping and the duck.
    tweak(e, &Params::holdMode, GaudrilEngine::holdFade);
    render(e, silence(28800));
    EXPECT_EQ(e.freezeAmount(), 0.0f);
}

TEST(GaudrilEngine, BloomSwellsBackAfterEachTakenOnset)
{
    const double rate = 48000.0;
    GaudrilEngine e;
    e.prepare(rate, 64);
    tweak(e, &Params::bloom, 1.0f);
    render(e, silence(4800));
    EXPECT_FLOAT_EQ(e.inputGain(), 1.0f);

    // A held chord: the onset takes the gain to 0, which then recovers with a 2.5 s time constant and is not
    // taken again while the note sounds.
    const auto chord = sine(rate, 196.0, 0.5f, static_cast<int>(5.0 * rate));
    std::vector<float> gain;
    for (std::size_t at = 0; at < chord.size(); at += 64)
    {
        std::vector<float> block(chord.begin() + static_cast<long>(at), chord.begin() + static_cast<long>(at) + 64);
        render(e, block);
        gain.push_back(e.inputGain());
    }
    EXPECT_LT(*std::min_element(gain.begin(), gain.begin() + 20), 0.01f);
    EXPECT_TRUE(std::is_sorted(gain.begin() + 20, gain.end())); // no retrigger
    const auto at = [&](double seconds) { return gain[static_cast<std::size_t>(seconds * rate / 64.0)]; };
    EXPECT_NEAR(at(2.5), 1.0 - std::exp(-1.0), 0.03);
    EXPECT_NEAR(at(4.5), 1.0 - std::exp(-1.8), 0.03);

    // Only once the input has fallen below 0.01 does a new note take it again.
    render(e, silence(static_cast<int>(0.03 * rate)));
    EXPECT_GT(e.fastLevel(), 0.01f);
    render(e, sine(rate, 196.0, 0.5f, 480));
    EXPECT_GT(e.inputGain(), 0.5f);
    render(e, silence(static_cast<int>(rate)));
    EXPECT_LT(e.fastLevel(), 0.01f);
    render(e, sine(rate, 196.0, 0.5f, 480));
    EXPECT_LT(e.inputGain(), 0.05f);

    // Bloom 0 with touch Off: full input gain whatever comes.
    tweak(e, &Params::bloom, 0.0f);
    render(e, sine(rate, 196.0, 0.5f, 4800));
    EXPECT_FLOAT_EQ(e.inputGain(), 1.0f);
}

TEST(GaudrilEngine, DuckTakesALoudNoteDownThenSettles)
{
    const double rate = 48000.0;
    auto e = wetOnly(rate);
    tweak(e, &Params::touchMode, GaudrilEngine::touchDuck);
    render(e, silence(9600));
    float lowest = 1.0f;
    const auto note = sine(rate, 220.0, 0.7f, static_cast<int>(8.0 * rate));
    for (std::size_t at = 0; at < note.size(); at += 64)
    {
        render(e, std::vector<float>(note.begin() + static_cast<long>(at), note.begin() + static_cast<long>(at) + 64));
        if (at < static_cast<std::size_t>(rate / 2))
            lowest = std::min(lowest, e.duckGain());
    }
    EXPECT_LT(lowest, 0.12f);            // toward 5 %
    EXPECT_NEAR(e.touchLevel(), 0.18f, 0.03f);
    EXPECT_NEAR(e.duckGain(), 0.83f, 0.03f);
}

TEST(GaudrilEngine, SurgeBoostsTheFeedbackAfterAnOnsetAndDecays)
{
    const double rate = 48000.0;
    auto e = wetOnly(rate);
    tweak(e, &Params::touchMode, GaudrilEngine::touchSurge);
    tweak(e, &Params::decay, 0.3f);
    render(e, silence(9600));
    EXPECT_EQ(e.surgeAmount(), 0.0f);
    // Sample by sample into the note until the onset is taken.
    const auto note = sine(rate, 220.0, 0.7f, 4800);
    int taken = -1;
    for (int i = 0; i < 4800 && taken < 0; ++i)
    {
        render(e, std::vector<float>{note[static_cast<std::size_t>(i)]});
        if (e.surgeAmount() > 0.0f)
            taken = i;
    }
    ASSERT_GE(taken, 0);
    EXPECT_FLOAT_EQ(e.surgeAmount() / 0.99985f, e.touchLevel());
    const float g = GaudrilEngine::loopGainFor(0.3f);
    // The next sample's loop runs on the boost.
    const float boost = e.surgeAmount();
    render(e, std::vector<float>{note[static_cast<std::size_t>(taken + 1)]});
    EXPECT_NEAR(e.lastLoopGain(), g + (1.04f - g) * boost, 1e-5f);

    // In silence the boost decays by 0.99985 a sample, and no onset renews it.
    render(e, silence(static_cast<int>(rate)));
    const float before = e.surgeAmount();
    render(e, silence(6000));
    EXPECT_NEAR(e.surgeAmount() / before, std::pow(0.99985, 6000.0), 1e-3);
    EXPECT_GT(e.lastLoopGain(), g);
}

TEST(GaudrilEngine, VoidTapsWanderBetween6And30ms)
{
    const double rate = 48000.0;
    auto full = wetOnly(rate);
    tweak(full, &Params::voidMode, GaudrilEngine::voidFull);
    auto flat = wetOnly(rate);
    const auto in = noise(static_cast<int>(4.0 * rate), 0.3f);
    float lo[2][2] = {{1e9f, 1e9f}, {1e9f, 1e9f}}, hi[2][2] = {};
    double squares = 0.0;
    std::vector<float> flatWet;
    for (std::size_t at = 0; at < in.size(); at += 64)
    {
        std::vector<float> block(in.begin() + static_cast<long>(at), in.begin() + static_cast<long>(at) + 64);
        const auto a = render(full, block);
        const auto b = render(flat, block);
        for (std::size_t i = 0; i < a.left.size(); ++i)
        {
            squares += static_cast<double>(a.left[i] - b.left[i]) * (a.left[i] - b.left[i]);
            flatWet.push_back(b.left[i]);
        }
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < 2; ++j)
            {
                lo[c][j] = std::min(lo[c][j], full.voidDelay(c, j));
                hi[c][j] = std::max(hi[c][j], full.voidDelay(c, j));
            }
    }
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < 2; ++j)
        {
            EXPECT_GE(lo[c][j], 0.006f * 48000.0f);
            EXPECT_LE(hi[c][j], 0.030f * 48000.0f);
            EXPECT_GT(hi[c][j] - lo[c][j], 0.002f * 48000.0f); // they move
            EXPECT_EQ(flat.voidDelay(c, j), 0.018f * 48000.0f);   // Flat never runs its lines
        }
    EXPECT_NE(full.voidDelay(0, 0), full.voidDelay(1, 0)); // each channel on its own
    const double difference = std::sqrt(squares / static_cast<double>(flatWet.size()));

    // The echoes are heard: Full's wet signal departs from Flat's by a good share of its level.
    EXPECT_GT(difference, 0.2 * rms(flatWet, 0, flatWet.size()));
}

TEST(GaudrilEngine, KillDryAndMixStage)
{
    const double rate = 48000.0;
    const auto in = noise(9600, 0.5f);
    // Mix 0 with kill dry off: the dry passes at gain exactly 1.
    {
        GaudrilEngine e;
        e.prepare(rate, 64);
        tweak(e, &Params::mix, 0.0f);
        const auto out = render(e, in, noise(9600, 0.5f, 99u));
        const auto right = noise(9600, 0.5f, 99u);
        for (std::size_t i = 0; i < in.size(); ++i)
        {
            ASSERT_EQ(out.left[i], in[i]);
            ASSERT_EQ(out.right[i], right[i]);
        }
    }
    // Kill dry on: within 20 ms the dry is gone and the wet rises by 1.146.
    {
        GaudrilEngine e;
        e.prepare(rate, 64);
        tweak(e, &Params::mix, 0.5f);
        render(e, in);
        EXPECT_FLOAT_EQ(e.wetGain(), 0.5f);
        tweak(e, &Params::killDry, true);
        render(e, silence(950));
        EXPECT_GT(e.dryGain(), 0.0f);
        render(e, silence(12)); // 20 ms, and a step for the rounding of 1/960
        EXPECT_EQ(e.dryGain(), 0.0f);
        EXPECT_NEAR(e.wetGain(), 0.5f * 1.146f, 1e-6f);
        // With mix 0 and the dry killed, nothing comes out.
        tweak(e, &Params::mix, 0.0f);
        render(e, in);
        const auto out = render(e, in);
        EXPECT_EQ(rms(out.left, 0, out.left.size()), 0.0);
        tweak(e, &Params::killDry, false);
        render(e, silence(962));
        EXPECT_EQ(e.dryGain(), 1.0f);
    }
    // The right input reaches only the dry path.
    {
        GaudrilEngine e;
        e.prepare(rate, 64);
        tweak(e, &Params::mix, 1.0f);
        tweak(e, &Params::killDry, true);
        const auto out = render(e, silence(9600), noise(9600, 0.8f));
        EXPECT_EQ(rms(out.left, 0, 9600) + rms(out.right, 960, 9600), 0.0);
    }
}

} // namespace
