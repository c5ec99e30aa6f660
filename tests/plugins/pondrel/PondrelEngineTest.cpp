// Pondrel's sound without JUCE, on rendered buffers: the band filters against an independent evaluation, the
// ramps, the design that makes the bank draw the slider curve, the level match, the meters and the capture.
#include "plugins/pondrel/PondrelEngine.h"
#include "tests/plugins/pondrel/CraftedCapture.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <random>
#include <vector>

namespace
{
using namespace pondrel;

constexpr double kTwoPi = 2.0 * std::numbers::pi;

std::vector<float> noise(int n, unsigned seed = 1, float amplitude = 0.25f)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    std::vector<float> out(static_cast<std::size_t>(n));
    for (float& s : out)
        s = dist(random);
    return out;
}

std::vector<float> sine(double hz, double rate, int n, float amplitude = 0.25f)
{
    std::vector<float> out(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        out[static_cast<std::size_t>(i)] = amplitude * static_cast<float>(std::sin(kTwoPi * hz * i / rate));
    return out;
}

double rms(const float* x, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += double(x[i]) * x[i];
    return std::sqrt(sum / n);
}

/** The bank's total response in dB at `hz` for band gains `g`. */
double bankDb(const double* g, double hz, double rate)
{
    double sum = 0.0;
    for (int i = 0; i < kBands; ++i)
        sum += responseDb(bandCoeffs(i, g[i], rate), kTwoPi * hz / rate);
    return sum;
}

/** The frequency (Hz) between lo and hi where the peak of band `band` at gain `g` crosses `db`. */
double crossing(int band, double g, double rate, double lo, double hi, double db)
{
    const Biquad f = bandCoeffs(band, g, rate);
    const auto at = [&](double hz) { return responseDb(f, kTwoPi * hz / rate) - db; };
    const bool rising = at(lo) < 0.0;
    for (int i = 0; i < 200; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        ((at(mid) < 0.0) == rising ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

Curve curveOf(std::array<float, kBands> bands, float level = 0.0f, bool match = true)
{
    Curve c;
    c.bands = bands;
    c.level = level;
    c.match = match;
    return c;
}

/** Steps the engine until it stops ramping; the number of steps taken. */
int stepsToSettle(Engine& engine)
{
    int steps = 0;
    while (engine.ramping && steps < 10000)
    {
        engine.step();
        ++steps;
    }
    return steps;
}

class AtRate : public ::testing::TestWithParam<double>
{
};

INSTANTIATE_TEST_SUITE_P(Rates, AtRate, ::testing::Values(48000.0, 44100.0));

// ---------------------------------------------------------------------------------------------------------------
// Filters

TEST_P(AtRate, ShelvesMatchTheCookbookAtTheirCornersAndPeaksTheirStatedShape)
{
    const double rate = GetParam();
    for (const double g : {-12.0, -3.0, 0.5, 6.0, 17.0})
    {
        // Shelves: the cookbook's shelf of slope 1, designed independently, at the stated corners.
        const Biquad low = bandCoeffs(0, g, rate);
        const auto lowRef = tolvane::dsp::Biquad<double>::lowShelf(rate, 141.421356, g, 1.0 / std::sqrt(2.0));
        const Biquad high = bandCoeffs(6, g, rate);
        const auto highRef = tolvane::dsp::Biquad<double>::highShelf(rate, 4525.483407187808, g, 1.0 / std::sqrt(2.0));
        for (const auto& [ours, theirs] : {std::pair{low, lowRef}, std::pair{high, highRef}})
        {
            EXPECT_NEAR(ours.b0, theirs.b0, 1e-9);
            EXPECT_NEAR(ours.b1, theirs.b1, 1e-9);
            EXPECT_NEAR(ours.b2, theirs.b2, 1e-9);
            EXPECT_NEAR(ours.a1, theirs.a1, 1e-9);
            EXPECT_NEAR(ours.a2, theirs.a2, 1e-9);
        }
        // A slope-1 shelf passes half its gain at its corner; the far side carries the whole gain.
        EXPECT_NEAR(responseDb(low, kTwoPi * 141.421356 / rate), g / 2.0, 1e-6);
        EXPECT_NEAR(responseDb(high, kTwoPi * 4525.483407187808 / rate), g / 2.0, 1e-6);
        EXPECT_NEAR(responseDb(low, kTwoPi * 2.0 / rate), g, 0.01);

        // Peaks: the full gain at the centre, 30 % of it at edges 1.5 centres apart (in angular frequency).
        for (int band = 1; band <= 5; ++band)
        {
            const double centre = kCentres[static_cast<std::size_t>(band)];
            const Biquad peak = bandCoeffs(band, g, rate);
            EXPECT_NEAR(responseDb(peak, kTwoPi * centre / rate), g, 1e-9) << band;
            const double lower = crossing(band, g, rate, 1.0, centre, 0.3 * g);
            const double upper = crossing(band, g, rate, centre, rate / 2.0 - 1.0, 0.3 * g);
            EXPECT_NEAR((upper - lower) / centre, 1.5, 1e-6) << band << " at " << g << " dB";
        }
    }
}

TEST(PondrelFilters, AGainWithinABillionthOfADecibelIsTheIdentity)
{
    for (int band = 0; band < kBands; ++band)
        for (const double g : {0.0, 9e-10, -9e-10})
        {
            const Biquad f = bandCoeffs(band, g, 48000.0);
            EXPECT_EQ(f.b0, 1.0);
            EXPECT_EQ(f.b1, 0.0);
            EXPECT_EQ(f.b2, 0.0);
            EXPECT_EQ(f.a1, 0.0);
            EXPECT_EQ(f.a2, 0.0);
        }
    EXPECT_NE(bandCoeffs(3, 2e-9, 48000.0).b0, 1.0);
}

/** A biquad's poles lie inside the unit circle (the stability triangle of a1 and a2). */
template <typename F>
bool stable(const F& f)
{
    return std::isfinite(f.a1) && std::isfinite(f.a2) && std::abs(f.a2) < 1.0 && std::abs(f.a1) < 1.0 + f.a2;
}

TEST(PondrelFilters, EveryBandAndMeterFilterIsStableAtLowRates)
{
    // At 8 kHz the 3.2 kHz peak's bandwidth and the 4.5 kHz shelf corner pass the Nyquist limit; at 11.025 kHz
    // the meter's 6.4 kHz band does.
    for (const double rate : {8000.0, 9600.0, 11025.0, 22050.0})
    {
        for (int band = 0; band < kBands; ++band)
            for (const double g : {-36.0, -6.0, 6.0, 36.0})
            {
                const Biquad f = bandCoeffs(band, g, rate);
                EXPECT_TRUE(stable(f)) << rate << " Hz, band " << band << ", " << g << " dB";
                // The centre keeps its gain as long as it lies below the clamp.
                if (band > 0 && band < kBands - 1 && kCentres[static_cast<std::size_t>(band)] < 0.3 * rate)
                    EXPECT_NEAR(responseDb(f, kTwoPi * kCentres[static_cast<std::size_t>(band)] / rate), g, 1e-9);
            }
        BandMeter meter;
        meter.prepare(rate);
        for (const auto& f : meter.filters)
            EXPECT_TRUE(stable(f)) << rate;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Engine: ramps and designs

TEST_P(AtRate, AFlatCurvePassesTheSignalBitForBit)
{
    for (const bool match : {true, false})
    {
        Engine engine;
        engine.prepare(GetParam(), 4096);
        engine.retarget(curveOf({}, 0.0f, match), false);
        for (double g : engine.targetDb)
            EXPECT_EQ(g, 0.0);
        EXPECT_EQ(engine.targetOutGain, 1.0);
        const std::vector<float> in = noise(4000);
        std::vector<float> left = in, right = in;
        engine.process(left.data(), right.data(), static_cast<int>(left.size()));
        EXPECT_EQ(left, in);
        EXPECT_EQ(right, in);
    }
}

TEST_P(AtRate, RampsTakeFiftyMillisecondsPerTwentyFourDecibels)
{
    const double rate = GetParam();
    Engine engine;
    engine.prepare(rate, 4096);
    EXPECT_EQ(engine.rampSteps, rate == 48000.0 ? 75 : 69);

    // +12 dB on one band from flat: ceil(12 / (24 / rampSteps)) steps.
    engine.retarget(curveOf({}), false);
    stepsToSettle(engine);
    engine.targetDb.fill(0.0);
    engine.targetDb[3] = 12.0;
    engine.ramping = true;
    const int expected = static_cast<int>(std::ceil(12.0 / (24.0 / engine.rampSteps)));
    EXPECT_EQ(stepsToSettle(engine), expected);
    EXPECT_EQ(engine.gainDb[3], 12.0);
    if (rate == 48000.0)
    {
        EXPECT_EQ(expected, 38);
        // Through process: 38 sub-blocks of 32 samples.
        Engine rendered;
        rendered.prepare(rate, 4096);
        rendered.retarget(curveOf({}), false);
        rendered.targetDb[3] = 12.0;
        rendered.ramping = true;
        std::vector<float> buffer(1216 - 32, 0.1f);
        rendered.process(buffer.data(), nullptr, static_cast<int>(buffer.size()));
        EXPECT_LT(rendered.gainDb[3], 12.0);
        buffer.assign(32, 0.1f);
        rendered.process(buffer.data(), nullptr, 32);
        EXPECT_EQ(rendered.gainDb[3], 12.0);
    }

    // A 0.3 dB change lands in one step.
    engine.targetDb[3] = 12.3;
    engine.ramping = true;
    EXPECT_EQ(stepsToSettle(engine), 1);

    // The output gain from 1 to 2 with the level match off.
    Engine gain;
    gain.prepare(rate, 4096);
    gain.retarget(curveOf({}, static_cast<float>(20.0 * std::log10(2.0)), false), false);
    EXPECT_NEAR(gain.targetOutGain, 2.0, 1e-6);
    const int gainSteps = stepsToSettle(gain);
    EXPECT_EQ(gainSteps, static_cast<int>(std::ceil(1.0 / (4.0 / gain.rampSteps))));
    if (rate == 48000.0)
        EXPECT_EQ(gainSteps, 19);
}

TEST(PondrelEngine, OnlyAChangeAboveFortyNineThousandthsOfADecibelRedesigns)
{
    Engine engine;
    engine.prepare(48000.0, 4096);
    Curve curve = curveOf({0, -1, -2, -1, 0, 1, 0});
    EXPECT_TRUE(engine.retarget(curve, false)); // the first block after prepare always designs
    EXPECT_FALSE(engine.retarget(curve, false));
    struct Case
    {
        int band; // -1: the level
        float delta;
        bool redesigns;
    };
    for (const Case c : {Case{2, 0.04f, false}, Case{2, 0.1f, true}, Case{-1, 0.04f, false}, Case{-1, 0.1f, true}})
    {
        Curve moved = curve;
        (c.band < 0 ? moved.level : moved.bands[static_cast<std::size_t>(c.band)]) += c.delta;
        Engine e;
        e.prepare(48000.0, 4096);
        e.retarget(curve, false);
        EXPECT_EQ(e.retarget(moved, false), c.redesigns) << c.band << " by " << c.delta;
    }
    Curve unmatched = curve;
    unmatched.match = false;
    EXPECT_TRUE(engine.retarget(unmatched, false));
    EXPECT_TRUE(engine.retarget(unmatched, true));
    engine.prepare(48000.0, 4096);
    EXPECT_TRUE(engine.retarget(unmatched, true));
}

TEST_P(AtRate, BypassRampsToFlatAndThenPassesTheInputExactly)
{
    const double rate = GetParam();
    Engine engine;
    engine.prepare(rate, 4096);
    const std::vector<float> in = noise(static_cast<int>(rate), 3);
    std::vector<float> left = in, right = in;
    engine.retarget(curveOf({6, -6, 6, -6, 6, -6, 6}, 3.0f), false);
    engine.process(left.data(), right.data(), 9600);
    EXPECT_FALSE(engine.ramping);
    EXPECT_GT(rms(left.data() + 4800, 4800) / rms(in.data() + 4800, 4800), 1.1);

    engine.retarget(curveOf({6, -6, 6, -6, 6, -6, 6}, 3.0f), true);
    const int rampSamples = engine.rampSteps * Engine::kSubBlock;
    engine.process(left.data() + 9600, right.data() + 9600, static_cast<int>(in.size()) - 9600);
    // Within the ramp time and two samples for the last state words to empty, the output is the input.
    const std::size_t from = 9600 + static_cast<std::size_t>(rampSamples) + 2;
    for (std::size_t i = from; i < in.size(); ++i)
        ASSERT_EQ(left[i], in[i]) << i;
    EXPECT_EQ(std::vector<float>(right.begin() + static_cast<long>(from), right.end()),
              std::vector<float>(in.begin() + static_cast<long>(from), in.end()));
}

// ---------------------------------------------------------------------------------------------------------------
// Design

TEST_P(AtRate, TheBankDrawsTheSliderCurveOnTheGrid)
{
    const double rate = GetParam();
    Design design;
    design.prepare(rate);
    EXPECT_DOUBLE_EQ(design.grid[0], 100.0);
    EXPECT_DOUBLE_EQ(design.grid[12], 6400.0);
    for (int k = 1; k < kGridPoints; k += 2)
        EXPECT_NEAR(design.grid[k], 100.0 * std::pow(2.0, k / 2.0), 1e-9);

    double zeros[kBands];
    const float flat[kBands] = {};
    design.solve(flat, zeros);
    for (double g : zeros)
        EXPECT_EQ(g, 0.0);

    // Five factory rows, then a lone band, every slider at the top and seeded random curves. Seven gains
    // fitted to thirteen points leave a residue: on the factory curves it stays below 0.35 dB (measured: at
    // most 0.33); on the extreme ones (alternating random curves over the whole range) below 1.5 dB (measured:
    // at most 1.01), small beside the 24 dB the sliders span and a third of the slider curve's own half-octave
    // interpolation step on such curves.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> slider(-12.0f, 12.0f);
    std::vector<std::array<float, kBands>> curves{
        {0, -1, -2, -1, 0, 1, 0}, {-3, -1, 2, 4, 3, 1, -1}, {3, 1, -3, -6, -3, 2, 2},    {0, 0, 0, 0, -1, -3, -6},
        {-6, -3, -3, 0, 1, 2, 2}, {0, 0, 0, 12, 0, 0, 0},   {12, 12, 12, 12, 12, 12, 12}};
    for (int i = 0; i < 20; ++i)
    {
        std::array<float, kBands> c{};
        for (float& v : c)
            v = std::round(slider(random) * 10.0f) / 10.0f;
        curves.push_back(c);
    }
    double worstSmooth = 0.0;
    for (const auto& c : curves)
    {
        double g[kBands];
        design.solve(c.data(), g);
        double worst = 0.0;
        for (int j = 0; j < kGridPoints; ++j)
        {
            const double target =
                j % 2 == 0 ? c[static_cast<std::size_t>(j / 2)]
                           : (c[static_cast<std::size_t>(j / 2)] + c[static_cast<std::size_t>(j / 2 + 1)]) * 0.5;
            worst = std::max(worst, std::abs(bankDb(g, design.grid[static_cast<std::size_t>(j)], rate) - target));
        }
        EXPECT_LT(worst, 1.5) << c[0] << " " << c[1] << " " << c[2] << " " << c[3];
        if (&c - curves.data() < 5)
            worstSmooth = std::max(worstSmooth, worst);
        for (double v : g)
            EXPECT_TRUE(v >= -36.0 && v <= 36.0);
    }
    EXPECT_LT(worstSmooth, 0.35);

    // Far outside the sliders' range the result is still clamped.
    const float extreme[kBands] = {100, -100, 100, -100, 100, -100, 100};
    double g[kBands];
    design.solve(extreme, g);
    for (double v : g)
        EXPECT_TRUE(v >= -36.0 && v <= 36.0) << v;
}

TEST_P(AtRate, TheRenderedBankAgreesWithItsComputedResponse)
{
    const double rate = GetParam();
    Engine engine;
    engine.prepare(rate, 4096);
    const Curve lead = curveOf({-3, -1, 2, 4, 3, 1, -1}, 0.0f, false);
    engine.retarget(lead, false);
    for (int j = 0; j < kGridPoints; j += 3)
    {
        Engine e;
        e.prepare(rate, 4096);
        e.retarget(lead, false);
        const double hz = e.design.grid[static_cast<std::size_t>(j)];
        std::vector<float> x = sine(hz, rate, static_cast<int>(rate / 2));
        const std::vector<float> in = x;
        e.process(x.data(), nullptr, static_cast<int>(x.size()));
        const int tail = static_cast<int>(rate / 4);
        const double measured =
            20.0 * std::log10(rms(x.data() + x.size() - tail, tail) / rms(in.data() + in.size() - tail, tail));
        EXPECT_NEAR(measured, bankDb(e.targetDb.data(), hz, rate), 0.02) << hz;
    }
}

TEST_P(AtRate, TheLevelMatchIsTheNegatedWeightedPowerGain)
{
    Design design;
    design.prepare(GetParam());
    const double zeros[kBands] = {};
    EXPECT_EQ(design.matchDb(zeros), 0.0);

    // A bank set for +6 dB everywhere raises every grid point by 6 dB within the fit's residue.
    const float six[kBands] = {6, 6, 6, 6, 6, 6, 6};
    double g[kBands];
    design.solve(six, g);
    double residue = 0.0;
    for (double hz : design.grid)
        residue = std::max(residue, std::abs(bankDb(g, hz, GetParam()) - 6.0));
    EXPECT_LT(residue, 0.3);
    EXPECT_NEAR(design.matchDb(g), -6.0, residue + 1e-9);
}

TEST(PondrelDesign, InvertAndPseudoInverseKeepTheirEdgeCases)
{
    Matrix7 identity{};
    for (int i = 0; i < kBands; ++i)
        identity[i][i] = 1.0;
    Matrix7 out;
    Design::invert(identity, out);
    EXPECT_EQ(out, identity);

    // A zero first column: the zero pivot counts as 1e-12, the result is huge but finite.
    Matrix7 singular = identity;
    singular[0][0] = 0.0;
    Design::invert(singular, out);
    EXPECT_NEAR(out[0][0], 1e12, 1.0);
    for (const auto& row : out)
        for (double v : row)
            EXPECT_TRUE(std::isfinite(v));

    // Two rows tie for the pivot of a column: the upper one is taken, and the inverse is right.
    Matrix7 tie = identity;
    tie[0] = {2, 1, 0, 0, 0, 0, 0};
    tie[1] = {-2, 3, 0, 0, 0, 0, 0};
    Design::invert(tie, out);
    for (int r = 0; r < kBands; ++r)
        for (int c = 0; c < kBands; ++c)
        {
            double sum = 0.0;
            for (int k = 0; k < kBands; ++k)
                sum += tie[r][k] * out[k][c];
            EXPECT_NEAR(sum, r == c ? 1.0 : 0.0, 1e-12);
        }
    EXPECT_DOUBLE_EQ(out[0][0], 3.0 / 8.0);

    // The pseudo-inverse of orthonormal columns is their transpose.
    Matrix13x7 a{};
    std::mt19937 random(5);
    std::normal_distribution<double> dist;
    for (int c = 0; c < kBands; ++c)
    {
        for (int j = 0; j < kGridPoints; ++j)
            a[j][c] = dist(random);
        for (int p = 0; p < c; ++p)
        {
            double dot = 0.0;
            for (int j = 0; j < kGridPoints; ++j)
                dot += a[j][c] * a[j][p];
            for (int j = 0; j < kGridPoints; ++j)
                a[j][c] -= dot * a[j][p];
        }
        double norm = 0.0;
        for (int j = 0; j < kGridPoints; ++j)
            norm += a[j][c] * a[j][c];
        for (int j = 0; j < kGridPoints; ++j)
            a[j][c] /= std::sqrt(norm);
    }
    Matrix7x13 p;
    Design::pinv(a, p);
    for (int i = 0; i < kBands; ++i)
        for (int j = 0; j < kGridPoints; ++j)
            EXPECT_NEAR(p[i][j], a[j][i], 1e-12);
}

// ---------------------------------------------------------------------------------------------------------------
// Meters and the capture

TEST_P(AtRate, SilenceFallsFortyDecibelsASecondToTheFloor)
{
    const double rate = GetParam();
    BandMeter meter;
    meter.prepare(rate);
    for (float v : meter.levelView)
        EXPECT_EQ(v, BandMeter::kFloorDb);

    std::vector<float> loud = noise(480, 2, 0.9f);
    meter.feed(loud.data(), 480);
    std::array<double, kBands> start = meter.levelDb;
    for (double v : start)
        EXPECT_GT(v, -40.0);

    const std::vector<float> silence(480, 0.0f);
    const int blocks = static_cast<int>(std::lround(0.25 * rate / 480)); // about a quarter of a second
    for (int b = 0; b < blocks; ++b)
        meter.feed(silence.data(), 480);
    for (int i = 0; i < kBands; ++i)
    {
        const double expected = std::max(start[static_cast<std::size_t>(i)] - 40.0 * blocks * 480 / rate, -66.0);
        // The band filters still ring for a moment after the noise stops; from then on the fall is exact.
        EXPECT_NEAR(meter.levelDb[static_cast<std::size_t>(i)], expected, 1e-6) << i;
    }
    for (int b = 0; b < static_cast<int>(rate / 480) * 3; ++b)
        meter.feed(silence.data(), 480);
    for (float v : meter.levelView)
        EXPECT_EQ(v, BandMeter::kFloorDb);

    // n = 0 changes nothing.
    const auto before = meter.levelDb;
    meter.feed(loud.data(), 0);
    EXPECT_EQ(meter.levelDb, before);
}

TEST_P(AtRate, ACaptureCountsOnlyAudibleBlocksAndEndsInTheBlockThatCrossesFourSeconds)
{
    const double rate = GetParam();
    BandMeter meter;
    meter.prepare(rate);
    meter.requestStart();
    EXPECT_FALSE(meter.capturing.load()); // applied by the audio thread's next block
    const int block = 441;
    const std::vector<float> playing = noise(block, 4);
    const std::vector<float> quiet(block, 1e-5f); // about -100 dB: not counted
    int blocks = 0;
    const auto length = static_cast<std::int64_t>(4.0 * rate);
    while (!meter.done.load() && blocks < 100000)
    {
        // Notes with pauses: the first quiet block still carries the band filters' ringing and may count;
        // the pause's later blocks never do.
        const int phase = blocks % 5;
        const std::int64_t before = meter.captureCount;
        meter.feed(phase < 2 ? playing.data() : quiet.data(), block);
        if (phase < 2)
            EXPECT_EQ(meter.captureCount, before + block);
        else if (phase > 2)
            EXPECT_EQ(meter.captureCount, before);
        ++blocks;
        if (!meter.done.load())
            EXPECT_LT(meter.captureCount, length);
    }
    EXPECT_TRUE(meter.captureFinished());
    EXPECT_FALSE(meter.capturing.load());
    EXPECT_GE(meter.captureCount, length);
    EXPECT_LT(meter.captureCount - block, length);
    EXPECT_EQ(meter.progress.load(), 1.0f);

    // A new request starts from nothing at the next block; a cancel stops it there.
    meter.requestStart();
    EXPECT_FALSE(meter.captureFinished());
    meter.feed(playing.data(), block);
    EXPECT_EQ(meter.captureCount, block);
    meter.requestCancel();
    meter.feed(playing.data(), block);
    EXPECT_FALSE(meter.capturing.load());
    EXPECT_EQ(meter.captureCount, block);
    EXPECT_EQ(meter.progress.load(), 0.0f);
}

TEST(PondrelLearn, TheMatchTurnsTheShapeDifferenceIntoTenthsOfADecibel)
{
    // Equal corrected levels for guitar 1; guitar 2 equal but band 4 3 dB higher. The sums are what the band
    // filters would measure of those levels (their overlap put back in).
    BandMeter meter;
    meter.prepare(48000.0);
    const auto capture = [&meter](const std::array<double, kBands>& levelsDb)
    {
        pondrel::test::craftCapture(meter, levelsDb);
        return captureShape(meter);
    };
    const auto first = capture(pondrel::test::kEvenGuitar);
    for (float v : first)
        EXPECT_NEAR(v, 0.0f, 1e-4f);
    const auto second = capture(pondrel::test::kMidGuitar);
    const auto gains = matchGains(first, second);
    for (int k = 0; k < kBands; ++k)
    {
        EXPECT_FLOAT_EQ(gains[static_cast<std::size_t>(k)], k == 3 ? -2.6f : 0.4f) << k;
        EXPECT_FLOAT_EQ(gains[static_cast<std::size_t>(k)] * 10.0f,
                        std::round(gains[static_cast<std::size_t>(k)] * 10.0f));
    }

    // Beyond 12 dB the gains stop at the sliders' range; halves round away from zero.
    std::array<float, kBands> far{};
    far[0] = 30.0f;
    far[1] = -30.0f;
    far[2] = 0.25f;
    far[3] = -0.25f;
    const auto clamped = matchGains(far, {});
    EXPECT_EQ(clamped[0], 12.0f);
    EXPECT_EQ(clamped[1], -12.0f);
    EXPECT_FLOAT_EQ(clamped[2], 0.3f);
    EXPECT_FLOAT_EQ(clamped[3], -0.3f);
}

TEST(PondrelLearn, ACaptureOfRenderedNoiseFindsABoostedBand)
{
    // Guitar 1: white noise. Guitar 2: the same noise through a +6 dB peak at 800 Hz. The match cuts band 4
    // and leaves the rest near each other.
    const double rate = 48000.0;
    const auto captured = [rate](bool boosted)
    {
        Engine engine;
        engine.prepare(rate, 4096);
        std::array<float, kBands> bands{};
        if (boosted)
            bands[3] = 6.0f;
        engine.retarget(curveOf(bands, 0.0f, false), false);
        engine.targetDb.fill(0.0);
        engine.targetDb[3] = boosted ? 6.0 : 0.0;
        engine.meterIn.requestStart();
        std::vector<float> x = noise(static_cast<int>(rate * 4.2), 9);
        for (std::size_t at = 0; at + 512 <= x.size() && !engine.meterIn.done.load(); at += 512)
        {
            engine.process(x.data() + at, nullptr, 512);
            engine.meterIn.feed(x.data() + at, 512);
        }
        EXPECT_TRUE(engine.meterIn.captureFinished());
        return captureShape(engine.meterIn);
    };
    const auto reference = captured(false);
    const auto gains = matchGains(reference, captured(true));
    EXPECT_LT(gains[3], -3.0f);
    for (int k : {0, 1, 5, 6})
        EXPECT_GT(gains[static_cast<std::size_t>(k)], -0.5f) << k;
}

} // namespace

TEST(PondrelEngine, ResetPlaysAsAFreshPreparationAndKeepsTheCapture)
{
    // One engine plays a curve and starts a capture, then is reset; another is only prepared. Given the same
    // record and input from there on, both render the same samples and show the same meters.
    Engine played, fresh;
    played.prepare(48000.0, 256);
    fresh.prepare(48000.0, 256);
    const std::vector<float> in = noise(9600, 5);
    std::vector<float> left(in.size()), right(in.size());
    played.setParams({curveOf({6, -6, 6, -6, 6, -6, 6}, 3.0f), false});
    played.meterIn.requestStart();
    played.process(in.data(), in.data() + 1, left.data(), right.data(), 4800);
    ASSERT_GT(played.meterIn.captureCount, 0);
    const std::int64_t captured = played.meterIn.captureCount;

    played.reset();
    EXPECT_EQ(played.meterIn.captureCount, captured);
    EXPECT_FALSE(played.ramping);
    const Engine::Params record{curveOf({-3, 2, 0, 1, -2, 4, 1}, -1.0f), false};
    std::vector<float> freshLeft(in.size()), freshRight(in.size());
    for (Engine* e : {&played, &fresh})
        e->setParams(record);
    played.process(in.data(), in.data() + 1, left.data(), right.data(), 4800);
    fresh.process(in.data(), in.data() + 1, freshLeft.data(), freshRight.data(), 4800);
    EXPECT_EQ(std::vector<float>(left.begin(), left.begin() + 4800),
              std::vector<float>(freshLeft.begin(), freshLeft.begin() + 4800));
    EXPECT_EQ(std::vector<float>(right.begin(), right.begin() + 4800),
              std::vector<float>(freshRight.begin(), freshRight.begin() + 4800));
    for (std::size_t k = 0; k < kBands; ++k)
        EXPECT_EQ(played.meterOut.levelView[k].load(), fresh.meterOut.levelView[k].load()) << k;
}

TEST(PondrelEngine, OneInputOnBothSidesIsFilteredOnceAndCopied)
{
    // A mono output hands the engine one channel as both inputs: both outputs are that channel filtered, the
    // same as the left of a stereo render of it.
    Engine mono, stereo;
    mono.prepare(48000.0, 256);
    stereo.prepare(48000.0, 256);
    const Engine::Params record{curveOf({4, 0, -3, 2, 0, -1, 5}, 2.0f), false};
    mono.setParams(record);
    stereo.setParams(record);
    const std::vector<float> in = noise(4800, 9);
    const std::vector<float> other = noise(4800, 10);
    std::vector<float> l(in.size()), r(in.size()), sl(in.size()), sr(in.size());
    mono.process(in.data(), in.data(), l.data(), r.data(), 4800);
    stereo.process(in.data(), other.data(), sl.data(), sr.data(), 4800);
    EXPECT_EQ(l, sl);
    EXPECT_EQ(r, l);
    EXPECT_NE(sr, sl);
}
