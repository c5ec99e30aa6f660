#include "plugins/morvask/MorvaskEngine.h"

#include "dsp/OnePole.h"

#include <algorithm>
#include <cmath>

namespace tolvane::morvask
{
namespace
{
constexpr float kPi = 3.14159265358979f;
constexpr float kTwo = 0.7071f;   // the level of each of two voices
constexpr float kThree = 0.5957f; // the level of each of three voices

float tap(const tolvane::dsp::PowerOfTwoLine<MorvaskEngine::kRingSize>& ring, float pos) noexcept
{
    const float k = std::floor(pos);
    return ring.read<tolvane::dsp::Interpolation::linear>(static_cast<std::int64_t>(k), pos - k);
}
} // namespace

MorvaskEngine::MorvaskEngine() = default;

void MorvaskEngine::prepare(double rate, int maxBlock)
{
    (void)maxBlock;
    sampleRate = rate > 1000.0 && std::isfinite(rate) ? rate : 48000.0;
    restart();
}

void MorvaskEngine::reset() noexcept
{
    restart();
}

void MorvaskEngine::restart() noexcept
{
    for (auto& v : voices)
    {
        v.phase = 0.0f;
        v.ratio.store(1.0f, std::memory_order_relaxed);
        v.targetRatio = 1.0f;
        v.gain = 0.0f;
    }
    writePos = 0;
    toneState.fill(0.0f);
    constexpr double twoPi = 6.283185307179586;
    toneCoeff[0] = static_cast<float>(1.0 - std::exp(-twoPi * 3000.0 / sampleRate));
    toneCoeff[1] = static_cast<float>(1.0 - std::exp(-twoPi * 250.0 / sampleRate));
    mixSmoothed = 0.5f;
    spreadSmoothed = 0.0f;
    firstBlock = true;
}

void MorvaskEngine::setUpBlock() noexcept
{
    const float x = params.voiceMode == 2 ? 0.0f : static_cast<float>(params.interval);
    const float d = std::isfinite(params.detune) ? params.detune : 0.0f;
    const float up = std::clamp(std::exp2(x / 12.0f + d / 1200.0f), 0.5f, 2.0f);
    const float down = std::clamp(std::exp2(-x / 12.0f - d / 1200.0f), 0.5f, 2.0f);
    voices[0].targetRatio = up;
    voices[1].targetRatio = down;
    voices[2].targetRatio = 2.0f;
    voices[3].targetRatio = 0.5f;

    const bool octave = params.voiceMode == 1;
    const bool above = params.dirMode == 0 || params.dirMode == 1;
    const bool below = params.dirMode == 1 || params.dirMode == 2;
    const int count = (octave ? 1 : 0) + (above ? 1 : 0) + (below ? 1 : 0);
    const float level = count < 2 ? 1.0f : (count == 2 ? kTwo : kThree);
    voices[0].gain = above ? level : 0.0f;
    voices[1].gain = below ? level : 0.0f;
    // The octave joins on the side the direction points to; "Both" counts as upward.
    voices[2].gain = octave && above ? level : 0.0f;
    voices[3].gain = octave && !above ? level : 0.0f;

    const float g = std::isfinite(params.glide) ? std::clamp(params.glide, 0.0f, 1.0f) : 0.0f;
    const float fs = static_cast<float>(sampleRate);
    glideCoeff = 1.0f - std::exp(-1.0f / (fs * (1.995f * g * g + 0.005f)));
}

void MorvaskEngine::process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    if (firstBlock)
    {
        if (params.mix > 0.5f)
            mixSmoothed = params.mix;
        firstBlock = false;
    }
    const float c = std::clamp(params.filter, 0.0f, 1.0f);
    const float mixTarget = std::clamp(params.mix, 0.0f, 1.0f);
    const float spreadTarget = std::clamp(params.spread, 0.0f, 1.0f);
    const float k3000 = toneCoeff[0];
    const float k250 = toneCoeff[1];

    for (int i = 0; i < n; ++i)
    {
        const float xl = inL[i];
        const float xr = inR[i];
        const auto head = ring.wrap(writePos);
        ring[head] = (xl + xr) * 0.5f;
        taken.see(ring[head]);
        const float w = static_cast<float>(head);

        float busA = 0.0f, busB = 0.0f;
        for (std::size_t v = 0; v < voices.size(); ++v)
        {
            Voice& voice = voices[v];
            float ratio = voice.ratio.load(std::memory_order_relaxed);
            dsp::glide(ratio, voice.targetRatio, glideCoeff);
            voice.ratio.store(ratio, std::memory_order_relaxed);
            if (voice.gain <= kSilent)
                continue;

            const float p = voice.phase;
            float q = p + kWindow * 0.5f;
            if (q >= kWindow)
                q -= kWindow;
            const float ta = std::sin(p * kPi / kWindow);
            const float tb = std::sin(q * kPi / kWindow);
            const float norm = 1.0f / std::sqrt(ta * ta + tb * tb + 1.0e-9f);
            const float a = tap(ring, w - (p + kMinDelay));
            const float b = tap(ring, w - (q + kMinDelay));

            float next = p + 1.0f - ratio;
            while (next >= kWindow)
                next -= kWindow;
            while (next < 0.0f)
                next += kWindow;
            voice.phase = next;

            const float out = (ta * a + tb * b) * norm * voice.gain;
            if (v == 0 || v == 2)
                busA += out;
            else
                busB += out;
        }

        dsp::glide(toneState[0], busA, k3000);
        dsp::glide(toneState[1], busA, k250);
        dsp::glide(toneState[2], busB, k3000);
        dsp::glide(toneState[3], busB, k250);
        if (c <= 0.5f)
        {
            busA = toneState[0] + (busA - toneState[0]) * 2.0f * c;
            busB = toneState[2] + (busB - toneState[2]) * 2.0f * c;
        }
        else
        {
            busA -= (2.0f * c - 1.0f) * toneState[1];
            busB -= (2.0f * c - 1.0f) * toneState[3];
        }

        dsp::glide(mixSmoothed, mixTarget, 0.001f);
        dsp::glide(spreadSmoothed, spreadTarget, 0.001f);
        // Above the middle the mix lands exactly, so a full mix leaves no trace of the dry signal.
        if (mixTarget > 0.5f && std::abs(mixTarget - mixSmoothed) < 0.0001f)
            mixSmoothed = mixTarget;

        if (mixSmoothed != lastMix)
        {
            lastMix = mixSmoothed;
            const float m = mixSmoothed;
            if (m <= 0.5f)
            {
                wetGain = 2.0f * m;
                dryGain = 1.0f;
            }
            else
            {
                const float dd = 2.0f * m - 1.0f;
                wetGain = 1.0f + 0.3785f * std::min(dd, 1.0f);
                dryGain = m >= 1.0f ? 0.0f : std::cos(dd * kPi * 0.5f);
            }
        }

        const float s = spreadSmoothed;
        const float ga = std::sqrt((1.0f - s) * 0.5f);
        const float gb = std::sqrt((1.0f + s) * 0.5f);
        const float wet = wetGain * 1.41421f;
        outL[i] = (busA * ga + busB * gb) * wet + xl * dryGain;
        outR[i] = (busA * gb + busB * ga) * wet + xr * dryGain;
        ++writePos;
    }
    // A stage that ran away (past any level the bounded input reaches, or not finite) starts again: the ring
    // would feed it to the voices until it is overwritten, and a tone filter would hold a NaN for good.
    if (taken.tripped(tolvane::dsp::kRunawayLevel))
        ring.clear();
    if (tolvane::dsp::anyBeyond({toneState[0], toneState[1], toneState[2], toneState[3]}))
        toneState.fill(0.0f);
}

} // namespace tolvane::morvask
