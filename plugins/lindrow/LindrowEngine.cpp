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
    history.resize(historySize);
    inhaleHistory.resize(historySize);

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
    history.reset();
    inhaleHistory.reset();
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

    // The block's settings, fixed over the block.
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

    // The first block after a reset: the glides start where the knobs are, and so does the Flow gain.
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

    // The stages of one sample, in their order. Each is a lambda over the block's settings, folded into the loop
    // as if written there.

    // The glides of the mix and the mode, and the mix law's gains from where the mix stands.
    const auto glideMixAndMode = [&]
    {
        if (smoothedMix == Mc && smoothedFlow == F)
            return;
        auto glide = [this](float& value, float target)
        {
            const float moved = value + (target - value) * mixSmoothing;
            value = (moved == value || std::fabs(target - moved) < 1e-4f) ? target : moved;
        };
        glide(smoothedMix, Mc);
        glide(smoothedFlow, F);
        mixGains(smoothedMix, dry, wetGain);
    };

    // Stores the mono input in the ring; gives where it went.
    const auto store = [&](float mono)
    {
        taken.see(mono);
        const int w = writeIndex;
        history.data()[w] = mono;
        writeIndex = w + 1 >= N ? 0 : w + 1;
        return w;
    };

    // The level follower, the gate and the phrase, which starts an answer (Gap) once the silence has lasted.
    const auto followAndGate = [&](float mono)
    {
        const float a = std::fabs(mono);
        tolvane::dsp::followEnvelope(inputLevel, a, levelAttack, levelRelease);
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
    };

    // The ducking gain that new playing pulls down, and the release of the answers when it cuts.
    const auto duck = [&]
    {
        duckAmount = std::clamp((inputLevel - closeLevel) / gateSpan, 0.0f, 1.0f);
        const float duckTarget = 1.0f - duckDepth * duckAmount;
        tolvane::dsp::followEnvelope(duckGain, duckTarget, duckUp, duckDown);
        if (duckCuts && duckAmount > 0.6f)
            for (auto& v : voices)
                if (v.active)
                    v.released = true;
    };

    // Gap: the sum of the answers playing, each moved on by a sample (its echoes and its end included).
    const auto answerVoices = [&](const float* source)
    {
        float wet = 0.0f;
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
        return wet;
    };

    // Flow: the two windowed readers running backwards from their anchors, restarted at the window's end.
    const auto flowReaders = [&](const float* source, int written)
    {
        if (!flowStarted)
        {
            flowAnchor = {written, written};
            flowPos = {0.0, static_cast<double>(halfW)};
            flowSwell = {};
            flowStarted = true;
        }
        float wet = 0.0f;
        for (std::size_t r = 0; r < 2; ++r)
        {
            if (flowPos[r] >= static_cast<double>(W))
            {
                flowAnchor[r] = written;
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
        return wet;
    };

    // The wet sample flushed, ducked and (Tape) passed through the space stage.
    const auto throughSpace = [&](float wet)
    {
        if (std::fabs(wet) < 1e-20f)
            wet = 0.0f;
        wet *= duckGain;
        LindrowSpace::Stereo out{wet, wet};
        if (!inhaleTail)
            out = stage.tape(wet, space);
        spaceOut.see(out.left);
        spaceOut.see(out.right);
        return out;
    };

    // Flow: the loudness of the dry and the wet paths, every 64 samples turned into the gain that keeps it.
    const auto trackLoudness = [&](float dryIn, float wetLeft)
    {
        const std::array<float, 2> path{dryIn, 2.0f * wetLeft};
        for (std::size_t p = 0; p < 2; ++p)
        {
            tolvane::dsp::glide(presenceLow[p], path[p], presenceCoeff);
            const float weighted = path[p] + 0.585f * (path[p] - presenceLow[p]);
            weightedSum[p] += weighted * weighted;
        }
        rawSum += dryIn * dryIn;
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
    };

    // The wet side's gain: the mix law's, or above the middle of the mix in Flow the loudness-keeping one.
    const auto wetGainNow = [&]
    {
        if (smoothedMix > 0.5f && smoothedFlow > 0.0f)
        {
            tolvane::dsp::glide(flowGain, flowGainTarget, flowGainSmoothing);
            return 2.0f * (smoothedFlow < 1.0f ? 1.0f + (flowGain - 1.0f) * smoothedFlow : flowGain);
        }
        if (smoothedMix > 0.5f)
            return wetGain;
        flowGain = 1.0f;
        return wetGain;
    };

    for (int i = 0; i < n; ++i)
    {
        const float xL = inL[i];
        const float xR = inR[i];
        glideMixAndMode();

        const float mono = (xL + xR) * 0.5f;
        const int written = store(mono);
        followAndGate(mono);
        duck();
        // Inhale: the answers play the input as the space stage breathed it in.
        if (inhaleTail)
            inhaleHistory.data()[written] = stage.inhale(mono, space);
        const float* source = inhaleTail ? inhaleHistory.data() : history.data();

        const float wet = flow ? flowReaders(source, written) : answerVoices(source);
        const LindrowSpace::Stereo placed = throughSpace(wet);
        if (flow)
            trackLoudness(xL, placed.left);
        const float g = wetGainNow();

        const float yL = dry * xL + g * placed.left;
        const float yR = dry * xR + g * placed.right;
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
