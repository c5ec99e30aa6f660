// The coefficients `updateCoeffs` derives from the parameter record, against the figures the circuit gives.
#include "tests/plugins/sodrin/EngineSupport.h"

#include <gtest/gtest.h>

namespace
{
using sodrin::Biquad;
using sodrin::SodrinEngine;
using tolvane::test::preparedEngine;
using tolvane::test::response;

constexpr double kPi = std::numbers::pi;

std::unique_ptr<SodrinEngine> engineWith(const SodrinEngine::Params& p, float rate = 48000.0f)
{
    auto engine = std::make_unique<SodrinEngine>();
    engine->params = p;
    engine->prepare(rate, 64);
    return engine;
}

double decibels(double gain)
{
    return 20.0 * std::log10(gain);
}

void expectSameBiquad(const Biquad& a, const Biquad& b, double tolerance, const std::string& what)
{
    EXPECT_NEAR(a.b0, b.b0, tolerance) << what;
    EXPECT_NEAR(a.b1, b.b1, tolerance) << what;
    EXPECT_NEAR(a.b2, b.b2, tolerance) << what;
    EXPECT_NEAR(a.a1, b.a1, tolerance) << what;
    EXPECT_NEAR(a.a2, b.a2, tolerance) << what;
}

TEST(SodrinCoeffs, LiteMakeUpGainFollowsItsTableAndOtherModesHaveNone)
{
    const double out[]{1.1, 0.95, 0.95, 1.13};
    struct Case
    {
        float drive;
        double liteDb;
    };
    for (const Case c : {Case{0.05f, 17.1}, Case{0.325f, 10.65}, Case{1.0f, 2.6}, Case{0.55f, 6.1}})
        for (int mode = 0; mode < 4; ++mode)
        {
            SodrinEngine::Params p;
            p.mode = mode;
            p.drive = c.drive;
            auto engine = engineWith(p);
            const double makeUp = decibels(engine->outputGain / (0.2 * out[mode]));
            EXPECT_NEAR(makeUp, mode == 0 ? c.liteDb : 0.0, 1e-4) << "mode " << mode << " drive " << c.drive;
        }
}

TEST(SodrinCoeffs, LowFullyUpResonatesNear69HzWithACentreGainOf6)
{
    SodrinEngine::Params p;
    p.low = 1.0f;
    auto engine = engineWith(p);
    const Biquad& lowFilter = engine->left.tone[1];
    double peakHz = 0.0;
    double peakGain = 0.0;
    for (double f = 20.0; f < 300.0; f += 0.05)
    {
        const double g = std::abs(response(lowFilter, f, 48000.0));
        if (g > peakGain)
            peakGain = g, peakHz = f;
    }
    // ω0 = √(3130478340 / 16500) rad/s; the centre gain is 27272727.3 / 4545454.55 = 6.
    EXPECT_NEAR(peakHz, std::sqrt(3130478340.0 / 16500.0) / (2.0 * kPi), 1.0);
    EXPECT_NEAR(peakGain, 6.0, 0.02);
}

TEST(SodrinCoeffs, HighFullyDownUsesFortyOhms)
{
    // The treble pot never goes below 40 Ω: τ = 4.7e-9 · 40 s, and the corner is then clamped to 0.4·fs.
    for (const float rate : {44100.0f, 48000.0f, 96000.0f})
    {
        SodrinEngine::Params p;
        p.high = 0.0f;
        auto engine = engineWith(p, rate);
        const double tau = 4.7e-9 * 40.0;
        const double fc = 0.4 * rate;
        const double k = 2.0 * kPi * fc / std::tan(kPi * fc / rate);
        const double a0 = 0.00047 * k + 1.0;
        const Biquad& high = engine->left.tone[0];
        EXPECT_NEAR(high.b0, (tau * k + 1.0) / a0, 1e-6);
        EXPECT_NEAR(high.b1, 2.0 / a0, 1e-6);
        EXPECT_NEAR(high.b2, (1.0 - tau * k) / a0, 1e-6);
        EXPECT_NEAR(high.a1, 2.0 / a0, 1e-6);
        EXPECT_NEAR(high.a2, (1.0 - 0.00047 * k) / a0, 1e-6);
        // Without the floor the zero would vanish (b0 = 1/a0): the test tells the two apart.
        EXPECT_GT(std::abs(high.b0 - 1.0 / a0), 1e-4);
    }
}

TEST(SodrinCoeffs, DepthCentredAndNoSoloArePassThrough)
{
    for (const int mode : {0, 1, 2})
    {
        SodrinEngine::Params p;
        p.mode = mode;
        p.depth = 0.5f;
        auto engine = engineWith(p);
        for (const int i : {3, 4})
            for (const double f : {30.0, 90.0, 800.0, 5000.0})
                EXPECT_NEAR(std::abs(response(engine->left.tone[static_cast<std::size_t>(i)], f, 48000.0)), 1.0, 1e-5)
                    << "filter " << i << " at " << f << " Hz, mode " << mode;
    }
    SodrinEngine::Params solo;
    solo.mode = 3;
    auto engine = engineWith(solo);
    EXPECT_NEAR(decibels(std::abs(response(engine->left.tone[4], 800.0, 48000.0))), 3.0, 0.01)
        << "Solo lifts 800 Hz by 3 dB";
}

TEST(SodrinCoeffs, ClassicDoublingChangesOnlyTheSecondPlayersShelfMillerAndPresence)
{
    for (const int dbl : {0, 1, 2})
        for (const int dblmode : {0, 1, 2})
        {
            SodrinEngine::Params p;
            p.dbl = dbl;
            p.dblmode = dblmode;
            p.drive = 0.7f;
            auto e = engineWith(p);
            const SodrinEngine::State& l = e->left;
            const SodrinEngine::State& r = e->right;
            const bool classic = dbl != 0 && dblmode == 1;
            const std::string what = "dbl " + std::to_string(dbl) + " mode " + std::to_string(dblmode);

            EXPECT_EQ(l.inLpCoeff, r.inLpCoeff) << what;
            expectSameBiquad(l.weightHp, r.weightHp, 0.0, what);
            EXPECT_EQ(l.weightLpCoeff, r.weightLpCoeff) << what;
            EXPECT_EQ(l.couplingCoeff, r.couplingCoeff) << what;
            EXPECT_EQ(l.interLpCoeff, r.interLpCoeff) << what;
            EXPECT_EQ(l.trimCoeff, r.trimCoeff) << what;
            for (std::size_t i = 0; i < 5; ++i)
            {
                expectSameBiquad(l.tone[i], r.tone[i], 0.0, what);
                expectSameBiquad(l.cabinet[i], r.cabinet[i], 0.0, what);
            }
            EXPECT_EQ(l.driveShelf.b0 != r.driveShelf.b0, classic) << what;
            EXPECT_EQ(l.millerCoeff != r.millerCoeff, classic) << what;
            EXPECT_EQ(l.presenceCoeff != r.presenceCoeff, classic) << what;
            EXPECT_EQ(e->stageGainL != e->stageGainR, classic) << what;
            if (classic)
            {
                // 0.9 of the drive resistance, and a presence pole 1.12 times higher.
                EXPECT_NEAR(e->stageGainR - 2.0, 0.9 * (e->stageGainL - 2.0), 1e-3) << what;
                const double fL = -std::log(1.0 - l.presenceCoeff) * 4.0 * 48000.0 / (2.0 * kPi);
                const double fR = -std::log(1.0 - r.presenceCoeff) * 4.0 * 48000.0 / (2.0 * kPi);
                EXPECT_NEAR(fR / fL, 1.12, 1e-3) << what;
            }
        }
}

TEST(SodrinCoeffs, GateTable)
{
    const double fs = 48000.0;
    for (const float drive : {0.0f, 0.5f, 1.0f})
        for (const int gate : {0, 1, 2})
        {
            SodrinEngine::Params p;
            p.gate = gate;
            p.drive = drive;
            auto e = engineWith(p);
            const double d3 = static_cast<double>(drive) * drive * drive;
            const bool tight = gate == 2;
            const std::string what = "gate " + std::to_string(gate) + " drive " + std::to_string(drive);
            EXPECT_NEAR(e->gateThrScale, std::pow(10.0, (6.0 * d3 - (tight ? 34.0 : 48.0)) / 20.0), 1e-7) << what;
            EXPECT_FLOAT_EQ(e->gateMinThr, tight ? 0.0014f : 0.0007f) << what;
            EXPECT_NEAR(e->gateMaxThr, tight ? 0.012 * d3 + 0.006 : 0.0028, 1e-7) << what;
            EXPECT_FLOAT_EQ(e->gateExponent, tight ? 1.6f : 2.0f) << what;
            EXPECT_FLOAT_EQ(e->gateOpenCoeff, static_cast<float>(std::exp(-1.0 / ((tight ? 0.0015 : 0.002) * fs))));
            EXPECT_FLOAT_EQ(e->gateCloseCoeff, static_cast<float>(std::exp(-1.0 / ((tight ? 0.04 : 0.25) * fs))));
            EXPECT_EQ(e->gateHoldLength, tight ? 1920 : 9600) << what;
            EXPECT_FLOAT_EQ(e->envRelease, static_cast<float>(std::exp(-1.0 / ((tight ? 0.035 : 0.1) * fs))));
        }
}

/** The cookbook's sections in double precision, written from its formulas. */
struct Cookbook
{
    static Biquad normalised(double b0, double b1, double b2, double a0, double a1, double a2)
    {
        return Biquad{float(b0 / a0), float(b1 / a0), float(b2 / a0), float(a1 / a0), float(a2 / a0)};
    }
    static Biquad highPass(double f, double fs, double q)
    {
        const double w = 2 * kPi * f / fs, alpha = std::sin(w) / (2 * q), c = std::cos(w);
        return normalised((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
    }
    static Biquad lowPass(double f, double fs, double q)
    {
        const double w = 2 * kPi * f / fs, alpha = std::sin(w) / (2 * q), c = std::cos(w);
        return normalised((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
    }
    static Biquad peak(double f, double fs, double q, double db)
    {
        const double a = std::pow(10.0, db / 40.0);
        const double w = 2 * kPi * f / fs, alpha = std::sin(w) / (2 * q), c = std::cos(w);
        return normalised(1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c, 1 - alpha / a);
    }
};

TEST(SodrinCoeffs, BuiltInCabinetsMatchTheCookbook)
{
    // α = sin(w0)/d is the cookbook's α with Q = d/2.
    for (const double fs : {44100.0, 48000.0, 96000.0})
        for (const int cab : {0, 1, 2})
        {
            SodrinEngine::Params p;
            p.cab = cab;
            auto e = engineWith(p, float(fs));
            const bool brit = cab == 2;
            const double lp = brit ? 4800.0 : 6800.0;
            const double lpQ = (brit ? 1.24 : 1.2) / 2.0;
            const Biquad expected[]{
                Cookbook::highPass(brit ? 80.0 : 95.0, fs, 1.414 / 2.0),
                Cookbook::peak(brit ? 150.0 : 170.0, fs, 1.0, brit ? 2.5 : 2.0),
                Cookbook::peak(brit ? 2600.0 : 3800.0, fs, 1.0, brit ? 2.5 : 3.0),
                Cookbook::lowPass(lp, fs, lpQ),
                Cookbook::lowPass(1.18 * lp, fs, lpQ),
            };
            for (std::size_t i = 0; i < 5; ++i)
            {
                const std::string what =
                    "cab " + std::to_string(cab) + " filter " + std::to_string(i) + " at " + std::to_string(fs);
                expectSameBiquad(e->left.cabinet[i], expected[i], 2e-5, what);
                expectSameBiquad(e->right.cabinet[i], expected[i], 2e-5, what);
            }
        }
}
} // namespace
