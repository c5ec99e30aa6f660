#include "board/engines/TolskEngine.h"

#include <algorithm>
#include <cmath>

namespace quorrel
{
using namespace quorrel_engines;
using namespace tolvane::dsp;

int TolskEngine::lineLength(double rate) noexcept
{
    return std::max(4, (int)(usableRate(rate) * 14.0 / 1000.0) + 12); // exact wherever the length is whole
}

void TolskEngine::prepare(double rateHz, int)
{
    sampleRate = usableRate(rateHz);
    const float c = smoothingCoefficient(0.025, sampleRate);
    smoothedDepth.coefficient = smoothedFeedback.coefficient = smoothedTrim.coefficient = c;
    for (Ch* ch : {&left, &right})
    {
        ch->line.resize(lineLength(sampleRate));
        ch->damping.coefficient = lowPassCoefficient(6500.0, sampleRate);
    }
    left.lfo.phase = 0.0f;
    right.lfo.phase = 0.25f;
    setParams(rate, depth, feedback);
    smoothedTrim.value = trim;
    smoothedDepth.value = depth;
    smoothedFeedback.value = feedback;
    reset();
}

void TolskEngine::reset() noexcept
{
    for (Ch* ch : {&left, &right})
    {
        ch->line.reset();
        ch->damping.state = 0.0f;
    }
}

void TolskEngine::setParams(float r, float d, float f) noexcept
{
    rate = knob(r);
    depth = knob(d);
    feedback = knob(f);
    const float increment = (float)(0.05 * std::pow(120.0, (double)rate) / sampleRate);
    left.lfo.increment = right.lfo.increment = increment;
    trim = unitTrim ? 1.0f
                    : dbToGain(lookupTableDb(kTrimDb.data(), kRatePoints, kDepthPoints, kFeedbackPoints, rate, depth,
                                             feedback));
}

float TolskEngine::one(Ch& ch, float x, float d, float fb) const noexcept
{
    const float l = ch.lfo.nextFastSine();
    // A line that was never prepared: only the dry half sounds.
    if (ch.line.size() < 1)
    {
        ch.damping.process(0.0f);
        return 0.5f * x;
    }
    const float s = l + 0.18f * l * std::abs(l);
    const double delay = sampleRate * 0.001 * (1.0 + 6.0 * (double)d * (double)(s + 1.0f) * 0.5);
    const float r = ch.line.read(delay);
    const float lp = ch.damping.process(r);
    ch.line.push(x + fb * lp);
    return 0.5f * (x + r);
}

void TolskEngine::process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    float d = 0.0f, f = 0.0f, g = 0.0f;
    renderStereo(
        inL, inR, outL, outR, n,
        [&]
        {
            d = smoothedDepth.next(depth);
            f = 0.92f * smoothedFeedback.next(feedback);
            g = smoothedTrim.next(trim);
        },
        [&](float x) { return one(left, x, d, f) * g; }, [&](float x) { return one(right, x, d, f) * g; });
}

} // namespace quorrel
