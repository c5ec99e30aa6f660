#include "board/engines/TolskEngine.h"

#include <algorithm>
#include <cmath>

namespace quorrel
{
using namespace quorrel_engines;

int TolskEngine::lineLength(double rate) noexcept
{
    return std::max(4, (int)(usableRate(rate) * 14.0 / 1000.0) + 12); // exact wherever the length is whole
}

void TolskEngine::prepare(double rateHz)
{
    sampleRate = usableRate(rateHz);
    const float c = smoothingCoefficient(0.025, sampleRate);
    smoothedDepth.coefficient = smoothedFeedback.coefficient = smoothedTrim.coefficient = c;
    for (Ch* ch : {&left, &right})
    {
        ch->length = lineLength(sampleRate);
        sizeLine(ch->line, ch->length);
        ch->damping.coefficient = lowPassCoefficient(6500.0, sampleRate);
    }
    left.phase = 0.0f;
    right.phase = 0.25f;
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
        std::fill(ch->line.begin(), ch->line.end(), 0.0f);
        ch->write = 0;
        ch->damping.state = 0.0f;
    }
}

void TolskEngine::setParams(float r, float d, float f) noexcept
{
    rate = knob(r);
    depth = knob(d);
    feedback = knob(f);
    const float increment = (float)(0.05 * std::pow(120.0, (double)rate) / sampleRate);
    left.increment = right.increment = increment;
    trim = unitTrim ? 1.0f
                    : dbToGain(lookupTableDb(kTrimDb.data(), kRatePoints, kDepthPoints, kFeedbackPoints, rate, depth,
                                             feedback));
}

float TolskEngine::one(Ch& ch, float x, float d, float fb) const noexcept
{
    const float p = takePhase(ch.phase, ch.increment);
    const float l = std::sin(2.0f * std::numbers::pi_v<float> * p);
    // A line that was never prepared: only the dry half sounds.
    if (ch.length < 1 || (int)ch.line.size() < ch.length)
    {
        ch.damping.process(0.0f);
        return 0.5f * x;
    }
    const float s = l + 0.18f * l * std::abs(l);
    const double delay = sampleRate * 0.001 * (1.0 + 6.0 * (double)d * (double)(s + 1.0f) * 0.5);
    const int w = ch.write < ch.length ? ch.write : 0;
    const float r = readDelayed(ch.line.data(), ch.length, w, delay);
    const float lp = ch.damping.process(r);
    ch.line[(std::size_t)w] = x + fb * lp;
    ch.write = w + 1 < ch.length ? w + 1 : 0;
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
