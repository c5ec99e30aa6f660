#include "plugins/lindrow/LindrowEngine.h"

#include "dsp/Engine.h"
#include "dsp/OnePole.h"

#include <algorithm>
#include <cmath>

namespace lindrow
{
namespace
{
constexpr float kPi = 3.14159265358979f;

float coefficient(float seconds, float fs) noexcept
{
    return 1.0f - std::exp(-1.0f / (seconds * fs));
}

float clampedKnob(float v) noexcept
{
    return tolvane::dsp::knob(v);
}
} // namespace

void LindrowEngine::mixGains(float m, float& dry, float& wet) noexcept
{
    if (m <= 0.5f)
    {
        dry = 1.0f;
        wet = 4.0f * m;
        return;
    }
    wet = 2.0f;
    dry = m >= 1.0f ? 0.0f : std::cos((2.0f * m - 1.0f) * kPi * 0.5f);
}

void LindrowEngine::prepare(double rate, int)
{
    const float fs = static_cast<float>(tolvane::dsp::usableRate(rate));
    sampleRate = fs;
    historySize = static_cast<int>(std::max(12.0f * fs, 2.0f * fs));
    history.assign(static_cast<std::size_t>(historySize), 0.0f);
    inhaleHistory.assign(static_cast<std::size_t>(historySize), 0.0f);

    mixSmoothing = coefficient(0.02f, fs);
    flowGainSmoothing = coefficient(0.3f, fs);
    levelAttack = coefficient(0.003f, fs);
    levelRelease = coefficient(0.06f, fs);
    duckDown = coefficient(0.008f, fs);
    duckUp = coefficient(0.28f, fs);
    presenceCoeff = 1.0f - std::exp(-9424.778f / fs);
    powerSmoothing = 1.0f - std::exp(-64.0f / (4.0f * fs));
    startCompensation = 2.066f;

    stage.prepare(fs);
    reset();
}

void LindrowEngine::reset() noexcept
{
    std::fill(history.begin(), history.end(), 0.0f);
    std::fill(inhaleHistory.begin(), inhaleHistory.end(), 0.0f);
    writeIndex = 0;
    inputLevel = 0.0f;
    silenceCount = 0;
    phraseLength = 0;
    gateOpen = phraseActive = smoothingStarted = flowStarted = false;
    voices.fill(Voice{});
    duckGain = 1.0f;
    duckAmount = 0.0f;
    powerCount = 0;
    presenceLow = {};
    weightedSum = {};
    rawSum = 0.0f;
    dryPower = std::max(0.0f, startCompensation * startCompensation - 1.0f) * 1e-4f;
    wetPower = 1e-4f;
    flowGain = flowGainTarget = 1.0f;
    flowAnchor = {};
    flowPos = {};
    flowSwell = {};
    stage.reset();
    publish();
}

int LindrowEngine::silenceSamples() const noexcept
{
    return std::max(1, static_cast<int>((0.35f - 0.28f * clampedKnob(params.listen)) * sampleRate));
}

int LindrowEngine::wrap(int i) const noexcept
{
    const int n = historySize;
    i %= n;
    if (i < 0)
        i += n;
    return std::clamp(i, 0, n - 1);
}

float LindrowEngine::readRing(const float* source, int i0, int i1, float frac) const noexcept
{
    const float a = source[i0];
    return a + (source[i1] - a) * frac;
}

void LindrowEngine::triggerResponse(int maxLength, int back, float rate) noexcept
{
    const int fs = static_cast<int>(sampleRate);
    const int reach = historySize - fs;
    const int start = wrap(writeIndex - (3 * back) / 4);
    int length = std::min({static_cast<int>(0.06f * sampleRate) + phraseLength, maxLength, reach});
    if (rate < 0.999f)
        length = std::min(length, static_cast<int>(rate / (1.0f + rate) * static_cast<float>(reach)));
    if (length < static_cast<int>(0.08f * sampleRate))
        return;

    ++answerCount;
    shown.answerCount.store(answerCount, std::memory_order_relaxed);
    for (auto& v : voices)
        if (v.active)
            v.released = true;

    std::size_t chosen = voices.size();
    for (std::size_t i = 0; i < voices.size() && chosen == voices.size(); ++i)
        if (!voices[i].active)
            chosen = i;
    if (chosen == voices.size())
    {
        chosen = 0;
        for (std::size_t i = 1; i < voices.size(); ++i)
            if (voices[i].age > voices[chosen].age)
                chosen = i;
    }

    Voice& v = voices[chosen];
    v = Voice{};
    v.active = true;
    v.start = start;
    v.length = length;
    v.duration = std::max(1, static_cast<int>(static_cast<float>(length) / rate));
    v.rate = rate;
}

void LindrowEngine::process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    if (n <= 0 || historySize <= 0)
        return;

    const float fs = sampleRate;
    const int N = historySize;
    const float Lc = clampedKnob(params.listen);
    const float Ac = clampedKnob(params.answer);
    const float Sc = clampedKnob(params.swell);
    const float Pc = clampedKnob(params.space);
    const float Dc = clampedKnob(params.duck);
    const float Mc = clampedKnob(params.mix);

    const float closeDb = 26.0f * Lc - 58.0f;
    const float closeLevel = std::pow(10.0f, closeDb / 20.0f);
    const float openLevel = std::pow(10.0f, (closeDb + 12.0f) / 20.0f);
    const float gateSpan = std::max(openLevel - closeLevel, 1e-9f);
    const int silence = silenceSamples();
    maxAnswerLength = static_cast<int>(0.25f * std::pow(24.0f, Ac) * fs);

    const float swellTime = std::max(1e-5f, 0.004f * std::pow(450.0f, Sc));
    const float swellPole = std::exp(-1.0f / (swellTime * fs));
    const float swellStep = 1.0f - swellPole;

    const int fsInt = static_cast<int>(fs);
    flowWindow = std::min(N - fsInt, std::max(256, static_cast<int>(0.1f * std::pow(15.0f, Ac) * fs)));
    const int W = std::max(4, flowWindow);
    const int halfW = W / 2;
    const float invW = 1.0f / static_cast<float>(W);

    space = LindrowSpace::Settings::fromSpace(Pc);

    const bool flow = params.mode >= 1;
    const float F = flow ? 1.0f : 0.0f;
    if (!flow)
        flowStarted = false;

    const float rate = params.speed < 1 ? 1.0f : (params.speed < 2 ? 0.5f : 2.0f);
    const int echoMode = params.echo < 1 ? 0 : (params.echo >= 2 ? 2 : 1);
    const bool inhaleTail = params.tail >= 1;

    const int fadeLength = std::max(16, static_cast<int>(0.04f * fs));
    const float releaseStep = 1.0f / (0.08f * fs);
    const float duckDepth = 0.985f * Dc;
    const bool duckCuts = Dc >= 0.92f;
    const float swellKnob = Sc;
    const int preRoll = static_cast<int>(0.06f * fs);

    float dry = 1.0f, wetGain = 0.0f;
    if (!smoothingStarted)
    {
        smoothedMix = Mc;
        smoothedFlow = F;
        smoothingStarted = true;
        if (flow)
        {
            mixGains(Mc, dry, wetGain);
            flowGain = flowGainTarget =
                std::sqrt(1.0f + (1.0f - dry * dry) * std::min(dryPower / std::max(wetPower, 1e-12f), 35.0f));
        }
    }
    mixGains(smoothedMix, dry, wetGain);

    for (int i = 0; i < n; ++i)
    {
        const float xL = inL[i];
        const float xR = inR[i];

        // 1. Glides of the mix and the mode.
        if (smoothedMix != Mc || smoothedFlow != F)
        {
            auto glide = [this](float& value, float target) {
                const float moved = value + (target - value) * mixSmoothing;
                value = (moved == value || std::fabs(target - moved) < 1e-4f) ? target : moved;
            };
            glide(smoothedMix, Mc);
            glide(smoothedFlow, F);
            mixGains(smoothedMix, dry, wetGain);
        }

        // 2. The ring.
        const float mono = (xL + xR) * 0.5f;
        taken.see(mono);
        const int w = writeIndex;
        history[static_cast<std::size_t>(w)] = mono;
        writeIndex = w + 1 >= N ? 0 : w + 1;

        // 3. The follower.
        const float a = std::fabs(mono);
        tolvane::dsp::followEnvelope(inputLevel, a, levelAttack, levelRelease);

        // 4. Gate and phrase.
        if (inputLevel > openLevel)
        {
            if (!gateOpen)
                phraseLength = preRoll;
            gateOpen = true;
            phraseActive = true;
            silenceCount = 0;
        }
        else if (inputLevel < closeLevel)
        {
            gateOpen = false;
            if (phraseActive && ++silenceCount >= silence)
            {
                if (!flow)
                    triggerResponse(maxAnswerLength, silence, rate);
                phraseActive = false;
                silenceCount = 0;
            }
        }
        else
        {
            silenceCount = 0;
        }
        if (gateOpen && phraseLength < N - fsInt)
            ++phraseLength;

        // 5. Ducking.
        duckAmount = std::clamp((inputLevel - closeLevel) / gateSpan, 0.0f, 1.0f);
        const float duckTarget = 1.0f - duckDepth * duckAmount;
        tolvane::dsp::followEnvelope(duckGain, duckTarget, duckUp, duckDown);
        if (duckCuts && duckAmount > 0.6f)
            for (auto& v : voices)
                if (v.active)
                    v.released = true;

        // 6-7. The inhale ring and the answers' source.
        if (inhaleTail)
            inhaleHistory[static_cast<std::size_t>(w)] = stage.inhale(mono, space);
        const float* source = inhaleTail ? inhaleHistory.data() : history.data();

        // 8. The wet sample.
        float wet = 0.0f;
        if (!flow)
        {
            for (auto& v : voices)
            {
                if (!v.active)
                    continue;
                const int k = static_cast<int>(std::floor(v.position));
                const float frac = static_cast<float>(v.position - k);
                int i0, i1;
                if (v.forward)
                {
                    i0 = wrap(v.start - v.length + k);
                    i1 = wrap(i0 + 1);
                }
                else
                {
                    i0 = wrap(v.start - 1 - k);
                    i1 = wrap(i0 - 1);
                }
                const float s = readRing(source, i0, i1, frac);
                float e = v.swellGain;
                tolvane::dsp::glide(v.swellGain, 1.0f, swellStep);
                const int left = v.duration - v.age;
                if (left < fadeLength)
                    e *= static_cast<float>(left) / static_cast<float>(fadeLength);
                if (v.released)
                {
                    v.releaseGain -= releaseStep;
                    if (v.releaseGain <= 0.0f)
                    {
                        v.active = false;
                        continue;
                    }
                }
                wet += s * e * v.releaseGain * v.echoGain;
                v.position += static_cast<double>(v.rate);
                ++v.age;
                if (v.age >= v.duration)
                {
                    if (v.released || echoMode == 0)
                    {
                        v.active = false;
                        continue;
                    }
                    v.echoGain *= 0.55f;
                    if (v.echoGain < 0.01f)
                    {
                        v.active = false;
                        continue;
                    }
                    if (echoMode == 2)
                        v.forward = !v.forward;
                    v.age = 0;
                    v.position = 0.0;
                    v.swellGain = 0.0f;
                }
            }
        }
        else
        {
            if (!flowStarted)
            {
                flowAnchor = {w, w};
                flowPos = {0.0, static_cast<double>(halfW)};
                flowSwell = {};
                flowStarted = true;
            }
            for (std::size_t r = 0; r < 2; ++r)
            {
                if (flowPos[r] >= static_cast<double>(W))
                {
                    flowAnchor[r] = w;
                    flowPos[r] = 0.0;
                    flowSwell[r] = 0.0f;
                }
                const double p = flowPos[r];
                const int k = static_cast<int>(std::floor(p));
                const int i0 = wrap(flowAnchor[r] - k);
                const int i1 = wrap(i0 - 1);
                const float s = readRing(source, i0, i1, static_cast<float>(p - k));
                float window = std::sin(static_cast<float>(p) * invW * kPi);
                if (swellKnob > 0.36f)
                {
                    window *= flowSwell[r];
                    tolvane::dsp::glide(flowSwell[r], 1.0f, swellStep);
                }
                wet += s * window;
                flowPos[r] = p + static_cast<double>(rate);
            }
        }

        // 9-10. Flush, duck, and the space stage after the voices.
        if (std::fabs(wet) < 1e-20f)
            wet = 0.0f;
        wet *= duckGain;
        float wetL = wet, wetR = wet;
        if (!inhaleTail)
        {
            const LindrowSpace::Stereo out = stage.tape(wet, space);
            wetL = out.left;
            wetR = out.right;
        }
        spaceOut.see(wetL);
        spaceOut.see(wetR);

        // 11. Loudness tracking for the Flow compensation.
        if (flow)
        {
            const std::array<float, 2> path{xL, 2.0f * wetL};
            for (std::size_t p = 0; p < 2; ++p)
            {
                tolvane::dsp::glide(presenceLow[p], path[p], presenceCoeff);
                const float weighted = path[p] + 0.585f * (path[p] - presenceLow[p]);
                weightedSum[p] += weighted * weighted;
            }
            rawSum += xL * xL;
            if (++powerCount >= 64)
            {
                if (rawSum / 64.0f > 1e-6f)
                {
                    tolvane::dsp::glide(dryPower, weightedSum[0] / 64.0f, powerSmoothing);
                    tolvane::dsp::glide(wetPower, weightedSum[1] / 64.0f, powerSmoothing);
                }
                weightedSum = {};
                rawSum = 0.0f;
                powerCount = 0;
                flowGainTarget =
                    std::sqrt(1.0f + (1.0f - dry * dry) * std::min(dryPower / std::max(wetPower, 1e-12f), 35.0f));
            }
        }

        // 12. The wet gain.
        float g;
        if (smoothedMix > 0.5f && smoothedFlow > 0.0f)
        {
            tolvane::dsp::glide(flowGain, flowGainTarget, flowGainSmoothing);
            g = 2.0f * (smoothedFlow < 1.0f ? 1.0f + (flowGain - 1.0f) * smoothedFlow : flowGain);
        }
        else if (smoothedMix > 0.5f)
        {
            g = wetGain;
        }
        else
        {
            flowGain = 1.0f;
            g = wetGain;
        }

        // 13. Out.
        const float yL = dry * xL + g * wetL;
        const float yR = dry * xR + g * wetR;
        outL[i] = std::isfinite(yL) ? yL : 0.0f;
        outR[i] = std::isfinite(yR) ? yR : 0.0f;
    }

    // Broken input in the ring (past any level a player reaches, or not finite) has reached every stage after
    // it (the follower, the answers, the space stage, the loudness tracking): they all start again, or the
    // answers would replay it and a NaN would hold the follower for good. The space stage alone starts again
    // when it ran away by itself.
    const bool spaceRanAway = spaceOut.tripped(tolvane::dsp::kRunawayLevel);
    if (taken.tripped(tolvane::dsp::kBrokenLevel))
        reset();
    else if (spaceRanAway)
        stage.reset();
    publish();
}

void LindrowEngine::publish() noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    shown.mode.store(static_cast<float>(params.mode), relaxed);
    for (std::size_t i = 0; i < voices.size(); ++i)
    {
        shown.voices[i].active.store(voices[i].active, relaxed);
        shown.voices[i].released.store(voices[i].released, relaxed);
        shown.voices[i].age.store(voices[i].age, relaxed);
        shown.voices[i].duration.store(voices[i].duration, relaxed);
    }
    shown.duckAmount.store(duckAmount, relaxed);
    shown.phraseActive.store(phraseActive, relaxed);
    shown.phraseLength.store(phraseLength, relaxed);
    shown.maxAnswerLength.store(maxAnswerLength, relaxed);
    shown.flowWindow.store(flowWindow, relaxed);
    shown.flowPos0.store(flowPos[0], relaxed);
    shown.answerCount.store(answerCount, relaxed);
}

} // namespace lindrow
