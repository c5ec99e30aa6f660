// Clemmor's engine on rendered audio at 48 kHz: the ring sizes and stage clock, the two echo taps, the pitch
// and crusher treatments heard in the repeats, the level follower under full feedback, the panic events and the
// second-guess fade, and that block size never changes the sound.
#include "plugins/clemmor/ClemmorEngine.h"
#include "tests/support/EngineParams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
using tolvane::clemmor::ClemmorEngine;
using tolvane::test::tweak;

constexpr double kRate = 48000.0;
constexpr float kPi = 3.14159265358979f;

std::vector<float> sine(float hz, float amplitude, int length, int from = 0, int to = -1)
{
    std::vector<float> x(static_cast<std::size_t>(length), 0.0f);
    if (to < 0)
        to = length;
    for (int i = from; i < to; ++i)
        x[static_cast<std::size_t>(i)] = amplitude * std::sin(2.0f * kPi * hz * static_cast<float>(i) / 48000.0f);
    return x;
}

std::vector<float> noise(int length, float amplitude, std::uint32_t seed = 1)
{
    std::vector<float> x(static_cast<std::size_t>(length));
    for (auto& v : x)
    {
        seed = seed * 1664525u + 1013904223u;
        v = amplitude * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
    return x;
}

struct Rendered
{
    std::vector<float> left, right;
};

/** Runs `in` on both inputs in blocks of `block`. */
Rendered render(ClemmorEngine& e, const std::vector<float>& in, int block = 64)
{
    Rendered out{std::vector<float>(in.size()), std::vector<float>(in.size())};
    for (std::size_t at = 0; at < in.size(); at += static_cast<std::size_t>(block))
    {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), in.size() - at));
        e.process(in.data() + at, in.data() + at, out.left.data() + at, out.right.data() + at, n);
    }
    return out;
}

void setUp(ClemmorEngine& e, float regret, float panick)
{
    e.prepare(kRate, 64);
    e.setParams({.regret = regret, .panick = panick});
}

/** The frequency of the strongest component between lo and hi Hz in x[from, from + length), found by a fine
    scan of a Hann-windowed DFT. */
double peakFrequency(const std::vector<float>& x, int from, int length, double lo, double hi)
{
    double best = lo, bestPower = -1.0;
    for (double f = lo; f <= hi; f += 0.05)
    {
        double re = 0.0, im = 0.0;
        const double w = 2.0 * 3.141592653589793 * f / kRate;
        for (int i = 0; i < length; ++i)
        {
            const double hann = 0.5 - 0.5 * std::cos(2.0 * 3.141592653589793 * i / (length - 1));
            const double v = hann * x[static_cast<std::size_t>(from + i)];
            re += v * std::cos(w * i);
            im += v * std::sin(w * i);
        }
        if (const double p = re * re + im * im; p > bestPower)
        {
            bestPower = p;
            best = f;
        }
    }
    return best;
}

/** The tone's frequency in x[from, from + length) from the median distance between its rising zero crossings
    (interpolated), so the rare jump where a pitch head wraps does not count. */
double medianPitch(const std::vector<float>& x, int from, int length)
{
    std::vector<double> crossings, periods;
    for (int i = from + 1; i < from + length; ++i)
    {
        const float a = x[static_cast<std::size_t>(i - 1)], b = x[static_cast<std::size_t>(i)];
        if (a < 0.0f && b >= 0.0f)
            crossings.push_back(i - 1 + a / (a - b));
    }
    for (std::size_t k = 1; k < crossings.size(); ++k)
        periods.push_back(crossings[k] - crossings[k - 1]);
    if (periods.empty())
        return 0.0;
    std::nth_element(periods.begin(), periods.begin() + long(periods.size() / 2), periods.end());
    return kRate / periods[periods.size() / 2];
}

/** The lag (0..maxLag) at which `y - x` correlates best with x. */
int echoLag(const std::vector<float>& x, const std::vector<float>& y, int maxLag)
{
    int best = 0;
    double bestValue = -1.0;
    for (int lag = 20000; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        for (std::size_t i = static_cast<std::size_t>(lag); i < y.size(); ++i)
            sum += (y[i] - x[i]) * x[i - static_cast<std::size_t>(lag)];
        if (sum > bestValue)
        {
            bestValue = sum;
            best = lag;
        }
    }
    return best;
}

TEST(ClemmorEngine, RingsAndStageClockAt48k)
{
    ClemmorEngine e;
    setUp(e, 0.45f, 0.0f);
    EXPECT_EQ(e.loopRing().size(), 21664);
    EXPECT_EQ(e.chorusRing().size(), 1456);
    EXPECT_EQ(e.pitchRing().size(), 5768);
    EXPECT_EQ(e.outputRingLeft().size(), 5768);
    EXPECT_EQ(e.cycleLength(), 20640);
    EXPECT_EQ(e.shiftWindowSamples(), 2640);

    // The first cycle - 1 samples are CHORUS; the next one is the first in PITCH, then a whole cycle each.
    const std::vector<float> silence(20639, 0.0f);
    render(e, silence);
    EXPECT_EQ(e.stage(), ClemmorEngine::chorus);
    render(e, std::vector<float>(1, 0.0f));
    EXPECT_EQ(e.stage(), ClemmorEngine::pitch);
    render(e, std::vector<float>(20639, 0.0f));
    EXPECT_EQ(e.stage(), ClemmorEngine::pitch);
    render(e, std::vector<float>(1, 0.0f));
    EXPECT_EQ(e.stage(), ClemmorEngine::bitcrush);
    render(e, std::vector<float>(20640, 0.0f));
    EXPECT_EQ(e.stage(), ClemmorEngine::chorus);
}

TEST(ClemmorEngine, PreparationAndEmptyCalls)
{
    ClemmorEngine never;
    float in[4] = {0.5f, 0.5f, 0.5f, 0.5f}, l[4] = {9, 9, 9, 9}, r[4] = {9, 9, 9, 9};
    never.process(in, in, l, r, 4); // silent before any preparation: writes nothing
    EXPECT_EQ(l[0], 9.0f);

    ClemmorEngine zero;
    zero.prepare(0.0, 64);
    EXPECT_FLOAT_EQ(zero.rate(), 48000.0f);
    EXPECT_EQ(zero.loopRing().size(), 21664);
    zero.process(in, in, l, r, 0);
    EXPECT_EQ(l[0], 9.0f);
}

TEST(ClemmorEngine, NoiseFunctionFigures)
{
    EXPECT_NEAR(tolvane::clemmor::noise(1, 0xFA57C0DEu), 0.266034f, 1e-6f);
    EXPECT_NEAR(tolvane::clemmor::noise(1, 0xFA57C0DFu), 0.065346f, 1e-6f);
    EXPECT_NEAR(tolvane::clemmor::noise(0, 0xC2FAF8A2u), 0.152f, 1e-3f);
}

TEST(ClemmorEngine, RegretZeroIsTheInputPlusOneEchoPerSide)
{
    ClemmorEngine e;
    setUp(e, 0.0f, 0.0f);
    const auto x = noise(48000 + 24000, 0.3f);
    const auto y = render(e, x);
    const int left = echoLag(x, y.left, 21400);
    const int right = echoLag(x, y.right, 21400);
    EXPECT_NEAR(left, 20976, 1); // 437 ms
    EXPECT_NEAR(right, 21264, 1); // 443 ms
    // Nothing else: the output less the input is the input 0.85 down, once.
    double err = 0.0, ref = 0.0;
    for (std::size_t i = 22000; i < x.size(); ++i)
    {
        const double expected = x[i] + 0.85 * x[i - static_cast<std::size_t>(left)];
        err += (y.left[i] - expected) * (y.left[i] - expected);
        ref += expected * expected;
    }
    EXPECT_LT(err / ref, 1e-6);
}

TEST(ClemmorEngine, PitchRepeatIsAFourthUpAndCrusherHoldsSixOnSteps)
{
    ClemmorEngine e;
    setUp(e, 1.0f, 0.0f);
    const int cycle = 20640;
    // A tone for the first cycle only: its second repeat was treated in PITCH, its third in BITCRUSH.
    const auto x = sine(440.0f, 0.3f, 5 * cycle, 0, cycle);
    const auto y = render(e, x);

    // The PITCH repeat, written one cycle on, is heard a tap later.
    const int pitched = cycle + 2000 + 20976;
    // The heads read 1.33484 times as fast (587.33 Hz); their crossfade drags the heard tone a little lower.
    EXPECT_NEAR(medianPitch(y.left, pitched, 14000), 587.0, 1.0);

    // The crushed repeat once its stage weight has settled: 1/128 steps (scaled by tap and feedback), each held
    // for six samples.
    const int crushed = 2 * cycle + 15000 + 20976;
    const float scale = 0.85f * 1.05f;
    int changes = 0, run = 0, shortRuns = 0;
    for (int i = crushed; i < crushed + 5000; ++i)
    {
        const float step = y.left[static_cast<std::size_t>(i)] / scale * 128.0f;
        EXPECT_NEAR(step, std::round(step), 2e-3f) << i;
        if (std::abs(y.left[static_cast<std::size_t>(i)] - y.left[static_cast<std::size_t>(i - 1)]) > 1e-5f)
        {
            if (changes > 0 && run % 6 != 0)
                ++shortRuns;
            ++changes;
            run = 0;
        }
        ++run;
    }
    EXPECT_GT(changes, 100);
    EXPECT_EQ(shortRuns, 0);
}

TEST(ClemmorEngine, FullRegretStaysBoundedNearTheFollowersLevel)
{
    // Loud noise without pause under full feedback: the loop never passes its knee's 1.5, and the fed-back
    // repeat (level gain x treated repeat) is held near 0.32 RMS.
    ClemmorEngine e;
    setUp(e, 1.0f, 0.0f);
    const std::vector<float> x = noise(48000 * 12, 0.9f);
    float loudest = 0.0f;
    std::vector<float> l(64), r(64);
    for (std::size_t at = 0; at < x.size(); at += 64)
    {
        e.process(x.data() + at, x.data() + at, l.data(), r.data(), 64);
        for (const float v : e.loopRing().samples())
            loudest = std::max(loudest, std::abs(v));
        if (at >= 48000 * 4 && at % (48000 / 2) < 64)
        {
            EXPECT_NEAR(e.levelGain() * std::sqrt(e.levelMeanSquare()), 0.32f, 0.03f) << at;
            EXPECT_GE(e.levelGain(), 0.25f);
            EXPECT_LT(e.levelGain(), 1.0f);
        }
    }
    EXPECT_LE(loudest, 1.5f);
    EXPECT_GT(loudest, 1.0f); // the knee was reached
}

TEST(ClemmorEngine, PanicDrawsAndBends)
{
    // The first draw comes one second in; panick 1 starts an event there, panick 0 never does.
    for (const float panick : {0.0f, 1.0f})
    {
        ClemmorEngine e;
    setUp(e, 0.0f, panick);
        render(e, std::vector<float>(47999, 0.0f));
        EXPECT_EQ(e.eventCounter(), 0u);
        render(e, std::vector<float>(1, 0.0f));
        EXPECT_EQ(e.eventCounter(), 1u);
        if (panick > 0.5f)
        {
            const double seconds = (e.eventRemaining() + 1) / kRate;
            EXPECT_GE(seconds, 0.4);
            EXPECT_LE(seconds, 1.5);
        }
        else
        {
            EXPECT_LT(e.eventRemaining(), 0);
        }
    }

    // Draws every 1.5 s to 4 s; with panick 1 every draw starts an event, with 0 none.
    for (const float panick : {0.0f, 1.0f})
    {
        ClemmorEngine e;
    setUp(e, 0.0f, panick);
        std::uint32_t draws = 0;
        int last = 47999, events = 0;
        float in = 0.0f, l = 0.0f, r = 0.0f;
        for (int i = 0; i < 48000 * 40; ++i)
        {
            const int before = e.eventRemaining();
            e.process(&in, &in, &l, &r, 1);
            if (e.eventCounter() != draws)
            {
                draws = e.eventCounter();
                if (draws > 1)
                {
                    const double gap = (i - last) / kRate;
                    EXPECT_GE(gap, panick > 0.5f ? 1.5 : 1.5 - 1e-4);
                    EXPECT_LE(gap, 4.0 + (panick > 0.5f ? 1.5 : 0.0));
                }
                last = i;
                if (e.eventRemaining() >= 0 && before < 0)
                    ++events;
            }
        }
        EXPECT_GT(draws, 8u);
        EXPECT_EQ(events, panick > 0.5f ? static_cast<int>(draws) : 0);
    }

    // An event bends the whole output one semitone.
    ClemmorEngine e;
    setUp(e, 0.0f, 1.0f);
    const auto x = sine(440.0f, 0.3f, 48000 * 2);
    const auto y = render(e, x);
    const float ratio = e.eventRatio();
    EXPECT_TRUE(std::abs(ratio - 1.05946f) < 1e-6f || std::abs(ratio - 0.94387f) < 1e-6f);
    EXPECT_NEAR(peakFrequency(y.left, 48000 + 4000, 12000, 380.0, 500.0), 440.0 * ratio, 1.0);
}

TEST(ClemmorEngine, SecondGuessFadesTheEchoesAndBringsThemBack)
{
    ClemmorEngine e;
    setUp(e, 0.0f, 0.0f);
    const auto x = noise(48000 * 2, 0.3f);
    render(e, std::vector<float>(x.begin(), x.begin() + 48000));
    tweak(e, &ClemmorEngine::Params::secondGuessing, true);
    std::vector<float> l(64), r(64);
    // After 20 ms the echo is down by e^-1; a second later the output is the dry input itself.
    int at = 48000;
    for (; at < 48000 + 48000; at += 64)
        e.process(x.data() + at, x.data() + at, l.data(), r.data(), 64);
    EXPECT_EQ(e.secondGuessGain(), 0.0f);
    e.process(x.data(), x.data(), l.data(), r.data(), 64);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(l[static_cast<std::size_t>(i)], x[static_cast<std::size_t>(i)]);

    tweak(e, &ClemmorEngine::Params::secondGuessing, false);
    std::vector<float> more = noise(9600, 0.3f, 7);
    const auto back = render(e, more);
    EXPECT_NEAR(e.secondGuessGain(), 1.0f, 1e-3f); // 200 ms later the taps are fully back
    double wet = 0.0;
    for (std::size_t i = 4800; i < more.size(); ++i)
        wet += std::abs(back.left[i] - more[i]);
    EXPECT_GT(wet / 4800.0, 0.05); // the echoes are heard again
}

TEST(ClemmorEngine, BlockSizeNeverChangesTheSound)
{
    const auto x = noise(48000 * 3, 0.5f, 3);
    ClemmorEngine a;
    setUp(a, 0.95f, 1.0f);
    const auto whole = render(a, x, 4096);
    ClemmorEngine b;
    setUp(b, 0.95f, 1.0f);
    Rendered pieces{std::vector<float>(x.size()), std::vector<float>(x.size())};
    std::uint32_t seed = 11;
    for (std::size_t at = 0; at < x.size();)
    {
        seed = seed * 1664525u + 1013904223u;
        const int n = static_cast<int>(std::min<std::size_t>(1 + (seed >> 24) % 300, x.size() - at));
        b.process(x.data() + at, x.data() + at, pieces.left.data() + at, pieces.right.data() + at, n);
        at += static_cast<std::size_t>(n);
    }
    EXPECT_EQ(whole.left, pieces.left);
    EXPECT_EQ(whole.right, pieces.right);
}

TEST(ClemmorEngine, LoudOrBrokenInputStaysClamped)
{
    ClemmorEngine e;
    setUp(e, 1.0f, 1.0f);
    std::vector<float> x(48000, 1.0e6f);
    x[100] = std::numeric_limits<float>::infinity();
    const auto y = render(e, x);
    for (std::size_t i = 0; i < y.left.size(); ++i)
    {
        ASSERT_TRUE(std::isfinite(y.left[i]));
        ASSERT_LE(std::abs(y.left[i]), 4.0f);
        ASSERT_LE(std::abs(y.right[i]), 4.0f);
    }
}

} // namespace
