// The harmonizer on rendered audio at 48 kHz, set up block by block as the processor sets it up: the voices'
// pitches and levels, the ratio clamp, the glide, the tone knob, the mix law and its smoothing, the spread.
#include "plugins/morvask/MorvaskEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace
{
using tolvane::morvask::MorvaskEngine;
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

struct Settings
{
    int interval = 7;
    float glide = 0.0f, detune = 0.0f, filter = 0.5f, spread = 0.0f, mix = 0.5f;
    int voice = 1, dir = 1;
};

void apply(MorvaskEngine& e, const Settings& s)
{
    MorvaskEngine::Params p;
    p.interval = s.interval;
    p.glide = s.glide;
    p.detune = s.detune;
    p.filter = s.filter;
    p.spread = s.spread;
    p.mix = s.mix;
    p.voiceMode = s.voice;
    p.dirMode = s.dir;
    e.setParams(p);
}

struct Rendered
{
    std::vector<float> left, right;
};

/** Renders a mono input (both sides alike) in blocks of 64, set up before each block. */
Rendered render(MorvaskEngine& e, const Settings& s, const std::vector<float>& input)
{
    Rendered out{input, input};
    for (std::size_t at = 0; at < input.size(); at += kBlock)
    {
        const int n = static_cast<int>(std::min<std::size_t>(kBlock, input.size() - at));
        apply(e, s);
        e.process(out.left.data() + at, out.right.data() + at, out.left.data() + at, out.right.data() + at, n);
    }
    return out;
}

std::unique_ptr<MorvaskEngine> prepared()
{
    auto e = std::make_unique<MorvaskEngine>();
    e->prepare(kRate, kBlock);
    return e;
}

std::vector<float> sine(double hz, std::size_t n, float amplitude = 0.5f)
{
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / kRate));
    return x;
}

std::vector<float> noise(std::size_t n, unsigned seed = 7)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    std::vector<float> x(n);
    for (auto& v : x)
        v = d(rng);
    return x;
}

/** The amplitude of the component at `hz` in x[from, from + len), Hann-windowed. */
double amplitudeAt(const std::vector<float>& x, std::size_t from, std::size_t len, double hz)
{
    double re = 0.0, im = 0.0, wsum = 0.0;
    for (std::size_t i = 0; i < len; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(len));
        const double ph = 2.0 * std::numbers::pi * hz * static_cast<double>(from + i) / kRate;
        re += w * x[from + i] * std::cos(ph);
        im += w * x[from + i] * std::sin(ph);
        wsum += w;
    }
    return 2.0 * std::hypot(re, im) / wsum;
}

/** The strongest component within `width` Hz of `hz`: a voice shifted by sweeping taps sounds as its pitch with
    sidebands at the sweep rate, (ratio - 1) x 48000 / 1536 Hz either side. */
double bandPeak(const std::vector<float>& x, std::size_t from, std::size_t len, double hz, double width = 34.0)
{
    double best = 0.0;
    for (double f = hz - width; f <= hz + width; f += 0.5)
        best = std::max(best, amplitudeAt(x, from, len, f));
    return best;
}

/** The steady amplitude of a sine after the engine, measured past its settling. */
double steadyAmplitude(const Settings& s, double hz)
{
    auto e = prepared();
    const auto out = render(*e, s, sine(hz, 40000));
    return amplitudeAt(out.left, 20000, 16384, hz);
}

// The one voice that is a pure delay: unison, no detune, upward only, wet alone.
Settings plainDelay()
{
    Settings s;
    s.interval = 0;
    s.voice = 2;
    s.dir = 0;
    s.mix = 1.0f;
    return s;
}
} // namespace

TEST(MorvaskEngine, DefaultsSoundThreeVoicesAtAFifthEitherWayAndAnOctaveUp)
{
    auto e = prepared();
    const Settings defaults;
    apply(*e, defaults);
    EXPECT_FLOAT_EQ(e->voices[0].gain, 0.5957f);
    EXPECT_FLOAT_EQ(e->voices[1].gain, 0.5957f);
    EXPECT_FLOAT_EQ(e->voices[2].gain, 0.5957f);
    EXPECT_FLOAT_EQ(e->voices[3].gain, 0.0f);

    const auto out = render(*e, defaults, sine(220.0, 60000));
    EXPECT_FLOAT_EQ(e->wetGain, 1.0f);
    EXPECT_FLOAT_EQ(e->dryGain, 1.0f);

    const double fifth = std::exp2(7.0 / 12.0);
    const double up = bandPeak(out.left, 16000, 32768, 220.0 * fifth);
    const double down = bandPeak(out.left, 16000, 32768, 220.0 / fifth);
    const double octave = bandPeak(out.left, 16000, 32768, 440.0);
    const double between = bandPeak(out.left, 16000, 32768, 262.0, 15.0); // no voice near
    const double beyond = bandPeak(out.left, 16000, 32768, 620.0, 20.0);
    EXPECT_NEAR(amplitudeAt(out.left, 16000, 32768, 220.0), 0.5, 0.02) << "the dry input at full level";
    for (double voice : {up, down, octave})
    {
        EXPECT_GT(voice, 0.08);
        EXPECT_GT(voice, 8.0 * between);
        EXPECT_GT(voice, 8.0 * beyond);
    }
    EXPECT_EQ(out.left, out.right) << "without spread both sides carry the same";
}

TEST(MorvaskEngine, VoiceAndDirectionPickTheVoicesAndTheirLevels)
{
    struct Case
    {
        int voice, dir;
        std::array<float, 4> gains;
    };
    const float two = 0.7071f, three = 0.5957f;
    const Case cases[] = {
        {0, 0, {1.0f, 0, 0, 0}},     {0, 1, {two, two, 0, 0}},       {0, 2, {0, 1.0f, 0, 0}},
        {1, 0, {two, 0, two, 0}},    {1, 1, {three, three, three, 0}}, {1, 2, {0, two, 0, two}},
        {2, 0, {1.0f, 0, 0, 0}},     {2, 1, {two, two, 0, 0}},       {2, 2, {0, 1.0f, 0, 0}},
    };
    for (const auto& c : cases)
    {
        MorvaskEngine e;
        Settings s;
        s.voice = c.voice;
        s.dir = c.dir;
        apply(e, s);
        for (std::size_t v = 0; v < 4; ++v)
            EXPECT_FLOAT_EQ(e.voices[v].gain, c.gains[v]) << "voice " << c.voice << " dir " << c.dir << " v" << v;
    }

    // "2" adds the octave on the side the direction points to: below for "Below".
    auto e = prepared();
    Settings below;
    below.voice = 1;
    below.dir = 2;
    below.interval = 7;
    const auto out = render(*e, below, sine(440.0, 60000));
    EXPECT_GT(bandPeak(out.left, 16000, 32768, 220.0), 0.08);
    EXPECT_LT(bandPeak(out.left, 16000, 32768, 880.0), 0.01);
}

TEST(MorvaskEngine, RatiosAreClampedToAnOctaveAndUnisonIsAPureDelay)
{
    MorvaskEngine e;
    Settings s;
    s.interval = 12;
    s.detune = 20.0f;
    apply(e, s);
    EXPECT_EQ(e.voices[0].targetRatio, 2.0f);
    EXPECT_EQ(e.voices[1].targetRatio, 0.5f);
    EXPECT_EQ(e.voices[2].targetRatio, 2.0f);
    EXPECT_EQ(e.voices[3].targetRatio, 0.5f);

    // "Uni" keeps only the detune: +d cents up and -d cents down.
    s.voice = 2;
    s.detune = 12.0f;
    apply(e, s);
    EXPECT_FLOAT_EQ(e.voices[0].targetRatio, std::exp2(12.0f / 1200.0f));
    EXPECT_FLOAT_EQ(e.voices[1].targetRatio, std::exp2(-12.0f / 1200.0f));

    auto d = prepared();
    const auto input = noise(6000);
    const auto out = render(*d, plainDelay(), input);
    EXPECT_EQ(d->voices[0].ratio.load(), 1.0f);
    EXPECT_EQ(d->voices[0].phase, 0.0f);
    // Wet alone at mix 1: the bus at sqrt(0.5) on each side, times 1.41421 and the full-mix lift.
    const double scale = 1.3785 * 1.41421 * std::sqrt(0.5);
    double worst = 0.0;
    for (std::size_t i = 0; i < input.size(); ++i)
    {
        const double expected = i >= 832 ? input[i - 832] * scale : 0.0;
        worst = std::max(worst, std::abs(out.left[i] - expected));
    }
    EXPECT_LT(worst, 1.0e-5);
}

TEST(MorvaskEngine, GlideRunsFromFiveMillisecondsToTwoSeconds)
{
    // The time constant from the ratio's step response: the samples it takes to cover 1 - 1/e of the step.
    const auto timeConstant = [](float glide)
    {
        auto e = prepared();
        Settings s;
        s.interval = 12;
        s.voice = 0;
        s.dir = 0;
        s.glide = glide;
        apply(*e, s);
        const float goal = 1.0f + (1.0f - static_cast<float>(std::exp(-1.0)));
        std::vector<float> x(1, 0.0f);
        for (int n = 1; n < 400000; ++n)
        {
            e->process(x.data(), x.data(), x.data(), x.data(), 1);
            if (e->displayRatio() >= goal)
                return n;
        }
        return -1;
    };
    EXPECT_NEAR(timeConstant(0.0f), 0.005 * kRate, 2.0);
    EXPECT_NEAR(timeConstant(1.0f), 2.0 * kRate, 0.002 * 2.0 * kRate);
}

TEST(MorvaskEngine, FilterGivesALowPassFlatAndTheLowCutComplement)
{
    const auto gain = [](float filter, double hz)
    {
        Settings s = plainDelay();
        s.filter = filter;
        Settings flat = plainDelay();
        return steadyAmplitude(s, hz) / steadyAmplitude(flat, hz);
    };
    // Flat in the middle.
    EXPECT_NEAR(steadyAmplitude(plainDelay(), 1000.0), 0.5 * 1.3785, 0.005);
    // 0: one pole at 3 kHz.
    EXPECT_NEAR(gain(0.0f, 100.0), 1.0, 0.01);
    EXPECT_NEAR(gain(0.0f, 3000.0), std::sqrt(0.5), 0.05);
    EXPECT_LT(gain(0.0f, 12000.0), 0.35);
    // 1: the bus minus its 250 Hz low-pass.
    EXPECT_NEAR(gain(1.0f, 250.0), std::sqrt(0.5), 0.05);
    EXPECT_LT(gain(1.0f, 40.0), 0.2);
    EXPECT_NEAR(gain(1.0f, 6000.0), 1.0, 0.03);
}

TEST(MorvaskEngine, MixLawFromDryToFullWet)
{
    // Mix 0: once the smoothing has arrived, the dry input exactly.
    {
        auto e = prepared();
        Settings s;
        s.mix = 0.0f;
        render(*e, s, noise(200000, 3));
        const auto input = noise(4096, 4);
        const auto out = render(*e, s, input);
        EXPECT_EQ(out.left, input);
        EXPECT_EQ(out.right, input);
    }
    // Mix 1 from the middle: the smoothed mix snaps to 1, the dry is gone and the wet lifted.
    {
        auto e = prepared();
        Settings s;
        render(*e, s, noise(4096));
        s.mix = 1.0f;
        render(*e, s, noise(20000));
        EXPECT_EQ(e->mixSmoothed, 1.0f);
        EXPECT_EQ(e->dryGain, 0.0f);
        EXPECT_FLOAT_EQ(e->wetGain, 1.3785f);
    }
    // A first block above the middle starts where it is set; below it glides from 0.5 over 1000 samples.
    {
        auto e = prepared();
        Settings s;
        s.mix = 0.8f;
        apply(*e, s);
        e->process(nullptr, nullptr, nullptr, nullptr, 0);
        EXPECT_EQ(e->mixSmoothed, 0.8f);
        EXPECT_FALSE(e->firstBlock);
    }
    {
        auto e = prepared();
        Settings s;
        s.mix = 0.2f;
        render(*e, s, noise(1000));
        EXPECT_NEAR(e->mixSmoothed, 0.2 + 0.3 * std::exp(-1.0), 2.0e-4);
        EXPECT_FLOAT_EQ(e->wetGain, 2.0f * e->mixSmoothed);
        EXPECT_EQ(e->dryGain, 1.0f);
    }
    // Above the middle the dry falls along a quarter cosine.
    {
        auto e = prepared();
        Settings s;
        s.mix = 0.75f;
        render(*e, s, noise(64));
        EXPECT_NEAR(e->dryGain, std::cos(0.5 * std::numbers::pi / 2.0), 1.0e-6);
        EXPECT_NEAR(e->wetGain, 1.0 + 0.3785 * 0.5, 1.0e-6);
    }
}

TEST(MorvaskEngine, SpreadPutsTheDownwardBusLeftAndTheUpwardRight)
{
    const auto sides = [](int dir)
    {
        auto e = prepared();
        Settings s = plainDelay();
        s.dir = dir;
        s.spread = 1.0f;
        const auto out = render(*e, s, noise(48000));
        double l = 0.0, r = 0.0;
        for (std::size_t i = 40000; i < out.left.size(); ++i)
        {
            l += out.left[i] * out.left[i];
            r += out.right[i] * out.right[i];
        }
        return std::pair{l, r};
    };
    const auto [upL, upR] = sides(0);   // voice 0, bus A
    const auto [downL, downR] = sides(2); // voice 1, bus B
    EXPECT_LT(upL, 1.0e-4 * upR);
    EXPECT_LT(downR, 1.0e-4 * downL);
}

TEST(MorvaskEngine, RendersAlikeAfterHoursOfRunning)
{
    auto fresh = prepared();
    auto old = prepared();
    old->writePos = std::uint64_t{1} << 40; // about 260 days of samples, on a whole turn of the ring
    const Settings s;
    const auto input = noise(20000);
    EXPECT_EQ(render(*fresh, s, input).left, render(*old, s, input).left);
}

TEST(MorvaskEngine, PreparationRestartsTheVoicesAndKeepsTheRing)
{
    auto e = prepared();
    const Settings s;
    render(*e, s, noise(5000));
    const auto ring = e->ring;
    e->prepare(0.0, kBlock);
    EXPECT_EQ(e->sampleRate, 48000.0);
    EXPECT_EQ(e->writePos, 0u);
    EXPECT_TRUE(e->firstBlock);
    EXPECT_EQ(e->mixSmoothed, 0.5f);
    for (const auto& v : e->voices)
    {
        EXPECT_EQ(v.phase, 0.0f);
        EXPECT_EQ(v.ratio.load(), 1.0f);
        EXPECT_EQ(v.gain, 0.0f);
    }
    EXPECT_EQ(e->ring, ring);
    EXPECT_FLOAT_EQ(e->toneCoeff[0], static_cast<float>(1.0 - std::exp(-2.0 * std::numbers::pi * 3000.0 / 48000.0)));
}
