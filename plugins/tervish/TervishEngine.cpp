#include "plugins/tervish/TervishEngine.h"

#include "dsp/OnePole.h"
#include "dsp/Phasor.h"
#include "dsp/Tanh.h"
#include "dsp/Xorshift.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tervish
{
namespace
{
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr float kTiny = 1.0e-20f;
constexpr float kTurn = 1.0f / kTwoPi; // radians to turns: the oscillators keep their phases in turns

float clamp01(float v) noexcept
{
    return std::clamp(v, 0.0f, 1.0f);
}

/** A one-pole step of `s` toward `v` with coefficient k (the pole). Written out rather than through the shared
    glide: GCC then pairs the two channels' followers into one fused multiply-add, which rounds differently. */
void toward(float& s, float v, float k) noexcept
{
    s += (v - s) * (1.0f - k);
}

/** A filter state after a block: not finite or vanishingly small becomes 0. */
void clean(float& s) noexcept
{
    if (!std::isfinite(s) || std::fabs(s) < kTiny)
        s = 0.0f;
}

float sine(float turns) noexcept
{
    return tolvane::dsp::Phasor::fastSine(turns);
}
} // namespace

TervishEngine::Corners TervishEngine::wearCorners(float wear) noexcept
{
    const float a = clamp01(wear);
    return {18.0f * std::pow(13.333333f, a), 21000.0f * std::pow(0.06666667f, a)};
}

void TervishEngine::prepare(double sampleRate, int maxBlock)
{
    (void)maxBlock; // the engine works sample by sample and needs no block memory
    fs = static_cast<float>(tolvane::dsp::usableRate(sampleRate));
    lineSize = static_cast<int>(1.75f * fs) + 64;
    for (auto& line : lines)
        line.resize(lineSize);
    resetState();
}

void TervishEngine::reset() noexcept
{
    for (auto& line : lines)
        line.reset();
    resetState();
}

void TervishEngine::resetState() noexcept
{
    delayNow = -1.0f;
    delayTarget = 4.0f;
    for (auto* s : {&bandLow, &bandHigh, &toneLow1, &toneLow2, &follower, &crackleAmp, &crackleSmooth})
        s->fill(0.0f);
    wowPhase = 0.0f;
    driftPhase = 0.7f * kTurn;
    flutterPhase = 0.0f;
    flutterJitter = 0.0f;
    dropActive = false;
    dropPhase = dropStep = dropDepth = dropCountdown = 0.0f;
    wasFrozen = false;
    frozenLvl = 0.0f;
    correction = 1.0f;
    swellPhase = 0.0f;
    swellGs = 1.0f;
    swellWindow = 0;
    levelPeak = 0.0f;
    for (auto& k : knobs)
    {
        k.value = -1.0f; // unset: the first block takes the knob as it is
        k.coefficient = 0.25f;
    }
    rng = 0xC0FFEE21u;
    lastLoopGain = 0.0f;
    lastSwellPeriod = 4.0f;
    lastSwellWindowStart = 0;
}

float TervishEngine::draw() noexcept
{
    rng = tolvane::dsp::xorshift32(rng);
    return static_cast<float>(rng & 0xFFFFFFu) * 5.96046519e-8f;
}

float TervishEngine::poleFor(float hz) const noexcept
{
    const float f = hz < 5.0f ? 5.0f : std::min(hz, 0.47f * fs);
    return std::exp(-kTwoPi * f / fs);
}

void TervishEngine::process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    if (lineSize <= 0)
        return;
    n = std::max(n, 0);
    const float N = static_cast<float>(lineSize);

    // The knobs glide a quarter of the way each block.
    const std::array<float, 6> targets{settings.time,    settings.repeats, settings.age,
                                       settings.flutter, settings.tone,    settings.mix};
    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        const float t = std::isfinite(targets[i]) ? targets[i] : 0.0f;
        if (knobs[i].value < 0.0f)
            knobs[i].jumpTo(t);
        else
            knobs[i].next(t);
    }
    const float sTime = knobs[0].value, sRepeats = knobs[1].value, sAge = knobs[2].value;
    const float sFlutter = knobs[3].value, sTone = knobs[4].value, sMix = knobs[5].value;
    const bool synced = settings.syncRate > 0.0f && std::isfinite(settings.syncRate);

    // The delay: a whole number of beats when synced, else the exponential law; always inside the line.
    const float a = clamp01(sAge);
    const float seconds =
        synced ? 1.0f / settings.syncRate : (sTime < 0.0f ? 0.04f : 0.04f * std::pow(37.5f, std::min(1.0f, sTime)));
    const float D = seconds * fs;
    delayTarget = D < 4.0f ? 4.0f : std::min(D, N - 16.0f);
    if (delayNow < 0.0f)
        delayNow = delayTarget;
    const float glide = 1.0f - std::exp(-1.0f / (0.08f * fs));

    // The wear.
    const auto [fh, fl] = wearCorners(a);
    const float kLow = poleFor(fl), kHigh = poleFor(fh);
    const float w = std::pow(a, 1.25f);
    const float r = 2.6f * a * a;
    const float q = 0.55f * a + 0.35f;
    const float late = std::max(0.0f, (a - 0.7f) / 0.3f);
    const float crackleBase = std::pow(a, 1.9f);
    const float kFollow = std::exp(-1.0f / (0.004f * fs));
    const float kCrackleDecay = std::exp(-1.0f / ((0.0012f - 0.0005f * late) * fs));
    const float kCrackle = poleFor(1800.0f);
    if (!dropActive && r > 0.01f)
        dropCountdown = std::min(dropCountdown, 6.0f / r * fs);

    // What the band loses at its centre, which the loop makes up.
    const float fc = std::sqrt(fh * fl);
    const float x = fc / fh, y = fc / fl;
    const float G = std::clamp(x / std::sqrt(1.0f + x * x) / std::sqrt(1.0f + y * y), 0.5f, 1.0f);
    const float makeup = std::clamp(0.052f * r * q * 0.5f, 0.0f, 0.3f);

    const float mean = (follower[0] + follower[1]) * 0.5f;
    levelPeak = std::max(mean, levelPeak * std::exp(-static_cast<float>(n) / fs));

    float fb = 0.0f;
    if (!settings.freeze)
    {
        fb = 0.97f * clamp01(sRepeats) * (1.0f + makeup) / G;
        if (G * fb > 0.985f)
            fb = 0.985f / G;
    }
    else
    {
        if (!wasFrozen)
        {
            frozenLvl = std::max(0.0001f, std::max(0.8f * levelPeak, mean));
            correction = 1.0f;
        }
        correction *= std::clamp(frozenLvl / std::max(0.000001f, mean), 0.99f, 1.01f);
        correction = std::clamp(correction, 0.8f, 2.5f);
        fb = (1.0f + makeup) / G * correction;
    }
    lastLoopGain = G * fb;

    // The swell: a whole number of repeats long when synced.
    float S = std::clamp(std::isfinite(settings.swellSeconds) ? settings.swellSeconds : 4.0f, 1.0f, 12.0f);
    if (synced)
    {
        const float p = 1.0f / settings.syncRate;
        S = std::max(1.0f, std::round(S / p)) * p;
    }
    lastSwellPeriod = S;
    float swellTarget = 1.0f;
    if (settings.freeze && settings.holdMode == holdSwell)
    {
        const bool engaged = !wasFrozen;
        if (engaged)
        {
            swellWindow = 0;
            swellPhase = 0.0f;
        }
        swellPhase += static_cast<float>(n) / (fs * S);
        bool wrapped = false;
        if (swellPhase >= 1.0f)
        {
            swellPhase -= 1.0f;
            wrapped = true;
        }
        if (wrapped || engaged)
        {
            swellWindow = std::min(static_cast<int>(delayNow) + static_cast<int>(0.01f * fs),
                                   static_cast<int>(0.4f * S * fs));
            lastSwellWindowStart = swellWindow;
        }
        swellTarget = 0.28f + 0.72f * (0.5f + 0.5f * std::cos(kTwoPi * swellPhase));
    }
    else
    {
        swellPhase = 0.0f;
        swellWindow = 0;
    }
    wasFrozen = settings.freeze;

    // The tilt.
    const float t = clamp01(sTone);
    const float dark = clamp01((0.5f - t) * 2.0f), bright = clamp01((t - 0.5f) * 2.0f);
    const float kb = poleFor(1200.0f + 7800.0f * t), ka = poleFor(40.0f + 460.0f * t);

    const float gi = !settings.freeze ? 1.0f : (settings.holdMode == holdInf ? 1.0f : 0.0f);

    // The head's movement.
    const float f = clamp01(sFlutter);
    const float wowDepth = (1.15f - 0.85f * f) * 5.2f * w * 0.001f * fs;
    const float flutterDepth = (0.3f + 1.5f * f) * 0.085f * 5.2f * w * 0.001f * fs;
    const float wowStep = 0.45f / fs, driftStep = 0.031f / fs, flutterStep = (5.4f + 2.6f * f) / fs;

    const float drive = 1.0f + 2.2f * a;
    const float P = 0.0018f * crackleBase * (1.0f + 4.0f * late);
    const float K = 0.6f * crackleBase * (1.0f - 0.25f * late) / std::sqrt(1.0f + 4.0f * late);
    const float mx = clamp01(sMix);
    const float most = N - 16.0f;

    for (int i = 0; i < n; ++i)
    {
        const float il = inL[i], ir = inR[i];

        wowPhase += wowStep;
        if (wowPhase > 1.0f)
            wowPhase -= 1.0f;
        driftPhase += driftStep;
        if (driftPhase > 1.0f)
            driftPhase -= 1.0f;
        flutterPhase += (1.0f + flutterJitter) * flutterStep;
        if (flutterPhase > 1.0f)
        {
            flutterPhase -= 1.0f;
            flutterJitter = (draw() - 0.5f) * 0.3f;
        }

        tolvane::dsp::glide(delayNow, delayTarget, glide);
        const float dl = delayNow + sine(wowPhase) * wowDepth * (0.8f + 0.2f * sine(driftPhase))
                         + sine(flutterPhase) * flutterDepth;
        const float dr = 1.0065f * delayNow + 3.0f
                         + sine(wowPhase + 1.1f * kTurn) * wowDepth * (0.8f + 0.2f * sine(driftPhase + 0.6f * kTurn))
                         + sine(flutterPhase + 2.3f * kTurn) * flutterDepth;
        const std::array<float, 2> heads{dl < 4.0f ? 4.0f : std::min(dl, most), dr < 4.0f ? 4.0f : std::min(dr, most)};

        std::array<float, 2> e{};
        for (std::size_t c = 0; c < 2; ++c)
        {
            const float read = lines[c].readCubic(static_cast<double>(heads[c]));
            toward(bandLow[c], read, kLow);
            toward(bandHigh[c], bandLow[c], kHigh);
            e[c] = bandLow[c] - bandHigh[c];
            if (a > 0.0005f)
                tolvane::dsp::glide(e[c], tolvane::dsp::fastTanh(drive * e[c]) / drive, a);
        }

        // A dropout is one dip shared by both channels.
        float g = 1.0f;
        if (dropActive)
        {
            g = 1.0f - dropDepth * (0.5f - 0.5f * std::cos(kTwoPi * dropPhase));
            dropPhase += dropStep;
            if (dropPhase >= 1.0f)
            {
                dropActive = false;
                dropCountdown = r >= 0.01f
                                    ? std::clamp(-std::log(std::max(0.000001f, draw())) / r * fs, 0.05f * fs, 30.0f * fs)
                                    : 2.0f * fs;
            }
        }
        else if (r > 0.01f)
        {
            dropCountdown -= 1.0f;
            if (dropCountdown <= 0.0f)
            {
                dropActive = true;
                dropPhase = 0.0f;
                const float u1 = draw();
                const float u2 = draw();
                dropStep = 1.0f / ((0.015f + 0.075f * u1) * fs);
                dropDepth = std::clamp((0.7f + 0.6f * u2) * q, 0.0f, 0.96f);
            }
        }
        e[0] *= g;
        e[1] *= g;

        for (std::size_t c = 0; c < 2; ++c)
            toward(follower[c], std::fabs(e[c]), kFollow);

        if (P > 0.0f)
            for (std::size_t c = 0; c < 2; ++c)
                if (P > draw())
                    crackleAmp[c] = (0.35f + 0.65f * draw()) * follower[c] * K;
        const float vl = draw();
        const float vr = draw();
        const std::array<float, 2> noise{2.0f * vl - 1.0f, 2.0f * vr - 1.0f};

        float inGain = gi, feedback = fb;
        if (swellWindow > 0)
        {
            --swellWindow;
            inGain = 1.0f;
            feedback = 0.2f * fb;
        }

        const std::array<float, 2> in{il, ir};
        std::array<float, 2> wet{};
        for (std::size_t c = 0; c < 2; ++c)
        {
            const float burst = noise[c] * crackleAmp[c];
            crackleAmp[c] *= kCrackleDecay;
            toward(crackleSmooth[c], burst, kCrackle);
            e[c] += burst - crackleSmooth[c];

            float v = 1.5f * tolvane::dsp::fastTanh((e[c] * feedback + in[c] * inGain) / 1.5f);
            v = !std::isfinite(v) || std::fabs(v) < kTiny ? 0.0f : std::clamp(v, -4.0f, 4.0f);
            lines[c].push(v);

            toward(toneLow1[c], e[c], kb);
            const float e2 = e[c] + (toneLow1[c] - e[c]) * dark;
            toward(toneLow2[c], e2, ka);
            wet[c] = e2 - toneLow2[c] * bright;
        }

        tolvane::dsp::glide(swellGs, swellTarget, 0.001f);
        if (swellTarget == 1.0f && swellGs > 0.9999f)
            swellGs = 1.0f;

        outL[i] = il + (0.95f * swellGs * wet[0] - il) * mx;
        outR[i] = ir + (0.95f * swellGs * wet[1] - ir) * mx;
    }

    for (auto* s : {&bandLow, &bandHigh, &toneLow1, &toneLow2, &follower, &crackleAmp, &crackleSmooth})
        for (auto& v : *s)
            clean(v);
}

} // namespace tervish
