#include "plugins/walbine/WalbineEngine.h"

#include "dsp/OnePole.h"
#include "dsp/Tanh.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace walbine
{
namespace
{
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTiny = 1.0e-20f;
constexpr int kHoldLimit = 268435455;

/** A choice index limited to the three there are. */
int choiceOf(int v) noexcept
{
    return std::clamp(v, 0, 2);
}

/** `v`, or `fallback` when it is not a finite number (a record written by a host that sent garbage). */
float finiteOr(float v, float fallback) noexcept
{
    return std::isfinite(v) ? v : fallback;
}

/** What a delay buffer stores: magnitudes below 1e-20 as 0, so silence decays to true zeros. */
float stored(float x) noexcept
{
    return std::fabs(x) < kTiny ? 0.0f : x;
}

/** A one-pole step toward x with coefficient c. */
void toward(float& y, float x, float c) noexcept
{
    tolvane::dsp::glide(y, x, c);
}

int allPassLength(double seconds, double fs)
{
    const int n = static_cast<int>(std::ceil(seconds * fs));
    return n < 5 ? 4 : n;
}

/** Advances a phase in turns by `turns`. */
void advance(tolvane::dsp::Phasor& phase, float turns) noexcept
{
    phase.increment = turns;
    phase.next();
}

float sineOf(const tolvane::dsp::Phasor& phase) noexcept
{
    return tolvane::dsp::Phasor::fastSine(phase.phase);
}

/** Each trail tap's own offset into the taps' slow modulation: 0.83 k radians, in turns. */
constexpr std::array<float, 8> kTapTurns{0.0f,
                                         0.83f / (2.0f * kPi),
                                         2.0f * 0.83f / (2.0f * kPi),
                                         3.0f * 0.83f / (2.0f * kPi),
                                         4.0f * 0.83f / (2.0f * kPi),
                                         5.0f * 0.83f / (2.0f * kPi),
                                         6.0f * 0.83f / (2.0f * kPi),
                                         7.0f * 0.83f / (2.0f * kPi)};

/** The breath follower's attack and release and the recovery ramp, per breath time (seconds). */
struct BreathTimes
{
    double attack, release, recovery;
};
constexpr std::array<BreathTimes, 3> kBreathTimes{{{0.005, 0.08, 0.25}, {0.015, 0.3, 0.7}, {0.04, 1.2, 1.8}}};
} // namespace

WalbineEngine::Character WalbineEngine::characterAt(int index, double sampleRate) noexcept
{
    const auto top = static_cast<float>(0.45 * tolvane::dsp::usableRate(sampleRate));
    switch (index)
    {
    case 1:
        return {120.0f, std::min(top, 3000.0f), 4};
    case 2:
        return {140.0f, std::min(top, 3200.0f), 2};
    default:
        return {100.0f, std::min(top, 20000.0f), 2};
    }
}

void WalbineEngine::prepare(double sampleRate, int)
{
    fs = tolvane::dsp::usableRate(sampleRate);
    lineLength = std::max(static_cast<int>(std::ceil(0.4 * fs)), 56) + 8;
    line.resize(lineLength);
    haasLine.resize(static_cast<int>(std::ceil(0.002 * fs)) + 4);
    washLine.resize(static_cast<int>(std::ceil(0.26 * fs)) + 8);
    allPass[0].resize(allPassLength(0.0137, fs));
    allPass[1].resize(allPassLength(0.0173, fs));
    allPass[2].resize(allPassLength(0.0231, fs));
    allPass[3].resize(allPassLength(0.0297, fs));
    smooth10ms = tolvane::dsp::smoothingCoefficient(0.01, fs);
    peakFall = tolvane::dsp::smoothingCoefficient(2.0, fs);
    for (std::size_t k = 0; k < tapCoefficient.size(); ++k)
        tapCoefficient[k] = tolvane::dsp::lowPassCoefficient(kTrailHz[k], fs);
    swellGlide.setTimeConstant(0.12, fs);
    onsetFast.setTimeConstant(0.004, fs);
    onsetSlow.setTimeConstant(0.15, fs);
    resetState();
}

void WalbineEngine::reset() noexcept
{
    line.reset();
    haasLine.reset();
    washLine.reset();
    for (auto& a : allPass)
        a.reset();
    resetState();
}

void WalbineEngine::resetState() noexcept
{
    env = envPeak = 0.0f;
    breathNow = 1.0f;
    rateNow = -1.0;
    floodNow = 0.0;
    kick = 0.0f;
    swellGlide.value = onsetFast.value = onsetSlow.value = 0.0f;
    holdCount = 1048576;
    recovery = 1.0f;
    trailPhase.phase = wowPhase.phase = flutterPhase.phase = 0.0f;
    tapLevel.fill(0.0f);
    tapState.fill(0.0f);
    washState = 0.0f;
    // Main phases a sixth of a turn apart; the two swirl phases start from fixed, unrelated angles (radians).
    constexpr std::array<double, kMaxVoices> b{0.7, 2.385988, 4.071976, 5.757964, 1.160767, 2.846755};
    constexpr std::array<double, kMaxVoices> c{1.3, 4.137906, 0.6926255, 3.53053, 0.08525085, 2.923155};
    for (std::size_t j = 0; j < kMaxVoices; ++j)
    {
        phaseA[j].phase = static_cast<float>(j) / 6.0f;
        phaseB[j].phase = static_cast<float>(b[j] / (2.0 * std::numbers::pi));
        phaseC[j].phase = static_cast<float>(c[j] / (2.0 * std::numbers::pi));
        gain[j] = j < 2 ? 1.0f : 0.0f;
        lastDelayMs[j] = 0.0f;
    }
    for (auto& stage : lowPass)
        stage = {0.0f, 0.0f};
    compFast = compSlow = 0.0f;
    hpIn = hpOut = toneLow = {0.0f, 0.0f};
    trailRunning = false;
}

double WalbineEngine::readPosition(double delay) const noexcept
{
    // The voices and taps read after this sample was written, so a delay of d samples is d + 1 pushes back.
    return std::clamp(delay, 1.0, static_cast<double>(lineLength - 3)) + 1.0;
}

void WalbineEngine::process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    if (n <= 0 || lineLength <= 0)
        return;
    using tolvane::dsp::knob;
    using tolvane::dsp::smoothingCoefficient;

    // Block set-up.
    // A value that is not a number would reach the read positions through the depth, so each knob the
    // voices use has a finite stand-in: no modulation speed, no breathing, a flat tone.
    const float rateIn = finiteOr(params.rate, -1.0f);
    const float breathIn = finiteOr(params.breath, 0.5f);
    const float toneIn = finiteOr(params.tone, 0.5f);
    const float r = rateIn < 0.0f ? 0.05f : 0.05f * std::pow(160.0f, std::min(rateIn, 1.0f));
    if (rateNow < 0.0)
        rateNow = r;
    const float d = knob(params.depth);
    const float baseDepthMs = 14.0f * d * std::sqrt(d);
    const float wowDepthMs = 1.2f * (0.45f + 0.9f * d);
    const float b = breathIn < 0.0f ? -1.0f : 2.0f * (std::min(breathIn, 1.0f) - 0.5f);
    const float absB = std::fabs(b);
    const BreathTimes& times = kBreathTimes[static_cast<std::size_t>(choiceOf(params.btime))];
    const float attack = smoothingCoefficient(times.attack, fs);
    const float release = smoothingCoefficient(times.release, fs);
    const float recoveryStep = static_cast<float>(1.0 / std::max(times.recovery * fs, 1.0));
    const int characterIndex = choiceOf(params.character);
    const Character ch = characterAt(characterIndex, fs);
    const bool bbd = characterIndex == 1;
    const bool tape = characterIndex == 2;
    const bool saturateInput = characterIndex != 0;
    const float lowCoefficient = tolvane::dsp::lowPassCoefficient(ch.lowPassHz, fs);
    const auto hpPole = static_cast<float>(std::exp(-2.0 * std::numbers::pi * ch.highPassHz / fs));
    const float m = knob(params.mix);
    const float plainWet = std::min(2.0f * m, 1.0f);
    const float plainDry = std::min(2.0f * (1.0f - m), 1.0f);
    const int voiceCount = 2 + 2 * choiceOf(params.voices);
    const float voiceNorm = 1.0f / std::sqrt(static_cast<float>(voiceCount));
    const float w0 = knob(params.width);
    const float diffuserWidth = std::min(w0 + 0.3f, 1.0f);
    const float t = toneIn < 0.0f ? -1.0f : 2.0f * std::min(toneIn, 1.0f) - 1.0f;
    const bool tilt = std::fabs(t) > 0.001f;
    const float lowTilt = 1.0f - 0.9f * t, highTilt = 1.0f + 0.9f * t;
    const float tiltCoefficient = tolvane::dsp::lowPassCoefficient(800.0, fs);
    const float floodValue = params.flood ? 1.0f : 0.0f;
    const bool washActive = floodValue > 0.0f || floodNow > 1.0e-4 || swellGlide.value > 1.0e-4f;
    const int holdOff = static_cast<int>(0.06 * fs);
    const int shapeIndex = choiceOf(params.shape);

    const double floodRise = 1.0 - std::exp(-1.0 / (2.6 * fs));
    const double floodFall = 1.0 - std::exp(-1.0 / (3.0 * fs));
    const double rateGlide = 1.0 - std::exp(-1.0 / (0.55 * fs));
    const float trailGlide = smoothingCoefficient(0.35, fs);
    const auto kickDecay = static_cast<float>(std::exp(-1.0 / (2.5 * fs)));
    const float washCoefficient = tolvane::dsp::lowPassCoefficient(3600.0, fs);
    const float compFastC = smoothingCoefficient(0.004, fs);
    const float compSlowC = smoothingCoefficient(0.4, fs);
    const auto msToSamples = static_cast<float>(fs / 1000.0);
    const auto washTapA = 0.149 * fs, washTapB = 0.211 * fs;
    const auto invFs = static_cast<float>(1.0 / fs);

    for (int i = 0; i < n; ++i)
    {
        const float xl = inL[i];
        const float xr = inR[i];

        // 1. Input: the mono sum into the line (saturated for BBD and Tape).
        float mono = (xl + xr) * 0.5f;
        if (!std::isfinite(mono))
            mono = 0.0f; // one bad sample must not poison the line for good
        line.push(stored(saturateInput ? tolvane::dsp::fastTanh(2.2f * mono) * 0.55f : mono));
        const float a = std::fabs(mono);

        // 2. Breath follower and its slowly falling peak.
        tolvane::dsp::followEnvelope(env, a, attack, release);
        if (env > envPeak)
            envPeak = env;
        else
            toward(envPeak, env, peakFall);
        const float q = std::min(env / std::max(envPeak, 0.02f), 1.0f);

        // 3. Onsets restart the recovery ramp and, with the flood on, kick the swell.
        const float fast = onsetFast.next(a);
        const float slow = onsetSlow.next(a);
        if (holdCount <= kHoldLimit)
            ++holdCount;
        if (fast > 0.02f && fast > 1.6f * slow && fast > 0.45f * envPeak && holdCount > holdOff)
        {
            holdCount = 0;
            recovery = 0.0f;
            if (floodValue > 0.5f)
                tolvane::dsp::glide(kick, 1.0f, 0.28f);
        }
        recovery = std::min(recovery + recoveryStep, 1.0f);
        kick *= kickDecay;
        const float swellNow = swellGlide.next(kick);

        // 4. Flood and mix.
        float wash = 0.0f, wet = plainWet, dry = plainDry;
        if (washActive)
        {
            tolvane::dsp::followEnvelope(floodNow, floodValue, floodRise, floodFall);
            const auto f = static_cast<float>(floodNow);
            wash = std::min(f + (1.0f - f) * swellNow, 1.0f);
            const float share = m + 0.8f * wash * (1.0f - m);
            wet = std::min(2.0f * share, 1.0f);
            dry = std::min(2.0f * (1.0f - share), 1.0f);
        }
        tolvane::dsp::glide(rateNow, r, rateGlide);

        // 5. Breathing: positive breath ducks on the attack, negative breath is deepest there.
        const float c = b >= 0.0f ? std::max(recovery, 1.0f - q) : std::min(q, 1.0f - recovery);
        toward(breathNow, 1.0f - absB * (1.0f - c), smooth10ms);
        const float breathe = (0.1f + 0.9f * breathNow) * (1.0f + 0.35f * absB * breathNow);

        // 6.-8. Depth, tape wobble and spread.
        const float depthMs = baseDepthMs * breathe;
        float wobMs = 0.0f;
        if (tape)
        {
            wobMs = sineOf(wowPhase) * wowDepthMs + 0.3f * sineOf(flutterPhase);
            advance(wowPhase, 0.7f * invFs);
            advance(flutterPhase, 9.0f * invFs);
        }
        const float spread = std::min(w0 * breathe, 1.0f);
        const float pan = std::min(spread + (1.0f - spread) * wash, 1.0f);

        // 9. The voices: their modulation first, for all of them at once, then one read and pan each. Voices 2k
        // and 2k + 1 sit at mirrored pans, so one sine-and-cosine pair serves both: the angle
        // (+-pan x P / 2 + 1/2) x pi/2 is an eighth of a turn plus or minus x, and cos(1/8 - x) = sin(1/8 + x).
        std::array<float, kMaxVoices / 2> panCos{}, panSin{};
        for (std::size_t k = 0; k < panCos.size(); ++k)
        {
            const float turns = 0.125f + kPan[2 * k + 1] * pan * 0.125f;
            panCos[k] = tolvane::dsp::Phasor::fastSine(turns + 0.25f);
            panSin[k] = tolvane::dsp::Phasor::fastSine(turns);
        }
        std::array<float, kMaxVoices> lfo{};
        const auto voicesNow = static_cast<std::size_t>(voiceCount);
        if (shapeIndex == 0)
            for (std::size_t v = 0; v < voicesNow; ++v)
                lfo[v] = sineOf(phaseA[v]);
        else if (shapeIndex == 1)
            for (std::size_t v = 0; v < voicesNow; ++v)
                lfo[v] = tolvane::dsp::Phasor::triangle(phaseA[v].phase); // asin(sin) x 2 / pi
        else
            for (std::size_t v = 0; v < voicesNow; ++v)
                lfo[v] = (sineOf(phaseA[v]) + sineOf(phaseB[v]) + sineOf(phaseC[v])) * (1.0f / 3.0f);
        const auto step = static_cast<float>(rateNow / fs);
        for (std::size_t v = 0; v < voicesNow; ++v)
        {
            advance(phaseA[v], step);
            advance(phaseB[v], 1.61f * step);
            advance(phaseC[v], 2.71f * step);
        }
        std::array<double, kMaxVoices> voiceDelay{};
        for (std::size_t v = 0; v < voicesNow; ++v)
        {
            const bool odd = (v & 1) != 0; // odd voices swing the other way
            const float ms = 9.0f + 1.1f * static_cast<float>(v) + depthMs * (odd ? -lfo[v] : lfo[v]) + wobMs;
            lastDelayMs[v] = ms;
            voiceDelay[v] = readPosition(static_cast<double>(ms * msToSamples));
        }
        std::array<float, kMaxVoices> voiceOut{};
        line.readCubic(voiceDelay.data(), voiceOut.data(), voiceCount);
        float left = 0.0f, right = 0.0f;
        for (std::size_t v = 0; v < voicesNow; ++v)
        {
            const bool odd = (v & 1) != 0; // the odd voice of each pair sits right of it
            const float y = voiceOut[v];
            toward(gain[v], (v < 2 || b == 0.0f) ? 1.0f : breathNow, 0.005f);
            const auto pair = v / 2;
            left += (odd ? panCos[pair] : panSin[pair]) * gain[v] * y;
            right += (odd ? panSin[pair] : panCos[pair]) * gain[v] * y;
        }
        left *= voiceNorm;
        right *= voiceNorm;

        // 10. The trail and the wash, only while there is something to hear.
        trailRunning = washActive || tapLevel[0] > 1.0e-5f || tapLevel[7] > 1.0e-5f;
        if (trailRunning)
        {
            advance(trailPhase, 0.07f * invFs);
            const float trailTurns = trailPhase.phase;
            // Each tap fades in once the wash passes its own threshold, one after another.
            std::array<double, 8> tapDelay{};
            for (std::size_t k = 0; k < 8; ++k)
            {
                const float kf = static_cast<float>(k);
                toward(tapLevel[k], std::clamp((wash - (0.05f + 0.075f * kf)) / 0.3f, 0.0f, 1.0f), trailGlide);
                const float ms = kTrailMs[k] + 0.6f * tolvane::dsp::Phasor::fastSine(kTapTurns[k] + trailTurns);
                tapDelay[k] = readPosition(static_cast<double>(ms * msToSamples));
            }
            // Every tap is read, the faded-out ones too (a read changes nothing); only the audible ones are used.
            std::array<float, 8> tapOut{};
            line.readCubic(tapDelay.data(), tapOut.data(), 8);
            float sum = 0.0f;
            for (std::size_t k = 0; k < 8; ++k)
            {
                if (tapLevel[k] < 1.0e-5f)
                {
                    tapState[k] = 0.0f;
                    continue;
                }
                toward(tapState[k], tapOut[k], tapCoefficient[k]);
                sum += tapLevel[k] * tapState[k] * kTrailW[k];
            }
            const float echo = 0.5f * (washLine.readCubic(washTapA) + washLine.readCubic(washTapB));
            toward(washState, echo, washCoefficient);
            washLine.push(stored(tolvane::dsp::fastTanh((0.85f * sum + 0.72f * wash * washState) * 0.75f) * 1.33f));

            const float x = 0.4f * sum + 1.25f * washState;
            const auto diffuse = [](tolvane::dsp::DelayLine& l, float in)
            {
                const float out = l.oldest() - 0.42f * in;
                l.push(in + 0.42f * out);
                return out;
            };
            const float dl = diffuse(allPass[2], diffuse(allPass[0], x));
            const float dr = diffuse(allPass[3], diffuse(allPass[1], x));
            const float mid = 0.5f * (dl + dr);
            left += 0.26f * (mid + (dl - mid) * diffuserWidth);
            right += 0.26f * (mid + (dr - mid) * diffuserWidth);
        }

        // 11. Character.
        float s[2] = {left, right};
        for (int p = 0; p < ch.poles; ++p)
            for (int k = 0; k < 2; ++k)
            {
                toward(lowPass[static_cast<std::size_t>(p)][static_cast<std::size_t>(k)], s[k], lowCoefficient);
                s[k] = lowPass[static_cast<std::size_t>(p)][static_cast<std::size_t>(k)];
            }
        if (bbd)
        {
            const float peak = std::max(std::fabs(s[0]), std::fabs(s[1]));
            toward(compFast, peak, compFastC);
            toward(compSlow, peak, compSlowC);
            const float g = std::clamp(std::pow((compSlow + 1.0e-4f) / (compFast + 1.0e-4f), 0.3f), 0.85f, 1.35f) * 1.35f;
            s[0] *= g;
            s[1] *= g;
        }
        else if (tape)
        {
            s[0] = 0.7f * tolvane::dsp::fastTanh(1.6f * s[0]);
            s[1] = 0.7f * tolvane::dsp::fastTanh(1.6f * s[1]);
        }

        // 12.-13. High-pass and tilt.
        for (std::size_t k = 0; k < 2; ++k)
        {
            const float y = hpPole * hpOut[k] + s[k] - hpIn[k];
            hpIn[k] = s[k];
            hpOut[k] = y;
            s[k] = y;
            if (tilt)
            {
                toward(toneLow[k], s[k], tiltCoefficient);
                s[k] = toneLow[k] * lowTilt + (s[k] - toneLow[k]) * highTilt;
            }
            else
                toneLow[k] = s[k];
        }

        // 14. The widener: the right side a little later, as the spread opens past 0.7.
        haasLine.push(stored(s[1]));
        float u = (spread - 0.7f) / 0.3f;
        if (u > 0.0f)
        {
            u = std::min(u, 1.0f);
            const int late = static_cast<int>(static_cast<float>(fs) * 0.0016f * u);
            s[1] = (1.0f - u) * s[1] + u * haasLine.read(static_cast<double>(late + 1));
        }

        // 15. Output.
        const auto finish = [](float y) { return std::isfinite(y) ? std::clamp(y, -4.0f, 4.0f) : 0.0f; };
        outL[i] = finish(wet * s[0] + dry * xl);
        outR[i] = finish(wet * s[1] + dry * xr);
    }
}

} // namespace walbine
