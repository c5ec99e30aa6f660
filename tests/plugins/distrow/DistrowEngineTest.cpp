#include "plugins/distrow/DistrowEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <numeric>
#include <vector>

namespace
{

using distrow::DistrowEngine;

constexpr double kPi = std::numbers::pi;
constexpr int kRate = 48000;

/** The factory "Distrow" sound, prepared at 48 kHz. */
std::unique_ptr<DistrowEngine> engine(void (*adjust)(DistrowEngine::Params&) = nullptr)
{
    auto e = std::make_unique<DistrowEngine>();
    e->params = {0.47f, 0.5f, 0.63f, 0.36f, 0.41f, 0.74f, 0, 0, 1, 1};
    if (adjust)
        adjust(e->params);
    e->prepare(kRate, 64);
    return e;
}

std::vector<float> sine(double hz, double seconds, float level)
{
    std::vector<float> x(static_cast<std::size_t>(seconds * kRate));
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = level * static_cast<float>(std::sin(2.0 * kPi * hz * static_cast<double>(i) / kRate));
    return x;
}

/** Runs the whole signal through both channels in blocks of 64, updating the coefficients before each block as
    the processor does. */
std::vector<float> render(DistrowEngine& e, const std::vector<float>& in, std::vector<float>* rightOut = nullptr)
{
    std::vector<float> l(in), r(in);
    for (std::size_t start = 0; start < in.size(); start += 64)
    {
        const int n = static_cast<int>(std::min<std::size_t>(64, in.size() - start));
        e.updateCoeffs();
        e.process(l.data() + start, r.data() + start, l.data() + start, r.data() + start, n);
    }
    if (rightOut)
        *rightOut = r;
    return l;
}

double rms(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

/** |X(hz)|² of one second of `x` from `from` (an integer number of cycles: every tone falls on a bin). */
double binPower(const std::vector<float>& x, std::size_t from, double hz)
{
    double re = 0.0, im = 0.0;
    for (std::size_t i = 0; i < kRate; ++i)
    {
        const double phase = 2.0 * kPi * hz * static_cast<double>(i) / kRate;
        re += x[from + i] * std::cos(phase);
        im -= x[from + i] * std::sin(phase);
    }
    return (re * re + im * im) * 2.0 / (static_cast<double>(kRate) * kRate);
}

TEST(DistrowEngine, TheOversamplingTapsSumToOneAndSilenceStaysExactlySilent)
{
    auto e = engine();
    const double sum = std::accumulate(e->taps.begin(), e->taps.end(), 0.0);
    EXPECT_NEAR(sum, 1.0, 1e-6);

    const std::vector<float> silence(kRate / 2, 0.0f);
    std::vector<float> right;
    const std::vector<float> left = render(*e, silence, &right);
    EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](float v) { return v == 0.0f; }));
    EXPECT_TRUE(std::all_of(right.begin(), right.end(), [](float v) { return v == 0.0f; }));
    EXPECT_EQ(e->refusedDesigns, 0u);

    // A block of nothing changes nothing.
    const DistrowEngine::State before = e->left;
    e->process(nullptr, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(e->left.tightCorner, before.tightCorner);
    EXPECT_EQ(e->left.gateGain, before.gateGain);
}

TEST(DistrowEngine, ALoudNoteDrivesTheBiasToItsCapAndTheOffsetIsRemovedAfterwards)
{
    auto e = engine([](DistrowEngine::Params& p) { p.fuzz = 0.8f; });
    std::vector<float> note = sine(110.0, 1.0, 0.8f);
    note.resize(note.size() + 2 * kRate, 0.0f); // then two seconds of silence
    const std::vector<float> out = render(*e, note);
    EXPECT_EQ(e->fuzzBias, 0.1f * 0.8f);

    // During the note the stage's envelope passes 1, so the clipper sees the full 0.1 · fuzz offset.
    auto during = engine([](DistrowEngine::Params& p) { p.fuzz = 0.8f; });
    render(*during, sine(110.0, 1.0, 0.8f));
    EXPECT_GE(during->left.biasEnvelope, 1.0f);

    // The note is heard, and what is left of the bias after it is taken away by the high-pass and DC blocker.
    EXPECT_GT(rms(out, kRate / 2, kRate), 0.05);
    EXPECT_LT(rms(out, out.size() - kRate / 4, out.size()), 1e-4);
}

TEST(DistrowEngine, OpenSkipsTheDiodeClipperButKeepsItsTrim)
{
    const auto open = [](DistrowEngine::Params& p) { p.diode = 1; p.gate = 0; };
    auto e = engine(open);
    const std::vector<float> in = sine(220.0, 0.5, 0.3f);
    const std::vector<float> withTrim = render(*e, in);
    EXPECT_EQ(e->diodeTrim, 0.24f);
    EXPECT_EQ(e->left.diodeLp, 0.0f) << "the diode's low-pass never ran";
    EXPECT_EQ(e->left.clipMemory[3].input, 0.0f) << "nor its clipper";

    // The same run with the trim taken out is the trimmed one divided by 0.24: the trim is the only difference.
    auto untrimmed = engine(open);
    std::vector<float> l(in), r(in);
    for (std::size_t start = 0; start < in.size(); start += 64)
    {
        untrimmed->updateCoeffs();
        untrimmed->diodeTrim = 1.0f;
        untrimmed->process(l.data() + start, r.data() + start, l.data() + start, r.data() + start, 64);
    }
    double worst = 0.0;
    for (std::size_t i = 0; i < in.size(); ++i)
        worst = std::max(worst, std::abs(0.24 * l[i] - withTrim[i]));
    EXPECT_LT(worst, 1e-5 * rms(withTrim, 0, in.size()) + 1e-7);
    EXPECT_GT(rms(withTrim, kRate / 4, in.size()), 0.01);

    // Si and Ge do run the diode clipper.
    auto ge = engine([](DistrowEngine::Params& p) { p.diode = 2; });
    render(*ge, in);
    EXPECT_NE(ge->left.diodeLp, 0.0f);
    EXPECT_EQ(ge->diodeTrim, 1.26f);
}

TEST(DistrowEngine, TheGhostAddsTheOctaveAboveInProportionToItsMix)
{
    // At a light fuzz the rectified ghost is what puts energy an octave up.
    struct Result
    {
        int ghost;
        double octave;
    };
    std::vector<Result> results;
    const std::vector<float> in = sine(200.0, 1.5, 0.05f);
    for (int ghost : {0, 1, 2})
    {
        auto e = engine(nullptr);
        e->params.fuzz = 0.15f;
        e->params.gate = 0;
        e->params.ghost = ghost;
        const std::vector<float> out = render(*e, in);
        EXPECT_EQ(e->ghostMix, DistrowEngine::kGhostMix[static_cast<std::size_t>(ghost)]);
        results.push_back({ghost, binPower(out, kRate / 2, 400.0) / binPower(out, kRate / 2, 200.0)});
    }
    EXPECT_GT(results[1].octave, 4.0 * results[0].octave);
    EXPECT_GT(results[2].octave, results[1].octave);
    EXPECT_EQ(DistrowEngine::kGhostMix[2], 0.75f);
}

TEST(DistrowEngine, TightAtZeroFadesOutInTwentyMillisecondsAndThenIsBypassedExactly)
{
    auto e = engine([](DistrowEngine::Params& p) { p.tight = 0.5f; });
    render(*e, std::vector<float>(kRate / 2, 0.0f));
    // Both glides settle within single precision's reach of their targets.
    EXPECT_NEAR(e->left.tightWeight, 1.0f, 1e-4f);
    EXPECT_NEAR(std::exp(e->left.tightCorner), 20.0 * std::pow(25.0, 0.5), 0.05) << "the corner glided to 100 Hz";

    e->params.tight = 0.0f;
    render(*e, std::vector<float>(kRate / 50, 0.0f)); // 20 ms
    EXPECT_NEAR(e->left.tightWeight, std::exp(-1.0f), 0.01f);
    render(*e, std::vector<float>(kRate / 4, 0.0f));
    EXPECT_EQ(e->left.tightWeight, 0.0f);
    EXPECT_EQ(e->right.tightWeight, 0.0f);
}

TEST(DistrowEngine, TheSoftGateOpensAndClosesOnItsTwoThresholds)
{
    auto e = engine(); // Soft gate
    const float threshold = e->gateOpenThreshold / 1.5625f;
    EXPECT_NEAR(e->gateCloseThreshold, threshold * 0.64f, threshold * 1e-6f);

    // A steady level holds the smoothed envelope at that level, so its square is the power the gate compares.
    const auto hold = [&](double powerOverThreshold)
    {
        const float level = std::sqrt(static_cast<float>(powerOverThreshold) * threshold);
        render(*e, std::vector<float>(kRate / 2, level));
        return e->left.gateOpen;
    };
    EXPECT_FALSE(hold(1.50)) << "below 1.5625 x the threshold a closed gate stays closed";
    EXPECT_TRUE(hold(1.60));
    EXPECT_TRUE(hold(0.22)) << "an open gate holds down to 0.64/3 x";
    EXPECT_FALSE(hold(0.20));
    EXPECT_FALSE(hold(1.0)) << "between the two a closed gate stays closed";
    EXPECT_LT(e->left.gateGain, 0.5f);
}

TEST(DistrowEngine, HighTonesAtFullFuzzFoldBackFarLessThanAClipAtTheBaseRate)
{
    // A tone at a prime frequency lands every harmonic and every folded image on its own bin. The aliases are
    // what is left of the second's energy after its DC and its harmonics below Nyquist are taken out.
    const auto aliasRatio = [](const std::vector<float>& y, double hz)
    {
        const std::size_t from = kRate / 2;
        double total = 0.0, mean = 0.0;
        for (std::size_t i = from; i < from + kRate; ++i)
            mean += y[i];
        mean /= kRate;
        for (std::size_t i = from; i < from + kRate; ++i)
            total += (y[i] - mean) * (y[i] - mean);
        total /= kRate;
        double harmonics = 0.0;
        for (double f = hz; f < kRate / 2.0; f += hz)
            harmonics += binPower(y, from, f); // the power of that component
        return std::max(total - harmonics, 1e-30) / harmonics;
    };
    for (double hz : {5003.0, 9973.0, 14983.0})
    {
        SCOPED_TRACE(hz);
        auto e = engine([](DistrowEngine::Params& p) { p.fuzz = 1.0f; p.gate = 0; p.tight = 0.0f; });
        const std::vector<float> in = sine(hz, 1.5, 0.5f);
        const double ours = aliasRatio(render(*e, in), hz);

        // The same tone hard-clipped at the base rate, as loud into the clip as the fuzz's first stage drives it.
        std::vector<float> naive(in);
        for (float& v : naive)
            v = std::clamp(20.0f * v, -1.0f, 1.0f);
        const double plain = aliasRatio(naive, hz);
        // Measured here: -29, -40 and -32 dB for the three tones, against -12, -7 and -7 dB for the plain clip.
        // What folds back is mostly the harmonics that land in the 32-tap half-band filters' transition band just
        // above 24 kHz (the 5th of 5 kHz), so the bound is 25 dB under the harmonics and 15 dB under the clip.
        const double oursDb = 10.0 * std::log10(ours);
        const double plainDb = 10.0 * std::log10(plain);
        EXPECT_LT(oursDb, -25.0);
        EXPECT_LT(oursDb, plainDb - 15.0) << "ours " << oursDb << " dB, plain " << plainDb << " dB";
    }
}

TEST(DistrowEngine, ANonFiniteSampleGivesOneZeroAndRestartsOnlyThatChannel)
{
    const std::vector<float> in = sine(330.0, 0.5, 0.4f);
    auto clean = engine();
    std::vector<float> cleanRight;
    const std::vector<float> cleanLeft = render(*clean, in, &cleanRight);

    auto e = engine();
    auto fresh = engine(); // a channel restarted at the poisoned sample plays on as a new one would
    std::vector<float> l(in), r(in);
    const std::size_t poisonAt = 6400;
    for (std::size_t start = 0; start < in.size(); start += 64)
    {
        e->updateCoeffs();
        if (start == poisonAt)
            e->left.stages[1].s1 = std::nan("");
        e->process(l.data() + start, r.data() + start, l.data() + start, r.data() + start, 64);
    }
    EXPECT_EQ(l[poisonAt], 0.0f);
    EXPECT_TRUE(std::all_of(l.begin(), l.end(), [](float v) { return std::isfinite(v); }));
    EXPECT_EQ(r, cleanRight) << "the right channel never noticed";
    EXPECT_EQ(std::vector<float>(l.begin(), l.begin() + poisonAt),
              std::vector<float>(cleanLeft.begin(), cleanLeft.begin() + poisonAt));

    // From the next sample on, the left channel is a freshly cleared one fed the rest of the input.
    std::vector<float> rest(in.begin() + poisonAt + 1, in.end());
    std::vector<float> fl(rest), fr(rest);
    fresh->updateCoeffs();
    fresh->process(fl.data(), fr.data(), fl.data(), fr.data(), static_cast<int>(fl.size()));
    double worst = 0.0;
    for (std::size_t i = 0; i < rest.size(); ++i)
        worst = std::max(worst, static_cast<double>(std::abs(fl[i] - l[poisonAt + 1 + i])));
    EXPECT_LT(worst, 1e-6);
    EXPECT_GT(rms(l, poisonAt + kRate / 10, in.size()), 0.01) << "and it plays on";
}

TEST(DistrowEngine, ARateOfZeroPreparesAsFortyEightKilohertzAndEveryFactorySettingStaysFinite)
{
    auto e = engine();
    e->prepare(0.0, 64);
    EXPECT_EQ(e->sampleRate, 48000.0f);

    // Knob extremes and every switch: the circuits always solve and nothing stops being finite.
    for (float knob : {0.0f, 1.0f})
        for (int diode = 0; diode < 3; ++diode)
            for (int pad = 0; pad < 2; ++pad)
                for (int gate = 0; gate < 3; ++gate)
                {
                    SCOPED_TRACE(testing::Message() << knob << " " << diode << " " << pad << " " << gate);
                    auto x = std::make_unique<DistrowEngine>();
                    x->params = {knob, knob, knob, knob, knob, knob, diode, pad, 2, gate};
                    x->prepare(44100.0, 64);
                    const std::vector<float> out = render(*x, sine(82.4, 0.1, 0.9f));
                    EXPECT_EQ(x->refusedDesigns, 0u);
                    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return std::isfinite(v); }));
                }
}

} // namespace

namespace
{

void openDiode(DistrowEngine::Params& p)
{
    p.diode = 1;
    p.ghost = 0;
}

void fullGhostGermanium(DistrowEngine::Params& p)
{
    p.diode = 2;
    p.ghost = 2;
    p.gate = 2;
    p.pad = 1;
}

} // namespace

// `process` runs both channels' cores side by side; each channel must come out exactly as `processSample` makes it
// alone, with different signals on the two sides and a knob moving (new filters in the middle of the run).
TEST(DistrowEngine, BothChannelsTogetherPlayBitForBitAsEachChannelAlone)
{
    for (auto adjust : {static_cast<void (*)(DistrowEngine::Params&)>(nullptr), &openDiode, &fullGhostGermanium})
    {
        auto together = engine(adjust);
        auto alone = engine(adjust);
        std::vector<float> l = sine(110.0, 0.5, 0.5f), r = sine(331.0, 0.5, 0.05f);
        for (std::size_t i = 0; i < r.size(); i += 97)
            r[i] += 0.3f; // clicks, so the right side's clippers take both of their branches
        std::vector<float> expectL(l.size()), expectR(r.size());
        for (std::size_t start = 0; start < l.size(); start += 64)
        {
            const int n = static_cast<int>(std::min<std::size_t>(64, l.size() - start));
            if (start == 6400)
                together->params.fuzz = alone->params.fuzz = 0.9f;
            together->updateCoeffs();
            alone->updateCoeffs();
            for (int i = 0; i < n; ++i)
            {
                expectL[start + i] = alone->processSample(alone->left, l[start + i]);
                expectR[start + i] = alone->processSample(alone->right, r[start + i]);
            }
            together->process(l.data() + start, r.data() + start, l.data() + start, r.data() + start, n);
        }
        EXPECT_EQ(l, expectL);
        EXPECT_EQ(r, expectR);
        EXPECT_EQ(together->left.clipMemory[5].antiderivative, alone->left.clipMemory[5].antiderivative);
        EXPECT_EQ(together->right.stages[3].s3, alone->right.stages[3].s3);
    }
}

// `process` runs a block in chunks, each chunk's core in stages over spans of steps; blocks of any length, short
// spans and several chunks in one call must still play exactly as one sample after another does.
TEST(DistrowEngine, BlocksOfAnyLengthPlayBitForBitAsOneSampleAtATime)
{
    for (auto adjust : {static_cast<void (*)(DistrowEngine::Params&)>(nullptr), &openDiode, &fullGhostGermanium})
    {
        auto blocks = engine(adjust);
        auto alone = engine(adjust);
        std::vector<float> l = sine(147.0, 0.25, 0.4f), r = sine(93.0, 0.25, 0.2f);
        std::vector<float> expectL(l.size()), expectR(r.size());
        std::size_t start = 0;
        for (const int n : {1, 2, 3, 5, 8, 13, 17, 31, 64, 65, 100, 129, 200, 1000})
        {
            SCOPED_TRACE(n);
            blocks->updateCoeffs();
            alone->updateCoeffs();
            for (int i = 0; i < n; ++i)
            {
                expectL[start + i] = alone->processSample(alone->left, l[start + i]);
                expectR[start + i] = alone->processSample(alone->right, r[start + i]);
            }
            blocks->process(l.data() + start, r.data() + start, l.data() + start, r.data() + start, n);
            EXPECT_TRUE(std::equal(expectL.begin() + start, expectL.begin() + start + n, l.begin() + start));
            EXPECT_TRUE(std::equal(expectR.begin() + start, expectR.begin() + start + n, r.begin() + start));
            start += static_cast<std::size_t>(n);
        }
        EXPECT_EQ(blocks->left.clipMemory[1].antiderivative, alone->left.clipMemory[1].antiderivative);
        EXPECT_EQ(blocks->right.stages[0].s1, alone->right.stages[0].s1);
        EXPECT_EQ(blocks->right.biasEnvelope, alone->right.biasEnvelope);
    }
}
