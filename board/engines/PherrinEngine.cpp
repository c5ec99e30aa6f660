#include "board/engines/PherrinEngine.h"

#include <algorithm>
#include <cmath>

namespace tolvane::pherrin
{

double PherrinEngine::antiderivative(double v) noexcept
{
    const double a = std::abs(v);
    return a + std::log1p(std::exp(-2.0 * a)) - std::numbers::ln2;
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

inline float PherrinEngine::finish(Channel& c, float shaped, float toneCoefficient, float trim, float level) const noexcept
{
    // Second DC blocker: removes what the offset left behind.
    tolvane::dsp::dcBlock(dcPole, c.dc2, c.previousShaped, shaped);

    c.tone += (c.dc2 - c.tone) * toneCoefficient;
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
    float vl[quorrel_engines::kPass], vr[quorrel_engines::kPass];
    double nowL[quorrel_engines::kPass], nowR[quorrel_engines::kPass];
    for (int i = 0; i < n; ++i)
    {
        vl[i] = driveInput(l, inL[i], pass.preGain[i], pass.highPassCoefficient[i]);
        vr[i] = driveInput(r, inR[i], pass.preGain[i], pass.highPassCoefficient[i]);
    }
    for (int i = 0; i < n; ++i)
    {
        nowL[i] = antiderivative(vl[i]);
        nowR[i] = antiderivative(vr[i]);
    }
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
