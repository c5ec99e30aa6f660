// The burning multi-tap delay on rendered audio at 48 kHz, driven as the processor drives it (fields written,
// then one block): the cycle length and its limits, tempo glides and crossfades, where the repeats land, the
// rotating bed's counts, the burn's filters, the octave below, the duck and the dry/wet law.
#include "plugins/quasmel/QuasmelEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace
{
using quasmel::QuasmelEngine;
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

struct Rendered
{
    std::vector<float> left, right;
};

/** Plain repeats: wet only, no burn, no smoke, no duck, HOLD. */
void plainRepeats(QuasmelEngine& e)
{
    e.params.burnMix = 0.0f;
    e.params.burnDepth = 0.0f;
    e.params.wash = 0.0f;
    e.params.mix = 1.0f;
    e.params.duck = 0;
    e.params.shift = 1;
    e.params.feed = 1.0f;
}

Rendered render(QuasmelEngine& e, const std::vector<float>& inL, const std::vector<float>& inR)
{
    Rendered out{std::vector<float>(inL.size()), std::vector<float>(inL.size())};
    for (std::size_t at = 0; at < inL.size(); at += kBlock)
    {
        const int n = static_cast<int>(std::min<std::size_t>(kBlock, inL.size() - at));
        e.process(inL.data() + at, inR.data() + at, out.left.data() + at, out.right.data() + at, n);
    }
    return out;
}

void runSilence(QuasmelEngine& e, int samples)
{
    std::vector<float> z(static_cast<std::size_t>(samples), 0.0f);
    render(e, z, z);
}

/** Largest magnitude in [from, to). */
float peakIn(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    float p = 0.0f;
    for (std::size_t i = from; i < std::min(to, x.size()); ++i)
        p = std::max(p, std::abs(x[i]));
    return p;
}

std::size_t argPeak(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    std::size_t best = from;
    for (std::size_t i = from; i < std::min(to, x.size()); ++i)
        if (std::abs(x[i]) > std::abs(x[best]))
            best = i;
    return best;
}

/** Energy at one frequency (Goertzel) over [from, to). */
double toneEnergy(const std::vector<float>& x, std::size_t from, std::size_t to, double hz)
{
    const double k = 2.0 * std::cos(2.0 * std::numbers::pi * hz / kRate);
    double s1 = 0.0, s2 = 0.0;
    for (std::size_t i = from; i < to; ++i)
    {
        const double s = x[i] + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

double rms(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}
} // namespace

TEST(QuasmelEngine, TablesAndLineSizes)
{
    EXPECT_STREQ(QuasmelEngine::bedLabel(2), "1 X 4");
    EXPECT_STREQ(QuasmelEngine::bedLabel(-3), "1 X 2");
    EXPECT_STREQ(QuasmelEngine::bedLabel(99), "2 X R");
    EXPECT_EQ(QuasmelEngine::captureBeats(5), 2);
    EXPECT_EQ(QuasmelEngine::repeatCount(6), 4);
    EXPECT_EQ(QuasmelEngine::rCount((1LL << 20) + 14), 2);
    EXPECT_EQ(QuasmelEngine::rCount((1LL << 20) + 15), 4);

    QuasmelEngine e;
    float x = 0.5f, y = 0.0f;
    e.process(&x, &x, &y, &y, 1); // before preparation: nothing happens
    EXPECT_EQ(y, 0.0f);
    e.prepare(kRate, kBlock);
    EXPECT_EQ(e.mainLength(), 1200016u);
}

TEST(QuasmelEngine, CycleLengthFollowsTempoWithinItsLimits)
{
    struct Case
    {
        double rate, bpm;
        int bed;
        double period;
    };
    const Case cases[] = {
        {kRate, 100.0, 2, 28800.0}, {kRate, 20.0, 0, 28800.0}, {kRate, 300.0, 0, 28800.0},
        {kRate, 40.0, 4, 144000.0}, {8000.0, 290.0, 0, 2000.0},
    };
    for (const Case& c : cases)
    {
        QuasmelEngine e;
        e.prepare(c.rate, kBlock);
        e.params.bpm = c.bpm;
        e.params.bed = c.bed;
        runSilence(e, kBlock);
        EXPECT_NEAR(e.period(), c.period, 1e-6) << c.bpm << " bpm, bed " << c.bed;
    }
}

TEST(QuasmelEngine, ClickReturnsAtTheFourTaps)
{
    QuasmelEngine e;
    e.prepare(kRate, kBlock);
    plainRepeats(e);
    e.params.bed = 2;
    std::vector<float> in(static_cast<std::size_t>(1.3 * kRate), 0.0f), silent(in.size(), 0.0f);
    in[0] = 1.0f;
    const Rendered out = render(e, in, silent);
    // The left channel passes the phase network (a few samples of group delay at the click's high end).
    for (double seconds : {0.6, 0.9, 1.05, 1.125})
    {
        const auto at = static_cast<std::size_t>(seconds * kRate);
        const std::size_t found = argPeak(out.left, at - 600, at + 600);
        EXPECT_NEAR(static_cast<double>(found), static_cast<double>(at), 40.0) << seconds << " s";
        EXPECT_GT(std::abs(out.left[found]), 0.05f);
    }
    EXPECT_LT(peakIn(out.left, 2000, 28000), 1e-3f) << "nothing between the capture and the first repeat";
}

TEST(QuasmelEngine, TapGainsFollowStoke)
{
    struct Case
    {
        float feed;
        float gains[4];
    };
    const Case cases[] = {{0.0f, {1.0f, 0.32f, 0.1024f, 0.0328f}}, {1.0f, {1.0f, 0.9f, 0.81f, 0.729f}}};
    for (const Case& c : cases)
    {
        QuasmelEngine e;
        e.prepare(kRate, kBlock);
        e.params.bed = 2;
        e.params.feed = c.feed;
        runSilence(e, kBlock);
        float sum = 0.0f;
        for (int j = 0; j < 4; ++j)
        {
            EXPECT_NEAR(e.tapGainTarget(j), c.gains[j], 1e-4f) << "stoke " << c.feed << " tap " << j;
            sum += c.gains[j] * c.gains[j];
        }
        EXPECT_NEAR(e.normaliserTarget(), 1.0f / std::sqrt(std::max(0.5f, sum)), 1e-5f);
    }
}

TEST(QuasmelEngine, SmallTempoChangeGlidesLargeOneCrossfades)
{
    QuasmelEngine e;
    e.prepare(kRate, kBlock);
    e.params.bpm = 100.0;
    runSilence(e, kBlock);

    e.params.bpm = 101.0; // 1 %: the period slides over 80 ms
    runSilence(e, kBlock);
    EXPECT_GE(e.crossfade(), 1.0);
    EXPECT_GT(e.period(), 28800.0 * 100.0 / 101.0 + 1.0);
    EXPECT_LT(e.period(), 28800.0);
    runSilence(e, static_cast<int>(kRate));
    EXPECT_NEAR(e.period(), 28800.0 * 100.0 / 101.0, 0.01);

    e.params.bpm = 120.0; // a jump: new taps at once, faded in over 60 ms
    runSilence(e, kBlock);
    EXPECT_DOUBLE_EQ(e.period(), 24000.0);
    EXPECT_LT(e.crossfade(), 1.0);
    runSilence(e, 1440 - kBlock); // half-way through the fade, s(0.5) = 0.5
    const double reached = e.previousPeriod() + (24000.0 - e.previousPeriod()) * 0.5;
    e.params.bpm = 60.0;
    runSilence(e, kBlock);
    EXPECT_NEAR(e.previousPeriod(), reached, 2.0) << "a jump during a fade starts from where the fade got to";
    EXPECT_DOUBLE_EQ(e.period(), 48000.0);
    runSilence(e, 2880);
    EXPECT_GE(e.crossfade(), 1.0);
}

TEST(QuasmelEngine, RotatingBedCountsFromPreparation)
{
    QuasmelEngine e;
    e.prepare(kRate, kBlock);
    plainRepeats(e);
    e.params.bed = 3;
    constexpr std::size_t kP = 28800;
    constexpr int kCycles = 9;
    constexpr std::size_t kOffset = 1440; // past the 5 ms gain glide after each switch
    std::vector<float> in(kP * (kCycles + 2), 0.0f), silent(in.size(), 0.0f);
    for (int k = 0; k < kCycles; ++k)
        in[static_cast<std::size_t>(k) * kP + kOffset] = 1.0f;
    const Rendered out = render(e, in, silent);

    const int expected[kCycles] = {3, 1, 4, 2, 2, 4, 1, 3, 4};
    for (int k = 0; k < kCycles; ++k)
    {
        int heard = 0;
        for (double spread : {1.0, 1.5, 1.75, 1.875})
        {
            const auto at = static_cast<std::size_t>(k) * kP + kOffset + static_cast<std::size_t>(spread * kP);
            if (peakIn(out.left, at - 200, at + 200) > 0.05f)
                ++heard;
        }
        EXPECT_EQ(heard, expected[k]) << "cycle " << k;
    }
}

TEST(QuasmelEngine, LaterRepeatsDarkenTowardTheWeightsEnds)
{
    struct Case
    {
        int weight;
        double lowHz, highHz;
    };
    const Case cases[] = {{0, 260.0, 90.0}, {1, 620.0, 150.0}, {2, 4200.0, 1100.0}};
    for (const Case& c : cases)
    {
        QuasmelEngine e;
        e.prepare(kRate, kBlock);
        e.params.bed = 2;
        e.params.burnDepth = 1.0f;
        e.params.weight = c.weight;
        runSilence(e, kBlock);
        const double low = -std::log(e.tapLowPole(3)) * kRate / (2.0 * std::numbers::pi);
        const double high = -std::log(e.tapHighPole(3)) * kRate / (2.0 * std::numbers::pi);
        EXPECT_NEAR(low, c.lowHz, c.lowHz * 1e-3) << "weight " << c.weight;
        EXPECT_NEAR(high, c.highHz, c.highHz * 1e-3) << "weight " << c.weight;
        const double firstLow = -std::log(e.tapLowPole(0)) * kRate / (2.0 * std::numbers::pi);
        EXPECT_GT(firstLow, low * 1.5) << "the first repeat stays brighter";
    }
}

TEST(QuasmelEngine, BurnDarkensTheLastRepeatOnAudio)
{
    // Noise burst, then compare the high band of the first and last repeat with full burn at COAL.
    QuasmelEngine e;
    e.prepare(kRate, kBlock);
    plainRepeats(e);
    e.params.burnMix = 1.0f;
    e.params.burnDepth = 1.0f;
    e.params.weight = 0;
    std::vector<float> in(static_cast<std::size_t>(1.3 * kRate), 0.0f), silent(in.size(), 0.0f);
    unsigned seed = 1;
    for (std::size_t i = 0; i < 4800; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        in[i] = 0.3f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
    const Rendered out = render(e, in, silent);
    const double firstHigh = toneEnergy(out.left, 28800, 28800 + 4800, 5000.0);
    const double lastHigh = toneEnergy(out.left, 54000, 54000 + 4800, 5000.0);
    EXPECT_LT(lastHigh, firstHigh * 0.1);
}

TEST(QuasmelEngine, SinkPlaysTheOctaveBelow)
{
    QuasmelEngine e;
    e.prepare(kRate, kBlock);
    plainRepeats(e);
    e.params.shift = 0;
    std::vector<float> in(static_cast<std::size_t>(2.0 * kRate)), silent(in.size(), 0.0f);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = 0.3f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(i) / kRate));
    const Rendered out = render(e, in, silent);
    const std::size_t from = 60000, to = 90000;
    EXPECT_GT(toneEnergy(out.left, from, to, 220.0), 4.0 * toneEnergy(out.left, from, to, 440.0));

    QuasmelEngine plain;
    plain.prepare(kRate, kBlock);
    plainRepeats(plain);
    const Rendered held = render(plain, in, silent);
    EXPECT_GT(toneEnergy(held.left, from, to, 440.0), 100.0 * toneEnergy(held.left, from, to, 220.0));
}

TEST(QuasmelEngine, RiseTurnsOnceEveryFourCycles)
{
    QuasmelEngine e;
    e.prepare(kRate, kBlock);
    e.params.shift = 2;
    runSilence(e, 48000); // the rise weight is fully in
    const float start = e.risePhase();
    runSilence(e, 28800 * 2);
    float turned = e.risePhase() - start;
    turned -= std::floor(turned);
    EXPECT_NEAR(turned, 0.5f, 0.01f);
}

TEST(QuasmelEngine, DeepDuckFollowsTheLevel)
{
    QuasmelEngine e;
    e.prepare(kRate, kBlock);
    e.params.duck = 2;
    std::vector<float> in(static_cast<std::size_t>(kRate), 0.5f);
    render(e, in, in);
    EXPECT_NEAR(e.duckGain(), 1.0f - 0.87f * 0.5f / 0.56f, 1e-3f);
}

TEST(QuasmelEngine, MixEndsAndRightOnlyInput)
{
    std::vector<float> in(static_cast<std::size_t>(1.5 * kRate), 0.0f), silent(in.size(), 0.0f);
    for (std::size_t i = 0; i < 9600; ++i)
        in[i] = 0.4f * static_cast<float>(std::sin(0.05 * static_cast<double>(i)));

    QuasmelEngine dry;
    dry.prepare(kRate, kBlock);
    dry.params.mix = 0.0f;
    const Rendered d = render(dry, in, in);
    EXPECT_EQ(d.left, in);
    EXPECT_EQ(d.right, in);

    QuasmelEngine wet;
    wet.prepare(kRate, kBlock);
    wet.params.mix = 1.0f;
    const Rendered w = render(wet, in, in);
    EXPECT_LT(peakIn(w.left, 0, 9600), 1e-4f) << "no dry at mix 1";
    EXPECT_GT(rms(w.left, 28800, 38400), 0.05);

    // The wet path at mix 1 is the mix-0.5 wet part times sqrt(2): 1.35 × wet in both.
    QuasmelEngine half;
    half.prepare(kRate, kBlock);
    half.params.mix = 0.5f;
    const Rendered h = render(half, in, in);
    for (std::size_t i = 30000; i < 30010; ++i)
        EXPECT_NEAR(w.left[i], h.left[i] * std::sqrt(2.0f), 1e-4f);

    QuasmelEngine right;
    right.prepare(kRate, kBlock);
    const Rendered r = render(right, silent, in);
    EXPECT_LT(peakIn(r.left, 0, r.left.size()), 1e-6f);
    EXPECT_LT(peakIn(r.right, 9600, r.right.size()), 1e-6f);
    EXPECT_NEAR(r.right[100], in[100] * std::sqrt(1.0f - 0.4f), 1e-5f);
}

TEST(QuasmelEngine, DryBurnStaysBoundedAndFinite)
{
    QuasmelEngine e;
    e.prepare(kRate, kBlock);
    e.params.dryburn = 1.0f;
    e.params.burnDepth = 1.0f;
    e.params.weight = 2;
    e.params.mix = 0.0f;
    std::vector<float> in(48000);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = 3.0f * static_cast<float>(std::sin(0.01 * static_cast<double>(i)));
    const Rendered out = render(e, in, in);
    EXPECT_LE(peakIn(out.left, 0, out.left.size()), 4.0f);
    EXPECT_GT(rms(out.left, 24000, 48000), 0.01);
    for (float v : out.left)
        ASSERT_TRUE(std::isfinite(v));
}

// At 1 kHz the diffusers' lines (34 to 79 samples) are shorter than a long block, so a block runs each of them in
// several stretches, some crossing a line's end; it must give what one sample at a time gives, bit for bit.
TEST(QuasmelEngine, SmokeIsTheSameInLongBlocksAsSampleBySample)
{
    constexpr double rate = 1000.0;
    std::vector<float> inL(3000), inR(3000);
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < inL.size(); ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        inL[i] = static_cast<float>(static_cast<int>(seed >> 8) - (1 << 23)) / static_cast<float>(1 << 23);
        inR[i] = 0.5f * inL[i];
    }
    const auto play = [&](int block)
    {
        QuasmelEngine e;
        e.params.wash = 1.0f;
        e.params.mix = 0.7f;
        e.params.bpm = 240.0;
        e.prepare(rate, block);
        Rendered out{std::vector<float>(inL.size()), std::vector<float>(inL.size())};
        for (std::size_t at = 0; at < inL.size(); at += static_cast<std::size_t>(block))
        {
            const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), inL.size() - at));
            e.process(inL.data() + at, inR.data() + at, out.left.data() + at, out.right.data() + at, n);
        }
        return out;
    };
    const Rendered whole = play(256), single = play(1);
    EXPECT_GT(rms(whole.right, 1000, 3000), 1e-3);
    for (std::size_t i = 0; i < inL.size(); ++i)
    {
        ASSERT_EQ(whole.left[i], single.left[i]) << "sample " << i;
        ASSERT_EQ(whole.right[i], single.right[i]) << "sample " << i;
    }
}

// The taps' targets are remade only when a knob they follow moves: each move between blocks must reach them as
// if the engine had started with the knobs as they now stand.
TEST(QuasmelEngine, TapTargetsFollowEachKnobMovedBetweenBlocks)
{
    struct Step
    {
        int bed, weight;
        float feed, depth;
    };
    const Step steps[] = {{2, 1, 0.75f, 0.55f}, {2, 1, 0.2f, 0.55f}, {2, 1, 0.2f, 0.9f}, {2, 2, 0.2f, 0.9f},
                          {0, 2, 0.2f, 0.9f},   {5, 0, 0.2f, 0.9f},  {5, 0, 0.2f, 0.9f}, {6, 1, 1.0f, 0.0f}};
    QuasmelEngine moved;
    moved.prepare(kRate, kBlock);
    for (const Step& s : steps)
    {
        QuasmelEngine fresh;
        for (QuasmelEngine* e : {&moved, &fresh})
        {
            e->params.bed = s.bed;
            e->params.weight = s.weight;
            e->params.feed = s.feed;
            e->params.burnDepth = s.depth;
        }
        fresh.prepare(kRate, kBlock);
        runSilence(moved, kBlock);
        runSilence(fresh, kBlock);
        for (int j = 0; j < 4; ++j)
        {
            EXPECT_EQ(moved.tapGainTarget(j), fresh.tapGainTarget(j)) << "bed " << s.bed << " tap " << j;
            EXPECT_EQ(moved.tapLowPole(j), fresh.tapLowPole(j)) << "bed " << s.bed << " tap " << j;
            EXPECT_EQ(moved.tapHighPole(j), fresh.tapHighPole(j)) << "bed " << s.bed << " tap " << j;
        }
        EXPECT_EQ(moved.normaliserTarget(), fresh.normaliserTarget()) << "bed " << s.bed;
    }
}

// The two dry sides burn side by side; with the mix at dry only, each side must come out as it does when both
// sides play its input, whether the other side is loud (the drive's tanh past its polynomial) or quiet.
TEST(QuasmelEngine, DrySidesBurnApartFromEachOther)
{
    std::vector<float> loud(24000), quiet(24000);
    for (std::size_t i = 0; i < loud.size(); ++i)
    {
        loud[i] = 2.0f * static_cast<float>(std::sin(0.013 * static_cast<double>(i)));
        quiet[i] = 0.002f * static_cast<float>(std::sin(0.31 * static_cast<double>(i)));
    }
    const auto play = [](const std::vector<float>& left, const std::vector<float>& right)
    {
        QuasmelEngine e;
        e.params.dryburn = 0.8f;
        e.params.burnDepth = 0.7f;
        e.params.weight = 2;
        e.params.mix = 0.0f;
        e.prepare(kRate, kBlock);
        return render(e, left, right);
    };
    const Rendered loudBoth = play(loud, loud), quietBoth = play(quiet, quiet);
    struct Case
    {
        const std::vector<float>* left;
        const std::vector<float>* right;
    };
    for (const Case c : {Case{&loud, &quiet}, Case{&quiet, &loud}})
    {
        const Rendered out = play(*c.left, *c.right);
        const Rendered& asLeft = c.left == &loud ? loudBoth : quietBoth;
        const Rendered& asRight = c.right == &loud ? loudBoth : quietBoth;
        for (std::size_t i = 0; i < loud.size(); ++i)
        {
            ASSERT_EQ(out.left[i], asLeft.left[i]) << "sample " << i;
            ASSERT_EQ(out.right[i], asRight.right[i]) << "sample " << i;
        }
    }
    EXPECT_GT(rms(loudBoth.left, 12000, 24000), 0.1);
}
