#include "plugins/fennick/FennickEngine.h"

#include "dsp/Hermite.h"
#include "pedal/UniformHash.h"

#include <algorithm>
#include <cmath>

namespace fennick
{
namespace
{
constexpr float kTwoPi = 6.28318530717958647692f;
constexpr std::array<float, FennickEngine::kVoices> kEnvelopeSeconds{0.06f, 0.085f, 0.07f, 0.11f, 0.075f, 0.095f};
constexpr std::array<float, FennickEngine::kVoices> kShiftStart{0.13f, 0.5f, 0.87f, 0.24f, 0.61f, 0.98f};
/** The shifter's window in samples: the two taps sweep this far apart, half a window from each other. */
constexpr float kShiftWindow = 1536.0f;

float coefficient(float seconds, float fs) noexcept
{
    return 1.0f - std::exp(-1.0f / (seconds * fs));
}

/** A draw from -1 to just under 1. */
float bipolar(std::uint32_t key) noexcept
{
    return tolvane::pedal::uniformHash(key) * 2.0f - 1.0f;
}

float wrapPhase(float p) noexcept
{
    return p >= 1.0f ? p - 1.0f : p;
}

/** sin(2 pi u) for a phase u in cycles, by a parabola and its correction. */
inline float polySine(float u) noexcept
{
    float t = u - std::floor(u);
    if (t >= 0.5f)
        t -= 1.0f;
    const float x = kTwoPi * t;
    const float y = 1.2732395f * x - 0.40528473f * x * std::abs(x);
    return y + 0.225f * (y * std::abs(y) - y);
}
} // namespace

float FennickEngine::sine(float u) noexcept
{
    return polySine(u);
}

float FennickEngine::divisionBeats(int index, bool triplet) noexcept
{
    const float beats = kDivisions[static_cast<std::size_t>(std::clamp(index, 0, 6))];
    return triplet ? beats * 2.0f / 3.0f : beats;
}

int FennickEngine::divisionIndex(float scatter) noexcept
{
    return static_cast<int>(std::clamp(std::lround(6.0f * std::clamp(scatter, 0.0f, 1.0f)), 0L, 6L));
}

float FennickEngine::beatMs(double bpm) noexcept
{
    // The whole tapped range plays, its ends included; anything else (none, a runaway figure) is 110 BPM.
    return bpm >= 20.0 && bpm <= 300.0 ? static_cast<float>(60000.0 / bpm) : kFallbackBeatMs;
}

float FennickEngine::shownDelay(int v) const noexcept
{
    const Voice& x = voice(v);
    return x.current + (x.next - x.current) * x.fade;
}

void FennickEngine::prepare(double sampleRate, int maxBlock)
{
    (void)maxBlock;
    fs = sampleRate > 0.0 ? static_cast<float>(sampleRate) : 48000.0f;
    length = static_cast<int>(std::max(std::ceil(4.0f * fs), 960.0f)) + 64;
    line.resize(length);
    for (std::size_t v = 0; v < voices.size(); ++v)
        voices[v].envCoef = coefficient(kEnvelopeSeconds[v], fs);
    mixCoef = coefficient(0.03f, fs);
    detuneCoef = coefficient(0.08f, fs);
    attackCoef = coefficient(0.002f, fs);
    releaseCoef = coefficient(0.12f, fs);
    reset();
}

void FennickEngine::reset() noexcept
{
    line.reset();
    outputGain = 0.40824828f;
    lastTime = -1;
    lastTimbre = -1.0f;
    write = 0;
    fastEnv = slowEnv = 0.0f;
    above = false;
    sinceDraw = 1048576;
    draws = 0;
    mixNow = mix;
    for (std::size_t v = 0; v < voices.size(); ++v)
    {
        Voice& x = voices[v];
        const float envCoef = x.envCoef, crossover = x.crossover;
        x = Voice{};
        x.envCoef = envCoef;
        x.crossover = crossover;
        x.shift = kShiftStart[v];
    }
    slowPhase = {};
    fastPhase = {};
    driftPhase = 0.0f;
    driftDraws = 0;
    sideLow = wideLow = 0.0f;
    isPrimed = false;
    drawScatter(0);
}

void FennickEngine::prime() noexcept
{
    isPrimed = true;
    mixNow = std::clamp(mix, 0.0f, 1.0f);
    drawScatter(0);
}

void FennickEngine::drawScatter(std::uint32_t seed) noexcept
{
    const float s = tolvane::dsp::knob(scatter);
    const float d = tolvane::dsp::knob(detune);
    const bool free = time == 0;
    const float unit = beatMs(tempo) * divisionBeats(divisionIndex(s), time == 2);
    const float h = entry <= 0 ? 1.0f : (entry == 1 ? 0.16f : 0.0f);
    const bool swell = entry >= 2;
    for (Voice& x : voices)
    {
        x.update = true;
        x.swellRestart = swell;
    }

    const std::uint32_t key = seed * tolvane::pedal::kHashStep;
    Voice& first = voices[0];
    first.detuneTarget = bipolar(key - 0x3F001200u) * 16.0f * d;
    first.scoop = bipolar(key - 0x4E5A1B00u) * 26.0f * d * h;
    first.jitter = first.jitter * 0.7f + bipolar(key - 0x61C88647u) * 0.3f * 2.2f;
    first.target = 3.0f * s + 1.0f;

    for (std::uint32_t v = 1; v < kVoices; ++v)
    {
        const std::uint32_t j = v - 1;
        Voice& x = voices[v];
        x.detuneTarget = bipolar(key + 0xC0FFEE77u + 119u * j) * 16.0f * d;
        x.scoop = bipolar(key + 0xB1A5E533u + 51u * j) * 26.0f * d * h;
        x.jitter = x.jitter * 0.7f + bipolar(key + 0x9E3789B9u + 4096u * j) * 0.3f * 2.2f;
        if (free)
        {
            const float spread = 40.8f * s + 1.2f;
            const float later = static_cast<float>(v) / 5.0f * 0.72f + 0.28f;
            const float D = std::clamp(x.jitter, -1.0f, 1.0f) * spread * 0.42f + later * spread;
            x.target = D < 1.0f ? 1.0f : std::min(D, 48.0f);
        }
        else
        {
            const float units =
                std::trunc(tolvane::pedal::uniformHash(key + 0x2B1D4C98u + 145u * j) * 3.99f) + 1.0f;
            const float D = units * unit;
            x.target = D < 1.0f ? 1.0f : std::min(D, 3960.0f);
        }
    }
}

inline float FennickEngine::read(double delaySamples) const noexcept
{
    const double d = delaySamples < 1.0 ? 1.0 : std::min(delaySamples, static_cast<double>(length - 8));
    // The delay lies within 1..N - 8, so one turn of the ring brings the position back into it.
    double p = static_cast<double>(write) - d;
    if (p < 0.0)
        p += static_cast<double>(length);
    const int k = static_cast<int>(p);
    const float f = static_cast<float>(p - static_cast<double>(k));
    const float* samples = line.samples().data();
    const auto at = [this, samples](int i) { return samples[i < 0 ? i + length : (i >= length ? i - length : i)]; };
    if (k >= 1 && k + 2 < length)
    {
        const float* s = samples + k;
        return tolvane::dsp::hermite4(s[-1], s[0], s[1], s[2], f);
    }
    return tolvane::dsp::hermite4(at(k - 1), at(k), at(k + 1), at(k + 2), f);
}

inline float FennickEngine::tap(float ms, float mod, float wmod, float shift, float q, float g1, float g2) const noexcept
{
    const double base = static_cast<double>((ms + mod + wmod) * 0.001f * fs);
    const double d1 = static_cast<double>(shift) * kShiftWindow + base;
    const double d2 = static_cast<double>(q) * kShiftWindow + base;
    return g1 * read(d1) + g2 * read(d2);
}

void FennickEngine::process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    if (n < 1 || length < 1)
        return;

    const float mt = tolvane::dsp::knob(mix);
    const float o = tolvane::dsp::knob(orbit);
    const float wd = tolvane::dsp::knob(width);
    const float tb = tolvane::dsp::knob(timbre);
    const int entryIndex = std::clamp(entry, 0, 2);

    if (time != lastTime)
    {
        lastTime = time;
        slowEnvCoef = coefficient(time == 0 ? 0.55f : 3.2f, fs);
    }
    if (tb != lastTimbre)
    {
        lastTimbre = tb;
        for (std::size_t v = 0; v < voices.size(); ++v)
        {
            const float f = 58.0f + 120.0f * tb * kVoiceTilt[v];
            const float g = f < 25.0f ? 25.0f : std::min(f, 400.0f);
            voices[v].crossover = 1.0f - std::exp(-kTwoPi * g / fs);
        }
    }

    const std::array<float, 3> slowRate{0.42f / fs * 1.0f, 0.42f / fs * 1.017f, 0.42f / fs * 0.989f};
    const std::array<float, 3> fastRate{5.3f / fs * 1.0f, 5.3f / fs * 0.983f, 5.3f / fs * 1.011f};
    const float driftRate = 2.7f / fs;
    const float slowDepth = 7.5f * o, fastDepth = 0.65f * o, driftDepth = 2.2f * o;
    const float widthDepth = 4.5f * wd;
    const float w2 = 0.95f * wd;
    const float sideNorm = 1.0f / std::sqrt(w2 * w2 + 1.0f);
    const float tilt = 0.65f * tb;
    const float sumGain = outputGain * 1.45f;
    const float entryShape = kEntryShape[static_cast<std::size_t>(entryIndex)];
    const float swellStep = 1.0f / (fs * 0.3f);
    const int drawGap = static_cast<int>(fs * 0.045f);
    const bool wide = blend == 2;
    const bool dryWet = blend == 0;

    std::array<float, kVoices> tiltHigh{}, tiltLow{}, tiltNorm{};
    for (std::size_t v = 0; v < voices.size(); ++v)
    {
        const float t = kVoiceTilt[v] * tilt;
        tiltHigh[v] = 1.0f + t;
        tiltLow[v] = 1.0f - t;
        tiltNorm[v] = 1.0f / std::sqrt((tiltHigh[v] * tiltHigh[v] + tiltLow[v] * tiltLow[v]) * 0.5f);
    }

    float* line0 = line.data();
    for (int i = 0; i < n; ++i)
    {
        const float xL = inL[i], xR = inR[i];

        float m = mixNow + (mt - mixNow) * mixCoef;
        if (mt == 0.0f && m < 1.0e-7f)
            m = 0.0f;
        mixNow = m;

        line0[write] = std::abs(xL) < 1.0e-20f ? 0.0f : xL;

        const float a = std::abs(xL);
        fastEnv += (a - fastEnv) * (fastEnv < a ? attackCoef : releaseCoef);
        slowEnv += (a - slowEnv) * releaseCoef * 0.25f;
        const bool now = fastEnv > slowEnv * 1.7f + 0.0001f;
        if (now && !above && sinceDraw >= drawGap)
        {
            ++draws;
            drawScatter(draws);
            sinceDraw = 0;
        }
        if (sinceDraw < (1 << 30))
            ++sinceDraw;
        above = now;

        for (std::size_t k = 0; k < 3; ++k)
        {
            slowPhase[k] = wrapPhase(slowPhase[k] + slowRate[k]);
            fastPhase[k] = wrapPhase(fastPhase[k] + fastRate[k]);
        }

        driftPhase += driftRate;
        if (driftPhase >= 1.0f)
        {
            driftPhase -= 1.0f;
            ++driftDraws;
            const std::uint32_t c = driftDraws * 0xF422581Bu;
            for (std::uint32_t k = 0; k < kVoices; ++k)
                voices[k].driftTarget = bipolar(c + 0x51ED2701u + k * tolvane::pedal::kHashStep);
        }

        std::array<float, 3> wobble{};
        for (std::size_t k = 0; k < 3; ++k)
            wobble[k] = fastDepth * polySine(fastPhase[k]) + slowDepth * polySine(slowPhase[k]);
        const float widthMod = widthDepth * polySine(slowPhase[0]);

        float sumL = 0.0f, sumR = 0.0f;
        for (std::size_t v = 0; v < voices.size(); ++v)
        {
            Voice& x = voices[v];
            x.drift += (x.driftTarget - x.drift) * 0.00022f;

            if (x.fade < 1.0f)
            {
                x.fade += 0.00046296295f;
                if (x.fade >= 1.0f)
                {
                    x.fade = 1.0f;
                    x.current = x.next;
                }
            }
            if (x.update)
            {
                x.update = false;
                x.current = x.current + (x.next - x.current) * x.fade;
                x.next = x.target;
                x.fade = 0.0f;
                if (x.swellRestart)
                {
                    x.swellRestart = false;
                    x.swell = 0.0f;
                }
            }
            const float r = x.fade;

            x.detuneNow += (x.detuneTarget - x.detuneNow) * detuneCoef;
            x.scoop *= 0.99975f;
            const float ratio = std::exp2((x.scoop + x.detuneNow) / 1200.0f);
            x.shift += (ratio - 1.0f) / -1536.0f;
            if (x.shift >= 1.0f)
                x.shift -= 1.0f;
            else if (x.shift < 0.0f)
                x.shift += 1.0f;
            float q = x.shift + 0.5f;
            if (q >= 1.0f)
                q -= 1.0f;
            const float g1 = polySine(x.shift * 0.5f), g2 = polySine(q * 0.5f);

            const float mod = driftDepth * x.drift + wobble[v % 3];
            const float wmod = (v % 2 == 0) ? widthMod : -widthMod;
            x.lastMod = mod + wmod;

            float y;
            if (r >= 1.0f)
                y = tap(x.current, mod, wmod, x.shift, q, g1, g2);
            else
                y = tap(x.next, mod, wmod, x.shift, q, g1, g2) * polySine(r * 0.25f)
                    + tap(x.current, mod, wmod, x.shift, q, g1, g2) * polySine(0.25f - r * 0.25f);

            x.env += (std::abs(y) - x.env) * x.envCoef;
            x.slowEnv += (x.env - x.slowEnv) * slowEnvCoef;
            const float e = (x.slowEnv * 1.15f + x.env) / std::max(x.env * 2.15f, 0.000001f);
            const float shape = e < 0.45f ? -0.55f : std::min(e, 1.55f) - 1.0f;
            y *= shape * entryShape + 1.0f;

            x.hp1 += (y - x.hp1) * x.crossover;
            const float h1 = y - x.hp1;
            x.hp2 += (h1 - x.hp2) * x.crossover;
            const float h2 = h1 - x.hp2;
            x.low += (h2 - x.low) * 0.045f;
            const float h3 = h2 - x.low;
            float z = (h3 * tiltHigh[v] + x.low * tiltLow[v]) * tiltNorm[v];

            if (x.swell < 1.0f)
            {
                x.swell = std::min(1.0f, x.swell + swellStep);
                const float g = x.swell;
                z *= (3.0f - 2.0f * g) * g * g;
            }

            z *= kVoiceGain[v];
            sumL += kPanL[v] * z;
            sumR += kPanR[v] * z;
        }

        sumL *= sumGain;
        sumR *= sumGain;
        const float mid = (sumL + sumR) * 0.5f;
        const float side = sumL - mid;
        sideLow += (side - sideLow) * 0.02f;
        float s2 = (side + (side - sideLow) * w2) * sideNorm;
        if (wide)
        {
            wideLow += (s2 - wideLow) * 0.02f;
            s2 = (s2 - wideLow) * 2.0f + wideLow;
        }
        float L = mid + s2, R = mid - s2;
        L = std::isfinite(L) ? std::clamp(L, -4.0f, 4.0f) : 0.0f;
        R = std::isfinite(R) ? std::clamp(R, -4.0f, 4.0f) : 0.0f;

        if (++write >= length)
            write = 0;

        const float wet = 2.6f * m;
        const float dry = dryWet ? (m <= 0.5f ? 1.0f : std::clamp(1.0f + (m - 0.5f) * -2.0f * 1.16f, 0.0f, 1.0f))
                                 : 1.0f - m;
        outL[i] = L * wet + xL * dry;
        outR[i] = R * wet + xR * dry;
    }
}

} // namespace fennick
