#include "board/engines/NembleEngine.h"

#include <algorithm>
#include <cmath>

namespace quorrel
{
using namespace quorrel_engines;
using namespace tolvane::dsp;

int NembleEngine::lineLength(double rate) noexcept
{
    // 9 / 10 rather than 0.9 x: the product of an inexact 0.9 can fall just below a whole number of samples.
    return std::max(4, (int)(usableRate(rate) * 9.0 / 10.0) + 12);
}

double NembleEngine::delaySamples(float t, double rate) noexcept
{
    return (40.0 + 760.0 * (double)t) * 0.001 * rate;
}

void NembleEngine::prepare(double rateHz, int)
{
    sampleRate = usableRate(rateHz);
    delayCoefficient = 1.0 - std::exp(-1.0 / (0.08 * sampleRate));
    const float c = smoothingCoefficient(0.025, sampleRate);
    smoothedFeedback.coefficient = smoothedMix.coefficient = smoothedTrim.coefficient = c;
    for (Ch* ch : {&left, &right})
    {
        ch->line.resize(lineLength(sampleRate));
        ch->damping.coefficient = (float)(1.0 - std::exp(-20106.193 / sampleRate));
        ch->wow.increment = (float)(0.6 / sampleRate);
    }
    left.wow.phase = 0.0f;
    right.wow.phase = 0.4f;
    set(time, feedback, mix);
    smoothedDelay = delaySamples(time, sampleRate);
    smoothedTrim.value = trim;
    smoothedFeedback.value = feedback;
    smoothedMix.value = mix;
    reset();
}

void NembleEngine::reset() noexcept
{
    for (Ch* ch : {&left, &right})
    {
        ch->line.reset();
        ch->damping.state = 0.0f;
    }
}

void NembleEngine::set(float t, float f, float m) noexcept
{
    time = knob(t);
    feedback = knob(f);
    mix = knob(m);
    lookUpTrim();
}

void NembleEngine::lookUpTrim() noexcept
{
    trim = unitTrim
               ? 1.0f
               : dbToGain(lookupTableDb(kTrimDb.data(), kTimePoints, kFeedbackPoints, kMixPoints, time, feedback, mix));
}

float NembleEngine::one(Ch& ch, float x, double delay, float fb, float m) const noexcept
{
    const float w = ch.wow.nextFastSine();
    float t = 0.0f;
    if (ch.line.size() < 2)
    {
        ch.damping.process(0.0f); // a line that was never prepared: the damping dies away, nothing repeats
    }
    else
    {
        t = ch.line.read(delay * (1.0 + 0.0025 * (double)w));
        const float lp = ch.damping.process(t);
        ch.line.push(x + fb * lp);
    }
    return x + (t - x) * m;
}

void NembleEngine::process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    const double target = delaySamples(time, sampleRate);
    float f = 0.0f, m = 0.0f, g = 0.0f;
    renderStereo(
        inL, inR, outL, outR, n,
        [&]
        {
            smoothedDelay += (target - smoothedDelay) * delayCoefficient;
            f = 0.95f * smoothedFeedback.next(feedback);
            m = smoothedMix.next(mix);
            g = smoothedTrim.next(trim);
        },
        [&](float x) { return one(left, x, smoothedDelay, f, m) * g; },
        [&](float x) { return one(right, x, smoothedDelay, f, m) * g; });
}

} // namespace quorrel
