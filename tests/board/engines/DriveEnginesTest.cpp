// The drive pedals: the overdrive and the fuzz.
#include "StageTestSupport.h"

#include <gtest/gtest.h>

namespace quorrel_engines::test
{
namespace
{
using quorrel::HarnetEngine;

float gainOfDb(float db)
{
    return std::pow(10.0f, db / 20.0f);
}

TEST(Overdrive, PrepareAtZeroIsPrepareAt48k)
{
    PherrinAdapter stage;
    stage.prepare(0.0, 512);
    EXPECT_EQ(stage.engine.sampleRate, 48000.0);
    EXPECT_FLOAT_EQ(stage.engine.dcPole, std::exp(-2.0 * std::numbers::pi * 18.0 / 48000.0));
}

// The trim and the output divisor at both ends of DRIVE, and the level law; the smoothed values start on target.
TEST(Overdrive, TrimsDivisorsAndLevels)
{
    const struct
    {
        float drive, level, trimDb, divisor, levelGain;
    } cases[] = {{0.0f, 0.7f, 4.96f, 0.7f, 0.31785318f},
                 {1.0f, 0.7f, -2.62f, 1.6f, 0.31785318f},
                 {0.4f, 1.0f, 0.0f, 1.06f, 0.31785318f / 0.343f}};
    for (const auto& c : cases)
    {
        PherrinAdapter stage(c.drive, 0.5f, c.level);
        EXPECT_FLOAT_EQ(stage.engine.trim, gainOfDb(c.trimDb)) << c.drive;
        EXPECT_NEAR(stage.engine.outputTrim, gainOfDb(c.trimDb) / c.divisor, 1e-6) << c.drive;
        EXPECT_NEAR(stage.engine.smoothedLevel, c.levelGain, 1e-6) << c.level;
        EXPECT_FLOAT_EQ(stage.engine.preGain, 1.2f * std::pow(40.0f, c.drive));
    }
}

TEST(Overdrive, ConstantInputEndsInSilence)
{
    PherrinAdapter stage(1.0f, 0.5f, 1.0f);
    const auto out = render(stage, std::vector<float>(96000, 0.5f));
    EXPECT_LT(peak(out.left, 91200), 1e-4);
    EXPECT_LT(peak(out.right, 91200), 1e-4);
}

// Two equal drive-stage inputs in a row take the tanh branch instead of dividing by zero.
TEST(Overdrive, EqualConsecutiveDriveInputsTakeTheTanhBranch)
{
    PherrinAdapter stage;
    tolvane::pherrin::PherrinEngine::Channel ch;
    stage.engine.processSample(ch, 0.0f);                   // v goes from 0 to the 0.11 offset
    const float out = stage.engine.processSample(ch, 0.0f); // v stays at 0.11
    EXPECT_TRUE(std::isfinite(out));
    EXPECT_FLOAT_EQ(ch.previousShaped, std::tanh(0.11f));
    EXPECT_NEAR(ch.previousAntiderivative, std::log(std::cosh(0.11)), 1e-7);
}

// The quotient reuses the previous sample's ln(cosh); a drive state put back from outside (a reset, a copied
// channel) must be worked out afresh, so the sample after it is the same as on a channel that came there itself.
TEST(Overdrive, DriveStateSetFromOutsideIsNotTakenFromTheLastSample)
{
    PherrinAdapter stage(1.0f, 0.5f, 1.0f);
    tolvane::pherrin::PherrinEngine::Channel played;
    for (float x : {0.3f, -0.2f, 0.05f})
        stage.engine.processSample(played, x);
    played.previousDrive = 0.37f;
    auto fresh = played;
    fresh.exactFor = std::numeric_limits<float>::quiet_NaN(); // nothing stored: both ends are worked out
    EXPECT_EQ(stage.engine.processSample(played, 0.25f), stage.engine.processSample(fresh, 0.25f));
}

TEST(Overdrive, AntiderivativeIsLogCoshWithoutOverflow)
{
    for (double v : {-3.0, -0.5, 0.0, 0.2, 4.0})
        EXPECT_NEAR(tolvane::pherrin::PherrinEngine::antiderivative(v), std::log(std::cosh(v)), 1e-12) << v;
    EXPECT_NEAR(tolvane::pherrin::PherrinEngine::antiderivative(1000.0), 1000.0 - std::numbers::ln2, 1e-9);
}

// A pass works out the ln(cosh) of all its drive inputs in one vectorised loop, processSample one at a time: both give
// the same doubles, and both stay on ln(cosh) from silence to overload, across the exponent's hold at 40.
TEST(Overdrive, PassAndPerSampleAntiderivativesAgreeOnLogCosh)
{
    using tolvane::pherrin::PherrinEngine;
    std::vector<float> v = {0.0f, -0.0f,  1e-30f, 1e-40f, 0.11f, -0.5f, 0.98f,
                            3.0f, -17.0f, 39.9f,  40.0f,  40.1f, -1e3f, 3e38f};
    for (float x : noise(1000, 8.0f, 11))
        v.push_back(x);
    std::vector<double> pass(v.size());
    PherrinEngine::antiderivatives(v.data(), pass.data(), (int)v.size());
    for (std::size_t i = 0; i < v.size(); ++i)
    {
        const double a = std::abs((double)v[i]);
        const double exact = a < 20.0 ? std::log(std::cosh(a)) : a - std::numbers::ln2;
        EXPECT_EQ(pass[i], PherrinEngine::antiderivative(v[i])) << v[i];
        EXPECT_NEAR(pass[i], exact, 4e-15 * std::max(1.0, a)) << v[i];
    }
    const float inf = std::numeric_limits<float>::infinity();
    const float odd[] = {inf, -inf, std::numeric_limits<float>::quiet_NaN()};
    double fromOdd[3] = {};
    PherrinEngine::antiderivatives(odd, fromOdd, 3);
    EXPECT_EQ(fromOdd[0], (double)inf);
    EXPECT_EQ(fromOdd[1], (double)inf);
    EXPECT_TRUE(std::isnan(fromOdd[2]));
    EXPECT_EQ(PherrinEngine::antiderivative(-inf), (double)inf);
    EXPECT_TRUE(std::isnan(PherrinEngine::antiderivative(odd[2])));
}

// More drive means more harmonics of a clean sine; the trims keep the level within a few dB across DRIVE.
TEST(Overdrive, DriveAddsHarmonicsAtASteadyLevel)
{
    const auto in = sine(48000, 220.0, 48000.0, 0.3f);
    double low = 0.0, high = 0.0;
    std::vector<double> levels;
    for (float drive : {0.0f, 1.0f})
    {
        PherrinAdapter stage(drive, 1.0f, 0.7f);
        const auto out = render(stage, in);
        levels.push_back(20.0 * std::log10(rms(out.left, 24000)));
        // Third harmonic against the fundamental, by correlation over whole cycles.
        const auto amplitude = [&](double hz)
        {
            double s = 0.0, c = 0.0;
            for (std::size_t i = 24000; i < 48000; ++i)
            {
                s += out.left[i] * std::sin(2.0 * std::numbers::pi * hz * (double)i / 48000.0);
                c += out.left[i] * std::cos(2.0 * std::numbers::pi * hz * (double)i / 48000.0);
            }
            return std::hypot(s, c);
        };
        (drive == 0.0f ? low : high) = amplitude(660.0) / amplitude(220.0);
    }
    EXPECT_GT(high, 2.0 * low);
    EXPECT_LT(std::abs(levels[0] - levels[1]), 6.0);
}

TEST(Fuzz, GainTargetsAndTrimsAtTheEnds)
{
    EXPECT_FLOAT_EQ(HarnetEngine::gainTarget(0.0f), 2.0f);
    EXPECT_NEAR(HarnetEngine::gainTarget(1.0f), 240.0f, 1e-3f);
    EXPECT_FLOAT_EQ(lookupTrimDb(HarnetEngine::kFuzzTrimDb, 0.0f), 16.52f);
    EXPECT_FLOAT_EQ(lookupTrimDb(HarnetEngine::kFuzzTrimDb, 1.0f), -2.8f);
}

// After reset the gain starts again from 2 and glides to its target with the 10 ms smoother.
TEST(Fuzz, GainGlidesFromTwoAfterReset)
{
    GenericAdapter<HarnetEngine> stage(1.0f, 0.5f, 0.7f);
    render(stage, noise(4800, 0.1f));
    EXPECT_NEAR(stage.engine.gain, 240.0 - 238.0 * std::exp(-10.0), 0.01);
    stage.reset();
    EXPECT_EQ(stage.engine.gain, 2.0f);
    EXPECT_EQ(stage.engine.smoothedLevel, HarnetEngine::kStartLevel);
    render(stage, std::vector<float>(480, 0.0f));
    EXPECT_NEAR(stage.engine.gain, 240.0 - 238.0 * std::exp(-1.0), 0.05);
}

TEST(Fuzz, ClipperNeverExceedsOne)
{
    float worst = 0.0f;
    for (float v = -1000.0f; v <= 1000.0f; v += 0.037f)
        worst = std::max(worst, std::abs(HarnetEngine::clip(v)));
    for (float v : {1e30f, -1e30f, std::numeric_limits<float>::max()})
        worst = std::max(worst, std::abs(HarnetEngine::clip(v)));
    EXPECT_LE(worst, 1.0f);
    EXPECT_GT(worst, 0.999f);
}

// The fuzz drops what lies below about 100 Hz before clipping: a 40 Hz tone comes out far quieter than 400 Hz.
TEST(Fuzz, LowsAreSplitOffBeforeTheClipper)
{
    const auto level = [](double hz)
    {
        GenericAdapter<HarnetEngine> stage(0.2f, 0.5f, 0.7f);
        const auto out = render(stage, sine(48000, hz, 48000.0, 0.05f));
        return rms(out.left, 24000);
    };
    EXPECT_LT(level(40.0), 0.5 * level(400.0));
}

} // namespace
} // namespace quorrel_engines::test
