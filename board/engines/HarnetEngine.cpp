#include "board/engines/HarnetEngine.h"

#include "dsp/OnePole.h"
#include "dsp/Tanh.h"

#include <algorithm>
#include <cmath>

namespace quorrel
{
using namespace quorrel_engines;
using namespace tolvane::dsp;

float HarnetEngine::gainTarget(float f) noexcept
{
    return 2.0f * std::pow(120.0f, f);
}

float HarnetEngine::clip(float v) noexcept
{
    return 0.7f * fastTanh(v) + 0.3f * std::clamp(0.5f * v, -1.0f, 1.0f);
}

void HarnetEngine::prepare(double rate, int)
{
    sampleRate = usableRate(rate);
    gainCoefficient = smoothingCoefficient(0.010, sampleRate);
    levelCoefficient = gainCoefficient;
    attack = smoothingCoefficient(0.003, sampleRate);
    release = smoothingCoefficient(0.09, sampleRate);
    fuzz = knob(fuzz);
    toneKnob = knob(toneKnob);
    level = knob(level);
    for (Ch* ch : {&left, &right})
    {
        ch->inputBlocker.pole = ch->clippedBlocker.pole = dcBlockerPole(18.0, sampleRate);
        ch->low.coefficient = lowPassCoefficient(100.0, sampleRate);
    }
    set(fuzz, toneKnob, level);
    reset();
}

void HarnetEngine::clearChannels() noexcept
{
    for (Ch* ch : {&left, &right})
    {
        ch->inputBlocker.reset();
        ch->clippedBlocker.reset();
        ch->low.state = ch->tone.state = ch->envelope = 0.0f;
    }
}

void HarnetEngine::reset() noexcept
{
    clearChannels();
    gain = kStartGain;
    smoothedLevel = kStartLevel;
}

void HarnetEngine::set(float f, float t, float l) noexcept
{
    fuzz = knob(f);
    toneKnob = knob(t);
    level = knob(l);
    const float c = lowPassCoefficient(1200.0 + 3800.0 * (double)toneKnob, sampleRate);
    left.tone.coefficient = right.tone.coefficient = c;
}

void HarnetEngine::run(Ch& ch, const float* in, float* out, int n, const Pass& pass) const noexcept
{
    // The clipper's output feeds nothing ahead of it: the pass's clipper inputs come first, then the clipper in a
    // loop of its own where the exponentials of consecutive samples overlap, then the filters after it. Every filter
    // runs on a local copy.
    float v[kPass];
    DcBlocker inputBlocker = ch.inputBlocker, clippedBlocker = ch.clippedBlocker;
    OnePole low = ch.low, tone = ch.tone;
    float envelope = ch.envelope;
    for (int i = 0; i < n; ++i)
    {
        const float t = inputBlocker.process(in[i]);

        // Everything below about 100 Hz is dropped.
        const float h = t - low.process(t);
        followEnvelope(envelope, std::abs(h), attack, release);

        // The gain sags as the envelope grows; 0.15 biases the clipper.
        v[i] = pass.gain[i] / (1.0f + 2.6f * envelope) * h + 0.15f;
    }
    for (int i = 0; i < n; ++i)
        v[i] = clip(v[i]);
    for (int i = 0; i < n; ++i)
        out[i] = tone.process(clippedBlocker.process(v[i])) * pass.level[i] * 0.6f;
    ch.inputBlocker = inputBlocker;
    ch.clippedBlocker = clippedBlocker;
    ch.low = low;
    ch.tone = tone;
    ch.envelope = envelope;
}

void HarnetEngine::process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    const float target = gainTarget(fuzz);
    const float r = level / 0.7f;
    const float levelTarget = kStartLevel * r * r * r * dbToGain(lookupTrimDb(kFuzzTrimDb, fuzz));
    Pass pass;
    renderChannelsInPasses(
        left, right, inL, inR, outL, outR, n,
        [&](int count)
        {
            for (int i = 0; i < count; ++i)
            {
                tolvane::dsp::glide(gain, target, gainCoefficient);
                tolvane::dsp::glide(smoothedLevel, levelTarget, levelCoefficient);
                pass.gain[i] = gain;
                pass.level[i] = smoothedLevel;
            }
        },
        [&](Ch& ch, const float* in, float* out, int count) { run(ch, in, out, count, pass); });
}

} // namespace quorrel
