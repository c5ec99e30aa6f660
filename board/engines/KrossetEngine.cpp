#include "board/engines/KrossetEngine.h"

#include "dsp/Tanh.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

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

void KrossetEngine::process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    float d[kPass];
    Curves atLeft[kPass], atRight[kPass];
    // Once WAVE has come to rest the curves' normaliser stays what it was: the same tanh is not worked out again.
    float norm = 1.0f, normFor = std::numeric_limits<float>::quiet_NaN();
    for (int start = 0; start < n; start += kPass)
    {
        const int count = std::min(kPass, n - start);
        for (int i = 0; i < count; ++i)
        {
            d[i] = smoothedDepth.next(depth);
            const float shape = 1.0f + 9.0f * smoothedWave.next(wave);
            if (!(shape == normFor))
            {
                norm = fastTanh(shape);
                normFor = shape;
            }
            const float leftPhase = left.lfo.next();
            atLeft[i] = curves(leftPhase, shape, norm);
            // The two channels' LFOs run in step: the right one takes the left's curves at the same phase.
            const float p = right.lfo.next();
            atRight[i] = p == leftPhase ? atLeft[i] : curves(p, shape, norm);
        }
        // Each channel reads its input before writing the same sample of its output, so in place stays safe.
        for (auto [ch, in, out, at] : {std::tuple{&left, inL + start, outL + start, atLeft},
                                       std::tuple{&right, inR + start, outR + start, atRight}})
        {
            OnePole low = ch->low;
            for (int i = 0; i < count; ++i)
            {
                const float x = in[i];
                const float l = low.process(x);
                const float high = x - l;
                out[i] =
                    l * (1.0f - 0.5f * d[i] * (1.0f - at[i].low)) + high * (1.0f - 0.5f * d[i] * (1.0f - at[i].high));
            }
            ch->low = low;
        }
    }
}

} // namespace quorrel
