#include "plugins/distrow/DistrowCircuit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <utility>

namespace
{

using distrow::IIR3;
using distrow::MnaBlock;
using Complex = std::complex<double>;
namespace circuits = distrow::circuits;

constexpr double kPi = std::numbers::pi;

/** The polynomial's value at s = jω. */
Complex evaluate(const double* c, int order, double w)
{
    Complex sum = 0.0;
    Complex power = 1.0;
    for (int i = 0; i <= order; ++i)
    {
        sum += c[i] * power;
        power *= Complex(0.0, w);
    }
    return sum;
}

/** The circuit solved directly at s = jω: (G + jωC) v = source by complex elimination, v[out]. Independent of
    the determinants and the interpolation the block uses. */
Complex solveAt(const MnaBlock& m, int out, double w)
{
    const int n = m.nodeCount;
    Complex a[MnaBlock::kMaxNodes][MnaBlock::kMaxNodes + 1];
    for (int r = 0; r < n; ++r)
    {
        for (int c = 0; c < n; ++c)
            a[r][c] = Complex(m.conductance[r][c], w * m.capacitance[r][c]);
        a[r][n] = m.source[r];
    }
    for (int p = 0; p < n; ++p)
    {
        int best = p;
        for (int r = p + 1; r < n; ++r)
            if (std::abs(a[r][p]) > std::abs(a[best][p]))
                best = r;
        for (int c = 0; c <= n; ++c)
            std::swap(a[p][c], a[best][c]);
        for (int r = 0; r < n; ++r)
            if (r != p)
            {
                const Complex f = a[r][p] / a[p][p];
                for (int c = p; c <= n; ++c)
                    a[r][c] -= f * a[p][c];
            }
    }
    return a[out][n] / a[out][out];
}

/** The digital filter's response at `hz`. */
Complex response(const IIR3& f, double hz, double rate)
{
    const Complex z1 = std::polar(1.0, -2.0 * kPi * hz / rate);
    const Complex num = f.b0 + z1 * (f.b1 + z1 * (f.b2 + z1 * f.b3));
    const Complex den = 1.0 + z1 * (f.a1 + z1 * (f.a2 + z1 * f.a3));
    return num / den;
}

TEST(DistrowCircuit, EveryStageAgreesWithTheCircuitSolvedDirectly)
{
    struct Case
    {
        const char* name;
        MnaBlock block;
        int out;
        int order;
    };
    const Case cases[] = {
        {"stage 1, Hi", circuits::stage1(39e3, false), circuits::kStage1Out, 2},
        {"stage 1, Lo", circuits::stage1(390e3, false), circuits::kStage1Out, 2},
        {"stage 1 impedance", circuits::stage1(39e3, true), circuits::kStage1Out, 2},
        {"stage 2", circuits::gainStage(1.0 / 20e3, false), circuits::kGainStageOut, 2},
        {"stage 2 impedance", circuits::gainStage(1.0 / 20e3, true), circuits::kGainStageOut, 2},
        {"tone stack, middle", circuits::toneStack(1.0 / 8e3, 12610.0, 200e3, 125e3, 125e3), circuits::kToneOut, 3},
        {"tone stack, ends", circuits::toneStack(1.0 / 3e3, 220.0, 1.8e6, 100.0, 250e3), circuits::kToneOut, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        double num[4] = {}, den[4] = {};
        c.block.extract(c.out, c.order, num, den);
        for (double hz : {20.0, 100.0, 700.0, 3000.0, 12000.0})
        {
            const double w = 2.0 * kPi * hz;
            const Complex fromPolynomials = evaluate(num, c.order, w) / evaluate(den, c.order, w);
            const Complex direct = solveAt(c.block, c.out, w);
            EXPECT_NEAR(std::abs(fromPolynomials - direct) / std::abs(direct), 0.0, 1e-6) << hz << " Hz";
        }
    }
}

TEST(DistrowCircuit, ResistiveAndFirstOrderCircuitsComeOutAsWritten)
{
    // A divider of 10 kΩ from the source and 30 kΩ to ground, with no capacitance: 0.75 and no s terms.
    MnaBlock divider;
    divider.nodeCount = 1;
    divider.addSource(0, 1.0 / 10e3);
    divider.addResistor(0, MnaBlock::kGround, 30e3);
    double num[4] = {7.0, 7.0, 7.0, 7.0}, den[4] = {7.0, 7.0, 7.0, 7.0};
    divider.extract(0, 2, num, den);
    EXPECT_NEAR(num[0] / den[0], 0.75, 1e-12);
    EXPECT_NEAR(num[1] / den[0], 0.0, 1e-12);
    EXPECT_NEAR(den[2] / den[0], 0.0, 1e-12);
    EXPECT_EQ(num[3], 7.0) << "an order-2 extraction leaves the third power alone";
    EXPECT_EQ(den[3], 7.0);

    // R into C: 1 / (1 + sRC), whatever order is asked for.
    MnaBlock rc;
    rc.nodeCount = 1;
    rc.addSource(0, 1.0 / 1e3);
    rc.addCapacitor(0, MnaBlock::kGround, 100e-9);
    for (int order : {1, 2, 3})
    {
        SCOPED_TRACE(order);
        double n[4] = {}, d[4] = {};
        rc.extract(0, order, n, d);
        EXPECT_NEAR(n[0] / d[0], 1.0, 1e-12);
        EXPECT_NEAR(d[1] / d[0], 1e-4, 1e-12);
        for (int j = 2; j <= order; ++j)
            EXPECT_NEAR(d[j] / d[0], 0.0, 1e-12);
    }
}

TEST(DistrowCircuit, TheFirstStageInvertsAndTheLowInputLowersItsOutputImpedance)
{
    double num[4] = {}, den[4] = {};
    circuits::stage1(39e3, false).extract(circuits::kStage1Out, 2, num, den);
    EXPECT_LT(num[0], 0.0);
    EXPECT_GT(den[0], 0.0);

    double zn[4] = {}, zd[4] = {};
    circuits::stage1(39e3, true).extract(circuits::kStage1Out, 2, zn, zd);
    const double hi = distrow::magnitudeAt700(zn, zd);
    circuits::stage1(390e3, true).extract(circuits::kStage1Out, 2, zn, zd);
    const double lo = distrow::magnitudeAt700(zn, zd);
    EXPECT_GT(hi, 0.0);
    EXPECT_LT(lo, hi);
    // The 700 Hz magnitude is the direct solution's.
    EXPECT_NEAR(lo, std::abs(solveAt(circuits::stage1(390e3, true), circuits::kStage1Out, 2.0 * kPi * 700.0)),
                lo * 1e-6);
}

TEST(DistrowCircuit, AnUnconnectedNodeGivesZeroPolynomialsWhichNoFilterTakes)
{
    MnaBlock m;
    m.nodeCount = 2;
    m.addSource(0, 1e-3);
    m.addResistor(0, MnaBlock::kGround, 1e3); // node 1 is connected to nothing
    double num[4] = {}, den[4] = {};
    m.extract(0, 2, num, den);
    for (int j = 0; j <= 2; ++j)
    {
        EXPECT_EQ(num[j], 0.0);
        EXPECT_EQ(den[j], 0.0);
    }

    IIR3 f;
    const double unit[4] = {1.0, 0.0, 0.0, 0.0};
    ASSERT_TRUE(f.setAnalog(192000.0, unit, unit, 2));
    EXPECT_FALSE(f.setAnalog(192000.0, num, den, 2));
    EXPECT_EQ(f.b0, 1.0) << "a refused design keeps the one before";
    EXPECT_EQ(f.b1, 2.0);
    const double infinite[4] = {INFINITY, 0.0, 0.0, 0.0};
    EXPECT_FALSE(f.setAnalog(192000.0, unit, infinite, 2));
    const double huge[4] = {1e300, 1e300, 1e300, 0.0};
    EXPECT_FALSE(f.setAnalog(192000.0, huge, unit, 2)) << "coefficients past the double range";
}

TEST(DistrowFilter, AUnitTransferAndAPrewarpedCornerAtEveryRate)
{
    IIR3 unit;
    const double one[4] = {1.0, 0.0, 0.0, 0.0};
    unit.s1 = 0.25; // a running filter keeps its state
    ASSERT_TRUE(unit.setAnalog(48000.0, one, one, 2));
    EXPECT_EQ(unit.b0, 1.0);
    EXPECT_EQ(unit.b1, 2.0);
    EXPECT_EQ(unit.b2, 1.0);
    EXPECT_EQ(unit.b3, 0.0);
    EXPECT_EQ(unit.a1, 2.0);
    EXPECT_EQ(unit.a2, 1.0);
    EXPECT_EQ(unit.a3, 0.0);
    EXPECT_EQ(unit.s1, 0.25);

    // 1 / (1 + s/ω0) at 1000 Hz: -3.01 dB at exactly 1000 Hz after the transform, at every rate.
    const double w0 = 2.0 * kPi * 1000.0;
    const double num[4] = {1.0, 0.0, 0.0, 0.0};
    const double den[4] = {1.0, 1.0 / w0, 0.0, 0.0};
    for (double rate : {44100.0, 48000.0, 96000.0, 4.0 * 48000.0})
    {
        SCOPED_TRACE(rate);
        IIR3 lp;
        ASSERT_TRUE(lp.setAnalog(rate, num, den, 1));
        EXPECT_NEAR(std::abs(response(lp, 1000.0, rate)), std::sqrt(0.5), 1e-9);
        EXPECT_NEAR(std::abs(response(lp, 1.0, rate)), 1.0, 1e-6);
        EXPECT_EQ(lp.b2, 0.0);
        EXPECT_EQ(lp.a2, 0.0);
    }

    // A stepped filter is the designed response: the unit transfer passes a sample through unchanged.
    IIR3 through;
    ASSERT_TRUE(through.setAnalog(48000.0, one, one, 3));
    for (double x : {0.5, -1.0, 0.25, 0.0})
        EXPECT_NEAR(through.step(x), x, 1e-15);
}

} // namespace
