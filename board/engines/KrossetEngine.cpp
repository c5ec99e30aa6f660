#include "board/engines/KrossetEngine.h"

#include "dsp/Tanh.h"

#include <cmath>

namespace quorrel
{
using namespace quorrel_engines;
using namespace tolvane::dsp;

double KrossetEngine::lfoHz(float r) noexcept
{
    return 0.5 * std::pow(24.0, (double)knob(r));
}

void KrossetEngine::prepare(double rateHz, int)
{
    sampleRate = usableRate(rateHz);
    smoothedDepth.coefficient = smoothingCoefficient(0.020, sampleRate);
    smoothedWave.coefficient = smoothingCoefficient(0.030, sampleRate);
    left.low.coefficient = right.low.coefficient = (float)(1.0 - std::exp(-4398.23 / sampleRate));
    left.lfo.phase = right.lfo.phase = 0.0f;
    set(rate, depth, wave);
    smoothedDepth.value = depth;
    smoothedWave.value = wave;
    reset();
}

void KrossetEngine::reset() noexcept
{
    left.low.state = right.low.state = 0.0f;
}

void KrossetEngine::set(float r, float d, float w) noexcept
{
    rate = knob(r);
    depth = knob(d);
    wave = knob(w);
    left.lfo.increment = right.lfo.increment = (float)(lfoHz(rate) / sampleRate);
}

KrossetEngine::Curves KrossetEngine::curves(float p, float shape, float norm) noexcept
{
    float q = p + 0.25f;
    if (q >= 1.0f)
        q -= 1.0f;
    return {fastTanh(shape * Phasor::fastSine(p)) / norm, fastTanh(shape * Phasor::fastSine(q)) / norm};
}

float KrossetEngine::one(Ch& ch, float x, float d, const Curves& c) const noexcept
{
    const float low = ch.low.process(x);
    const float high = x - low;
    return low * (1.0f - 0.5f * d * (1.0f - c.low)) + high * (1.0f - 0.5f * d * (1.0f - c.high));
}

void KrossetEngine::process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    float d = 0.0f, shape = 1.0f, norm = 1.0f;
    Curves atLeft{};
    float leftPhase = 0.0f;
    renderStereo(
        inL, inR, outL, outR, n,
        [&]
        {
            d = smoothedDepth.next(depth);
            shape = 1.0f + 9.0f * smoothedWave.next(wave);
            norm = fastTanh(shape);
        },
        [&](float x)
        {
            leftPhase = left.lfo.next();
            atLeft = curves(leftPhase, shape, norm);
            return one(left, x, d, atLeft);
        },
        [&](float x)
        {
            // The two channels' LFOs run in step: the right one takes the left's curves at the same phase.
            const float p = right.lfo.next();
            return one(right, x, d, p == leftPhase ? atLeft : curves(p, shape, norm));
        });
}

} // namespace quorrel
