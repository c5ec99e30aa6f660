// The modulation pedals: phaser, flanger, chorus and harmonic tremolo.
#include "StageTestSupport.h"

#include <gtest/gtest.h>

namespace quorrel_engines::test
{
namespace
{
using quorrel::GrilmEngine;
using quorrel::KrossetEngine;
using quorrel::TolskEngine;
using quorrel::WyndleEngine;

/** The shift (in windows, 0..period-1) by which `b` runs ahead of `a`: a[t] best matches b[t - shift]. */
std::size_t leadOf(const std::vector<double>& a, const std::vector<double>& b, std::size_t period)
{
    std::size_t best = 0;
    double bestError = 1e300;
    for (std::size_t shift = 0; shift < period; ++shift)
    {
        double error = 0.0;
        for (std::size_t t = period; t < a.size(); ++t)
            error += (a[t] - b[t - shift]) * (a[t] - b[t - shift]);
        if (error < bestError)
        {
            bestError = error;
            best = shift;
        }
    }
    return best;
}

/** Cycles of a slow envelope: sign changes of its difference from its mean, halved. */
double cyclesOf(const std::vector<double>& e)
{
    double mean = 0.0;
    for (double v : e)
        mean += v;
    mean /= (double)e.size();
    int changes = 0;
    for (std::size_t i = 1; i < e.size(); ++i)
        changes += (e[i - 1] < mean) != (e[i] < mean);
    return changes / 2.0;
}

TEST(Phaser, DepthZeroHoldsTheNotchesAt707Hz)
{
    for (float s : {-1.18f, 0.0f, 1.18f})
        EXPECT_NEAR(WyndleEngine::centreHz(s, 0.0f), 707.1f, 0.05f);

    // A tone through the fastest sweep: steady with DEPTH 0, swaying with DEPTH 1.
    const auto in = sine(96000, 400.0); // four whole cycles in each window
    const auto sway = [&](float depth)
    {
        GenericAdapter<WyndleEngine> stage(1.0f, depth, 1.0f);
        const auto e = envelope(render(stage, in).left, 480);
        const auto [lo, hi] = std::minmax_element(e.begin() + 20, e.end());
        return *hi / *lo;
    };
    EXPECT_LT(sway(0.0f), 1.001);
    EXPECT_GT(sway(1.0f), 1.5);
}

TEST(Phaser, MixZeroPassesTheInputUnchanged)
{
    GenericAdapter<WyndleEngine> stage(0.6f, 1.0f, 0.0f);
    const auto in = noise(48000, 0.8f);
    const auto out = render(stage, in);
    EXPECT_EQ(out.left, in);
    EXPECT_EQ(out.right, in);
}

TEST(Phaser, RightSweepLeadsByAQuarterCycle)
{
    GenericAdapter<WyndleEngine> stage(1.0f, 1.0f, 1.0f); // 5 Hz: 200 windows of 48 samples a cycle
    EXPECT_EQ(stage.engine.left.lfo.phase, 0.0f);
    EXPECT_EQ(stage.engine.right.lfo.phase, 0.25f);
    const auto out = render(stage, sine(96000, 1000.0));
    const auto lead = leadOf(envelope(out.left, 48), envelope(out.right, 48), 200);
    EXPECT_NEAR((double)lead, 50.0, 2.0);
}

TEST(Flanger, LineLengthAndLongestRead)
{
    EXPECT_EQ(TolskEngine::lineLength(48000.0), 684);
    EXPECT_EQ(TolskEngine::lineLength(44100.0), 629);
    GenericAdapter<TolskEngine> stage(0.3f, 1.0f, 0.0f);
    EXPECT_EQ(stage.engine.left.line.size(), 684);
    EXPECT_EQ(stage.engine.right.line.size(), 684);
    // Reads are limited to 682 samples back (checked on the shared read in the blocks' suite); the deepest sweep
    // stays well inside: 7 ms, 336 samples.
    GenericAdapter<TolskEngine> deep(1.0f, 1.0f, 0.0f);
    std::vector<float> impulse(48000, 0.0f);
    impulse[0] = 1.0f;
    const auto out = render(deep, impulse);
    std::size_t last = 0;
    for (std::size_t i = 1; i < out.left.size(); ++i)
        if (out.left[i] != 0.0f)
            last = i;
    EXPECT_LE(last, 338u);
}

TEST(Flanger, FullFeedbackRingsAndDies)
{
    GenericAdapter<TolskEngine> stage(0.0f, 0.0f, 1.0f); // 1 ms line, loop gain 0.92 through the damping
    EXPECT_NEAR(0.92f * stage.engine.smoothedFeedback.value, 0.92f, 1e-6f);
    std::vector<float> impulse(96000, 0.0f);
    impulse[0] = 1.0f;
    const auto out = render(stage, impulse);
    const float g = stage.engine.smoothedTrim.value;
    EXPECT_NEAR(out.left[48] / g, 0.5f, 1e-6f);  // the first repeat, undamped, half of the output
    EXPECT_GT(std::abs(out.left[96]), 0.2f * g); // a second pass through the loop
    EXPECT_LT(peak(out.left, 48000), 1e-6);
    EXPECT_TRUE(allFinite(out.left));
}

TEST(Chorus, LineLengthMixZeroAndMixOne)
{
    EXPECT_EQ(GrilmEngine::lineLength(48000.0), 2172);
    GenericAdapter<GrilmEngine> dry(0.5f, 1.0f, 0.0f);
    EXPECT_EQ(dry.engine.left.line.size(), 2172);
    const auto in = noise(48000, 0.8f);
    const auto out = render(dry, in);
    EXPECT_EQ(out.left, in);
    EXPECT_EQ(out.right, in);

    // MIX 1, DEPTH 0: an impulse comes back only through the two taps, at 13 ms and 16.25 ms, half each.
    GenericAdapter<GrilmEngine> wet(0.0f, 0.0f, 1.0f);
    std::vector<float> impulse(4800, 0.0f);
    impulse[0] = 1.0f;
    const auto taps = render(wet, impulse);
    const double g = wet.engine.smoothedTrim.value;
    double first = 0.0, second = 0.0, elsewhere = 0.0;
    for (std::size_t i = 0; i < taps.left.size(); ++i)
    {
        const double v = taps.left[i] / g;
        (i >= 620 && i <= 628 ? first : i >= 776 && i <= 784 ? second : elsewhere) += std::abs(v);
    }
    EXPECT_NEAR(first, 0.5, 1e-3);
    EXPECT_NEAR(second, 0.5, 1e-3);
    EXPECT_EQ(elsewhere, 0.0);
}

TEST(Tremolo, DepthZeroPassesTheInput)
{
    GenericAdapter<KrossetEngine> stage(1.0f, 0.0f, 1.0f);
    const auto in = noise(48000, 0.8f);
    const auto out = render(stage, in);
    double worst = 0.0;
    for (std::size_t i = 0; i < in.size(); ++i)
        worst = std::max(worst, (double)std::abs(out.left[i] - in[i]));
    EXPECT_LT(worst, 1e-6);
}

TEST(Tremolo, RateEndsAndFullDepth)
{
    EXPECT_NEAR(KrossetEngine::lfoHz(0.0f), 0.5, 1e-12);
    EXPECT_NEAR(KrossetEngine::lfoHz(1.0f), 12.0, 1e-9);
    const struct
    {
        float rate;
        double seconds, cycles;
    } cases[] = {{0.0f, 8.0, 4.0}, {1.0f, 2.0, 24.0}};
    for (const auto& c : cases)
    {
        GenericAdapter<KrossetEngine> stage(c.rate, 1.0f, 0.0f);
        const auto in = sine((std::size_t)(c.seconds * 48000.0), 50.0); // almost all in the low band
        const auto e = envelope(render(stage, in).left, 480);
        EXPECT_NEAR(cyclesOf(e), c.cycles, 0.6) << c.rate;
        const auto [lo, hi] = std::minmax_element(e.begin(), e.end());
        EXPECT_LT(*lo, 0.1 * rms(in)) << "the band falls silent at the bottom of the swing";
        EXPECT_GT(*hi, 0.95 * rms(in)) << "and returns to full level";
    }
}

// Both channels' LFOs start together and the right one takes the left's gain curves; a right LFO set apart must
// still swing on its own phase: it plays what the left plays from that phase.
TEST(Tremolo, ARightLfoSetApartSwingsOnItsOwnPhase)
{
    const auto in = noise(4800, 0.5f);
    KrossetEngine apart, reference;
    for (KrossetEngine* e : {&apart, &reference})
    {
        e->prepare(48000.0, 512);
        e->set(1.0f, 1.0f, 0.5f);
    }
    apart.right.lfo.phase = 0.3f;
    reference.left.lfo.phase = 0.3f;
    std::vector<float> l(in.size()), r(in.size()), refL(in.size()), refR(in.size());
    apart.process(in.data(), in.data(), l.data(), r.data(), (int)in.size());
    reference.process(in.data(), in.data(), refL.data(), refR.data(), (int)in.size());
    EXPECT_EQ(r, refL);
    EXPECT_NE(r, l);
}

// The high band swings a quarter cycle ahead of the low band.
TEST(Tremolo, HighBandLeadsTheLowBand)
{
    const auto lead = [](double hz)
    {
        GenericAdapter<KrossetEngine> stage(1.0f, 1.0f, 0.0f); // 12 Hz: 100 windows of 40 samples a cycle
        return envelope(render(stage, sine(48000, hz)).left, 40);
    };
    EXPECT_NEAR((double)leadOf(lead(40.0), lead(12000.0), 100), 25.0, 2.0);
}

} // namespace
} // namespace quorrel_engines::test
