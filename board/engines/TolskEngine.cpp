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

void TolskEngine::run(Ch& ch, const float* in, float* out, int n, const Pass& pass) const noexcept
{
    // The sweep and the delays of the pass first, in loops the compiler vectorises; then the line, read and
    // written with its position in a register.
    double delays[kPass];
    {
        float sweep[kPass];
        fastSines(ch.lfo, sweep, n);
        for (int i = 0; i < n; ++i)
        {
            const float l = sweep[i];
            const float s = l + 0.18f * l * std::abs(l);
            delays[i] = sampleRate * 0.001 * (1.0 + 6.0 * (double)pass.depth[i] * (double)(s + 1.0f) * 0.5);
        }
    }
    float taps[kPass];
    dampedFeedbackPass(ch.line, ch.damping, in, delays, pass.feedback, taps, n);
    if (ch.line.size() < 1)
    {
        // A line that was never prepared: only the dry half sounds.
        for (int i = 0; i < n; ++i)
            out[i] = 0.5f * in[i] * pass.trim[i];
        return;
    }
    for (int i = 0; i < n; ++i)
        out[i] = 0.5f * (in[i] + taps[i]) * pass.trim[i];
}

void TolskEngine::process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    Pass pass;
    renderChannelsInPasses(
        left, right, inL, inR, outL, outR, n,
        [&](int count)
        {
            glide(smoothedDepth, depth, pass.depth, count);
            glide(smoothedFeedback, feedback, pass.feedback, count);
            for (int i = 0; i < count; ++i)
                pass.feedback[i] *= 0.92f;
            glide(smoothedTrim, trim, pass.trim, count);
        },
        [&](Ch& ch, const float* in, float* out, int count) { run(ch, in, out, count, pass); });
}

} // namespace quorrel
