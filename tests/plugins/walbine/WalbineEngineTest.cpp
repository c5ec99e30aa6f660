// Walbine's engine on rendered buffers: the mix law, the voices' delays and their swing, the character filters
// and the tilt, breathing on the player's attacks, the flood trail coming and going, and outrageous inputs.
// No JUCE.
#include "plugins/walbine/WalbineEngine.h"
#include "tests/support/EngineRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

namespace
{
using walbine::WalbineEngine;

constexpr double kPi = std::numbers::pi;

using tolvane::test::render;
using tolvane::test::Stereo;

/** The settings under which the wet path is a fixed delay: two voices, no modulation, no breathing, full
    width, wet only, Digital. Voice 0 then sits alone on the left at 9 ms. */
void still(WalbineEngine& e)
{
    e.params.voices = 0;
    e.params.depth = 0.0f;
    e.params.breath = 0.5f;
    e.params.width = 1.0f;
    e.params.mix = 1.0f;
    e.params.tone = 0.5f;
    e.params.character = 0;
    e.params.flood = false;
}


std::vector<float> sine(double hz, double amplitude, int n, double fs = 48000.0)
{
    std::vector<float> s(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        s[static_cast<std::size_t>(i)] = static_cast<float>(amplitude * std::sin(2.0 * kPi * hz * i / fs));
    return s;
}

std::vector<float> noise(int n, std::uint32_t seed = 1)
{
    std::vector<float> s(static_cast<std::size_t>(n));
    for (auto& x : s)
    {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<float>(static_cast<double>(seed >> 8) / 8388608.0 - 1.0) * 0.5f;
    }
    return s;
}

double rms(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

/** |H| of the one-pole low-pass y += (x - y) c at f. */
double lowPassGain(double f, double corner, double fs)
{
    const double c = 1.0 - std::exp(-2.0 * kPi * corner / fs);
    const std::complex<double> z = std::polar(1.0, -2.0 * kPi * f / fs);
    return std::abs(c / (1.0 - (1.0 - c) * z));
}

/** The complex response of that low-pass. */
std::complex<double> lowPass(double f, double corner, double fs)
{
    const double c = 1.0 - std::exp(-2.0 * kPi * corner / fs);
    const std::complex<double> z = std::polar(1.0, -2.0 * kPi * f / fs);
    return c / (1.0 - (1.0 - c) * z);
}

/** |H| of y = R y' + x - x' at f. */
double highPassGain(double f, double corner, double fs)
{
    const double r = std::exp(-2.0 * kPi * corner / fs);
    const std::complex<double> z = std::polar(1.0, -2.0 * kPi * f / fs);
    return std::abs((1.0 - z) / (1.0 - r * z));
}

double db(double gain)
{
    return 20.0 * std::log10(gain);
}

/** The steady left level (RMS over 0.4 s after 0.6 s) of a small sine through an engine set up by `setup`. */
double steadyLeft(const std::function<void(WalbineEngine&)>& setup, double hz, double fs = 48000.0)
{
    WalbineEngine e;
    e.prepare(fs, 64);
    still(e);
    setup(e);
    const int n = static_cast<int>(fs);
    const auto out = render(e, sine(hz, 0.01, n, fs));
    return rms(out.left, static_cast<std::size_t>(0.6 * fs), static_cast<std::size_t>(n));
}

TEST(WalbineEngine, MixLaw)
{
    const auto in = noise(24000);
    WalbineEngine dryOnly, wetOnly, half;
    for (auto* e : {&dryOnly, &wetOnly, &half})
        e->prepare(48000.0, 64);
    dryOnly.params.mix = 0.0f;
    wetOnly.params.mix = 1.0f;
    half.params.mix = 0.5f;

    const auto d = render(dryOnly, in);
    EXPECT_EQ(d.left, in);
    EXPECT_EQ(d.right, in);

    // At 0.5 both gains are 1: the half mix minus the input is the wet signal alone.
    const auto w = render(wetOnly, in);
    const auto h = render(half, in);
    double worst = 0.0;
    for (std::size_t i = 0; i < in.size(); ++i)
    {
        worst = std::max(worst, std::abs(double(h.left[i]) - in[i] - w.left[i]));
        worst = std::max(worst, std::abs(double(h.right[i]) - in[i] - w.right[i]));
    }
    EXPECT_LT(worst, 1e-6);
    EXPECT_GT(rms(w.left, 0, in.size()), 0.05); // and the wet signal is there
}

TEST(WalbineEngine, ImpulseReachesEachSideAtItsVoicesDelay)
{
    WalbineEngine e;
    e.prepare(48000.0, 64);
    still(e);
    std::vector<float> in(4800, 0.0f);
    in[0] = 1.0f;
    const auto out = render(e, in);
    const auto peak = [](const std::vector<float>& x)
    { return std::distance(x.begin(), std::max_element(x.begin(), x.end())); };

    EXPECT_EQ(peak(out.left), 432); // 9 ms
    // Voice 1 at 10.1 ms (484.8 samples) plus the widener's trunc(0.0016 fs) = 76 samples: 11.68 ms.
    const double rightMs = static_cast<double>(peak(out.right)) / 48.0;
    EXPECT_NEAR(rightMs, 11.683, 0.025);
    // Nothing of voice 0 on the right, nothing of voice 1 on the left.
    EXPECT_LT(std::abs(out.right[432]), 0.01f * out.right[std::size_t(peak(out.right))]);
    EXPECT_LT(std::abs(out.left[561]), 0.01f * out.left[432]);
}

TEST(WalbineEngine, VoiceZeroSwingsAroundNineMilliseconds)
{
    WalbineEngine e;
    e.prepare(48000.0, 64);
    still(e);
    e.params.depth = 0.5f;
    e.params.shape = 0;
    e.params.rate = 0.0f;
    const std::vector<float> one{0.0f};
    float out[1];
    e.process(one.data(), one.data(), out, out, 1); // the rate starts at 0.05 Hz...
    e.params.rate = 0.5f;                           // ...and glides to 0.05 x 160^0.5 = 0.632 Hz
    for (int i = 0; i < 48000 * 5; ++i)
        e.process(one.data(), one.data(), out, out, 1);
    EXPECT_NEAR(e.rateSmoothed(), 0.63246f, 2e-4f);

    // Four seconds of voice 0's delay, sample by sample: 9 ms +- 14 x 0.5^1.5 = 4.95 ms, a sine at 0.632 Hz.
    std::vector<double> delay;
    for (int i = 0; i < 48000 * 4; ++i)
    {
        e.process(one.data(), one.data(), out, out, 1);
        delay.push_back(e.voiceDelayMs(0));
    }
    const auto [lo, hi] = std::minmax_element(delay.begin(), delay.end());
    EXPECT_NEAR(*lo, 9.0 - 4.9497, 0.01);
    EXPECT_NEAR(*hi, 9.0 + 4.9497, 0.01);

    // The phase tracked from its upward crossings of 9 ms: a steady 0.632 Hz, and a sine at that frequency
    // fits the whole run.
    std::vector<double> ups;
    for (std::size_t i = 1; i < delay.size(); ++i)
        if (delay[i - 1] < 9.0 && delay[i] >= 9.0)
            ups.push_back(double(i - 1) + (9.0 - delay[i - 1]) / (delay[i] - delay[i - 1]));
    ASSERT_GE(ups.size(), 2u);
    const double hz = 48000.0 * double(ups.size() - 1) / (ups.back() - ups.front());
    EXPECT_NEAR(hz, 0.632456, 0.632456 * 0.003);
    double worst = 0.0;
    for (std::size_t i = 0; i < delay.size(); ++i)
    {
        const double phase = 2.0 * kPi * hz * (double(i) - ups.front()) / 48000.0;
        worst = std::max(worst, std::abs(delay[i] - (9.0 + 4.9497 * std::sin(phase))));
    }
    EXPECT_LT(worst, 0.02);
}

TEST(WalbineEngine, CharacterTable)
{
    struct Row
    {
        int index;
        double fs;
        float highPass, lowPass;
        int poles;
    };
    for (const Row& r : {Row{0, 44100.0, 100.0f, 19845.0f, 2}, Row{0, 48000.0, 100.0f, 20000.0f, 2},
                         Row{1, 48000.0, 120.0f, 3000.0f, 4}, Row{2, 48000.0, 140.0f, 3200.0f, 2},
                         Row{1, 4000.0, 120.0f, 1800.0f, 4}})
    {
        const auto c = WalbineEngine::characterAt(r.index, r.fs);
        EXPECT_FLOAT_EQ(c.highPassHz, r.highPass) << r.index << " at " << r.fs;
        EXPECT_FLOAT_EQ(c.lowPassHz, r.lowPass) << r.index << " at " << r.fs;
        EXPECT_EQ(c.poles, r.poles) << r.index << " at " << r.fs;
    }
}

TEST(WalbineEngine, CharacterFiltersShapeTheWetSignal)
{
    // Levels relative to 1 kHz, rendered, against the one-pole responses of each character's table row.
    struct Case
    {
        int character;
        double fs, hz;
    };
    for (const Case& c : {Case{0, 44100.0, 40.0}, Case{0, 44100.0, 15000.0}, Case{1, 48000.0, 4000.0},
                          Case{1, 48000.0, 7000.0}, Case{2, 48000.0, 60.0}, Case{2, 48000.0, 4000.0}})
    {
        const auto setup = [&](WalbineEngine& e) { e.params.character = c.character; };
        const auto ch = WalbineEngine::characterAt(c.character, c.fs);
        const auto expected = [&](double f)
        { return std::pow(lowPassGain(f, ch.lowPassHz, c.fs), ch.poles) * highPassGain(f, ch.highPassHz, c.fs); };
        const double measured = db(steadyLeft(setup, c.hz, c.fs) / steadyLeft(setup, 1000.0, c.fs));
        EXPECT_NEAR(measured, db(expected(c.hz) / expected(1000.0)), 0.3)
            << "character " << c.character << " at " << c.hz << " Hz";
    }
}

TEST(WalbineEngine, ToneTiltsAroundEightHundredHertz)
{
    const auto flat = [](WalbineEngine&) {};
    // Towards the ends the shelves reach x0.1 below and x1.9 above the corner.
    for (const double hz : {30.0, 60.0, 300.0, 3000.0, 9000.0, 15000.0})
    {
        const auto tilt = [](WalbineEngine& e) { e.params.tone = 1.0f; };
        const auto low = lowPass(hz, 800.0, 48000.0);
        const double expected = std::abs(0.1 * low + 1.9 * (1.0 - low));
        EXPECT_NEAR(steadyLeft(tilt, hz) / steadyLeft(flat, hz), expected, 0.02 * expected) << hz;
    }
    EXPECT_LT(steadyLeft([](WalbineEngine& e) { e.params.tone = 1.0f; }, 30.0) / steadyLeft(flat, 30.0), 0.15);
    EXPECT_GT(steadyLeft([](WalbineEngine& e) { e.params.tone = 1.0f; }, 15000.0) / steadyLeft(flat, 15000.0), 1.75);
}

/** A second of silence, then a steady tone: breathGain per 16-sample step from the tone's start. */
std::vector<float> breathAfterOnset(float breath, int btime, double seconds)
{
    WalbineEngine e;
    e.prepare(48000.0, 64);
    e.params.breath = breath;
    e.params.btime = btime;
    const auto silence = std::vector<float>(48000, 0.0f);
    render(e, silence);
    const auto tone = sine(220.0, 0.3, static_cast<int>(seconds * 48000.0));
    std::vector<float> gains;
    std::vector<float> outL(16), outR(16);
    for (std::size_t at = 0; at + 16 <= tone.size(); at += 16)
    {
        e.process(tone.data() + at, tone.data() + at, outL.data(), outR.data(), 16);
        gains.push_back(e.breathGainNow());
    }
    return gains;
}

TEST(WalbineEngine, BreathAtTheCentreNeverMoves)
{
    for (const int btime : {0, 1, 2})
    {
        const auto gains = breathAfterOnset(0.5f, btime, 1.0);
        EXPECT_EQ(*std::min_element(gains.begin(), gains.end()), 1.0f);
    }
}

TEST(WalbineEngine, BreathDucksOnTheAttackAndRecoversInItsTime)
{
    struct Case
    {
        int btime;
        double recovery;
    };
    for (const Case& c : {Case{0, 0.25}, Case{1, 0.7}, Case{2, 1.8}})
    {
        const auto gains = breathAfterOnset(1.0f, c.btime, c.recovery + 1.0);
        const auto low = std::min_element(gains.begin(), gains.end());
        EXPECT_LT(*low, 0.2f) << c.btime;
        EXPECT_LT(double(std::distance(gains.begin(), low)) * 16.0 / 48000.0, 0.2) << c.btime;
        // Back to 0.98 once the ramp from the last onset has run (the tone's first 150 ms may count as onsets).
        const auto back = std::find_if(low, gains.end(), [](float g) { return g >= 0.98f; });
        ASSERT_NE(back, gains.end()) << c.btime;
        const double seconds = double(std::distance(gains.begin(), back)) * 16.0 / 48000.0;
        EXPECT_GT(seconds, 0.9 * c.recovery) << c.btime;
        EXPECT_LT(seconds, c.recovery + 0.2) << c.btime;
    }
}

TEST(WalbineEngine, FloodBringsTheTrailInTapByTapAndLetsItGo)
{
    WalbineEngine e;
    e.prepare(48000.0, 64);
    e.params.flood = true;
    std::vector<float> silence(64, 0.0f), outL(64), outR(64);
    std::array<int, 8> firstBlock{};
    firstBlock.fill(-1);
    for (int block = 0; block < 750 * 20; ++block) // 20 s
    {
        e.process(silence.data(), silence.data(), outL.data(), outR.data(), 64);
        for (int k = 0; k < 8; ++k)
            if (firstBlock[std::size_t(k)] < 0 && e.trailLevel(k) > 0.01f)
                firstBlock[std::size_t(k)] = block;
    }
    for (int k = 1; k < 8; ++k)
        EXPECT_GT(firstBlock[std::size_t(k)], firstBlock[std::size_t(k - 1)]) << "tap " << k;
    EXPECT_GT(e.floodAmount(), 0.99f);
    for (int k = 0; k < 8; ++k)
        EXPECT_GT(e.trailLevel(k), 0.99f) << k;

    // The wash is heard: an impulse rings on through the trail (70 to 331 ms) and the feedback beyond.
    std::vector<float> click(48000, 0.0f);
    click[0] = 1.0f;
    const auto rang = render(e, click);
    EXPECT_GT(rms(rang.left, 48 * 70, 48 * 340), 1e-3);
    EXPECT_GT(rms(rang.left, 48 * 400, 48 * 900), 1e-4);

    // Switched off it fades out, and the trail stops for good once its first and last taps are silent.
    e.params.flood = false;
    int stoppedAfter = -1;
    for (int block = 0; block < 750 * 60 && stoppedAfter < 0; ++block)
    {
        e.process(silence.data(), silence.data(), outL.data(), outR.data(), 64);
        if (!e.trailRan())
            stoppedAfter = block;
    }
    ASSERT_GE(stoppedAfter, 0);
    EXPECT_LT(e.trailLevel(0), 1e-5f);
    EXPECT_LT(e.trailLevel(7), 1e-5f);
    EXPECT_LT(e.floodAmount(), 1e-4f);
    for (int block = 0; block < 100; ++block)
    {
        e.process(silence.data(), silence.data(), outL.data(), outR.data(), 64);
        EXPECT_FALSE(e.trailRan());
    }
}

TEST(WalbineEngine, OutrageousInputStaysFiniteAndBounded)
{
    for (const int character : {0, 1, 2})
    {
        WalbineEngine e;
        e.prepare(48000.0, 64);
        e.params.character = character;
        e.params.flood = true;
        e.params.voices = 2;
        e.params.shape = 2;
        e.params.breath = 1.0f;
        e.params.mix = 0.7f;
        std::vector<float> in(4800);
        for (std::size_t i = 0; i < in.size(); ++i)
            in[i] = (i / 50) % 2 == 0 ? 1.0e6f : -1.0e6f;
        in[100] = std::numeric_limits<float>::quiet_NaN();
        in[101] = std::numeric_limits<float>::infinity();
        const auto out = render(e, in);
        for (std::size_t i = 0; i < in.size(); ++i)
        {
            ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << i;
            ASSERT_LE(std::abs(out.left[i]), 4.0f);
            ASSERT_LE(std::abs(out.right[i]), 4.0f);
        }
        // A bad sample does not poison the line: ordinary playing afterwards is heard again.
        const auto after = render(e, sine(440.0, 0.3, 48000));
        EXPECT_GT(rms(after.left, 24000, 48000), 0.01) << character;
    }
}

TEST(WalbineEngine, ARecordOfGarbageStillRenders)
{
    WalbineEngine e;
    e.prepare(48000.0, 64);
    // Every knob not a number and every choice far out of its range.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float* field :
         {&e.params.rate, &e.params.depth, &e.params.breath, &e.params.width, &e.params.tone, &e.params.mix})
        *field = nan;
    e.params.voices = 1000;
    e.params.character = -1000;
    e.params.shape = 1000;
    e.params.btime = -1000;
    const auto out = render(e, sine(300.0, 0.3, 9600));
    for (std::size_t i = 0; i < out.left.size(); ++i)
        ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << i;
    EXPECT_TRUE(std::isfinite(e.rateSmoothed()));
    EXPECT_TRUE(std::isfinite(e.breathGainNow()));
}

TEST(WalbineEngine, UnpreparedOrEmptyBlocksWriteNothing)
{
    WalbineEngine e;
    std::vector<float> in(64, 0.5f), out(64, 7.0f);
    e.process(in.data(), in.data(), out.data(), out.data(), 64);
    EXPECT_EQ(out, std::vector<float>(64, 7.0f));
    e.prepare(0.0, 64); // a rate of 0 works at 48 kHz
    EXPECT_EQ(e.sampleRate(), 48000.0);
    e.process(in.data(), in.data(), out.data(), out.data(), 0);
    EXPECT_EQ(out, std::vector<float>(64, 7.0f));
}

} // namespace
