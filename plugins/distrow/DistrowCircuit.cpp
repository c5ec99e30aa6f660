#include "plugins/distrow/DistrowCircuit.h"

#include <cmath>
#include <utility>

namespace distrow
{
namespace
{
// The evaluation points are s = k · 2π · 1000 rad/s; the interpolating polynomial is found in x = s / that step
// and scaled back by its powers.
constexpr double kStep = 6283.185307;
constexpr double kStepPowers[4] = {1.0, 6283.185307, 39478417.60210068, 248050213421.12915};
constexpr int kMaxOrder = 3;

/** Powers of x of the polynomial through (0, f0), (1, f1), ... (order, f_order), from Newton's divided
    differences on unit spacing, then scaled to powers of s. */
void interpolate(const double* f, int order, double* coefficients) noexcept
{
    double d[kMaxOrder + 1];
    for (int i = 0; i <= order; ++i)
        d[i] = f[i];
    // d[k] becomes the k-th divided difference at the first node.
    for (int level = 1; level <= order; ++level)
        for (int i = order; i >= level; --i)
            d[i] = (d[i] - d[i - 1]) / static_cast<double>(level);

    // Newton basis 1, x, x(x − 1), x(x − 1)(x − 2), accumulated into powers of x.
    double power[kMaxOrder + 1] = {};
    double basis[kMaxOrder + 1] = {1.0, 0.0, 0.0, 0.0};
    for (int k = 0; k <= order; ++k)
    {
        for (int j = 0; j <= k; ++j)
            power[j] += d[k] * basis[j];
        if (k == order)
            break;
        // basis ← basis · (x − k)
        for (int j = k + 1; j >= 1; --j)
            basis[j] = basis[j - 1] - static_cast<double>(k) * basis[j];
        basis[0] = -static_cast<double>(k) * basis[0];
    }
    for (int j = 0; j <= order; ++j)
        coefficients[j] = power[j] / kStepPowers[j];
}
} // namespace

double determinant(double (&a)[MnaBlock::kMaxNodes][MnaBlock::kMaxNodes], int n) noexcept
{
    double sign = 1.0;
    double product = 1.0;
    for (int p = 0; p < n; ++p)
    {
        int best = p;
        for (int r = p + 1; r < n; ++r)
            if (std::abs(a[r][p]) > std::abs(a[best][p]))
                best = r;
        if (best != p)
        {
            for (int c = 0; c < n; ++c)
                std::swap(a[p][c], a[best][c]);
            sign = -sign;
        }
        const double pivot = a[p][p];
        if (pivot == 0.0)
            return 0.0;
        product *= pivot;
        for (int r = p + 1; r < n; ++r)
        {
            const double factor = a[r][p] / pivot;
            if (factor == 0.0)
                continue;
            for (int c = p; c < n; ++c)
                a[r][c] -= factor * a[p][c];
        }
    }
    return sign * product;
}

void MnaBlock::extract(int out, int order, double* num, double* den) const noexcept
{
    const int n = nodeCount < 1 ? 1 : (nodeCount > kMaxNodes ? kMaxNodes : nodeCount);
    order = order < 0 ? 0 : (order > kMaxOrder ? kMaxOrder : order);
    double numAt[kMaxOrder + 1];
    double denAt[kMaxOrder + 1];
    for (int k = 0; k <= order; ++k)
    {
        const double s = static_cast<double>(k) * kStep;
        double a[kMaxNodes][kMaxNodes];
        double b[kMaxNodes][kMaxNodes];
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
            {
                a[r][c] = conductance[r][c] + s * capacitance[r][c];
                b[r][c] = c == out ? source[r] : a[r][c];
            }
        denAt[k] = determinant(a, n);
        numAt[k] = determinant(b, n);
    }
    interpolate(numAt, order, num);
    interpolate(denAt, order, den);
}

bool IIR3::setAnalog(double sampleRate, const double* num, const double* den, int order) noexcept
{
    order = order < 0 ? 0 : (order > kMaxOrder ? kMaxOrder : order);
    const double k = 6283.185307179586 / std::tan(3141.592653589793 / sampleRate);

    // P_i = K^i (1 − z⁻¹)^i (1 + z⁻¹)^(N − i), coefficients of z⁰..z⁻³.
    double b[kMaxOrder + 1] = {};
    double a[kMaxOrder + 1] = {};
    double ki = 1.0;
    for (int i = 0; i <= order; ++i)
    {
        double p[kMaxOrder + 1] = {1.0, 0.0, 0.0, 0.0};
        for (int m = 0; m < order; ++m)
        {
            const double sign = m < i ? -1.0 : 1.0; // (1 − z⁻¹) for the first i factors, then (1 + z⁻¹)
            for (int j = m + 1; j >= 1; --j)
                p[j] += sign * p[j - 1];
        }
        for (int j = 0; j <= order; ++j)
        {
            b[j] += num[i] * ki * p[j];
            a[j] += den[i] * ki * p[j];
        }
        ki *= k;
    }
    if (a[0] == 0.0 || !std::isfinite(a[0]))
        return false;
    const double design[7] = {b[0] / a[0], b[1] / a[0], b[2] / a[0], b[3] / a[0],
                              a[1] / a[0], a[2] / a[0], a[3] / a[0]};
    for (double v : design)
        if (!std::isfinite(v))
            return false;
    b0 = design[0];
    b1 = design[1];
    b2 = design[2];
    b3 = design[3];
    a1 = design[4];
    a2 = design[5];
    a3 = design[6];
    return true;
}

double magnitudeAt700(const double* num, const double* den) noexcept
{
    constexpr double w = 4398.22971502571;
    constexpr double w2 = 19344424.626135137;
    const double reN = num[0] - num[2] * w2;
    const double imN = num[1] * w;
    const double reD = den[0] - den[2] * w2;
    const double imD = den[1] * w;
    const double q0 = reD * reD + imD * imD;
    const double q = q0 > 0.0 ? q0 : 1e-300;
    return std::sqrt((reN * reN + imN * imN) / q);
}

namespace circuits
{
namespace
{
constexpr int G = MnaBlock::kGround;
}

MnaBlock stage1(double rin, bool outputImpedance) noexcept
{
    MnaBlock m;
    m.nodeCount = 3; // base 0, emitter 1, collector 2
    if (outputImpedance)
    {
        m.addConductance(0, G, 1.0 / rin);
        m.addUnitCurrent(2);
    }
    else
    {
        m.addSource(0, 1.0 / rin);
        m.addResistor(2, G, 100e3); // the fuzz control loading the collector
    }
    m.addResistor(0, G, 100e3);
    m.addResistor(2, 0, 470e3);
    m.addCapacitor(2, 0, 470e-12);
    m.addResistor(1, G, 1e3);
    m.addCapacitor(1, G, 470e-9);
    m.addResistor(2, G, 10e3);
    m.addTransistor(0, 1, 2, 0.01284554642694863, 1.2845546426948631e-5);
    return m;
}

MnaBlock gainStage(double gs, bool outputImpedance) noexcept
{
    MnaBlock m;
    m.nodeCount = 5; // source 0, coupling 1, base 2, emitter 3, collector 4
    if (outputImpedance)
    {
        m.addConductance(0, G, gs);
        m.addUnitCurrent(4);
    }
    else
    {
        m.addSource(0, gs);
    }
    m.addCapacitor(0, 1, 47e-9);
    m.addResistor(1, 2, 6.2e3);
    m.addResistor(2, G, 100e3);
    m.addResistor(4, 2, 470e3);
    m.addCapacitor(4, 2, 470e-12);
    m.addResistor(3, G, 100.0);
    m.addResistor(4, G, 10e3);
    m.addTransistor(2, 3, 4, 0.018126427499488788, 3.6252854998977574e-5);
    return m;
}

MnaBlock toneStack(double gs, double rHigh, double rBody, double ra, double rb) noexcept
{
    MnaBlock m;
    m.nodeCount = 5; // input 0, treble branch 1, bass branch 2, wiper 3, output 4
    m.addSource(0, gs);
    m.addResistor(0, 2, rHigh);
    m.addCapacitor(2, G, 22e-9);
    m.addCapacitor(0, 1, 10e-9);
    m.addResistor(1, G, rBody);
    m.addResistor(1, 3, ra);
    m.addResistor(3, 2, rb);
    m.addCapacitor(3, 4, 47e-9);
    m.addConductance(4, G, 2.1192487040154893e-5);
    return m;
}
} // namespace circuits

} // namespace distrow
