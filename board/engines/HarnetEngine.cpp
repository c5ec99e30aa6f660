#include "board/engines/HarnetEngine.h"

#include "dsp/Tanh.h"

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

float HarnetEngine::one(Ch& ch, float x, float g, float lvl) noexcept
{
    const float t = ch.inputBlocker.process(x);

    // Everything below about 100 Hz is dropped.
    const float h = t - ch.low.process(t);
    followEnvelope(ch.envelope, std::abs(h), attack, release);

    // The gain sags as the envelope grows; 0.15 biases the clipper.
    const float v = g / (1.0f + 2.6f * ch.envelope) * h + 0.15f;
    const float d = ch.clippedBlocker.process(clip(v));
    return ch.tone.process(d) * lvl * 0.6f;
}

void HarnetEngine::process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    const float target = gainTarget(fuzz);
    const float r = level / 0.7f;
    const float levelTarget = kStartLevel * r * r * r * dbToGain(lookupTrimDb(kFuzzTrimDb, fuzz));
    renderStereo(
        inL, inR, outL, outR, n,
        [&]
        {
            gain += (target - gain) * gainCoefficient;
            smoothedLevel += (levelTarget - smoothedLevel) * levelCoefficient;
        },
        [&](float x) { return one(left, x, gain, smoothedLevel); },
        [&](float x) { return one(right, x, gain, smoothedLevel); });
}

} // namespace quorrel
