#include "board/engines/PherrinEngine.h"

#include "dsp/OnePole.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace tolvane::pherrin
{

namespace
{
/** The polynomial with coefficients `first`, `rest...` (highest power first) at x, by Horner's rule, written out
    whole at compile time so that a loop around it stays a single loop the compiler can vectorise. */
template <typename... Rest>
inline double horner(double x, double first, Rest... rest) noexcept
{
    double sum = first;
    ((sum = sum * x + rest), ...);
    return sum;
}

/** ln cosh v = |v| + ln((1 + e^-2|v|) / 2), with ln((1 + t) / 2) = 2 atanh((t - 1) / (t + 3)). Both series are
    worked out here rather than by the library's exp and log1p, so that a loop of these has no call and no branch
    and vectorises. The error stays within about 1e-15 of the exact value, as the library form's does. */
inline double lnCosh(double v) noexcept
{
    // |v| held at 40 for the exponent: beyond it e^-80 is lost against |v| anyway, and 2^k stays a normal number. The
    // hold compares the bits of |v| as integers (they order as the values do, a NaN above all): a comparison of
    // floating-point values would keep the compiler from vectorising a loop of these.
    constexpr std::int64_t kHeld = 0x4044000000000000; // the bits of 40.0
    const std::int64_t bits = std::bit_cast<std::int64_t>(v) & 0x7fffffffffffffff;
    const double a = std::bit_cast<double>(bits);
    const double held = std::bit_cast<double>(bits < kHeld ? bits : kHeld);

    // e^-2|v|: k = round(x / ln 2) read off the bits of a shifted sum, r = x - k ln 2 in two parts, e^r by its Taylor
    // series to r^13 (|r| <= ln 2 / 2, so the first term left out is below 1e-17 of the sum), and 2^k put straight
    // into the exponent bits.
    constexpr double kShifter = 0x1.8p52, kLn2Hi = 0x1.62e42fefa39efp-1, kLn2Lo = 0x1.abc9e3b39803fp-56;
    const double x = -2.0 * held;
    const double shifted = x * std::numbers::log2e + kShifter;
    const double k = shifted - kShifter;
    const double r = (x - k * kLn2Hi) - k * kLn2Lo;
    const double e =
        horner(r, 1.0 / 6227020800.0, 1.0 / 479001600.0, 1.0 / 39916800.0, 1.0 / 3628800.0, 1.0 / 362880.0,
               1.0 / 40320.0, 1.0 / 5040.0, 1.0 / 720.0, 1.0 / 120.0, 1.0 / 24.0, 1.0 / 6.0, 0.5, 1.0, 1.0);
    const double t = e * std::bit_cast<double>((std::bit_cast<std::uint64_t>(shifted) + 1023u) << 52);

    // 2 atanh w = 2 (w + w^3 / 3 + w^5 / 5 + ...) with |w| <= 1/3: seventeen terms leave out less than 1e-17.
    const double w = (t - 1.0) / (t + 3.0), w2 = w * w;
    const double s = horner(w2, 1.0 / 35.0, 1.0 / 33.0, 1.0 / 31.0, 1.0 / 29.0, 1.0 / 27.0, 1.0 / 25.0, 1.0 / 23.0,
                            1.0 / 21.0, 1.0 / 19.0, 1.0 / 17.0, 1.0 / 15.0, 1.0 / 13.0, 1.0 / 11.0, 1.0 / 9.0,
                            1.0 / 7.0, 1.0 / 5.0, 1.0 / 3.0, 1.0);
    return a + 2.0 * w * s;
}
} // namespace

double PherrinEngine::antiderivative(double v) noexcept
{
    return lnCosh(v);
}

void PherrinEngine::antiderivatives(const float* v, double* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = lnCosh((double)v[i]);
}

inline float PherrinEngine::driveInput(Channel& c, float x, float gain, float highPassPole) const noexcept
{
    using tolvane::dsp::dcBlock;
    dcBlock(dcPole, c.dc1, c.previousInput, x); // at 18 Hz

    // Drive-dependent high-pass (70 to 180 Hz).
    c.highPass = highPassPole * c.highPass + (c.dc1 - c.previousDc1);
    c.previousDc1 = c.dc1;

    tolvane::dsp::followEnvelope(c.envelope, std::abs(c.highPass), attack, release);

    // The envelope lifts the gain by up to 45 %; the 0.11 offset moves the operating point off the curve's centre.
    return (1.0f + 0.45f * std::min(1.0f, 2.0f * c.envelope)) * gain * c.highPass + 0.11f;
}

inline float PherrinEngine::shape(Channel& c, float v, double now) noexcept
{
    // tanh through its antiderivative ln(cosh v): the difference quotient of consecutive samples. Both ends are
    // evaluated in double from the two inputs, so the quotient keeps its precision when |v| is large.
    // The previous end was worked out one sample ago; it is taken from there unless the drive was set apart.
    float shaped;
    const float previous = c.previousDrive;
    if (std::abs(v - previous) > 1e-4f)
    {
        const double before = previous == c.exactFor ? c.exactAntiderivative : antiderivative(previous);
        shaped = (float)((now - before) / ((double)v - (double)previous));
    }
    else
    {
        shaped = std::tanh(0.5f * (v + previous));
    }
    c.previousDrive = v;
    c.previousAntiderivative = (float)now;
    c.exactAntiderivative = now;
    c.exactFor = v;
    return shaped;
}

inline float
PherrinEngine::finish(Channel& c, float shaped, float toneCoefficient, float trim, float level) const noexcept
{
    // Second DC blocker: removes what the offset left behind.
    tolvane::dsp::dcBlock(dcPole, c.dc2, c.previousShaped, shaped);

    dsp::glide(c.tone, c.dc2, toneCoefficient);
    return (c.tone + 0.16f * (c.dc2 - c.tone)) * trim * level;
}

float PherrinEngine::processSample(Channel& c, float x) noexcept
{
    const float v = driveInput(c, x, preGain, highPassCoefficient);
    return finish(c, shape(c, v, antiderivative(v)), toneCoefficientInUse, outputTrim, smoothedLevel);
}

void PherrinEngine::run(const float* inL, const float* inR, float* outL, float* outR, int n, const Pass& pass) noexcept
{
    // Both channels in each loop, so that their chains of dependent filter steps overlap.
    Channel l = left, r = right;
    float vl[quorrel_engines::kPass] = {}, vr[quorrel_engines::kPass] = {};
    double nowL[quorrel_engines::kPass], nowR[quorrel_engines::kPass];
    for (int i = 0; i < n; ++i)
    {
        vl[i] = driveInput(l, inL[i], pass.preGain[i], pass.highPassCoefficient[i]);
        vr[i] = driveInput(r, inR[i], pass.preGain[i], pass.highPassCoefficient[i]);
    }
    antiderivatives(vl, nowL, n);
    antiderivatives(vr, nowR, n);
    // Each channel's inputs were all read above, so in place stays safe.
    for (int i = 0; i < n; ++i)
    {
        outL[i] = finish(l, shape(l, vl[i], nowL[i]), pass.toneCoefficient[i], pass.outputTrim[i], pass.level[i]);
        outR[i] = finish(r, shape(r, vr[i], nowR[i]), pass.toneCoefficient[i], pass.outputTrim[i], pass.level[i]);
    }
    left = l;
    right = r;
}

} // namespace tolvane::pherrin
