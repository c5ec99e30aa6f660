#include "board/engines/WyndleEngine.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace quorrel
{
using namespace quorrel_engines;
using namespace tolvane::dsp;

namespace
{
/** tan x, worked out every sample for the swept all-passes: the odd Taylor series to x^13 below half a radian
    (within a float's rounding there; the centre stays under about 2.5 kHz, 0.16 rad at 48 kHz), the library's
    tan above it (low sample rates). */
float warpTan(float x) noexcept
{
    if (x >= 0.5f)
        return std::tan(x);
    const float x2 = x * x;
    return x * (1.0f + x2 * (1.0f / 3.0f + x2 * (2.0f / 15.0f + x2 * (17.0f / 315.0f + x2 * (62.0f / 2835.0f
                + x2 * (1382.0f / 155925.0f + x2 * (21844.0f / 6081075.0f)))))));
}
} // namespace

float WyndleEngine::centreHz(float s, float d) noexcept
{
    return 250.0f * std::exp2(1.5f * (s * d + 1.0f));
}

void WyndleEngine::prepare(double rateHz, int)
{
    sampleRate = usableRate(rateHz);
    const float c = smoothingCoefficient(0.025, sampleRate);
    smoothedDepth.coefficient = smoothedMix.coefficient = smoothedTrim.coefficient = c;
    left.lfo.phase = 0.0f;
    right.lfo.phase = 0.25f;
    setParams(rate, depth, mix);
    smoothedTrim.value = trim;
    smoothedDepth.value = depth;
    smoothedMix.value = mix;
    reset();
}

void WyndleEngine::reset() noexcept
{
    for (Ch* ch : {&left, &right})
    {
        for (auto& s : ch->sections)
            s.state = 0.0f;
        ch->feedback = 0.0f;
    }
}

void WyndleEngine::setParams(float r, float d, float m) noexcept
{
    rate = knob(r);
    depth = knob(d);
    mix = knob(m);
    const float increment = (float)(0.1 * std::pow(50.0, (double)rate) / sampleRate);
    left.lfo.increment = right.lfo.increment = increment;
    trim = unitTrim ? 1.0f
                    : dbToGain(lookupTableDb(kTrimDb.data(), kRatePoints, kDepthPoints, kMixPoints, rate, depth, mix));
}

void WyndleEngine::sweep(Ch& ch, float* coefficients, int n, const Pass& pass) const noexcept
{
    fastSines(ch.lfo, coefficients, n);
    for (int i = 0; i < n; ++i)
    {
        const float u = coefficients[i];
        const float s = u + 0.18f * u * std::abs(u);
        coefficients[i] = warpTan(std::numbers::pi_v<float> * centreHz(s, pass.depth[i]) / (float)sampleRate);
    }
    // A loop of its own: joined to the one above, the compiler may fuse the tangent's last product into these sums,
    // which rounds differently from the per-sample form these coefficients have always had.
    for (int i = 0; i < n; ++i)
        coefficients[i] = (1.0f - coefficients[i]) / (1.0f + coefficients[i]);
}

void WyndleEngine::process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    constexpr int kSections = (int)std::tuple_size_v<decltype(left.sections)>;
    Ch* const channels[2] = {&left, &right};
    Pass pass;
    float coefficients[2][kPass];
    for (int start = 0; start < n; start += kPass)
    {
        const int count = std::min(kPass, n - start);
        glide(smoothedDepth, depth, pass.depth, count);
        glide(smoothedMix, mix, pass.mix, count);
        glide(smoothedTrim, trim, pass.trim, count);

        // The sweep does not hear the signal: the pass's all-pass coefficients are worked out first, where the
        // exponentials of consecutive samples overlap. The sections then run on local copies of their states, both
        // channels in one loop so that the two chains of dependent sums overlap too.
        float states[2][kSections], feedback[2];
        const float* in[2] = {inL + start, inR + start};
        float* out[2] = {outL + start, outR + start};
        for (int c = 0; c < 2; ++c)
        {
            sweep(*channels[c], coefficients[c], count, pass);
            for (int k = 0; k < kSections; ++k)
                states[c][k] = channels[c]->sections[(std::size_t)k].state;
            feedback[c] = channels[c]->feedback;
        }
        for (int i = 0; i < count; ++i)
        {
            for (int c = 0; c < 2; ++c)
            {
                const float x = in[c][i], a = coefficients[c][i];
                float v = x + 0.6f * feedback[c];
                for (auto& state : states[c])
                {
                    const float y = state - a * v;
                    state = v + a * y;
                    v = y;
                }
                feedback[c] = v;
                // Each channel reads its input before writing the same sample of its output: in place stays safe.
                out[c][i] = (x + pass.mix[i] * (0.5f * (x + v) - x)) * pass.trim[i];
            }
        }
        for (int c = 0; c < 2; ++c)
        {
            for (int k = 0; k < kSections; ++k)
            {
                channels[c]->sections[(std::size_t)k].state = states[c][k];
                channels[c]->sections[(std::size_t)k].coefficient = coefficients[c][count - 1];
            }
            channels[c]->feedback = feedback[c];
        }
    }
}

} // namespace quorrel
