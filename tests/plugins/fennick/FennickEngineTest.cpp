// Fennick's engine on rendered buffers: where a scatter puts the voices in free and synced time, when onsets draw
// and that a restart replays the same scatters, the crossfade, swell, glide, scoop and wet smoothing, the dry
// law, the modulation clocks measured from the voice delays, the gain of the voice sum, and a wet path fed by
// the left input alone. No JUCE.
#include "plugins/fennick/FennickEngine.h"
#include "tests/support/EngineRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

namespace
{
using fennick::FennickEngine;
constexpr double kPi = std::numbers::pi;

using tolvane::test::render;
using tolvane::test::Stereo;

/** `seconds` of a signal whose magnitude is `level` at every sample (the sign alternates), so the input
    envelope is flat and an onset is exactly where the level steps up. */
std::vector<float> flat(double seconds, float level, double rate = 48000.0)
{
    std::vector<float> x(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = (i % 2 == 0) ? level : -level;
    return x;
}

std::vector<float> sine(double hz, double seconds, float amplitude, double rate = 48000.0)
{
    std::vector<float> x(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = amplitude * static_cast<float>(std::sin(2.0 * kPi * hz * double(i) / rate));
    return x;
}

void append(std::vector<float>& to, const std::vector<float>& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

double rms(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += double(x[i]) * double(x[i]);
    return std::sqrt(sum / double(to - from));
}

/** An engine prepared at `rate` after `setup` wrote its record. */
template <typename Setup>
FennickEngine prepared(double rate, Setup setup)
{
    FennickEngine e;
    setup(e);
    e.prepare(rate, 64);
    return e;
}

FennickEngine prepared(double rate = 48000.0)
{
    return prepared(rate, [](FennickEngine&) {});
}

/** The frequency (Hz) of the largest DFT bin of `x` (sampled at `rate`) between `lo` and `hi`, Hann-windowed,
    searched in steps of `step`. */
double peakHz(const std::vector<double>& x, double rate, double lo, double hi, double step)
{
    double best = lo, bestPower = -1.0;
    const double n = static_cast<double>(x.size());
    for (double f = lo; f <= hi; f += step)
    {
        std::complex<double> sum;
        for (std::size_t i = 0; i < x.size(); ++i)
        {
            const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * double(i) / n);
            sum += w * x[i] * std::polar(1.0, -2.0 * kPi * f * double(i) / rate);
        }
        if (std::norm(sum) > bestPower)
        {
            bestPower = std::norm(sum);
            best = f;
        }
    }
    return best;
}
} // namespace

TEST(FennickScatter, VoicesLandWhereTheTimeModeAndTempoPutThem)
{
    struct Case
    {
        const char* what;
        int time;
        float scatter;
        double tempo;
        float voice0;
        std::vector<float> allowed; // the only delays voices 1..5 may draw (synced), or {lo, hi} (free)
    };
    const float u110 = 545.4545f * 0.0625f; // 34.09 ms
    const std::vector<Case> cases{
        {"SYNC, scatter 0, 110 BPM", 1, 0.0f, 110.0, 1.0f, {u110, 2 * u110, 3 * u110, 4 * u110}},
        {"SYNC, scatter 0, no tempo", 1, 0.0f, 0.0, 1.0f, {u110, 2 * u110, 3 * u110, 4 * u110}},
        {"SYNC, scatter 1, 20 BPM (the slowest tap)", 1, 1.0f, 20.0, 4.0f, {3000.0f, 3960.0f}},
        {"SYNC, scatter 1, 300 BPM (the fastest tap)", 1, 1.0f, 300.0, 4.0f, {200.0f, 400.0f, 600.0f, 800.0f}},
        {"SYNC, scatter 1, 19 BPM falls back to 110", 1, 1.0f, 19.0, 4.0f,
         {545.4545f, 1090.909f, 1636.3635f, 2181.818f}},
        {"TRIP, scatter 1, 301 BPM falls back to 110", 2, 1.0f, 301.0, 4.0f,
         {363.6363f, 727.2727f, 1090.909f, 1454.5453f}},
    };
    for (const auto& c : cases)
    {
        auto e = prepared();
        e.params.time = c.time;
        e.params.scatter = c.scatter;
        e.params.tempo = c.tempo;
        std::vector<int> seen(c.allowed.size(), 0);
        for (std::uint32_t seed = 0; seed < 40; ++seed)
        {
            e.drawScatter(seed);
            EXPECT_FLOAT_EQ(e.targetDelay(0), c.voice0) << c.what;
            for (int v = 1; v < FennickEngine::kVoices; ++v)
            {
                const auto hit = std::find_if(c.allowed.begin(), c.allowed.end(), [&](float d)
                                              { return std::abs(d - e.targetDelay(v)) < 0.01f; });
                ASSERT_NE(hit, c.allowed.end()) << c.what << ", seed " << seed << ", voice " << v << ": "
                                                << e.targetDelay(v);
                ++seen[static_cast<std::size_t>(hit - c.allowed.begin())];
            }
        }
        for (std::size_t k = 0; k < seen.size(); ++k)
            EXPECT_GT(seen[k], 0) << c.what << ": " << c.allowed[k] << " ms is never drawn";
    }
}

TEST(FennickScatter, FreeTimeSpreadsTheVoicesByTheScatter)
{
    struct Case
    {
        float scatter, voice0, lo, hi;
    };
    for (const auto c : {Case{0.0f, 1.0f, 1.0f, 1.704f}, Case{1.0f, 4.0f, 1.0f, 48.0f}, Case{0.5f, 2.5f, 1.0f, 48.0f}})
    {
        auto e = prepared();
        e.params.scatter = c.scatter;
        std::array<double, FennickEngine::kVoices> mean{};
        float longest = 0.0f;
        for (std::uint32_t seed = 0; seed < 200; ++seed)
        {
            e.drawScatter(seed);
            EXPECT_FLOAT_EQ(e.targetDelay(0), c.voice0);
            for (int v = 1; v < FennickEngine::kVoices; ++v)
            {
                EXPECT_GE(e.targetDelay(v), c.lo) << c.scatter;
                EXPECT_LE(e.targetDelay(v), c.hi) << c.scatter;
                mean[static_cast<std::size_t>(v)] += e.targetDelay(v) / 200.0;
                longest = std::max(longest, e.targetDelay(v));
            }
        }
        if (c.scatter == 1.0f)
        {
            EXPECT_FLOAT_EQ(longest, 48.0f) << "the far voices reach the cap";
            for (int v = 2; v < FennickEngine::kVoices; ++v)
                EXPECT_GT(mean[static_cast<std::size_t>(v)], mean[static_cast<std::size_t>(v - 1)]) << "later voices sit longer";
        }
    }
}

TEST(FennickScatter, DetuneZeroLeavesThePitchStill)
{
    auto e = prepared(48000.0, [](FennickEngine& x) { x.params.detune = 0.0f; });
    render(e, sine(300.0, 0.5, 0.3f));
    std::array<float, FennickEngine::kVoices> phase{};
    for (int v = 0; v < FennickEngine::kVoices; ++v)
    {
        EXPECT_EQ(e.detuneTarget(v), 0.0f);
        EXPECT_EQ(e.scoop(v), 0.0f);
        phase[static_cast<std::size_t>(v)] = e.shiftPhase(v);
    }
    render(e, sine(300.0, 0.2, 0.3f));
    for (int v = 0; v < FennickEngine::kVoices; ++v)
        EXPECT_EQ(e.shiftPhase(v), phase[static_cast<std::size_t>(v)]) << "voice " << v;
}

TEST(FennickOnsets, NewNotesDrawAtMostOncePer45Ms)
{
    // A steady note, then an accent, a short silence and a louder accent `gapMs` after the first one. Only a gap
    // of 45 ms or more lets the second accent draw.
    struct Case
    {
        double rate;
        double gapMs;
        std::uint32_t extraDraws;
    };
    for (const auto c : {Case{48000.0, 30.0, 1}, Case{48000.0, 44.0, 1}, Case{48000.0, 60.0, 2},
                         Case{44100.0, 30.0, 1}, Case{44100.0, 60.0, 2}})
    {
        auto e = prepared(c.rate);
        std::vector<float> in = flat(1.5, 0.1f, c.rate);
        render(e, in);
        const auto before = e.drawCount();
        EXPECT_EQ(before, 1u) << "the note itself";
        std::vector<float> accents = flat(0.005, 0.18f, c.rate); // just over the threshold, so it soon falls under
        append(accents, std::vector<float>(static_cast<std::size_t>((c.gapMs - 5.0) * 0.001 * c.rate), 0.0f));
        append(accents, flat(0.1, 0.6f, c.rate));
        render(e, accents);
        EXPECT_EQ(e.drawCount() - before, c.extraDraws) << c.rate << " Hz, " << c.gapMs << " ms";
    }
}

TEST(FennickOnsets, TheSamePlayingAfterPrepareGivesTheSameScattersAndSound)
{
    std::vector<float> playing;
    for (int note = 0; note < 3; ++note)
    {
        append(playing, sine(220.0 * (note + 1), 0.12, 0.5f));
        append(playing, std::vector<float>(24000, 0.0f));
    }
    auto e = prepared();
    const auto first = render(e, playing);
    const auto draws = e.drawCount();
    ASSERT_GE(draws, 2u);

    // Seeds 0 (preparation), 1, 2, ...: a fresh engine drawing the same seeds lays out the same voices.
    auto reference = prepared();
    for (std::uint32_t seed = 1; seed <= draws; ++seed)
        reference.drawScatter(seed);
    for (int v = 0; v < FennickEngine::kVoices; ++v)
    {
        EXPECT_EQ(e.targetDelay(v), reference.targetDelay(v)) << "voice " << v;
        EXPECT_EQ(e.detuneTarget(v), reference.detuneTarget(v)) << "voice " << v;
    }

    e.prepare(48000.0, 64);
    EXPECT_EQ(e.drawCount(), 0u);
    const auto again = render(e, playing);
    EXPECT_EQ(e.drawCount(), draws);
    EXPECT_EQ(first.left, again.left);
    EXPECT_EQ(first.right, again.right);
}

TEST(FennickVoices, CrossfadeAndSwellTakeTheirTimeAtEveryRate)
{
    for (const double rate : {48000.0, 44100.0})
    {
        auto e = prepared(rate, [](FennickEngine& x) { x.params.entry = 2; });
        const std::vector<float> one(1, 0.0f);
        std::vector<float> out(1);
        float* o = out.data();
        e.process(one.data(), one.data(), o, o, 1); // takes the draw of the preparation
        EXPECT_EQ(e.crossfade(0), 0.0f);
        EXPECT_EQ(e.swellGain(0), 1.0f / (static_cast<float>(rate) * 0.3f)) << "SWELL starts from silence";
        int fadeSamples = 0, swellSamples = 0;
        for (int i = 1; i < 20000; ++i)
        {
            e.process(one.data(), one.data(), o, o, 1);
            if (fadeSamples == 0 && e.crossfade(0) >= 1.0f)
                fadeSamples = i;
            if (swellSamples == 0 && e.swellGain(0) >= 1.0f)
                swellSamples = i + 1;
        }
        EXPECT_NEAR(fadeSamples, FennickEngine::kCrossfadeSamples, 1) << rate;
        EXPECT_NEAR(swellSamples, rate * 0.3, 2.0) << rate;
        EXPECT_FLOAT_EQ(e.currentDelay(0), e.nextDelay(0));
    }

    // Without SWELL a draw never silences a voice.
    auto soft = prepared();
    render(soft, std::vector<float>(64, 0.0f));
    EXPECT_EQ(soft.swellGain(3), 1.0f);
}

TEST(FennickVoices, SwellFadesEveryVoiceBackInAfterEachOnset)
{
    // The same note through SOFT and SWELL: 10..30 ms after the onset SWELL has barely begun its fade-in.
    std::array<double, 3> early{}, late{};
    for (const int entry : {1, 2})
    {
        auto e = prepared(48000.0, [&](FennickEngine& x)
                          {
                              x.params.entry = entry;
                              x.params.mix = 1.0f;
                              x.params.blend = 1;
                          });
        const auto out = render(e, sine(440.0, 0.6, 0.5f));
        ASSERT_EQ(e.drawCount(), 1u);
        early[static_cast<std::size_t>(entry)] = rms(out.left, 480, 1440);
        late[static_cast<std::size_t>(entry)] = rms(out.left, 19200, 28800);
        for (int v = 0; entry == 2 && v < FennickEngine::kVoices; ++v)
            EXPECT_EQ(e.scoop(v), 0.0f) << "SWELL has no scoop";
    }
    EXPECT_LT(early[2], 0.1 * early[1]);
    EXPECT_GT(late[2], 0.5 * late[1]) << "once faded in, SWELL plays as loud";
}

TEST(FennickVoices, DetuneGlidesAndTheScoopDecays)
{
    auto e = prepared(48000.0, [](FennickEngine& x)
                      {
                          x.params.detune = 1.0f;
                          x.params.entry = 0;
                      });
    const std::vector<float> block(64, 0.0f);
    std::vector<float> out(64);
    e.process(block.data(), block.data(), out.data(), out.data(), 1);
    int v = 0;
    while (v < 5 && (std::abs(e.detuneTarget(v)) < 2.0f || std::abs(e.scoop(v)) < 2.0f))
        ++v;
    const float target = e.detuneTarget(v), startScoop = e.scoop(v) / 0.99975f;
    ASSERT_GT(std::abs(target), 1.0f);
    ASSERT_GT(std::abs(startScoop), 0.5f);

    // 0.08 s is 3840 samples: the glide has gone 1 - 1/e of the way (from the 0 it started at).
    for (int i = 1; i < 3840; ++i)
        e.process(block.data(), block.data(), out.data(), out.data(), 1);
    EXPECT_NEAR(e.detuneNow(v) / target, 1.0 - std::exp(-1.0), 0.002);
    EXPECT_NEAR(e.scoop(v) / startScoop, std::pow(0.99975, 3840.0), 1.0e-3);
}

TEST(FennickMix, TheWetGlideSnapsToZero)
{
    auto e = prepared(48000.0, [](FennickEngine& x) { x.params.mix = 1.0f; });
    const auto in = sine(200.0, 0.1, 0.4f);
    render(e, in);
    e.params.mix = 0.0f;
    const std::vector<float> one(1, 0.2f);
    std::vector<float> out(1);
    float last = e.smoothedMix();
    int samples = 0;
    while (e.smoothedMix() > 0.0f && samples < 100000)
    {
        last = e.smoothedMix();
        e.process(one.data(), one.data(), out.data(), out.data(), 1);
        ++samples;
    }
    EXPECT_EQ(e.smoothedMix(), 0.0f);
    EXPECT_LT(last * (1.0f - 0.00069420f), 1.0e-7f) << "snapped at the first step below 1e-7";
    EXPECT_GT(last, 1.0e-7f);
    // 0.03 s a time constant: from 1 to 1e-7 takes 16 of them.
    EXPECT_NEAR(samples / 48000.0 / 0.03, std::log(1.0e7), 0.1);
}

TEST(FennickMix, DryLawAndASilentLeftInput)
{
    // The voices hear only the left input: with it silent, the wet path is silent and the right output is the
    // dry right input times the dry gain.
    struct Case
    {
        float mix;
        int blend;
        float dry;
    };
    for (const auto c : {Case{0.0f, 0, 1.0f}, Case{0.3f, 0, 1.0f}, Case{0.5f, 0, 1.0f}, Case{0.75f, 0, 0.42f},
                         Case{0.93f, 0, 0.0024f}, Case{0.95f, 0, 0.0f}, Case{1.0f, 0, 0.0f}, Case{0.3f, 1, 0.7f},
                         Case{1.0f, 1, 0.0f}, Case{0.6f, 2, 0.4f}, Case{1.0f, 2, 0.0f}})
    {
        auto e = prepared(48000.0, [&](FennickEngine& x)
                          {
                              x.params.mix = c.mix;
                              x.params.blend = c.blend;
                          });
        const auto right = sine(330.0, 0.3, 0.8f);
        const auto out = render(e, std::vector<float>(right.size(), 0.0f), right);
        EXPECT_EQ(*std::max_element(out.left.begin(), out.left.end()), 0.0f);
        EXPECT_EQ(*std::min_element(out.left.begin(), out.left.end()), 0.0f);
        for (std::size_t i = 0; i < right.size(); i += 97)
            ASSERT_NEAR(out.right[i], right[i] * c.dry, 2.0e-5f) << "mix " << c.mix << ", blend " << c.blend;
    }
}

TEST(FennickModulation, ClocksMeasuredFromTheVoiceDelays)
{
    // Orbit alone: the slow and fast wobbles and the drift. Width alone: the slow wobble, opposite on odd voices.
    auto e = prepared(48000.0, [](FennickEngine& x)
                      {
                          x.params.orbit = 1.0f;
                          x.params.width = 0.0f;
                      });
    const std::vector<float> block(480, 0.0f);
    std::vector<float> out(480);
    std::vector<double> wobble;
    for (int b = 0; b < 2000; ++b) // 20 s, read every 10 ms
    {
        e.process(block.data(), block.data(), out.data(), out.data(), 480);
        wobble.push_back(e.modulationMs(0) - 2.2 * e.driftValue(0));
    }
    EXPECT_NEAR(peakHz(wobble, 100.0, 0.2, 1.0, 0.01), 0.42, 0.02);
    EXPECT_NEAR(peakHz(wobble, 100.0, 3.0, 8.0, 0.01), 5.3, 0.02);
    EXPECT_NEAR(e.driftCount(), 20.0 * 2.7, 1.0) << "the drift draws 2.7 times a second";
    EXPECT_NE(e.driftValue(0), e.driftValue(1)) << "each voice drifts its own way";

    auto w = prepared(48000.0, [](FennickEngine& x)
                      {
                          x.params.orbit = 0.0f;
                          x.params.width = 1.0f;
                      });
    std::vector<double> spread;
    float widest = 0.0f;
    for (int b = 0; b < 1000; ++b)
    {
        w.process(block.data(), block.data(), out.data(), out.data(), 480);
        spread.push_back(w.modulationMs(0));
        EXPECT_FLOAT_EQ(w.modulationMs(1), -w.modulationMs(0));
        widest = std::max(widest, std::abs(w.modulationMs(0)));
    }
    EXPECT_NEAR(peakHz(spread, 100.0, 0.2, 1.0, 0.01), 0.42, 0.02);
    EXPECT_NEAR(widest, 4.5f, 0.05f);
}

TEST(FennickSum, TheVoiceSumHasItsGain)
{
    // With no detune, orbit, width or timbre each voice is its two shifter taps (fixed, windowed by the sine of
    // their phases) through two one-pole high-passes at 58 Hz; the sum is panned, scaled by 1/sqrt(6) x 1.45
    // and by the wet gain 2.6 at mix 1. The expected level comes from those parts alone.
    auto e = prepared(48000.0, [](FennickEngine& x)
                      {
                          x.params.detune = 0.0f;
                          x.params.orbit = 0.0f;
                          x.params.width = 0.0f;
                          x.params.timbre = 0.0f;
                          x.params.scatter = 0.3f;
                          x.params.mix = 1.0f;
                          x.params.blend = 1;
                      });
    const double hz = 700.0, fs = 48000.0, w = 2.0 * kPi * hz / fs;
    const auto in = sine(hz, 5.0, 0.25f);
    const auto out = render(e, in);

    const double a = 1.0 - std::exp(-2.0 * kPi * 58.0 / fs);
    const std::complex<double> zInv = std::polar(1.0, -w);
    const std::complex<double> highPass = 1.0 - a / (1.0 - (1.0 - a) * zInv);
    std::complex<double> left, right;
    for (int v = 0; v < FennickEngine::kVoices; ++v)
    {
        const double base = double(e.currentDelay(v) * 0.001f * 48000.0f);
        double p = e.shiftPhase(v), q = p + 0.5;
        if (q >= 1.0)
            q -= 1.0;
        const auto taps = std::sin(kPi * p) * std::polar(1.0, -w * (p * 1536.0 + base))
                          + std::sin(kPi * q) * std::polar(1.0, -w * (q * 1536.0 + base));
        const double g = FennickEngine::kVoiceGain[static_cast<std::size_t>(v)];
        left += FennickEngine::kPanL[static_cast<std::size_t>(v)] * g * taps;
        right += FennickEngine::kPanR[static_cast<std::size_t>(v)] * g * taps;
    }
    const double gain = 2.6 * 1.45 / std::sqrt(6.0) * std::norm(highPass);
    const std::size_t from = in.size() - 24000;
    EXPECT_NEAR(rms(out.left, from, in.size()) * std::sqrt(2.0), 0.25 * gain * std::abs(left), 0.01 * 0.25 * gain * std::abs(left));
    EXPECT_NEAR(rms(out.right, from, in.size()) * std::sqrt(2.0), 0.25 * gain * std::abs(right), 0.01 * 0.25 * gain * std::abs(right));
}

TEST(FennickEngineLimits, UnpreparedOrEmptyCallsWriteNothing)
{
    FennickEngine e;
    std::vector<float> in(64, 0.5f), out(64, 7.0f);
    e.process(in.data(), in.data(), out.data(), out.data(), 64);
    EXPECT_EQ(out, std::vector<float>(64, 7.0f));
    auto p = prepared();
    p.process(in.data(), in.data(), out.data(), out.data(), 0);
    EXPECT_EQ(out, std::vector<float>(64, 7.0f));
    EXPECT_EQ(p.lineLength(), 4 * 48000 + 64);
    EXPECT_EQ(prepared(0.0).sampleRate(), 48000.0f);
    EXPECT_EQ(prepared(44100.0).lineLength(), 4 * 44100 + 64);
}

TEST(FennickEngineLimits, HugeInputStaysWithinTheClamp)
{
    auto e = prepared(48000.0, [](FennickEngine& x)
                      {
                          x.params.mix = 1.0f;
                          x.params.blend = 2;
                          x.params.width = 1.0f;
                      });
    const auto out = render(e, sine(90.0, 0.5, 1.0e30f));
    for (const auto* side : {&out.left, &out.right})
        for (const float s : *side)
            ASSERT_TRUE(std::isfinite(s) && std::abs(s) <= 4.0f * 2.6f);
}
