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

void GrilmEngine::run(Ch& ch, const float* in, float* out, int n, const Pass& pass) const noexcept
{
    // The three oscillators and both tap delays of the pass come first, in loops of their own that the compiler
    // vectorises; the line is then read and written with its position in a register.
    double tap1[kPass], tap2[kPass];
    {
        float a[kPass], b[kPass], c[kPass];
        fastSines(ch.c, c, n);
        fastSines(ch.a, a, n);
        fastSines(ch.b, b, n);
        const double msToSamples = 0.001 * sampleRate;
        for (int i = 0; i < n; ++i)
        {
            const double d = (double)pass.depth[i];
            const double base = 13.0 + 0.35 * (double)c[i];
            tap1[i] = (base + 6.0 * d * (double)a[i]) * msToSamples;
            tap2[i] = (1.25 * base + 6.0 * d * (double)b[i]) * msToSamples;
        }
    }
    if (ch.line.size() < 1)
    {
        for (int i = 0; i < n; ++i)
            out[i] = (in[i] + (0.0f - in[i]) * pass.mix[i]) * pass.trim[i];
        return;
    }
    tolvane::dsp::DelayLine::Cursor line = ch.line.cursor();
    for (int i = 0; i < n; ++i)
    {
        const float x = in[i];
        const float wet = 0.5f * (line.read(tap1[i]) + line.read(tap2[i]));
        line.push(x);
        out[i] = (x + (wet - x) * pass.mix[i]) * pass.trim[i];
    }
    ch.line.keep(line);
}

void GrilmEngine::process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    Pass pass;
    renderChannelsInPasses(
        left, right, inL, inR, outL, outR, n,
        [&](int count)
        {
            glide(smoothedDepth, depth, pass.depth, count);
            glide(smoothedMix, mix, pass.mix, count);
            glide(smoothedTrim, trim, pass.trim, count);
        },
        [&](Ch& ch, const float* in, float* out, int count) { run(ch, in, out, count, pass); });
}

} // namespace quorrel
