#include "board/engines/NembleEngine.h"

#include <algorithm>
#include <cmath>

namespace quorrel
{
using namespace quorrel_engines;

int NembleEngine::lineLength(double rate) noexcept
{
    // 9 / 10 rather than 0.9 x: the product of an inexact 0.9 can fall just below a whole number of samples.
    return std::max(4, (int)(usableRate(rate) * 9.0 / 10.0) + 12);
}

double NembleEngine::delaySamples(float t, double rate) noexcept
{
    return (40.0 + 760.0 * (double)t) * 0.001 * rate;
}

void NembleEngine::prepare(double rateHz)
{
    sampleRate = usableRate(rateHz);
    delayCoefficient = 1.0 - std::exp(-1.0 / (0.08 * sampleRate));
    const float c = smoothingCoefficient(0.025, sampleRate);
    smoothedFeedback.coefficient = smoothedMix.coefficient = smoothedTrim.coefficient = c;
    for (Ch* ch : {&left, &right})
    {
        ch->length = lineLength(sampleRate);
        sizeLine(ch->line, ch->length);
        ch->damping.coefficient = (float)(1.0 - std::exp(-20106.193 / sampleRate));
        ch->wowIncrement = (float)(0.6 / sampleRate);
    }
    left.wowPhase = 0.0f;
    right.wowPhase = 0.4f;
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
        std::fill(ch->line.begin(), ch->line.end(), 0.0f);
        ch->write = 0;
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
    const float w = std::sin(2.0f * std::numbers::pi_v<float> * takePhase(ch.wowPhase, ch.wowIncrement));
    float t = 0.0f;
    if (ch.length < 2 || (int)ch.line.size() < ch.length)
    {
        ch.damping.process(0.0f); // a line that was never prepared: the damping dies away, nothing repeats
    }
    else
    {
        const int write = ch.write < ch.length ? ch.write : 0;
        t = readDelayed(ch.line.data(), ch.length, write, delay * (1.0 + 0.0025 * (double)w));
        const float lp = ch.damping.process(t);
        ch.line[(std::size_t)write] = x + fb * lp;
        ch.write = write + 1 < ch.length ? write + 1 : 0;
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
