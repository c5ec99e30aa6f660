#include "board/engines/GrilmEngine.h"

#include <algorithm>
#include <cmath>

namespace quorrel
{
using namespace quorrel_engines;
using namespace tolvane::dsp;

int GrilmEngine::lineLength(double rate) noexcept
{
    return std::max(4, (int)(usableRate(rate) * 45.0 / 1000.0) + 12); // exact wherever the length is whole
}

void GrilmEngine::prepare(double rateHz, int)
{
    sampleRate = usableRate(rateHz);
    const float c = smoothingCoefficient(0.025, sampleRate);
    smoothedDepth.coefficient = smoothedMix.coefficient = smoothedTrim.coefficient = c;
    for (Ch* ch : {&left, &right})
    {
        ch->line.resize(lineLength(sampleRate));
    }
    left.a.phase = 0.0f;
    left.b.phase = 0.5f;
    left.c.phase = 0.0f;
    right.a.phase = 0.5f;
    right.b.phase = 0.0f;
    right.c.phase = 0.3f;
    setParams(rate, depth, mix);
    smoothedTrim.value = trim;
    smoothedDepth.value = depth;
    smoothedMix.value = mix;
    reset();
}

void GrilmEngine::reset() noexcept
{
    for (Ch* ch : {&left, &right})
    {
        ch->line.reset();
    }
}

void GrilmEngine::setParams(float r, float d, float m) noexcept
{
    rate = knob(r);
    depth = knob(d);
    mix = knob(m);
    const double f = 0.05 * std::pow(80.0, (double)rate);
    for (Ch* ch : {&left, &right})
    {
        ch->a.increment = (float)(f / sampleRate);
        ch->b.increment = (float)(1.03 * f / sampleRate);
        ch->c.increment = (float)(0.07 / sampleRate);
    }
    trim = unitTrim ? 1.0f
                    : dbToGain(lookupTableDb(kTrimDb.data(), kRatePoints, kDepthPoints, kMixPoints, rate, depth, mix));
}

float GrilmEngine::one(Ch& ch, float x, float d, float m) const noexcept
{
    const float c = ch.c.nextFastSine();
    const float a = ch.a.nextFastSine();
    const float b = ch.b.nextFastSine();

    float wet = 0.0f;
    if (ch.line.size() >= 1)
    {
        const double msToSamples = 0.001 * sampleRate;
        const double base = 13.0 + 0.35 * (double)c;
        const double tap1 = (base + 6.0 * (double)d * (double)a) * msToSamples;
        const double tap2 = (1.25 * base + 6.0 * (double)d * (double)b) * msToSamples;
        wet = 0.5f * (ch.line.read(tap1) + ch.line.read(tap2));
        ch.line.push(x);
    }
    return x + (wet - x) * m;
}

void GrilmEngine::process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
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
        [&](float x) { return one(left, x, d, m) * g; }, [&](float x) { return one(right, x, d, m) * g; });
}

} // namespace quorrel
