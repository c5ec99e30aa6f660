// The degrading delay on rendered audio at 48 kHz, driven as the processor drives it (one record per block):
// the beat and its limits, tempo changes, the pitch of the repeats, the fault generators, the mix law and its
// loudness compensation.
#include "plugins/ombrek/OmbrekEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace
{
using ombrek::OmbrekEngine;
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

struct Rendered
{
    std::vector<float> left, right;
};

/** Repeats alone and as plain as the engine makes them: wet only, no faults, no wash, no erode, no duck. */
OmbrekEngine::Params cleanRepeats()
{
    OmbrekEngine::Params p;
    p.fault = 0.0f;
    p.fail = 0;
    p.wash = 0.0f;
    p.erode = 0.0f;
    p.duck = 0;
    p.mix = 1.0f;
    p.feed = 1.0f;
    p.settle = 0.0f;
    p.shift = 1;
    p.bpm = 120.0;
    return p;
}

void prepare(OmbrekEngine& e, const OmbrekEngine::Params& p, double rate = kRate)
{
    e.params = p;
    e.prepare(rate, kBlock);
}

Rendered render(OmbrekEngine& e, const std::vector<float>& left, const std::vector<float>& right, int block = kBlock)
{
    Rendered r{std::vector<float>(left.size()), std::vector<float>(left.size())};
    for (std::size_t at = 0; at < left.size(); at += static_cast<std::size_t>(block))
    {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), left.size() - at));
        e.process(left.data() + at, right.data() + at, r.left.data() + at, r.right.data() + at, n);
    }
    return r;
}

Rendered render(OmbrekEngine& e, const std::vector<float>& mono)
{
    return render(e, mono, mono);
}

std::vector<float> impulse(std::size_t length)
{
    std::vector<float> x(length, 0.0f);
    x[0] = 1.0f;
    return x;
}

std::vector<float> noise(std::size_t length, float amplitude, unsigned seed = 7)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> d(-amplitude, amplitude);
    std::vector<float> x(length);
    for (auto& v : x)
        v = d(generator);
    return x;
}

std::vector<float> sine(double hz, std::size_t length, float amplitude)
{
    std::vector<float> x(length);
    for (std::size_t i = 0; i < length; ++i)
        x[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * double(i) / kRate));
    return x;
}

/** The first index from `from` whose magnitude exceeds `threshold`, or -1. */
long firstAbove(const std::vector<float>& x, float threshold, std::size_t from = 0)
{
    for (std::size_t i = from; i < x.size(); ++i)
        if (std::fabs(x[i]) > threshold)
            return static_cast<long>(i);
    return -1;
}

float peak(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    float m = 0.0f;
    for (std::size_t i = from; i < std::min(to, x.size()); ++i)
        m = std::max(m, std::fabs(x[i]));
    return m;
}

/** Power at `hz` over x[from, to) (Goertzel), per sample. */
double toneAt(const std::vector<float>& x, double hz, std::size_t from, std::size_t to)
{
    const double w = 2.0 * std::numbers::pi * hz / kRate;
    const double c = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (std::size_t i = from; i < to; ++i)
    {
        const double s = x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return (s1 * s1 + s2 * s2 - c * s1 * s2) / double(to - from);
}
} // namespace

TEST(OmbrekEngine, RepeatsComeOneBeatLater)
{
    // 120 BPM is 24000 samples; the left wet side passes one sample more (the 90-degree network's delay).
    OmbrekEngine e;
    prepare(e, cleanRepeats());
    const auto out = render(e, impulse(30000));
    EXPECT_EQ(e.delaySamples(), 24000.0);
    EXPECT_EQ(firstAbove(out.right, 1.0e-6f), 24000);
    EXPECT_EQ(firstAbove(out.left, 1.0e-6f), 24001);
    EXPECT_EQ(peak(out.left, 0, 24001), 0.0f) << "wet only: nothing before the repeat";
}

TEST(OmbrekEngine, BeatLengthFollowsTempoWithinItsLimits)
{
    struct Case
    {
        double bpm, rate, expected;
    };
    // Outside 20..300 BPM the beat is 0.6 s; a beat under 2000 samples is raised to 2000 (only reachable at
    // low rates: at any rate a beat of more than 20 BPM is shorter than the 6 s line).
    // The beat is reckoned in single precision, as the 0.6 s is.
    const double fallback = static_cast<double>(48000.0f * 0.6f);
    for (const auto c : {Case{20.0, kRate, fallback}, Case{300.0, kRate, fallback}, Case{0.0, kRate, fallback},
                         Case{-5.0, kRate, fallback}, Case{60.0, kRate, 48000.0}, Case{299.0, 4000.0, 2000.0},
                         Case{21.0, kRate, static_cast<double>(48000.0f * (60.0f / 21.0f))}})
    {
        OmbrekEngine e;
        auto p = cleanRepeats();
        p.bpm = c.bpm;
        prepare(e, p, c.rate);
        render(e, std::vector<float>(kBlock, 0.0f));
        EXPECT_DOUBLE_EQ(e.delaySamples(), c.expected) << c.bpm << " BPM at " << c.rate;
        EXPECT_LE(e.delaySamples(), e.lineLength() - 16);
    }
}

TEST(OmbrekEngine, ThreeBeatTapIsSilentWhenItWouldReachPastTheLine)
{
    // Below 30 BPM three beats exceed the line: the repeat three beats back holds only what the feedback put
    // there (about 0.3 of the first repeat), not the tap's own 0.31 of the original.
    const auto thirdOverFirst = [](double bpm)
    {
        OmbrekEngine e;
        auto p = cleanRepeats();
        p.bpm = bpm;
        prepare(e, p);
        render(e, std::vector<float>(kBlock, 0.0f));
        const auto d = static_cast<std::size_t>(e.delaySamples());
        const auto out = render(e, impulse(3 * d + 400));
        const float first = peak(out.right, d - 50, d + 200);
        const float second = peak(out.right, 2 * d - 50, 2 * d + 200);
        const float third = peak(out.right, 3 * d - 50, 3 * d + 200);
        EXPECT_GT(second, 0.3f * first) << bpm << " BPM: the two-beat tap sounds";
        return third / first;
    };
    EXPECT_GT(thirdOverFirst(31.0), 0.45f);
    EXPECT_LT(thirdOverFirst(25.0), 0.35f);
}

TEST(OmbrekEngine, LargeTempoChangeCrossfadesAndSmallOneGlides)
{
    OmbrekEngine e;
    prepare(e, cleanRepeats());
    const std::vector<float> silence(16, 0.0f);
    render(e, silence, silence, 16);

    // 120 -> 100 BPM (20 %): the taps crossfade over 60 ms (2880 samples), the new length heard at once.
    e.params.bpm = 100.0;
    int samples = 0;
    render(e, silence, silence, 16);
    samples += 16;
    EXPECT_TRUE(e.crossfading());
    EXPECT_EQ(e.delaySamples(), static_cast<double>(48000.0f * (60.0f / 100.0f)));
    EXPECT_EQ(e.previousDelaySamples(), 24000.0);
    while (e.crossfading() && samples < 10000)
    {
        render(e, silence, silence, 16);
        samples += 16;
    }
    EXPECT_GE(samples, 2864);
    EXPECT_LE(samples, 2896);

    // 100 -> 101 BPM (1 %): no crossfade; the length glides with 80 ms.
    e.params.bpm = 101.0;
    const double target = static_cast<double>(48000.0f * (60.0f / 101.0f));
    const std::vector<float> glide(3840, 0.0f);
    render(e, glide, glide, 16);
    EXPECT_FALSE(e.crossfading());
    const double left = (e.delaySamples() - target) / (static_cast<double>(48000.0f * 0.6f) - target);
    EXPECT_NEAR(left, std::exp(-1.0), 0.01) << "one time constant covers 63 %";
}

TEST(OmbrekEngine, ShiftModesSetThePitchOfTheRepeats)
{
    // A 440 Hz burst; the first repeat measured where the shifter has settled.
    struct Case
    {
        int shift;
        double hz;
    };
    for (const auto c : {Case{0, 220.0}, Case{1, 440.0}, Case{2, 880.0}})
    {
        OmbrekEngine e;
        auto p = cleanRepeats();
        p.shift = c.shift;
        prepare(e, p);
        auto x = sine(440.0, 48000, 0.3f);
        std::fill(x.begin() + 14400, x.end(), 0.0f);
        const auto out = render(e, x);
        const std::size_t from = 24000 + 4800, to = 24000 + 12000;
        const double wanted = toneAt(out.right, c.hz, from, to);
        for (const double other : {220.0, 440.0, 880.0})
            if (other != c.hz)
                EXPECT_GT(wanted, 10.0 * toneAt(out.right, other, from, to)) << c.shift << " vs " << other;
    }
}

TEST(OmbrekEngine, FailNoneLeavesTheDryPathUntouched)
{
    OmbrekEngine e;
    auto p = cleanRepeats();
    p.fault = 1.0f;
    p.fail = 0;
    p.mix = 0.0f;
    prepare(e, p);
    const auto x = noise(96000, 0.5f);
    const auto out = render(e, x);
    EXPECT_EQ(out.left, x);
    EXPECT_EQ(out.right, x);
}

TEST(OmbrekEngine, LinkedChannelsFailTogetherAndSplitOnesApart)
{
    for (const int fail : {1, 2})
    {
        OmbrekEngine e;
        auto p = cleanRepeats();
        p.fault = 1.0f;
        p.fail = fail;
        p.mix = 0.0f;
        prepare(e, p);
        const auto x = noise(480000, 0.5f);
        const auto out = render(e, x);
        EXPECT_GT(e.failLeft().events(), 5);
        if (fail == 1)
            EXPECT_EQ(out.left, out.right);
        else
            EXPECT_NE(out.left, out.right);
        EXPECT_NE(out.left, x) << "the faults change the dry signal";
    }
}

TEST(OmbrekEngine, FaultEventsFollowTheSeedNotTheInput)
{
    // Two generators with one seed and different inputs make the same events; each lasts at least 64
    // samples and waits at least 0.03 s before the next.
    OmbrekEngine::FailEngine a, b;
    a.prepare(48000.0f);
    b.prepare(48000.0f);
    const auto xa = noise(480000, 0.8f, 1);
    const auto xb = sine(97.0, 480000, 0.05f);
    int starts = 0;
    for (std::size_t i = 0; i < xa.size(); ++i)
    {
        const float amount = i < 240000 ? 1.0f : 0.4f;
        const int before = a.events();
        const int wasKind = a.kind();
        const float ya = a.process(xa[i], amount, OmbrekEngine::kFailSeed);
        b.process(xb[i], amount, OmbrekEngine::kFailSeed);
        ASSERT_TRUE(std::isfinite(ya) && std::fabs(ya) <= 4.0f);
        ASSERT_EQ(a.kind(), b.kind()) << i;
        ASSERT_EQ(a.events(), b.events()) << i;
        ASSERT_EQ(a.eventLength(), b.eventLength()) << i;
        ASSERT_EQ(a.eventDepth(), b.eventDepth()) << i;
        if (a.events() != before)
        {
            ++starts;
            EXPECT_GE(a.eventLength(), 64);
        }
        if (wasKind >= 0 && a.kind() < 0)
            EXPECT_GE(a.gapLeft(), 1440) << "a gap of at least 0.03 s";
    }
    EXPECT_GE(starts, 8);
}

TEST(OmbrekEngine, MixLawKeepsTheDryUpToHalfAndTheWetAtOneAndAQuarter)
{
    struct Case
    {
        float mix, dry, wet;
    };
    for (const auto c : {Case{0.0f, 1.0f, 0.0f}, Case{0.5f, 1.0f, 1.25f}, Case{0.125f, 1.0f, 0.625f},
                         Case{0.75f, std::cos(0.25f * std::numbers::pi_v<float>), 1.25f}, Case{1.0f, 0.0f, 1.25f}})
    {
        OmbrekEngine e;
        auto p = cleanRepeats();
        p.mix = c.mix;
        prepare(e, p);
        const auto x = noise(20000, 0.5f);
        const auto out = render(e, x);
        EXPECT_FLOAT_EQ(e.dryGainNow(), c.dry) << c.mix;
        EXPECT_FLOAT_EQ(e.wetGainNow(), c.wet) << c.mix;
        // Before the first repeat the line is silent: what sounds is the dry signal at its gain.
        for (std::size_t i = 0; i < x.size(); i += 97)
            ASSERT_FLOAT_EQ(out.left[i], c.dry * x[i]) << c.mix << " at " << i;
    }
}

TEST(OmbrekEngine, CompensationAtFullWetIsAtMostSixAndSilenceHoldsTheEstimates)
{
    OmbrekEngine e;
    auto p = cleanRepeats();
    p.feed = 0.0f; // nothing enters the line: the wet side stays silent against a loud dry one
    prepare(e, p);
    EXPECT_FLOAT_EQ(e.compensationTarget(), 1.0f);
    render(e, noise(kBlock, 0.5f));
    EXPECT_NEAR(e.compensation(), 2.88f, 1.0e-4f) << "the stored start powers give 2.88 at full wet";
    render(e, noise(480000, 0.5f));
    EXPECT_FLOAT_EQ(e.compensationTarget(), 6.0f);
    EXPECT_LE(e.compensation(), 6.0f);
    EXPECT_GT(e.compensation(), 5.9f);

    const float dry = e.smoothedPowers(0), wet = e.smoothedPowers(1);
    render(e, std::vector<float>(96000, 0.0f));
    EXPECT_EQ(e.smoothedPowers(0), dry);
    EXPECT_EQ(e.smoothedPowers(1), wet);
}

TEST(OmbrekEngine, OutputStaysFiniteAndBoundedAtTheExtremes)
{
    OmbrekEngine e;
    OmbrekEngine::Params p;
    p.fault = 1.0f;
    p.settle = 1.0f;
    p.erode = 1.0f;
    p.wash = 1.0f;
    p.feed = 1.0f;
    p.mix = 1.0f;
    p.fail = 2;
    p.duck = 2;
    p.shift = 0;
    p.bpm = 240.0;
    prepare(e, p);
    const auto out = render(e, noise(240000, 1.0f));
    for (std::size_t i = 0; i < out.left.size(); ++i)
    {
        ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << i;
        ASSERT_LE(std::fabs(out.left[i]), 40.0f) << i;
    }
}

TEST(OmbrekEngine, BlockSizeLeavesEveryPathBitForBit)
{
    // Every path runs in passes over spans of the block, some of them over vector lanes with a tail (the
    // diffusers, the band bank's wavefront) and across the ends of their buffers: cut anywhere, the floats are
    // the same. Two seconds reach past the first repeat, so the feedback path's diffusion and bands are heard:
    // at full fault, thinned to three bands and coarsened; without faults, all sixteen summed back.
    OmbrekEngine::Params heavy;
    heavy.fault = 1.0f;
    heavy.fail = 2;
    heavy.mix = 0.75f;
    heavy.shift = 0;
    OmbrekEngine::Params whole;
    whole.fail = 0;
    whole.shift = 2;
    const std::vector<float> left = noise(96000, 0.5f, 3), right = noise(96000, 0.5f, 4);
    for (const OmbrekEngine::Params& p : {heavy, whole})
    {
        OmbrekEngine reference;
        prepare(reference, p);
        const Rendered expected = render(reference, left, right);
        for (const int block : {1, 37, 256, 300})
        {
            OmbrekEngine e;
            prepare(e, p);
            const Rendered got = render(e, left, right, block);
            EXPECT_EQ(got.left, expected.left) << "fail " << p.fail << ", block " << block;
            EXPECT_EQ(got.right, expected.right) << "fail " << p.fail << ", block " << block;
        }
    }
}
