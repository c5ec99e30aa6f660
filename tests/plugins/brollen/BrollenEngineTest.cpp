// Brollen's engine on rendered buffers at 48 kHz: the freeze burst and the sustain table (lengths, intervals,
// limits), the rise and the three releases, the short release that only fades, the tide's swell, the pan and
// pitch of the width and motion modes, the octave voice, the dry/wet stage with kill dry, the left-only
// capture, and repeatability. No JUCE.
#include "plugins/brollen/BrollenEngine.h"
#include "tests/support/EngineParams.h"
#include "tests/support/EngineRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace
{
using brollen::BrollenEngine;
using Params = BrollenEngine::Params;
constexpr double kRate = 48000.0;
constexpr int kSecond = 48000;

using tolvane::test::render;
using tolvane::test::Stereo;
using tolvane::test::tweak;

std::vector<float> constant(int n, float v)
{
    return std::vector<float>(static_cast<std::size_t>(n), v);
}

std::vector<float> sine(double hz, float amplitude, int n)
{
    std::vector<float> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t>(i)] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / kRate));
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

/** The magnitude of one frequency in `x` from sample `from` on (a Goertzel sum over whole cycles). */
double magnitudeAt(const std::vector<float>& x, std::size_t from, double hz)
{
    const double w = 2.0 * std::numbers::pi * hz / kRate;
    double re = 0.0, im = 0.0;
    for (std::size_t i = from; i < x.size(); ++i)
    {
        re += x[i] * std::cos(w * static_cast<double>(i));
        im += x[i] * std::sin(w * static_cast<double>(i));
    }
    return std::hypot(re, im) / static_cast<double>(x.size() - from);
}

/** An engine prepared at 48 kHz that has heard a second of `input` and is then frozen (one 64-sample block). */
struct Frozen
{
    BrollenEngine e;
    explicit Frozen(float sustain, const std::vector<float>& input = noise(kSecond, 0.5f), int width = 0,
                    int motion = 0)
    {
        e.prepare(kRate, 64);
        tweak(e, &Params::sustain, sustain);
        tweak(e, &Params::width, width);
        tweak(e, &Params::motion, motion);
        render(e, input);
        tweak(e, &Params::freeze, true);
        render(e, constant(64, 0.0f));
    }
};

TEST(BrollenEngine, FreezeSpawnsABurstSpreadOverTheCapturedSecond)
{
    struct Case
    {
        float sustain;
        int grains;
    };
    for (const Case c : {Case{0.0f, 6}, Case{0.5f, 11}, Case{0.92f, 15}, Case{1.0f, 16}})
    {
        SCOPED_TRACE(c.sustain);
        Frozen f(c.sustain);
        EXPECT_EQ(f.e.activeGrains(), c.grains);
        EXPECT_EQ(f.e.availableSamples(), static_cast<std::uint64_t>(kSecond));
        EXPECT_EQ(f.e.originIndex(), 0u) << "the ring had just wrapped";
        // Grain i of N asks for i / N; averaged with a random place its start lies in [i/2N, (i/N + 1)/2) of
        // the span.
        const auto& g = f.e.grains();
        for (int i = 0; i < c.grains; ++i)
        {
            const auto& s = g[static_cast<std::size_t>(i)];
            const double span = static_cast<double>(kSecond - s.length);
            const double where = static_cast<double>(s.start) / span;
            const double asked = static_cast<double>(i) / c.grains;
            EXPECT_GE(where, asked / 2.0 - 1e-6) << i;
            EXPECT_LT(where, (asked + 1.0) / 2.0) << i;
            EXPECT_GE(s.gain, 0.7f);
            EXPECT_LT(s.gain, 1.0f);
        }
    }
}

TEST(BrollenEngine, SustainSetsLengthIntervalAndLimit)
{
    struct Case
    {
        float sustain, seconds, intervalMs;
        int limit;
    };
    for (const Case c : {Case{0.0f, 0.150f, 25.0f, 6}, Case{0.5f, 0.285f, 25.9f, 11}, Case{0.92f, 0.398f, 26.2f, 15},
                         Case{1.0f, 0.420f, 26.25f, 16}})
    {
        SCOPED_TRACE(c.sustain);
        EXPECT_NEAR(BrollenEngine::grainSeconds(c.sustain), c.seconds, 0.0005f);
        EXPECT_NEAR(BrollenEngine::spawnInterval(c.sustain) * 1000.0f, c.intervalMs, 0.05f);
        EXPECT_EQ(BrollenEngine::grainLimit(c.sustain), c.limit);

        // Rendered: the burst plays out, then the scheduler refills one grain per interval. A spawn is seen
        // as a move of the random state, which only spawning draws from.
        Frozen f(c.sustain);
        const auto burstLength = f.e.grains()[0].length;
        EXPECT_NEAR(static_cast<double>(burstLength) / kRate, c.seconds, 0.0005);
        std::vector<int> spawns;
        std::uint32_t state = f.e.randomState();
        const auto x = constant(1, 0.0f);
        float l = 0.0f, r = 0.0f;
        int most = 0;
        for (int i = 0; i < 2 * kSecond; ++i)
        {
            f.e.process(x.data(), x.data(), &l, &r, 1);
            most = std::max(most, f.e.activeGrains());
            if (f.e.randomState() != state)
            {
                state = f.e.randomState();
                spawns.push_back(i);
            }
        }
        ASSERT_GE(spawns.size(), 3u);
        // The freeze block has already played 64 samples of the burst.
        EXPECT_GT(spawns.front(), static_cast<int>(burstLength) - 64 - 2) << "no spawn while the burst fills the limit";
        int closest = kSecond;
        for (std::size_t k = 1; k < spawns.size(); ++k)
            closest = std::min(closest, spawns[k] - spawns[k - 1]);
        EXPECT_NEAR(closest / 48.0, c.intervalMs, 0.05);
        EXPECT_EQ(most, c.limit);
    }
}

TEST(BrollenEngine, GrainsKeepTheirLengthWhenSustainMoves)
{
    Frozen f(0.0f);
    tweak(f.e, &Params::sustain, 1.0f);
    render(f.e, constant(2400, 0.0f)); // two intervals at sustain 1: new grains join the burst
    int burst = 0, longer = 0;
    for (const auto& s : f.e.grains())
        if (s.active)
            (s.length == 7200u ? burst : longer) += 1;
    EXPECT_EQ(burst, 6);
    EXPECT_GE(longer, 1);
    for (const auto& s : f.e.grains())
    {
        if (s.active && s.length != 7200u)
        {
            EXPECT_EQ(s.length, 20160u);
        }
    }
}

TEST(BrollenEngine, RiseTimeFollowsTheKnob)
{
    for (const float rise : {0.0f, 0.5f, 1.0f})
    {
        SCOPED_TRACE(rise);
        BrollenEngine e;
        e.prepare(kRate, 64);
        tweak(e, &Params::rise, rise);
        render(e, noise(kSecond, 0.3f));
        tweak(e, &Params::freeze, true);
        const double tau = 0.005 + 1.995 * rise;
        const auto x = constant(1, 0.0f);
        float l = 0.0f, r = 0.0f;
        int n = 0;
        while (e.envelope() < 1.0f - std::exp(-1.0f) && n < 4 * kSecond)
        {
            e.process(x.data(), x.data(), &l, &r, 1);
            ++n;
        }
        EXPECT_NEAR(n / kRate, tau, tau * 0.01 + 1.0 / kRate);
    }
}

TEST(BrollenEngine, ReleaseStylesFallSixtyDecibelsAndKeepSpawning)
{
    struct Case
    {
        int style;
        double seconds;
    };
    for (const Case c : {Case{BrollenEngine::secco, 1.0}, Case{BrollenEngine::calando, 6.0},
                         Case{BrollenEngine::niente, 10.0}})
    {
        SCOPED_TRACE(c.style);
        Frozen f(0.92f);
        tweak(f.e, &Params::rise, 0.0f);
        tweak(f.e, &Params::release, c.style);
        render(f.e, constant(kSecond / 2, 0.0f)); // the envelope stands at 1
        EXPECT_NEAR(f.e.envelope(), 1.0f, 1e-4f);
        tweak(f.e, &Params::freeze, false);
        const std::uint32_t before = f.e.randomState();
        const auto x = constant(64, 0.0f);
        std::vector<float> l(64), r(64);
        int blocks = 0;
        f.e.process(x.data(), x.data(), l.data(), r.data(), 64);
        EXPECT_TRUE(f.e.isReleasing());
        while (f.e.isReleasing() && blocks < 12 * 750)
        {
            f.e.process(x.data(), x.data(), l.data(), r.data(), 64);
            ++blocks;
            if (blocks == 375)
            {
                EXPECT_NE(f.e.randomState(), before) << "grains keep coming while the pad falls";
            }
        }
        EXPECT_FALSE(f.e.isReleasing());
        EXPECT_EQ(f.e.envelope(), 0.0f);
        EXPECT_NEAR((blocks + 1) * 64 / kRate, c.seconds, 0.002 * c.seconds + 64 / kRate);
    }
}

TEST(BrollenEngine, ARefreezeDuringAReleaseRisesFromWhereTheEnvelopeStands)
{
    Frozen f(0.92f);
    tweak(f.e, &Params::rise, 0.0f);
    tweak(f.e, &Params::release, BrollenEngine::niente);
    render(f.e, constant(kSecond / 4, 0.0f));
    tweak(f.e, &Params::freeze, false);
    render(f.e, constant(kSecond, 0.0f));
    const float fallen = f.e.envelope();
    EXPECT_LT(fallen, 0.6f);
    tweak(f.e, &Params::freeze, true);
    tweak(f.e, &Params::rise, 1.0f);
    const auto x = constant(1, 0.0f);
    float l = 0.0f, r = 0.0f;
    f.e.process(x.data(), x.data(), &l, &r, 1);
    EXPECT_TRUE(f.e.isFrozen());
    EXPECT_FALSE(f.e.isReleasing());
    EXPECT_NEAR(f.e.envelope(), fallen + (1.0f - fallen) * (1.0f - std::exp(-1.0f / 96000.0f)), 1e-6f);
}

TEST(BrollenEngine, ABarelyBegunPadOnlyFadesAndSpawnsNothing)
{
    BrollenEngine e;
    e.prepare(kRate, 8);
    tweak(e, &Params::rise, 1.0f); // 2 s: eight samples lift the envelope to about 8e-5
    render(e, noise(kSecond, 0.5f), 8);
    tweak(e, &Params::freeze, true);
    render(e, constant(8, 0.0f), 8);
    const float begun = e.envelope();
    ASSERT_GT(begun, 0.00001f);
    ASSERT_LE(begun, 0.0001f);
    tweak(e, &Params::freeze, false);
    const std::uint32_t before = e.randomState();
    render(e, constant(static_cast<int>(0.12 * kRate), 0.0f), 8);
    EXPECT_FALSE(e.isReleasing());
    EXPECT_NEAR(e.envelope() / begun, std::exp(-1.0f), 0.01f) << "a 120 ms decay";
    EXPECT_EQ(e.randomState(), before);
    render(e, constant(kSecond, 0.0f), 8);
    EXPECT_EQ(e.activeGrains(), 0) << "faded out, the slots are cleared";
}

TEST(BrollenEngine, TideSwellsThePadBetweenFourTenthsAndFull)
{
    // A small constant input keeps the soft clip linear and the grains' reads equal whatever their rate, so
    // the ratio of the Tide pad to the Still pad is the swell itself.
    const auto captured = constant(kSecond, 0.01f);
    Frozen still(1.0f, captured, BrollenEngine::mono, BrollenEngine::still);
    Frozen tide(1.0f, captured, BrollenEngine::mono, BrollenEngine::tide);
    EXPECT_NEAR(tide.e.tidePhase(), (kSecond + 64) * 0.07f / 48000.0f, 1e-4f) << "from 0 at preparation";
    const auto quiet = constant(15 * kSecond, 0.0f);
    const auto a = render(still.e, quiet), b = render(tide.e, quiet);
    const auto swellAt = [&](double seconds)
    {
        // Mean levels over 0.2 s; the phase counts from the preparation, a second and a block earlier.
        const auto from = static_cast<std::size_t>((seconds - 1.0 - 64.0 / kRate) * kRate);
        double sa = 0.0, sb = 0.0;
        for (std::size_t i = from - 4800; i < from + 4800; ++i)
        {
            sa += std::abs(a.left[i]);
            sb += std::abs(b.left[i]);
        }
        return sb / sa;
    };
    const double period = 1.0 / 0.07;
    EXPECT_NEAR(period, 14.29, 0.01);
    struct Case
    {
        double phase, swell;
    };
    for (const Case c : {Case{0.25, 0.7}, Case{0.5, 1.0}, Case{0.75, 0.7}, Case{0.995, 0.4}})
        EXPECT_NEAR(swellAt(c.phase * period), c.swell, 0.05) << c.phase;
}

TEST(BrollenEngine, WidthPlacesAndMotionDetunesEveryGrain)
{
    struct Case
    {
        int width, motion;
        float spread, depth;
    };
    const float quarter = std::numbers::pi_v<float> / 4.0f;
    for (const Case c : {Case{0, 0, 0.0f, 0.0f}, Case{0, 1, 0.0f, 0.01f}, Case{1, 2, 0.75f, 0.006f},
                         Case{2, 0, 1.0f, 0.003f}})
    {
        SCOPED_TRACE(c.width * 10 + c.motion);
        Frozen f(1.0f, noise(kSecond, 0.5f), c.width, c.motion);
        render(f.e, constant(kSecond, 0.0f)); // the scheduler has used every slot
        float widest = 0.0f, furthest = 0.0f;
        for (const auto& s : f.e.grains())
        {
            ASSERT_GT(s.gain, 0.0f) << "every slot has played";
            const float angle = std::atan2(s.rightGain, s.leftGain);
            widest = std::max(widest, std::abs(angle - quarter) / quarter);
            furthest = std::max(furthest, static_cast<float>(std::abs(s.rate - 1.0)));
            if (c.width == BrollenEngine::mono)
            {
                EXPECT_EQ(s.leftGain, std::cos(quarter));
                EXPECT_EQ(s.rightGain, std::sin(quarter));
            }
        }
        EXPECT_LE(widest, c.spread + 1e-5f);
        EXPECT_GE(widest, 0.6f * c.spread);
        EXPECT_LE(furthest, c.depth + 1e-6f);
        EXPECT_GE(furthest, 0.6f * c.depth);
    }

    // Slots that never played keep the pan of a fresh preparation.
    Frozen few(0.0f);
    EXPECT_EQ(few.e.grains()[15].gain, 0.0f);
    EXPECT_EQ(few.e.grains()[15].leftGain, 0.7071f);
    EXPECT_EQ(few.e.grains()[15].rightGain, 0.7071f);
}

TEST(BrollenEngine, TheOctaveVoicePlaysTheFirstHalfAtDoubleSpeed)
{
    // A constant source: during its first half the octave read of a grain equals its main read.
    Frozen f(0.0f, constant(kSecond, 1.0f));
    ASSERT_EQ(f.e.grains()[0].length, 7200u);
    // The freeze block advanced the burst by 64 samples.
    BrollenEngine& e = f.e;
    float ml = 0.0f, mr = 0.0f, sl = 0.0f, sr = 0.0f;
    for (int p = 64; p < 3600; ++p)
    {
        e.renderGrains(ml, mr, sl, sr);
        ASSERT_GT(ml, 0.0f) << p;
        ASSERT_NEAR(sl, ml, 1e-5f * ml) << p;
        ASSERT_NEAR(sr, mr, 1e-5f * mr) << p;
    }
    for (int p = 3600; p < 7200; ++p)
    {
        e.renderGrains(ml, mr, sl, sr);
        ASSERT_EQ(sl, 0.0f) << p;
        ASSERT_EQ(sr, 0.0f) << p;
        ASSERT_GE(ml, 0.0f) << p;
    }
    e.renderGrains(ml, mr, sl, sr);
    EXPECT_EQ(e.activeGrains(), 0) << "past its end a grain is let go";
    EXPECT_EQ(ml, 0.0f);

    // Rendered: a frozen 440 Hz sine carries 880 Hz with shimmer 1 and none without.
    for (const float shimmer : {0.0f, 1.0f})
    {
        SCOPED_TRACE(shimmer);
        Frozen s(0.92f, sine(440.0, 0.3f, kSecond));
        tweak(s.e, &Params::shimmer, shimmer);
        tweak(s.e, &Params::tone, 1.0f);
        tweak(s.e, &Params::rise, 0.0f);
        const auto out = render(s.e, constant(kSecond, 0.0f));
        const double fundamental = magnitudeAt(out.left, 4800, 440.0);
        const double octave = magnitudeAt(out.left, 4800, 880.0);
        EXPECT_GT(fundamental, 0.01);
        if (shimmer > 0.0f)
            EXPECT_GT(octave, 0.2 * fundamental);
        else
            EXPECT_LT(octave, 0.01 * fundamental);
    }
}

TEST(BrollenEngine, MixAddsThePadAndKillDryRampsTheDryOut)
{
    const auto in = noise(2 * kSecond, 0.4f, 99u);
    const std::vector<float> second(in.begin() + kSecond, in.end());

    // Mix 0: the output is the input, frozen or not.
    {
        BrollenEngine e;
        e.prepare(kRate, 64);
        tweak(e, &Params::mix, 0.0f);
        render(e, std::vector<float>(in.begin(), in.begin() + kSecond));
        tweak(e, &Params::freeze, true);
        const auto out = render(e, second);
        EXPECT_EQ(e.activeGrains(), 15);
        for (std::size_t i = 0; i < second.size(); ++i)
        {
            ASSERT_EQ(out.left[i], second[i]) << i;
            ASSERT_EQ(out.right[i], second[i]) << i;
        }
    }

    // Kill dry with the pad idle: the dry falls in a straight line to silence over 20 ms.
    {
        BrollenEngine e;
        e.prepare(kRate, 64);
        render(e, in);
        tweak(e, &Params::killDry, true);
        const auto ones = constant(1920, 1.0f);
        const auto out = render(e, ones);
        for (const int n : {0, 479, 959})
            EXPECT_NEAR(out.left[static_cast<std::size_t>(n)], 1.0f - (n + 1) / 960.0f, 1e-4f) << n;
        EXPECT_EQ(out.left[1000], 0.0f);
        EXPECT_NEAR(e.wetGain(), 1.234f, 1e-6f);
    }

    // Kill dry, mix 1, frozen: the pad is the same pad at 1.234 x once the ramp is over.
    {
        Frozen plain(0.92f), killed(0.92f);
        tweak(killed.e, &Params::killDry, true);
        const auto a = render(plain.e, second), b = render(killed.e, second);
        double peak = 0.0;
        for (std::size_t i = 960; i < second.size(); ++i)
        {
            const float wet = a.left[i] - second[i];
            ASSERT_NEAR(b.left[i], 1.234f * wet, 1e-5f) << i;
            peak = std::max(peak, static_cast<double>(std::abs(wet)));
        }
        EXPECT_GT(peak, 0.05);
    }
}

TEST(BrollenEngine, OnlyTheLeftInputEntersThePad)
{
    BrollenEngine e;
    e.prepare(kRate, 64);
    const auto right = noise(2 * kSecond, 0.5f);
    const auto left = constant(2 * kSecond, 0.0f);
    tweak(e, &Params::freeze, false);
    render(e, left, right);
    tweak(e, &Params::freeze, true);
    const auto out = render(e, left, right);
    for (std::size_t i = 0; i < right.size(); ++i)
    {
        ASSERT_EQ(out.left[i], 0.0f) << i;
        ASSERT_EQ(out.right[i], right[i]) << i;
    }
}

TEST(BrollenEngine, RunsRepeatAndOddRatesStayFinite)
{
    const auto in = noise(3 * kSecond, 0.5f);
    const auto play = [&](BrollenEngine& e)
    {
        tweak(e, &Params::width, BrollenEngine::vast);
        tweak(e, &Params::motion, BrollenEngine::tide);
        tweak(e, &Params::shimmer, 0.7f);
        Stereo all;
        for (int part = 0; part < 3; ++part)
        {
            tweak(e, &Params::freeze, part == 1);
            const std::vector<float> piece(in.begin() + part * kSecond, in.begin() + (part + 1) * kSecond);
            const auto out = render(e, piece);
            all.left.insert(all.left.end(), out.left.begin(), out.left.end());
            all.right.insert(all.right.end(), out.right.begin(), out.right.end());
        }
        return all;
    };
    BrollenEngine e;
    e.prepare(kRate, 64);
    const auto first = play(e);
    e.prepare(kRate, 64);
    const auto second = play(e);
    EXPECT_EQ(first.left, second.left);
    EXPECT_EQ(first.right, second.right);

    // A rate of 0 (or below) prepares as 48 kHz; the tide stays a number.
    for (const double odd : {0.0, -44100.0})
    {
        BrollenEngine z;
        z.prepare(odd, 64);
        EXPECT_EQ(z.sampleRate(), 48000.0f);
        EXPECT_EQ(z.capacity(), 48000u);
        const auto out = play(z);
        for (std::size_t i = 0; i < out.left.size(); ++i)
            ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << i;
        EXPECT_TRUE(std::isfinite(z.tidePhase()));
    }
}

TEST(BrollenEngine, BeforePreparationOrAFreezeTooSoonOnlyTheDryPlays)
{
    BrollenEngine never;
    tweak(never, &Params::killDry, true);
    tweak(never, &Params::freeze, true);
    const auto in = noise(256, 0.5f);
    auto out = render(never, in);
    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(out.left[i], 0.0f) << "dry x (1 - kill dry)";
    tweak(never, &Params::killDry, false);
    out = render(never, in);
    EXPECT_EQ(out.left, in);
    EXPECT_EQ(never.capacity(), 0u);

    // Freezing within the first samples catches fewer than five: the pad stays silent until the next freeze.
    BrollenEngine soon;
    soon.prepare(kRate, 4);
    const auto early = noise(kSecond, 0.5f);
    render(soon, std::vector<float>(early.begin(), early.begin() + 4), 4);
    tweak(soon, &Params::freeze, true);
    out = render(soon, early, 4);
    EXPECT_EQ(out.left, early);
    EXPECT_EQ(soon.availableSamples(), 4u);
}

} // namespace
