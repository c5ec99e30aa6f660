#include "board/engines/FessaEngine.h"

#include <algorithm>
#include <cmath>

namespace quorrel
{
using namespace quorrel_engines;
using namespace tolvane::dsp;

int FessaEngine::scaledLength(int tuning, double rate, int spread) noexcept
{
    // tuning x rate / 44100 rather than tuning x (rate / 44100): exact wherever the scaled length is whole.
    const int n = (int)((double)tuning * usableRate(rate) / 44100.0) + spread;
    return n < 2 ? 1 : n;
}

int FessaEngine::modulatedLength(double rate) noexcept
{
    return std::max(4, (int)(usableRate(rate) * 12.0 / 1000.0) + 12);
}

float FessaEngine::dryGainFor(float r) noexcept
{
    if (r <= 0.5f)
        return 1.0f;
    if (r >= 1.0f)
        return 0.0f;
    return std::cos((2.0f * r - 1.0f) * std::numbers::pi_v<float> * 0.5f);
}

float FessaEngine::wetGainFor(float mS, float r, float c) noexcept
{
    float w = c * std::min(2.0f * mS, 1.0f);
    if (r > 0.5f)
        w *= 1.0f + kWetBoost * std::min(2.0f * r - 1.0f, 1.0f);
    return w;
}

void FessaEngine::prepare(double rateHz, int)
{
    sampleRate = usableRate(rateHz);
    smoothedMix.coefficient = smoothingCoefficient(0.03, sampleRate);
    smoothedDecay.coefficient = smoothedTone.coefficient = smoothingCoefficient(0.06, sampleRate);
    smoothedCap.coefficient = smoothingCoefficient(0.03, sampleRate);

    const long l = std::lround(0.03 * sampleRate);
    rampLength = l < 2 ? 1 : (int)l;
    rampStarted = false;
    rampRemaining = 0;

    for (int c = 0; c < 2; ++c)
    {
        Ch& ch = c == 0 ? left : right;
        const int spread = c == 0 ? 0 : kStereoSpread;
        for (std::size_t i = 0; i < ch.combs.size(); ++i)
        {
            ch.combs[i].line.resize(scaledLength(kCombTunings[i], sampleRate, spread));
        }
        for (std::size_t i = 0; i < ch.allPasses.size(); ++i)
        {
            ch.allPasses[i].resize(scaledLength(kAllPassTunings[i], sampleRate, spread));
        }
        ch.modulated.line.resize(modulatedLength(sampleRate));
        ch.modulated.lfo.phase = c == 0 ? 0.0f : 0.5f;
        ch.modulated.lfo.increment = (float)(0.5 / sampleRate);
    }

    set(decay, tone, mix);
    smoothedCap.value = cap;
    smoothedMix.value = mix;
    smoothedDecay.value = decay;
    smoothedTone.value = tone;
    dryRamp = -1.0f;
    dryGain = 1.0f;
    reset();
}

void FessaEngine::reset() noexcept
{
    for (Ch* ch : {&left, &right})
    {
        for (auto& comb : ch->combs)
        {
            comb.line.reset();
            comb.store = 0.0f;
        }
        for (auto& allPass : ch->allPasses)
            allPass.reset();
        ch->modulated.line.reset();
    }
}

void FessaEngine::set(float d, float t, float m) noexcept
{
    decay = knob(d);
    mix = knob(m);
    tone = knob(t);
    lookUpCap();
}

void FessaEngine::lookUpCap() noexcept
{
    const float mixPrime = std::min(2.0f * mix, 1.0f);
    cap = unitCap
              ? 1.0f
              : dbToGain(lookupTableDb(kCapDb.data(), kDecayPoints, kTonePoints, kMixPoints, decay, tone, mixPrime));
}

void FessaEngine::run(Ch& ch, const float* in, float* out, int n, const Pass& pass) const noexcept
{
    // Every line, store and phase on local copies for the pass, written back once at its end.
    constexpr int kCombs = (int)kCombTunings.size(), kAllPasses = (int)kAllPassTunings.size();
    using Cursor = tolvane::dsp::DelayLine::Cursor;
    Cursor combs[kCombs] = {ch.combs[0].line.cursor(), ch.combs[1].line.cursor(), ch.combs[2].line.cursor(),
                            ch.combs[3].line.cursor()};
    float stores[kCombs] = {ch.combs[0].store, ch.combs[1].store, ch.combs[2].store, ch.combs[3].store};
    Cursor allPasses[kAllPasses] = {ch.allPasses[0].cursor(), ch.allPasses[1].cursor()};
    auto& m = ch.modulated;
    Cursor tapLine = m.line.cursor();
    double delays[kPass];
    {
        float v[kPass];
        fastSines(m.lfo, v, n);
        for (int i = 0; i < n; ++i)
            delays[i] = sampleRate * (7.0 + 1.5 * (double)v[i]) * 0.001;
    }

    for (int i = 0; i < n; ++i)
    {
        const float x = in[i];
        const float g = pass.feedback[i], d = pass.damping[i];
        float sum = 0.0f;
        for (int k = 0; k < kCombs; ++k)
        {
            if (combs[k].size < 1)
                continue;
            const float y = combs[k].oldest();
            stores[k] = y * (1.0f - d) + stores[k] * d;
            combs[k].push(stores[k] * g + 0.5f * x);
            sum += y;
        }
        float f = 0.25f * sum;

        for (auto& allPass : allPasses)
        {
            if (allPass.size < 1)
                continue;
            const float y = allPass.oldest();
            allPass.push(0.5f * y + f);
            f = y - f;
        }

        float tap = 0.0f;
        if (tapLine.size >= 2)
        {
            tap = 0.25f * tapLine.read(delays[i]);
            tapLine.push(f);
        }
        out[i] = pass.wet[i] * 1.41f * (0.75f * f + tap) + pass.dry[i] * x;
    }

    for (int k = 0; k < kCombs; ++k)
    {
        ch.combs[(std::size_t)k].line.keep(combs[k]);
        ch.combs[(std::size_t)k].store = stores[k];
    }
    for (int k = 0; k < kAllPasses; ++k)
        ch.allPasses[(std::size_t)k].keep(allPasses[k]);
    m.line.keep(tapLine);
}

void FessaEngine::process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    Pass pass;
    const auto share = [&](int count)
    {
        for (int i = 0; i < count; ++i)
        {
            const float sd = smoothedDecay.next(decay);
            const float st = smoothedTone.next(tone);
            const float sm = smoothedMix.next(mix);
            const float sc = smoothedCap.next(cap);

            // The linear mix ramp behind the dry gain: 30 ms from wherever it is to the knob.
            if (!rampStarted)
            {
                ramp = rampTarget = mix;
                rampRemaining = 0;
                rampStarted = true;
            }
            else if (mix != rampTarget)
            {
                rampTarget = mix;
                rampRemaining = rampLength;
                rampStep = (mix - ramp) / (float)rampLength;
            }
            if (rampRemaining > 0)
            {
                --rampRemaining;
                ramp = rampRemaining == 0 ? rampTarget : ramp + rampStep;
            }

            pass.wet[i] = wetGainFor(sm, ramp, sc);
            if (ramp != dryRamp)
            {
                dryGain = dryGainFor(ramp);
                dryRamp = ramp;
            }
            pass.dry[i] = dryGain;
            pass.feedback[i] = feedbackFor(sd);
            pass.damping[i] = dampingFor(st);
        }
    };
    renderChannelsInPasses(left, right, inL, inR, outL, outR, n, share,
                           [&](Ch& ch, const float* in, float* out, int count) { run(ch, in, out, count, pass); });
}

} // namespace quorrel
