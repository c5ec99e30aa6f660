// Sodrin's engine on rendered buffers: the dry path's latency, the independence of the chains, repeatability,
// recovery from a non-finite value and the aliasing of the oversampled core.
#include "tests/plugins/sodrin/EngineSupport.h"

#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <limits>

namespace
{
using sodrin::SodrinEngine;
using tolvane::test::noise;
using tolvane::test::preparedEngine;
using tolvane::test::render;

TEST(SodrinEngine, MixZeroIsTheInputDelayed23SamplesWhateverTheControls)
{
    struct Case
    {
        float drive, low, high, depth;
        int mode, gate, cab;
    };
    const Case cases[]{{0.55f, 0.5f, 0.5f, 0.5f, 1, 1, 1},
                       {1.0f, 1.0f, 0.0f, 1.0f, 0, 2, 2},
                       {0.0f, 0.0f, 1.0f, 0.0f, 3, 0, 0},
                       {0.8f, 0.3f, 0.7f, 0.9f, 2, 2, 1}};
    const std::vector<float> inL = noise(4096, 0.8f, 1);
    const std::vector<float> inR = noise(4096, 0.8f, 2);
    for (const Case& c : cases)
    {
        SodrinEngine::Params p;
        p.drive = c.drive, p.low = c.low, p.high = c.high, p.depth = c.depth;
        p.mode = c.mode, p.gate = c.gate, p.cab = c.cab, p.mix = 0.0f;
        auto engine = preparedEngine(p);
        const auto out = render(*engine, inL, inR, 37);
        for (std::size_t i = 0; i < inL.size(); ++i)
        {
            const float wantL = i < 23 ? 0.0f : inL[i - 23];
            const float wantR = i < 23 ? 0.0f : inR[i - 23];
            ASSERT_EQ(out.left[i], wantL) << "mode " << c.mode << " sample " << i;
            ASSERT_EQ(out.right[i], wantR) << "mode " << c.mode << " sample " << i;
        }
    }
}

TEST(SodrinEngine, DoublerOffRunsTwoIndependentChains)
{
    const std::vector<float> a = noise(8192, 0.5f, 7);
    const std::vector<float> b = tolvane::test::sine(8192, 220.0, 48000.0, 0.3f);
    SodrinEngine::Params p; // dbl Off

    auto both = preparedEngine(p);
    const auto mixed = render(*both, a, b);
    auto leftOnly = preparedEngine(p);
    const auto fromA = render(*leftOnly, a, a);
    auto rightOnly = preparedEngine(p);
    const auto fromB = render(*rightOnly, b, b);

    EXPECT_EQ(mixed.left, fromA.left) << "the left output depends on the left input alone";
    EXPECT_EQ(mixed.right, fromB.right) << "the right output depends on the right input alone";
    EXPECT_NE(mixed.left, mixed.right);
}

TEST(SodrinEngine, VectorCoreMatchesTheOneSampleCore)
{
    // The core as the block runs it (four oversampled samples side by side) against four one-sample steps, from
    // the same state, on inputs loud enough to drive every clip stage past its level and quiet stretches where
    // successive samples come closer than the stages' midpoint threshold.
    for (const int mode : {0, 2})
    {
        SodrinEngine::Params p;
        p.mode = mode;
        p.drive = 1.0f;
        auto engine = preparedEngine(p);
        SodrinEngine::State grouped = engine->left, single = engine->left;
        const std::vector<float> loud = noise(4000, 3.0f, 11);
        double worst = 0.0;
        for (std::size_t start = 0; start + 4 <= loud.size(); start += 4)
        {
            const float scale = (start / 400) % 2 == 0 ? 1.0f : 1e-5f;
            const std::array<float, 4> x{scale * loud[start], scale * loud[start + 1], scale * loud[start + 2],
                                         scale * loud[start + 3]};
            float out[4];
            engine->osChain4(grouped, x, 0.01f, engine->stageGainL, out);
            for (std::size_t k = 0; k < 4; ++k)
            {
                const float reference = engine->osChain(single, x[k], 0.01f, engine->stageGainL);
                worst = std::max(worst, (double)std::abs(out[k] - reference));
            }
        }
        // The two forms round differently (the compiler fuses other products in vector code), and the slow
        // one-poles carry each rounding for hundreds of samples: 5e-5 is about -86 dB of the stage's +-1.75.
        EXPECT_LT(worst, 5e-5) << "mode " << mode;
        EXPECT_NEAR(grouped.presenceLp, single.presenceLp, 5e-5f);
    }
}

TEST(SodrinEngine, TwoRunsAfterPrepareOrResetAreIdentical)
{
    const std::vector<float> in = noise(24000, 0.4f, 3);
    for (const int dbl : {0, 2})
    {
        SodrinEngine::Params p;
        p.dbl = dbl;
        p.dblmode = 0;
        auto engine = preparedEngine(p);
        const auto first = render(*engine, in, in);
        engine->prepare(48000.0, 64);
        const auto second = render(*engine, in, in);
        EXPECT_EQ(first.left, second.left) << "dbl " << dbl;
        EXPECT_EQ(first.right, second.right) << "dbl " << dbl;
        engine->reset(); // the same start without preparing again
        const auto third = render(*engine, in, in);
        EXPECT_EQ(first.left, third.left) << "dbl " << dbl;
        EXPECT_EQ(first.right, third.right) << "dbl " << dbl;
    }
}

TEST(SodrinEngine, NonFiniteInputGivesOneZeroThenFiniteOutput)
{
    for (const float poison : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        std::vector<float> in = noise(4800, 0.5f, 4);
        const std::vector<float> clean = in;
        constexpr std::size_t kAt = 1000;
        in[kAt] = poison;

        SodrinEngine::Params p;
        auto engine = preparedEngine(p);
        const auto out = render(*engine, in, clean);
        auto reference = preparedEngine(p);
        const auto ref = render(*reference, clean, clean);

        for (std::size_t i = 0; i < kAt; ++i)
            ASSERT_EQ(out.left[i], ref.left[i]) << "before the bad sample nothing changes";
        EXPECT_EQ(out.left[kAt], 0.0f);
        double energyAfter = 0.0;
        for (std::size_t i = kAt + 1; i < out.left.size(); ++i)
        {
            ASSERT_TRUE(std::isfinite(out.left[i])) << i;
            energyAfter += out.left[i] * out.left[i];
        }
        EXPECT_GT(energyAfter, 1e-3) << "the chain plays on after its reset";
        // The reset keeps the drift's noise where it was; a block played in one stretch must not leave it
        // running ahead by the samples the stretch had already passed.
        EXPECT_EQ(engine->left.noiseState, reference->left.noiseState);
        EXPECT_EQ(out.right, ref.right) << "the other chain is untouched";
    }
}

TEST(SodrinEngine, AChainRetakenAfterANonFiniteSampleRoundsAsItsStretch)
{
    // With the doubler's one chain alone, a poisoned sample at the start, in the middle or at the end of a stretch
    // of 64: the rest of that stretch is taken again one sample at a time, and must come out bit for bit as in
    // blocks of one sample, where every sample goes through the stretch path.
    for (const int dblmode : {0, 2})
    {
        for (const std::size_t at : {std::size_t{2048}, std::size_t{2090}, std::size_t{2111}})
        {
            std::vector<float> in = noise(4800, 0.5f, 4);
            in[at] = std::numeric_limits<float>::quiet_NaN();
            SodrinEngine::Params p;
            p.dbl = 1;
            p.dblmode = dblmode;
            p.drive = 0.8f;
            auto stretched = preparedEngine(p);
            auto single = preparedEngine(p);
            const auto out = render(*stretched, in, in, 64);
            const auto ref = render(*single, in, in, 1);
            EXPECT_EQ(out.left, ref.left) << "mode " << dblmode << " at " << at;
            EXPECT_EQ(out.right, ref.right) << "mode " << dblmode << " at " << at;
        }
    }
}

// A burst of the largest finite samples a host can send (no NaN for the input guard to catch) drives the state to
// its limits; half a second after it the engine plays the guitar again, finite, in every doubler setting.
TEST(SodrinEngine, AHugeFiniteBurstLeavesTheEngineFiniteAndPlaying)
{
    const std::vector<float> guitar = tolvane::test::sine(36000, 220.0, 48000.0, 0.3f);
    std::vector<float> in = guitar;
    for (std::size_t i = 4800; i < 5000; ++i)
        in[i] = i % 2 == 0 ? 3e38f : -3e38f;
    for (const int dbl : {0, 1, 2})
        for (const int dblmode : {0, 1, 2})
        {
            SodrinEngine::Params p;
            p.dbl = dbl;
            p.dblmode = dblmode;
            auto engine = preparedEngine(p);
            const auto out = render(*engine, in, in);
            auto reference = preparedEngine(p);
            const auto ref = render(*reference, guitar, guitar);
            double energy = 0.0, refEnergy = 0.0;
            for (std::size_t i = 29000; i < out.left.size(); ++i) // from half a second after the burst
            {
                ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i]))
                    << "dbl " << dbl << "/" << dblmode << " sample " << i;
                energy += out.left[i] * out.left[i];
                refEnergy += ref.left[i] * ref.left[i];
            }
            EXPECT_GT(energy, 0.25 * refEnergy) << "dbl " << dbl << "/" << dblmode;
            EXPECT_LT(energy, 4.0 * refEnergy) << "dbl " << dbl << "/" << dblmode;
        }
}

TEST(SodrinEngine, OversamplesOnTheSharedHalfBandPrototype)
{
    SodrinEngine engine;
    engine.prepare(48000.0, 64);
    EXPECT_EQ(engine.taps, tolvane::dsp::halfbandTaps32());
}

TEST(SodrinEngine, GateOffLeavesTheGateAtRest)
{
    // Silence, then a note, then silence: with the gate on it closes in the silences and opens on the note.
    std::vector<float> in(48000, 0.0f);
    const std::vector<float> note = noise(9600, 0.3f, 8);
    std::copy(note.begin(), note.end(), in.begin() + 9600);
    for (const int gate : {0, 1})
    {
        SodrinEngine::Params p;
        p.gate = gate;
        auto engine = preparedEngine(p);
        float lowest = 1.0f;
        for (std::size_t start = 0; start < in.size(); start += 64)
        {
            tolvane::test::Stereo out{std::vector<float>(64), std::vector<float>(64)};
            engine->process(in.data() + start, in.data() + start, out.left.data(), out.right.data(), 64);
            lowest = std::min(lowest, engine->left.gateGain);
            if (gate == 0)
            {
                ASSERT_EQ(engine->left.gateGain, 1.0f);
                ASSERT_EQ(engine->left.gatePeak, 0.0f) << "the gate's state does not advance";
                ASSERT_EQ(engine->left.gateHold, 0);
            }
        }
        if (gate == 1)
            EXPECT_LT(lowest, 0.5f) << "the Soft gate closes on silence";
    }
}

TEST(SodrinEngine, FullScaleImpulseStaysFinite)
{
    std::vector<float> in(9600, 0.0f);
    in[100] = 1.0f;
    in[5000] = -1.0f;
    for (const int mode : {0, 1, 2, 3})
    {
        SodrinEngine::Params p;
        p.mode = mode;
        p.drive = 1.0f;
        auto engine = preparedEngine(p);
        const auto out = render(*engine, in, in);
        for (const float s : out.left)
            ASSERT_TRUE(std::isfinite(s));
    }
}
} // namespace

namespace
{
/** The output's energy in the bins below `below` Hz that hold no harmonic of the tone (nor DC), relative to the
    whole output, in dB. */
double aliasRatioDb(const std::vector<float>& out, double frequency, double rate, double below)
{
    const std::vector<double> power = tolvane::test::powerSpectrum(out);
    const double binHz = rate / double(out.size());
    std::vector<bool> harmonic(power.size(), false);
    for (double h = 0.0; h < rate / 2.0 + binHz; h += frequency)
    {
        const long centre = std::lround(h / binHz);
        for (long k = centre - 8; k <= centre + 8; ++k) // the window's main lobe and its first skirts
            if (k >= 0 && k < long(power.size()))
                harmonic[std::size_t(k)] = true;
    }
    double total = 0.0, alias = 0.0;
    for (std::size_t k = 0; k < power.size(); ++k)
    {
        total += power[k];
        if (!harmonic[k] && double(k) * binHz < below)
            alias += power[k];
    }
    return 10.0 * std::log10(alias / total);
}

TEST(SodrinEngine, HighTonesAtFullDriveKeepTheirAliasesLow)
{
    // The bound. Clipped this hard, a tone becomes nearly square: its odd harmonics fall as 1/k. Clipped at the
    // device rate, every harmonic above Nyquist folds back into the band, and the 3rd alone is 1/3 of the tone
    // (about −10 dB): the naive clipper below measures worse than −20 dB. In the engine, harmonics up to the
    // four-times rate's Nyquist are removed by the decimators, and what folds at the four-times rate (the 13th
    // harmonic of 15 kHz, for one) is first weakened by the antiderivative stages. We ask for the aliases to
    // stay 30 dB under the output below 16 kHz, where they are heard, and 28 dB under it over the whole band,
    // where the half-band decimators' transition lets some of what lies just above 24 kHz fold down near the
    // top of the band. The frequencies are chosen so that folded harmonics land between true ones.
    constexpr double kRateHz = 48000.0;
    const std::size_t n = 1 << 16;
    for (const double f : {5003.0, 7919.0, 11003.0, 14983.0})
    {
        SodrinEngine::Params p;
        p.drive = 1.0f;
        p.mode = 2;
        p.gate = 0;
        p.cab = 0; // no cabinet to hide what folds down
        p.high = 1.0f;
        p.presence = 1.0f;
        auto engine = preparedEngine(p, float(kRateHz));
        const std::vector<float> in = tolvane::test::sine(n + 4800, f, kRateHz, 0.5f);
        const auto out = render(*engine, in, in, 256);
        const std::vector<float> tail(out.left.end() - long(n), out.left.end());
        EXPECT_LT(aliasRatioDb(tail, f, kRateHz, 16000.0), -30.0) << f << " Hz";
        EXPECT_LT(aliasRatioDb(tail, f, kRateHz, kRateHz), -28.0) << f << " Hz";

        std::vector<float> naive(n);
        for (std::size_t i = 0; i < n; ++i)
            naive[i] = std::clamp(50.0f * in[i + 4800], -1.0f, 1.0f);
        EXPECT_GT(aliasRatioDb(naive, f, kRateHz, kRateHz), -20.0) << "the naive clipper, for scale";
    }
}
} // namespace

namespace
{
TEST(SodrinEngine, BuiltInCabinetsPlayAtLowDeviceRates)
{
    // The Twin's upper low-pass (about 8 kHz) sits at or above Nyquist at these rates.
    for (const float rate : {8000.0f, 11025.0f, 16000.0f})
        for (const int cab : {1, 2})
        {
            SodrinEngine::Params p;
            p.cab = cab;
            auto engine = preparedEngine(p, rate);
            const auto in = tolvane::test::sine(static_cast<std::size_t>(rate), 220.0, rate, 0.3f);
            const auto out = render(*engine, in, in);
            double energy = 0.0;
            for (std::size_t i = out.left.size() / 2; i < out.left.size(); ++i)
            {
                ASSERT_TRUE(std::isfinite(out.left[i]) && std::abs(out.left[i]) < 4.0f)
                    << rate << " Hz, cab " << cab << ", sample " << i << ": " << out.left[i];
                energy += out.left[i] * out.left[i];
            }
            EXPECT_GT(energy / (out.left.size() / 2), 1e-4) << rate << " Hz, cab " << cab << " plays";
        }
}
} // namespace
