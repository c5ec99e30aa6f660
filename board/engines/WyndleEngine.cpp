#include "board/engines/WyndleEngine.h"

#include <cmath>

namespace quorrel
{
using namespace quorrel_engines;
using namespace tolvane::dsp;

namespace
{
/** tan x, worked out every sample for the swept all-passes: the odd Taylor series to x^13 below half a radian
    (within a float's rounding there; the centre stays under about 2.5 kHz, 0.16 rad at 48 kHz), the library's
    tan above it (low sample rates). */
float warpTan(float x) noexcept
{
    if (x >= 0.5f)
        return std::tan(x);
    const float x2 = x * x;
    return x * (1.0f + x2 * (1.0f / 3.0f + x2 * (2.0f / 15.0f + x2 * (17.0f / 315.0f + x2 * (62.0f / 2835.0f
                + x2 * (1382.0f / 155925.0f + x2 * (21844.0f / 6081075.0f)))))));
}
} // namespace

float WyndleEngine::centreHz(float s, float d) noexcept
{
    return 250.0f * std::exp2(1.5f * (s * d + 1.0f));
}

void WyndleEngine::prepare(double rateHz, int)
{
    sampleRate = usableRate(rateHz);
    const float c = smoothingCoefficient(0.025, sampleRate);
    smoothedDepth.coefficient = smoothedMix.coefficient = smoothedTrim.coefficient = c;
    left.lfo.phase = 0.0f;
    right.lfo.phase = 0.25f;
    setParams(rate, depth, mix);
    smoothedTrim.value = trim;
    smoothedDepth.value = depth;
    smoothedMix.value = mix;
    reset();
}

void WyndleEngine::reset() noexcept
{
    for (Ch* ch : {&left, &right})
    {
        for (auto& s : ch->sections)
            s.state = 0.0f;
        ch->feedback = 0.0f;
    }
}

void WyndleEngine::setParams(float r, float d, float m) noexcept
{
    rate = knob(r);
    depth = knob(d);
    mix = knob(m);
    const float increment = (float)(0.1 * std::pow(50.0, (double)rate) / sampleRate);
    left.lfo.increment = right.lfo.increment = increment;
    trim = unitTrim ? 1.0f
                    : dbToGain(lookupTableDb(kTrimDb.data(), kRatePoints, kDepthPoints, kMixPoints, rate, depth, mix));
}

float WyndleEngine::one(Ch& ch, float x, float d, float m, float g) const noexcept
{
    const float u = ch.lfo.nextFastSine();
    const float s = u + 0.18f * u * std::abs(u);
    const float a0 = warpTan(std::numbers::pi_v<float> * centreHz(s, d) / (float)sampleRate);
    const float a = (1.0f - a0) / (1.0f + a0);

    float in = x + 0.6f * ch.feedback;
    for (auto& section : ch.sections)
    {
        section.coefficient = a;
        const float y = section.state - a * in;
        section.state = in + a * y;
        in = y;
    }
    ch.feedback = in;
    return (x + m * (0.5f * (x + in) - x)) * g;
}

void WyndleEngine::process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    float d = 0.0f, m = 0.0f, g = 0.0f;
    renderStereo(
        inL, inR, outL, outR, n,
        [&]
        {
            d = smoothedDepth.next(depth);
            m = smoothedMix.next(mix);
            g = smoothedTrim.next(trim);
        },
        [&](float x) { return one(left, x, d, m, g); }, [&](float x) { return one(right, x, d, m, g); });
}

} // namespace quorrel
