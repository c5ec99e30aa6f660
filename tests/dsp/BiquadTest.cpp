// The one biquad: each cookbook design and the bilinear design measured on rendered sines against the gain the
// formulas promise, in both precisions.
#include "dsp/Biquad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace tolvane::dsp
{
namespace
{

constexpr double kRate = 48000.0;

/** Gain in dB of `filter` for a sine of `hz`: the RMS ratio over the last half second of one second rendered. */
template <typename T>
double measuredDb(Biquad<T> filter, double hz)
{
    const int n = (int)kRate;
    double in = 0.0, out = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double x = std::sin(2.0 * std::numbers::pi * hz * i / kRate);
        const double y = (double)filter.process((T)x);
        if (i >= n / 2)
        {
            in += x * x;
            out += y * y;
        }
    }
    return 10.0 * std::log10(out / in);
}

template <typename T>
void expectResponses(double tolerance)
{
    const double sqrtHalf = std::sqrt(0.5);
    const struct
    {
        std::string what;
        Biquad<T> filter;
        double hz, db;
    } cases[] = {
        // At its corner a second-order pass has the gain Q: -3.01 dB for a Butterworth section.
        {"low pass at the corner", Biquad<T>::lowPass(T(kRate), T(1000), T(sqrtHalf)), 1000.0, -3.0103},
        {"low pass, Q 2", Biquad<T>::lowPass(T(kRate), T(1000), T(2)), 1000.0, 6.0206},
        {"low pass, pass band", Biquad<T>::lowPass(T(kRate), T(1000), T(sqrtHalf)), 50.0, 0.0},
        {"low pass, an octave above the corner", Biquad<T>::lowPass(T(kRate), T(1000), T(sqrtHalf)), 2000.0, -12.3},
        {"high pass at the corner", Biquad<T>::highPass(T(kRate), T(200), T(sqrtHalf)), 200.0, -3.0103},
        {"high pass, pass band", Biquad<T>::highPass(T(kRate), T(200), T(sqrtHalf)), 8000.0, 0.0},
        // A peaking section's centre gain is A^2; far from the centre it is flat.
        {"peak centre", Biquad<T>::peaking(T(kRate), T(800), T(0.9), T(std::pow(10.0, 6.0 / 40.0))), 800.0, 6.0},
        {"peak skirt", Biquad<T>::peaking(T(kRate), T(800), T(0.9), T(std::pow(10.0, 6.0 / 40.0))), 20000.0, 0.0},
        {"cut centre", Biquad<T>::peaking(T(kRate), T(2600), T(1), T(std::pow(10.0, -9.0 / 40.0))), 2600.0, -9.0},
        // A shelf reaches its gain at one end and 0 dB at the other, half the gain at its corner.
        {"low shelf, bass", Biquad<T>::lowShelf(T(kRate), T(90), T(7), T(sqrtHalf)), 10.0, 7.0},
        {"low shelf, corner", Biquad<T>::lowShelf(T(kRate), T(90), T(7), T(sqrtHalf)), 90.0, 3.5},
        {"low shelf, treble", Biquad<T>::lowShelf(T(kRate), T(90), T(7), T(sqrtHalf)), 10000.0, 0.0},
        {"high shelf, treble", Biquad<T>::highShelf(T(kRate), T(1500), T(4), T(sqrtHalf)), 20000.0, 4.0},
        {"high shelf, corner", Biquad<T>::highShelf(T(kRate), T(1500), T(4), T(sqrtHalf)), 1500.0, 2.0},
        {"high shelf, bass", Biquad<T>::highShelf(T(kRate), T(1500), T(4), T(sqrtHalf)), 30.0, 0.0},
        // The bilinear form of an RC low pass 1 / (1 + s / w) matched at 1 kHz: -3 dB there.
        {"bilinear RC at the matched corner",
         Biquad<T>::bilinear(0.0, 0.0, 1.0, 0.0, 1.0 / (2.0 * std::numbers::pi * 1000.0), 1.0,
                             2.0 * std::numbers::pi * 1000.0 / std::tan(std::numbers::pi * 1000.0 / kRate)),
         1000.0, -3.0103},
        {"bilinear RC with half the gain, pass band",
         Biquad<T>::bilinear(0.0, 0.0, 1.0, 0.0, 1.0 / (2.0 * std::numbers::pi * 1000.0), 1.0, 2.0 * kRate, 0.5), 50.0,
         -6.0314},
        // A constant-peak band pass: 0 dB at its centre, (1/Q) / |1 - 1/4 + j/(2Q)| an octave below.
        {"band pass at the centre", Biquad<T>::bandPass(T(kRate), T(440), T(2)), 440.0, 0.0},
        {"band pass, an octave below the centre", Biquad<T>::bandPass(T(kRate), T(440), T(2)), 220.0, -10.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(measuredDb(c.filter, c.hz), c.db, c.what.find("octave") != std::string::npos ? 0.1 : tolerance)
            << c.what;
}

TEST(Biquad, DesignsGiveTheirPromisedGainsInDouble)
{
    expectResponses<double>(0.02);
}

TEST(Biquad, DesignsGiveTheirPromisedGainsInFloat)
{
    expectResponses<float>(0.03);
}

TEST(Biquad, DesignsFromKeptAnglesAreTheSameSections)
{
    // A caller that keeps cos and sin of each band's angle gets the coefficients of the full design (up to the
    // last bit, which the compiler's fused multiply-adds may place differently in each caller).
    const auto same = [](const Biquad<double>& a, const Biquad<double>& b)
    {
        const auto near = [](double x, double y) { return std::fabs(x - y) <= 1e-14 * std::max(1.0, std::fabs(x)); };
        return near(a.b0, b.b0) && near(a.b1, b.b1) && near(a.b2, b.b2) && near(a.a1, b.a1) && near(a.a2, b.a2);
    };
    for (const double hz : {120.0, 700.0, 3200.0, 19000.0})
        for (const double db : {-12.0, -0.5, 3.0, 12.0})
        {
            const double w = Biquad<double>::angle(kRate, hz);
            const double a = std::pow(10.0, db / 40.0);
            const double q = 0.7;
            EXPECT_TRUE(same(Biquad<double>::peakingAt(std::cos(w), std::sin(w) / (2.0 * q), a),
                             Biquad<double>::peaking(kRate, hz, q, a)))
                << hz << " Hz " << db << " dB";
            const double twoSqrtAAlpha = 2.0 * std::sqrt(a) * (std::sin(w) / (2.0 * q));
            EXPECT_TRUE(same(Biquad<double>::shelfAt(a, std::cos(w), twoSqrtAAlpha, 1.0),
                             Biquad<double>::lowShelf(kRate, hz, db, q)));
            EXPECT_TRUE(same(Biquad<double>::shelfAt(a, std::cos(w), twoSqrtAAlpha, -1.0),
                             Biquad<double>::highShelf(kRate, hz, db, q)));
        }
}

TEST(Biquad, OneDesignRunsSeveralSignalsWithTheirOwnStates)
{
    const auto design = Biquad<float>::peaking(48000.0f, 90.0f, 0.8f, 1.33f);
    Biquad<float> left = design, right = design;
    float l1 = 0.0f, l2 = 0.0f, r1 = 0.0f, r2 = 0.0f;
    for (int i = 0; i < 500; ++i)
    {
        const float x = std::sin(0.05f * static_cast<float>(i)), y = i % 7 == 0 ? 1.0f : 0.0f;
        EXPECT_EQ(design.processWith(x, l1, l2), left.process(x)) << i;
        EXPECT_EQ(design.processWith(y, r1, r2), right.process(y)) << i;
    }
    EXPECT_EQ(l1, left.z1);
    EXPECT_EQ(r2, right.z2);
    EXPECT_EQ(design.z1, 0.0f); // the shared design's own states are untouched
}

TEST(Biquad, NewCoefficientsKeepTheStateAndResetClearsIt)
{
    auto filter = Biquad<float>::lowPass(48000.0f, 500.0f, 0.7071f);
    for (int i = 0; i < 100; ++i)
        filter.process(1.0f);
    const float z1 = filter.z1, z2 = filter.z2;
    filter.setCoefficients(Biquad<float>::highPass(48000.0f, 100.0f, 0.7071f));
    EXPECT_EQ(filter.z1, z1);
    EXPECT_EQ(filter.z2, z2);
    EXPECT_FLOAT_EQ(filter.b0, Biquad<float>::highPass(48000.0f, 100.0f, 0.7071f).b0);
    EXPECT_TRUE(filter.isFinite());
    filter.reset();
    EXPECT_EQ(filter.z1, 0.0f);
    EXPECT_EQ(filter.z2, 0.0f);
    EXPECT_EQ(filter.b0, Biquad<float>::highPass(48000.0f, 100.0f, 0.7071f).b0);
    filter.z1 = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(filter.isFinite());
}

TEST(Biquad, DefaultIsAWire)
{
    Biquad<float> wire;
    for (const float x : {0.3f, -1.0f, 7.5f})
        EXPECT_EQ(wire.process(x), x);
}

} // namespace
} // namespace tolvane::dsp
