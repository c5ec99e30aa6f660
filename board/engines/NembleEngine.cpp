#include "board/engines/NembleEngine.h"

#include "dsp/OnePole.h"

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

void NembleEngine::run(Ch& ch, const float* in, float* out, int n, const Pass& pass) const noexcept
{
    // The wow and the swayed delays of the pass first, in loops the compiler vectorises; then the line, read and
    // written with its position in a register.
    double delays[kPass];
    {
        float wow[kPass];
        fastSines(ch.wow, wow, n);
        for (int i = 0; i < n; ++i)
            delays[i] = pass.delay[i] * (1.0 + 0.0025 * (double)wow[i]);
    }
    float taps[kPass];
    dampedFeedbackPass(ch.line, ch.damping, in, delays, pass.feedback, taps, n);
    for (int i = 0; i < n; ++i)
        out[i] = (in[i] + (taps[i] - in[i]) * pass.mix[i]) * pass.trim[i];
}

void NembleEngine::process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    const double target = delaySamples(time, sampleRate);
    Pass pass;
    renderChannelsInPasses(
        left, right, inL, inR, outL, outR, n,
        [&](int count)
        {
            double gliding = smoothedDelay;
            for (int i = 0; i < count; ++i)
            {
                tolvane::dsp::glide(gliding, target, delayCoefficient);
                pass.delay[i] = gliding;
            }
            smoothedDelay = gliding;
            glide(smoothedFeedback, feedback, pass.feedback, count);
            for (int i = 0; i < count; ++i)
                pass.feedback[i] *= 0.95f;
            glide(smoothedMix, mix, pass.mix, count);
            glide(smoothedTrim, trim, pass.trim, count);
        },
        [&](Ch& ch, const float* in, float* out, int count) { run(ch, in, out, count, pass); });
}

} // namespace quorrel
