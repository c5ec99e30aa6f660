#include "plugins/ombrek/OmbrekEngine.h"

#include "dsp/Engine.h"
#include "dsp/Hermite.h"
#include "dsp/Lanes.h"
#include "dsp/OnePole.h"
#include "dsp/Phasor.h"
#include "dsp/Random.h"
#include "dsp/Smoother.h"
#include "dsp/Tanh.h"
#include "dsp/Unfused.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <numbers>
#include <type_traits>

namespace ombrek
{
namespace
{
using tolvane::dsp::kHashStep;
using tolvane::dsp::uniformHash;

constexpr float kPi = std::numbers::pi_v<float>;

inline int wrap(int i, int n) noexcept
{
    i %= n;
    return i < 0 ? i + n : i;
}

/** A Hermite read of `buffer` at the fractional position `at`, which lies within one length either side of
    the buffer (the callers read at most a length back from a write index). */
inline float readHermite(const float* buffer, int n, double at) noexcept
{
    const double whole = std::floor(at);
    const float t = static_cast<float>(at - whole);
    int i = static_cast<int>(whole);
    if (i < 0)
        i += n;
    else if (i >= n)
        i -= n;
    i = std::clamp(i, 0, n - 1);
    const int im1 = i == 0 ? n - 1 : i - 1;
    const int i1 = i + 1 < n ? i + 1 : 0;
    const int i2 = i1 + 1 < n ? i1 + 1 : 0;
    return tolvane::dsp::hermite4(buffer[im1], buffer[i], buffer[i1], buffer[i2], t);
}

/** sin(pi x) for x in [0, 1], the shifter's and the events' half-sine windows. */
inline float halfSine(float x) noexcept
{
    return tolvane::dsp::Phasor::fastSine(0.5f * x);
}

inline float clamp01(float v) noexcept
{
    return tolvane::dsp::knob(v);
}

inline float follow(float& state, float target, float coefficient) noexcept
{
    tolvane::dsp::glide(state, target, coefficient);
    return state;
}

inline float clamp4(float v) noexcept
{
    return std::isfinite(v) ? std::clamp(v, -4.0f, 4.0f) : 0.0f;
}

inline float smoothstep(float c) noexcept
{
    return c * c * (3.0f - 2.0f * c);
}
using tolvane::dsp::Floats8;
typedef std::int32_t Ints8 __attribute__((vector_size(32)));
typedef float Floats4 __attribute__((vector_size(16)));
typedef std::int32_t Ints4 __attribute__((vector_size(16)));

inline Floats8 broadcast(float v) noexcept
{
    return Floats8{} + v;
}

inline Ints8 broadcast(std::int32_t v) noexcept
{
    return Ints8{} + v;
}

/** `halfSine` on eight lanes, each step as the scalar form takes it. */
inline Floats8 halfSine8(Floats8 x) noexcept
{
    const Floats8 p = 0.5f * x;
    const Floats8 r = p - (Floats8)_mm256_round_ps((__m256)p, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const Floats8 sign = broadcast(-0.0f);
    const Floats8 a = (Floats8)_mm256_andnot_ps((__m256)sign, (__m256)r);
    const Floats8 other = 0.5f - a;
    const Floats8 folded = (Floats8)_mm256_min_ps((__m256)other, (__m256)a); // other < a ? other : a
    const Floats8 x1 = (Floats8)_mm256_or_ps(_mm256_and_ps((__m256)sign, (__m256)r),
                                              (__m256)(2.0f * std::numbers::pi_v<float> * folded));
    return tolvane::dsp::Phasor::sineSeries(x1);
}

inline Floats8 gather(const float* buffer, Ints8 at) noexcept
{
    return (Floats8)_mm256_i32gather_ps(buffer, (__m256i)at, 4);
}
} // namespace

// ---------------------------------------------------------------------------------------------- SRCrush

inline float OmbrekEngine::SRCrush::process(float x, float hold, float bits, float dither) noexcept
{
    ++calls;
    if (hold <= 1.0001f && dither <= 0.00001f)
    {
        held = x;
        accumulator = 0.0f;
        return x;
    }
    accumulator += 1.0f;
    if (accumulator < hold)
        return held;
    accumulator -= hold;
    if (dither > 0.00001f)
    {
        if (bits != stepsBits)
        {
            stepsBits = bits;
            steps = std::exp2(std::max(bits - 1.0f, 2.0f));
        }
        float noise = 0.0f;
        if (std::fabs(x) * steps > 0.25f)
        {
            const std::uint32_t h = seed + static_cast<std::uint32_t>(calls) * 0x6a52f49au;
            noise = (uniformHash(h) - uniformHash(h + kHashStep)) * std::min(dither, 1.0f);
        }
        x = std::floor(x * steps + noise + 0.5f) / steps;
    }
    held = x;
    return x;
}

// ---------------------------------------------------------------------------------------------- FailEngine

void OmbrekEngine::FailEngine::prepare(float sampleRate)
{
    fs = static_cast<float>(tolvane::dsp::usableRate(sampleRate));
    longHistory.assign(static_cast<std::size_t>(static_cast<int>(0.35f * fs) + 8), 0.0f);
    shortHistory.assign(static_cast<std::size_t>(static_cast<int>(0.075f * fs) + 8), 0.0f);
    longLength = static_cast<int>(longHistory.size());
    shortLength = static_cast<int>(shortHistory.size());
    attack = 1.0f - std::exp(-1.0f / (0.002f * fs));
    release = 1.0f - std::exp(-1.0f / (0.15f * fs));
    gateSmooth = 1.0f - std::exp(-1.0f / (0.0004f * fs));
    reset();
}

void OmbrekEngine::FailEngine::reset() noexcept
{
    std::fill(longHistory.begin(), longHistory.end(), 0.0f);
    std::fill(shortHistory.begin(), shortHistory.end(), 0.0f);
    longWrite = shortWrite = 0;
    stutterLength = 480;
    eventKind = -1;
    progress = 0;
    duration = 1;
    depth = r1 = r2 = 0.0f;
    eventCount = 0;
    gap = 24000;
    dullState = holdFilterState = envelope = 0.0f;
    gateCount = gateLeft = 0;
    gateGain = gateTarget = 1.0f;
    holdCount = heldValue = 0.0f;
    crusher.clear();
}

void OmbrekEngine::FailEngine::startEvent(float p, std::uint32_t seed) noexcept
{
    ++eventCount;
    const std::uint32_t x = static_cast<std::uint32_t>(eventCount) * kHashStep;
    eventKind = std::clamp(static_cast<int>(uniformHash(seed + x) * 7.9999f), 0, 7);
    depth = (0.55f + 0.45f * uniformHash((seed ^ 0x1111u) + x)) * (0.45f + 0.55f * p);
    const float base = kDurationBase[static_cast<std::size_t>(eventKind)];
    duration = std::max(64, static_cast<int>((0.5f + 1.4f * uniformHash((seed ^ 0x2222u) + x)) * base * fs));
    progress = 0;
    r1 = uniformHash((seed ^ 0x3333u) + x);
    r2 = uniformHash(seed + x + 0x4444u);
    if (eventKind == 2)
        stutterLength = std::max(32, static_cast<int>(fs * (0.03f + 0.11f * r1)));
    if (eventKind >= 6)
    {
        gateCount = gateLeft = 0;
        gateGain = gateTarget = 1.0f;
    }
}

void OmbrekEngine::FailEngine::drawGate(std::uint32_t seed, float t) noexcept
{
    const std::uint32_t mult = eventKind == 6 ? 1471u : 977u;
    const std::uint32_t x =
        (static_cast<std::uint32_t>(eventCount) * mult + static_cast<std::uint32_t>(gateCount) + 1u) * kHashStep;
    ++gateCount;
    const float a = uniformHash((seed ^ 0x5555u) + x);
    const float b = uniformHash((seed ^ 0x6666u) + x);
    float length = 0.0f;
    if (eventKind == 6)
    {
        if (t > 0.35f && t < 0.7f)
        {
            gateTarget = a < 0.55f ? std::max(0.0f, 1.0f - 1.5f * depth) : (b < 0.6f ? 1.0f : 0.3f + 0.4f * b);
            length = 0.003f + 0.03f * b;
        }
        else
        {
            const float ramp = t <= 0.35f ? t / 0.35f : (1.0f - t) / 0.3f;
            const float chance = std::clamp(ramp, 0.0f, 1.0f) * (0.15f + 0.75f * depth);
            if (a < chance)
            {
                gateTarget = b < 0.5f ? 0.0f : 0.25f + 0.45f * b;
                length = 0.0004f + 0.0026f * b;
            }
            else
            {
                gateTarget = 1.0f;
                length = 0.002f + 0.007f * b;
            }
        }
        gateLeft = std::max(8, static_cast<int>(length * fs));
    }
    else
    {
        if (a < 0.42f)
        {
            gateTarget = std::max(0.0f, 1.0f - 1.35f * depth);
            length = 0.002f + 0.028f * b;
        }
        else
        {
            gateTarget = b < 0.7f ? 1.0f : 0.35f + 0.45f * uniformHash((seed ^ 0x7777u) + x);
            length = 0.004f + 0.051f * b;
        }
        gateLeft = static_cast<int>(length * fs);
    }
}

inline float OmbrekEngine::FailEngine::shape(float x, std::uint32_t seed) noexcept
{
    const float t = static_cast<float>(progress) / static_cast<float>(duration);
    const float g = halfSine(std::min(t, 1.0f));
    float y = x;
    switch (eventKind)
    {
    case 0:
        y = x * std::max(0.0f, 1.0f - std::min(3.0f * g, 1.0f) * depth);
        break;
    case 1:
        tolvane::dsp::glide(dullState, x, 0.55f - 0.49f * g);
        y = (x + (dullState - x) * g * depth) * (1.0f - 0.75f * depth * g);
        break;
    case 2:
    {
        const int n = static_cast<int>(longHistory.size());
        const int len = stutterLength;
        const int k = progress / len;
        const int m = progress % len;
        const int at = wrap(longWrite + m - len, n);
        const int w = std::max(1, std::min(len / 4, 144));
        const float fade = std::min({static_cast<float>(len - m) / static_cast<float>(w),
                                     static_cast<float>(m) / static_cast<float>(w), 1.0f});
        const float z = longHistory[static_cast<std::size_t>(at)];
        y = x + g * (std::pow(0.85f, static_cast<float>(k)) * fade * z - x);
        break;
    }
    case 3:
    {
        static constexpr std::array<float, 10> kHolds{1.0f, 1.5f, 2.0f, 3.0f, 4.0f, 6.0f, 8.0f, 12.0f, 16.0f, 24.0f};
        const float d = (0.35f + 0.65f * r2 * r2) * depth;
        const float raw = (24.0f * d + 3.0f) * g + 1.0f;
        float c = 1.0f;
        for (const float h : kHolds)
            if (h <= raw)
                c = h;
        float v = x;
        if (c <= 1.0001f)
        {
            heldValue = x;
            holdCount = 0.0f;
        }
        else
        {
            holdCount += 1.0f;
            if (holdCount >= c)
            {
                holdCount -= c;
                heldValue = x;
            }
            else
                v = heldValue;
        }
        const float wc = 14000.0f / c * 2.0f * kPi / fs;
        holdFilterState += (v - holdFilterState) * wc / (1.0f + wc);
        y = x + (holdFilterState - x) * g * (0.55f + 0.3f * d);
        break;
    }
    case 4:
    {
        const float e = std::exp2(std::max(23.0f - (16.0f + 5.0f * depth) * g, 1.5f));
        const float scale = std::max(1.4f * envelope, 0.0001f);
        y = std::floor(std::clamp(x / scale, -1.0f, 1.0f) * e + 0.5f) / e * scale;
        break;
    }
    case 5:
    {
        float f = (0.004f + 0.05f * depth) * fs;
        if (r1 < 0.55f)
            f *= g;
        else
            f *= 0.6f * g * (0.5f - 0.5f * std::cos((2.0f + 4.0f * r2) * 2.0f * kPi * t));
        const int n = static_cast<int>(shortHistory.size());
        const int l = static_cast<int>(f);
        const float frac = f - static_cast<float>(l);
        const int newest = shortWrite - 1;
        const float h0 = shortHistory[static_cast<std::size_t>(wrap(newest - l, n))];
        const float h1 = shortHistory[static_cast<std::size_t>(wrap(newest - l - 1, n))];
        const float v = h1 + (h0 - h1) * frac;
        y = x + g * (v - x);
        break;
    }
    default:
        if (gateLeft-- <= 1)
            drawGate(seed, t);
        tolvane::dsp::glide(gateGain, gateTarget, gateSmooth);
        y = x * gateGain;
        break;
    }
    return y;
}

float OmbrekEngine::FailEngine::process(float x, float p, std::uint32_t seed) noexcept
{
    return step(x, p, crushFor(p), seed);
}

inline OmbrekEngine::FailEngine::Crush OmbrekEngine::FailEngine::crushFor(float p) noexcept
{
    const float p2 = p * p;
    return {1.0f + 1.8f * p2, 24.0f - 10.0f * p2, p2 > 0.02f ? p2 : 0.0f};
}

inline float OmbrekEngine::FailEngine::step(float x, float p, Crush crush, std::uint32_t seed) noexcept
{
    const int nl = longLength;
    const int ns = shortLength;
    if (nl == 0)
        return x;
    longHistory[static_cast<std::size_t>(longWrite)] = x;
    shortHistory[static_cast<std::size_t>(shortWrite)] = x;
    longWrite = longWrite + 1 < nl ? longWrite + 1 : 0;
    shortWrite = shortWrite + 1 < ns ? shortWrite + 1 : 0;
    if (p <= 0.0001f)
    {
        eventKind = -1;
        gap = static_cast<int>(0.5f * fs);
        return x;
    }
    const float mag = std::fabs(x);
    tolvane::dsp::followEnvelope(envelope, mag, attack, release);

    float y = x;
    bool running = eventKind >= 0;
    if (!running)
    {
        const int before = gap--;
        if (before < 2)
        {
            startEvent(p, seed);
            running = true;
        }
    }
    if (running)
    {
        y = shape(x, seed);
        if (++progress >= duration)
        {
            eventKind = -1;
            const float u = uniformHash(seed + static_cast<std::uint32_t>(eventCount) * kHashStep + 0x8888u);
            gap = std::max(static_cast<int>((0.35f + 1.3f * u) * 3.2f * std::pow(0.045f, p) * fs),
                           static_cast<int>(0.03f * fs));
        }
    }
    y = crusher.process(y, crush.hold, crush.bits, crush.dither);
    return clamp4(y);
}

// ---------------------------------------------------------------------------------------------- OmbrekEngine

void OmbrekEngine::prepare(double sampleRate, int)
{
    fs = static_cast<float>(tolvane::dsp::usableRate(sampleRate));
    const int lm = std::max(4096, static_cast<int>(std::ceil(6.0 * static_cast<double>(fs))) + 16);
    line.assign(static_cast<std::size_t>(lm), 0.0f);
    shiftLength = static_cast<int>(std::ceil(0.2 * static_cast<double>(fs))) + 8;
    for (ShiftPath* path : {&feedbackShift, &outputShift})
        for (auto& buffer : path->buffers)
            buffer.assign(static_cast<std::size_t>(shiftLength), 0.0f);
    static constexpr std::array<float, 4> kFeedbackLengths{0.0079f, 0.0113f, 0.0157f, 0.0211f};
    static constexpr std::array<float, 4> kOutputLengths{0.0347f, 0.0473f, 0.0611f, 0.0799f};
    for (std::size_t i = 0; i < 4; ++i)
    {
        feedbackDiffusion[i].buffer.assign(
            static_cast<std::size_t>(std::max(16, static_cast<int>(kFeedbackLengths[i] * fs))), 0.0f);
        outputDiffusion[i].buffer.assign(
            static_cast<std::size_t>(std::max(16, static_cast<int>(kOutputLengths[i] * fs))), 0.0f);
    }
    window = std::min(0.055f * fs, static_cast<float>(shiftLength - 16));
    splitCoef = tolvane::dsp::lowPassCoefficient(85.0, fs);
    for (std::size_t k = 0; k < 15; ++k)
    {
        const double fk = std::min(110.0 * std::pow(100.0, static_cast<double>(k) / 14.0), 0.45 * fs);
        const double t = std::tan(std::numbers::pi * fk / fs);
        bankCoef[k] = static_cast<float>(t / (1.0 + t));
    }
    const auto c = [this](double seconds) { return tolvane::dsp::smoothingCoefficient(seconds, fs); };
    c30ms = c(0.03), c25ms = c(0.025), c20ms = c(0.02), c80ms = c(0.08), c120ms = c(0.12), c12ms = c(0.012);
    c8ms = c(0.008), c400ms = c(0.4), c5ms = c(0.005), c240ms = c(0.24), c220ms = c(0.22), c4ms = c(0.004);
    c350ms = c(0.35), c300ms = c(0.3);
    c1500 = tolvane::dsp::lowPassCoefficient(1500.0, fs);
    cPower = static_cast<float>(1.0 - std::exp(-64.0 / (4.0 * static_cast<double>(fs))));
    faultL.prepare(fs);
    faultR.prepare(fs);
    prepared = true;
    reset();
}

void OmbrekEngine::reset() noexcept
{
    std::fill(line.begin(), line.end(), 0.0f);
    lineWrite = 0;
    targetDelay = delay = delayOld = 0.0;
    fadePhase = 1.0;
    fadeStep = 0.0;
    beatCount = pulse = 0.0f;
    for (ShiftPath* path : {&feedbackShift, &outputShift})
    {
        for (auto& buffer : path->buffers)
            std::fill(buffer.begin(), buffer.end(), 0.0f);
        path->phases = {};
        path->index = 0;
        path->split1 = path->split2 = 0.0f;
    }
    for (auto* set : {&feedbackDiffusion, &outputDiffusion})
        for (AllPass& a : *set)
        {
            std::fill(a.buffer.begin(), a.buffer.end(), 0.0f);
            a.index = 0;
        }
    wSink = wRise = 0.0f;
    wLevel = 1.0f;
    lpPole = hpPole = lpTarget = hpTarget = 0.0f;
    lp1 = lp2 = hp1 = hp2 = dcState = 0.0f;
    bankState = {};
    bandEnv = {};
    bandGain.fill(1.0f);
    bandMask.fill(1.0f);
    hopCount = 0.0f;
    faultSmoothed = 0.0f;
    crusher.clear();
    wetPow = repeatLevel = 0.0f;
    fastEnv = slowEnv = duckEnv = 0.0f;
    duckSmoothed = 1.0f;
    quadrature.clear();
    chainADelay = 0.0f;
    emphDry = emphWet = accDry = accWet = accIn = 0.0f;
    powerCount = 0;
    powDry = (2.88f * 2.88f - 1.0f) * 0.0001f;
    powWet = 0.0001f;
    compGain = compTarget = 1.0f;
    mixSmoothed = clamp01(params.mix);
    washSmoothed = clamp01(params.wash);
    gainsMix = -1.0f;
    wetGain = 0.0f;
    dryGain = 1.0f;
    firstBlock = true;
    faultL.reset();
    faultR.reset();
}

float OmbrekEngine::beatPhase() const noexcept
{
    return delay > 1.0 ? std::min(1.0f, static_cast<float>(beatCount / delay)) : 0.0f;
}

float OmbrekEngine::compensationFor(float dry) const noexcept
{
    return std::sqrt((1.0f - dry * dry) * std::min(powDry / std::max(powWet, 1.0e-12f), 35.0f) + 1.0f);
}

void OmbrekEngine::updateGains(float m) noexcept
{
    if (m <= 0.5f)
    {
        dryGain = 1.0f;
        wetGain = 1.25f * std::sqrt(2.0f * std::max(m, 0.0f));
    }
    else if (m >= 1.0f)
    {
        dryGain = 0.0f;
        wetGain = 1.25f;
    }
    else
    {
        dryGain = std::cos((2.0f * m - 1.0f) * kPi * 0.5f);
        wetGain = 1.25f;
    }
    gainsMix = m;
}

void OmbrekEngine::startBlock() noexcept
{
    const Params& p = params;
    const double bpm = p.bpm;
    const float beatSeconds = bpm > 20.0 && bpm < 300.0 ? 60.0f / static_cast<float>(bpm) : 0.6f;
    const float beat = fs * beatSeconds;
    hop = std::max(16.0f, std::max(32.0f, beat / 4.0f) / 4.0f);
    const double longest = static_cast<double>(line.size()) - 16.0;
    targetDelay = std::max(2000.0, std::min(static_cast<double>(beat), longest));
    if (delay <= 0.0)
        delay = targetDelay;
    if (std::fabs(targetDelay - delay) / std::max(delay, 1.0) > 0.02)
    {
        const double q = fadePhase;
        delayOld = q >= 1.0 ? delay : delayOld + (delay - delayOld) * q * q * (3.0 - 2.0 * q);
        delay = targetDelay;
        fadePhase = 0.0;
        fadeStep = 1.0 / std::max(0.06 * static_cast<double>(fs), 16.0);
    }

    shiftMode = std::clamp(p.shift, 0, 2);
    static constexpr std::array<float, 3> kLpEnd{420.0f, 900.0f, 7000.0f};
    static constexpr std::array<float, 3> kHpEnd{45.0f, 160.0f, 1400.0f};
    const double e = static_cast<double>(clamp01(p.erode));
    const double rate = static_cast<double>(fs);
    const double o = std::min(0.45 * rate, 16000.0);
    const double lpCut = std::min(0.45 * rate, o * std::pow(kLpEnd[static_cast<std::size_t>(shiftMode)] / o, e));
    const double hpCut = 25.0 * std::pow(kHpEnd[static_cast<std::size_t>(shiftMode)] / 25.0, e);
    const auto pole = [rate](double cutoff) {
        return cutoff / rate >= 0.45 ? 0.0f : static_cast<float>(std::exp(-2.0 * std::numbers::pi * cutoff / rate));
    };
    lpTarget = pole(lpCut);
    hpTarget = pole(hpCut);

    const float ef = static_cast<float>(e);
    satAmount = 0.6f * ef;
    satDrive = 1.0f + 3.0f * ef;
    satNorm = 0.25f / std::max(std::tanh(0.25f * satDrive), 0.0001f);

    mixTarget = clamp01(p.mix);
    washTarget = clamp01(p.wash);
    settleGain = 0.3f + 0.68f * clamp01(p.settle);
    feed = clamp01(p.feed);
    const int failMode = std::clamp(p.fail, 0, 2);
    faultTarget = failMode != 0 ? clamp01(p.fault) : 0.0f;
    split = failMode == 2;
    static constexpr std::array<float, 3> kDuck{0.0f, -0.55f, -0.87f};
    duckDepth = kDuck[static_cast<std::size_t>(std::clamp(p.duck, 0, 2))];

    if (firstBlock)
    {
        firstBlock = false;
        mixSmoothed = mixTarget;
        updateGains(mixSmoothed);
        compGain = compTarget = compensationFor(dryGain);
    }
}

inline float OmbrekEngine::readLine(int writeIndex, double d) const noexcept
{
    const int n = static_cast<int>(line.size());
    return readHermite(line.data(), n, static_cast<double>(writeIndex) - d);
}

inline float OmbrekEngine::tap(int writeIndex, int beats) const noexcept
{
    const double longest = static_cast<double>(line.size()) - 16.0;
    const double k = static_cast<double>(beats);
    const double d = delay * k;
    if (d > longest)
        return 0.0f;
    const float now = readLine(writeIndex, d);
    if (fadePhase < 1.0 && delayOld * k <= longest)
    {
        const float old = readLine(writeIndex, delayOld * k);
        const auto q = static_cast<float>(fadePhase);
        return old + (now - old) * q * q * (3.0f - 2.0f * q);
    }
    return now;
}

__m128 OmbrekEngine::readTaps(int writeNow, int writeNext) const noexcept
{
    // One, two and three beats back (the fourth lane repeats the third), each lane as `tap` and `readHermite`
    // take it: the position's floor and fraction, the segment wrapped into the line and clamped, its neighbours
    // gathered. A tap past the line's reach reads 0.
    const auto n = static_cast<std::int32_t>(line.size());
    const __m256d d = _mm256_mul_pd(_mm256_set1_pd(delay), _mm256_setr_pd(1.0, 2.0, 3.0, 3.0));
    const __m256d at = _mm256_sub_pd(_mm256_cvtepi32_pd(_mm_setr_epi32(writeNow, writeNext, writeNext, writeNext)), d);
    const __m256d whole = _mm256_floor_pd(at);
    const Floats4 t = (Floats4)_mm256_cvtpd_ps(_mm256_sub_pd(at, whole));
    Ints4 i = (Ints4)_mm256_cvttpd_epi32(whole);
    i = i < 0 ? i + n : (i >= n ? i - n : i);
    i = i < 0 ? Ints4{} : (i > n - 1 ? Ints4{} + (n - 1) : i);
    const Ints4 im1 = i == 0 ? Ints4{} + (n - 1) : i - 1;
    const Ints4 i1 = i + 1 < n ? i + 1 : Ints4{};
    const Ints4 i2 = i1 + 1 < n ? i1 + 1 : Ints4{};
    const float* b = line.data();
    const auto gather4 = [b](Ints4 k) { return (Floats4)_mm_i32gather_ps(b, (__m128i)k, 4); };
    const Floats4 xm1 = gather4(im1), x0 = gather4(i), x1 = gather4(i1), x2 = gather4(i2);
    const Floats4 y = tolvane::dsp::hermiteCurve(xm1, x0, x1, x2, t);
    const __m256d inReach = _mm256_cmp_pd(d, _mm256_set1_pd(static_cast<double>(line.size()) - 16.0), _CMP_LE_OQ);
    // The comparison's lanes narrowed to floats: a true lane (all bits set) is a NaN, a false one 0.
    const __m128 reached = _mm_cmpneq_ps(_mm256_cvtpd_ps(inReach), _mm_setzero_ps());
    return _mm_and_ps((__m128)y, reached);
}

inline float OmbrekEngine::readBehind(const float* buffer, int i, float back) const noexcept
{
    // i - back = (i - whole - 1) + (1 - fraction): the Hermite segment starts one sample further back.
    const int n = shiftLength;
    const int whole = static_cast<int>(back);
    const float t = 1.0f - (back - static_cast<float>(whole));
    int at = i - whole - 1;
    if (at < 0)
        at += n;
    at = std::clamp(at, 0, n - 1);
    const int im1 = at == 0 ? n - 1 : at - 1;
    const int i1 = at + 1 < n ? at + 1 : 0;
    const int i2 = i1 + 1 < n ? i1 + 1 : 0;
    return tolvane::dsp::hermite4(buffer[im1], buffer[at], buffer[i1], buffer[i2], t);
}

inline void OmbrekEngine::feedShift(float* buffer, int i, float& phase, float rate, float input, float w) noexcept
{
    buffer[i] = input;
    phase += 1.0f - rate;
    if (phase >= w)
        phase -= w * std::floor(phase / w);
    else if (phase < 0.0f)
        phase += w * std::ceil(-phase / w);
    if (phase >= w)
        phase = 0.0f;
}

inline float OmbrekEngine::shiftHeads(const float* buffer, int i, float phase) const noexcept
{
    const float w = window;
    float p2 = phase + 0.5f * w;
    if (p2 >= w)
        p2 -= w;
    const float first = readBehind(buffer, i, phase + 4.0f);
    const float second = readBehind(buffer, i, p2 + 4.0f);
    return halfSine(phase / w) * first + halfSine(p2 / w) * second;
}

float OmbrekEngine::shiftTick(float* buffer, int i, float& phase, float rate, float input) const noexcept
{
    feedShift(buffer, i, phase, rate, input, window);
    return shiftHeads(buffer, i, phase);
}

namespace
{
/** `readBehind` on eight lanes: each lane's write index `i` and distance `back` in a buffer of length `n`. */
inline Floats8 readBehind8(const float* buffer, Ints8 i, Floats8 back, std::int32_t n) noexcept
{
    const Ints8 whole = __builtin_convertvector(back, Ints8);
    const Floats8 t = 1.0f - (back - __builtin_convertvector(whole, Floats8));
    Ints8 at = i - whole - 1;
    at = at < 0 ? at + n : at;
    at = at < 0 ? broadcast(0) : (at > n - 1 ? broadcast(n - 1) : at);
    const Ints8 im1 = at == 0 ? broadcast(n - 1) : at - 1;
    const Ints8 i1 = at + 1 < n ? at + 1 : broadcast(0);
    const Ints8 i2 = i1 + 1 < n ? i1 + 1 : broadcast(0);
    return tolvane::dsp::hermite4(gather(buffer, im1), gather(buffer, at), gather(buffer, i1), gather(buffer, i2), t);
}

/** `shiftHeads` on eight lanes. */
inline Floats8 shiftHeads8(const float* buffer, Ints8 i, Floats8 phase, float w, std::int32_t n) noexcept
{
    Floats8 p2 = phase + 0.5f * w;
    p2 = (Floats8)_mm256_blendv_ps((__m256)p2, (__m256)(p2 - w),
                                   _mm256_cmp_ps((__m256)p2, _mm256_set1_ps(w), _CMP_GE_OQ));
    const Floats8 first = readBehind8(buffer, i, phase + 4.0f, n);
    const Floats8 second = readBehind8(buffer, i, p2 + 4.0f, n);
    // The scalar form's sum, as its build fuses it: the second product into the add, the first rounded.
    return (Floats8)_mm256_fmadd_ps((__m256)halfSine8(p2 / w), (__m256)second,
                                    (__m256)(halfSine8(phase / w) * first));
}

/** `v` where the weight is not 0, else 0. */
inline Floats8 heardOnly(Floats8 v, const float* weight) noexcept
{
    return (Floats8)_mm256_and_ps((__m256)v, _mm256_cmp_ps(_mm256_loadu_ps(weight), _mm256_setzero_ps(), _CMP_NEQ_UQ));
}

/** Whether any of eight weights is not 0. */
inline bool anyHeard(const float* weight) noexcept
{
    const Floats8 v = tolvane::dsp::loadFloats8(weight);
    return _mm256_movemask_ps(_mm256_cmp_ps((__m256)v, _mm256_setzero_ps(), _CMP_NEQ_UQ)) != 0;
}
} // namespace

template <bool FuseIn, bool FuseOut>
void OmbrekEngine::AllPass::run(float* x, int count, float g) noexcept
{
    const auto step = [g](auto in, auto slot, auto& out)
    {
        using Value = decltype(in);
        using tolvane::dsp::fused;
        using tolvane::dsp::unfused;
        const Value gain = Value{} + g;
        out = FuseIn ? fused(-gain, in, slot) : slot - unfused(gain * in);
        return FuseOut ? fused(gain, out, in) : in + unfused(gain * out);
    };
    float* const slots = buffer.data();
    const int n = static_cast<int>(buffer.size());
    int at = index;
    for (int done = 0; done < count;)
    {
        const int stretch = std::min(count - done, n - at);
        float* const s = slots + at;
        float* const v = x + done;
        int j = 0;
        for (; j + 8 <= stretch; j += 8)
        {
            using tolvane::dsp::loadFloats8;
            Floats8 out;
            tolvane::dsp::storeFloats8(s + j, step(loadFloats8(v + j), loadFloats8(s + j), out));
            tolvane::dsp::storeFloats8(v + j, out);
        }
        for (; j < stretch; ++j)
        {
            float out;
            s[j] = step(v[j], s[j], out);
            v[j] = out;
        }
        done += stretch;
        at += stretch;
        if (at >= n)
            at = 0;
    }
    index = at;
}

void OmbrekEngine::shiftSpan(ShiftPath& path, const float* in, int count, float twoOctaveLevel,
                             const float* sinkWeight, const float* levelWeight, const float* riseWeight,
                             float* out) noexcept
{
    // The octave-down and octave-up shifters take the span's input, known ahead: their writes and phase steps
    // run first, then their heads eight samples at a time. A head reads at least three samples behind its
    // write and at most a window and a few samples, far less than the buffer less a span, so the writes made
    // ahead neither feed nor spoil any read. The two-octave shifter takes the split of the octave below, so its
    // writes wait for those heads. A shifter whose weight has glided all the way to 0 is not heard: its buffer
    // and phase keep moving, so it comes back exactly where it would have been, but its reads are skipped (the
    // octave-down shifter always reads: the split behind it is state the two-octave one picks up again).
    ShiftLanes& s = shiftLanes;
    float* octaveDown = path.buffers[0].data();
    float* twoDown = path.buffers[1].data();
    float* octaveUp = path.buffers[2].data();
    // The running phases and splits in locals: the buffers' writes could otherwise reach them, for all the
    // compiler knows, and each would be stored and loaded again around every write.
    int index = path.index;
    float octaveDownPhase = path.phases[0], octaveUpPhase = path.phases[2];
    const int length = shiftLength;
    const float w = window;
    for (int i = 0; i < count; ++i)
    {
        const auto k = static_cast<std::size_t>(i);
        s.index[k] = index;
        feedShift(octaveDown, index, octaveDownPhase, 0.5f, in[i], w);
        s.phase[0][k] = octaveDownPhase;
        feedShift(octaveUp, index, octaveUpPhase, 2.0f, in[i], w);
        s.phase[2][k] = octaveUpPhase;
        index = index + 1 < length ? index + 1 : 0;
    }
    path.index = index;
    path.phases[0] = octaveDownPhase, path.phases[2] = octaveUpPhase;

    // Lanes past the span's end read with whatever index and phase the arrays last held: always valid ones.
    using tolvane::dsp::loadFloats8;
    using tolvane::dsp::storeFloats8;
    const int n = shiftLength;
    const auto indices = [&s](int i)
    {
        Ints8 v;
        std::memcpy(&v, s.index.data() + i, sizeof(v));
        return v;
    };
    for (int i = 0; i < count; i += 8)
        storeFloats8(s.octave.data() + i,
                     shiftHeads8(octaveDown, indices(i), loadFloats8(s.phase[0].data() + i), w, n));

    float split1 = path.split1, split2 = path.split2, twoDownPhase = path.phases[1];
    const float splitShare = splitCoef;
    for (int i = 0; i < count; ++i)
    {
        const auto k = static_cast<std::size_t>(i);
        tolvane::dsp::glide(split1, s.octave[k], splitShare);
        tolvane::dsp::glide(split2, split1, splitShare);
        s.low[k] = split2;
        feedShift(twoDown, s.index[k], twoDownPhase, 4.0f, split2, w);
        s.phase[1][k] = twoDownPhase;
    }
    path.split1 = split1, path.split2 = split2, path.phases[1] = twoDownPhase;

    for (int i = 0; i < count; i += 8)
    {
        Floats8 two{}, up{};
        if (anyHeard(sinkWeight + i))
        {
            two = shiftHeads8(twoDown, indices(i), loadFloats8(s.phase[1].data() + i), w, n);
            two = heardOnly(two, sinkWeight + i);
        }
        if (anyHeard(riseWeight + i))
        {
            up = shiftHeads8(octaveUp, indices(i), loadFloats8(s.phase[2].data() + i), w, n);
            up = heardOnly(up, riseWeight + i);
        }
        storeFloats8(s.twoOctaves.data() + i, two);
        storeFloats8(s.rise.data() + i, up);
    }

    for (int i = 0; i < count; ++i)
    {
        const auto k = static_cast<std::size_t>(i);
        const float a = s.octave[k], low = s.low[k];
        const float sink = (a - low) + twoOctaveLevel * s.twoOctaves[k];
        out[i] = sinkWeight[i] * sink + levelWeight[i] * in[i] + riseWeight[i] * s.rise[k];
    }
}

void OmbrekEngine::refreshMask(float s) noexcept
{
    const long keepRaw = std::lround(16.0f - 13.0f * std::min(s, 1.0f));
    if (keepRaw > 15)
        bandMask.fill(1.0f);
    else
    {
        const int keep = static_cast<int>(std::max(1L, keepRaw));
        std::array<float, 16> sorted = bandEnv;
        std::sort(sorted.begin(), sorted.end());
        const float threshold = sorted[static_cast<std::size_t>(16 - keep)];
        for (std::size_t b = 0; b < 16; ++b)
            bandMask[b] = bandEnv[b] >= threshold ? 1.0f : 0.0f;
    }
    while (hopCount >= hop)
        hopCount -= hop;
}

void OmbrekEngine::process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    if (n <= 0 || !prepared || line.empty())
        return;
    startBlock();
    const std::uint32_t seedR = kFailSeed + (split ? 1u : 0u);
    for (int done = 0; done < n; done += kSpan)
    {
        const int count = std::min(kSpan, n - done);
        SpanControls& c = spanControls;
        // Every input of the span is read before any output is written, so the outputs may be the inputs.
        controlSpan(inL + done, inR + done, count, seedR, c);
        feedbackSpan(count, c);
        outputSpan(count, c, outL + done, outR + done);
    }
}

void OmbrekEngine::controlSpan(const float* inL, const float* inR, int count, std::uint32_t seedR,
                               SpanControls& c) noexcept
{
    // Where the line's write will be at each sample of the span: the feedback pass writes after this one.
    const int lineLength = static_cast<int>(line.size());
    int writeAt = lineWrite;
    // The seven glides toward targets that hold through the span, side by side: wash, the three shift weights,
    // the two poles and the fault amount (the last lane is unused).
    Floats8 glides{washSmoothed, wSink, wLevel, wRise, lpPole, hpPole, faultSmoothed, 0.0f};
    const Floats8 glideTargets{washTarget,
                               shiftMode == 0 ? 1.0f : 0.0f,
                               shiftMode == 1 ? 1.0f : 0.0f,
                               shiftMode == 2 ? 1.0f : 0.0f,
                               lpTarget,
                               hpTarget,
                               faultTarget,
                               0.0f};
    const Floats8 glideShares{c30ms, c25ms, c25ms, c25ms, c20ms, c20ms, c30ms, 0.0f};

    // The mix. Once it sits on its target (other than 0, whose sign the glide may turn), every step leaves it there.
    if (mixSmoothed == mixTarget && mixSmoothed != 0.0f)
        std::fill_n(c.mix.begin(), count, mixSmoothed);
    else
        for (int i = 0; i < count; ++i)
        {
            const float before = mixSmoothed;
            tolvane::dsp::glide(mixSmoothed, mixTarget, c30ms);
            if (mixTarget == 0.0f && mixSmoothed < 5.0e-8f)
                mixSmoothed = 0.0f;
            if (mixSmoothed > 0.5f && (mixSmoothed == before || std::fabs(mixSmoothed - mixTarget) < 0.0001f))
                mixSmoothed = mixTarget;
            c.mix[i] = mixSmoothed;
        }

    for (int i = 0; i < count; ++i)
    {
        const float xl = inL[i];

        // Smoothed controls.
        tolvane::dsp::glide(glides, glideTargets, glideShares);
        c.wash[i] = glides[0];
        c.sink[i] = glides[1];
        c.level[i] = glides[2];
        c.rise[i] = glides[3];
        c.lpPole[i] = glides[4];
        c.hpPole[i] = glides[5];

        // Delay time and beat clock.
        if (fadePhase < 1.0)
            fadePhase = std::min(1.0, fadePhase + fadeStep);
        else
            tolvane::dsp::glide(delay, targetDelay, static_cast<double>(c80ms));
        beatCount += 1.0f;
        if (delay > 1.0 && beatCount >= static_cast<float>(delay))
        {
            beatCount -= static_cast<float>(delay);
            pulse = 1.0f;
        }
        pulse -= pulse * c120ms;

        // Faults of the dry path.
        c.fault[i] = glides[6];

        // The line's reads: every tap lies at least 2000 samples back (and at most the line's length less 16),
        // further than a span, so no write of this span reaches them.
        // The feedback path reads before its sample's write, the output path after it.
        const int writeNext = writeAt + 1 < lineLength ? writeAt + 1 : 0;
        if (fadePhase < 1.0)
        {
            c.tap1[i] = tap(writeAt, 1);
            c.tap2[i] = tap(writeNext, 2);
            c.tap3[i] = tap(writeNext, 3);
        }
        else
        {
            alignas(16) float taps[4];
            _mm_store_ps(taps, readTaps(writeAt, writeNext));
            c.tap1[i] = taps[0], c.tap2[i] = taps[1], c.tap3[i] = taps[2];
        }
        writeAt = writeNext;

        const float mag = std::fabs(xl);
        c.magnitude[i] = mag;
        follow(fastEnv, mag, c5ms);
        follow(slowEnv, mag, mag > slowEnv ? c240ms : c220ms);
        c.attackRatio[i] = fastEnv > 0.000001f ? slowEnv / fastEnv : 1.0f;
    }
    // The feedback path's crush and coarsening from the fault amount. Its glide is a step of the amount alone:
    // when the first step leaves the amount where it was, so does every step, and the span takes one set.
    const auto faultControls = [&c](int i, float s)
    {
        const float cc2 = std::clamp((s - 0.15f) / 0.85f, 0.0f, 1.0f);
        const float cc1 = std::clamp((s - 0.25f) / 0.75f, 0.0f, 1.0f);
        const float s2 = smoothstep(cc2);
        const float s1 = smoothstep(cc1);
        c.hold[i] = 1.0f + 7.0f * s2 * s2;
        c.bits[i] = 24.0f - 18.5f * s1;
        c.dither[i] = s1;
        c.coarse[i] = s > 0.001f ? 0.55f * s * s + 0.015f : 0.0f;
    };
    if (c.fault[0] == faultSmoothed)
    {
        faultControls(0, c.fault[0]);
        std::fill_n(c.hold.begin() + 1, count - 1, c.hold[0]);
        std::fill_n(c.bits.begin() + 1, count - 1, c.bits[0]);
        std::fill_n(c.dither.begin() + 1, count - 1, c.dither[0]);
        std::fill_n(c.coarse.begin() + 1, count - 1, c.coarse[0]);
    }
    else
        for (int i = 0; i < count; ++i)
            faultControls(i, c.fault[i]);

    washSmoothed = glides[0], wSink = glides[1], wLevel = glides[2], wRise = glides[3];
    lpPole = glides[4], hpPole = glides[5], faultSmoothed = glides[6];

    // The two fault generators, side by side in a pass of their own.
    for (int i = 0; i < count; ++i)
    {
        const FailEngine::Crush crush = FailEngine::crushFor(c.fault[i]);
        c.dryL[i] = faultL.step(inL[i], c.fault[i], crush, kFailSeed);
        c.dryR[i] = faultR.step(inR[i], c.fault[i], crush, seedR);
    }
}

void OmbrekEngine::feedbackSpan(int count, SpanControls& c) noexcept
{
    // The path runs in four passes over the span, each of whose samples depends on the one before through a
    // few short recurrences only, so the processor overlaps the samples of each pass.
    shiftSpan(feedbackShift, c.tap1.data(), count, 0.4f, c.sink.data(), c.level.data(), c.rise.data(),
              c.eroded.data());
    for (int i = 0; i < count; ++i)
    {
        float x = c.eroded[i];
        const float lpP = c.lpPole[i], hpP = c.hpPole[i];
        lp1 = x + (lp1 - x) * lpP;
        lp2 = lp1 + (lp2 - lp1) * lpP;
        x = lp2;
        hp1 = x + (hp1 - x) * hpP;
        x -= hp1;
        hp2 = x + (hp2 - x) * hpP;
        x -= hp2;
        dcState = x + (dcState - x) * 0.99707f;
        x -= dcState;
        if (satAmount > 0.00001f)
            x += satAmount * (tolvane::dsp::fastTanh(satDrive * x) * satNorm - x);
        c.eroded[i] = x;
    }

    splitSpan(count, c);

    // Sample i's sixteen bands lie on a diagonal of the wavefront's rows.
    const Ints8 diagonalLow{0, 17, 34, 51, 68, 85, 102, 119};
    const Ints8 diagonalHigh = diagonalLow + 136;
    for (int i = 0; i < count; ++i)
    {
        hopCount += 1.0f;
        if (hopCount >= hop)
            refreshMask(c.fault[i]);
        const float* row = c.skewed[static_cast<std::size_t>(i)].data();
        alignas(32) std::array<float, 16> bands;
        tolvane::dsp::storeFloats8(bands.data(), gather(row, diagonalLow));
        tolvane::dsp::storeFloats8(bands.data() + 8, gather(row, diagonalHigh));
        // The followers and the quantiser of every band side by side, eight bands to a vector, then the sum in
        // band order.
        const float q = c.coarse[i];
        const bool coarsen = q > 0.00001f;
        alignas(32) std::array<float, 16> levels, steps;
        for (std::size_t b = 0; b < 16; b += 8)
        {
            using tolvane::dsp::loadFloats8;
            using tolvane::dsp::storeFloats8;
            const Floats8 band = loadFloats8(bands.data() + b);
            Floats8 env = loadFloats8(bandEnv.data() + b), gain = loadFloats8(bandGain.data() + b);
            tolvane::dsp::glide(env, band * band, c12ms);
            tolvane::dsp::glide(gain, loadFloats8(bandMask.data() + b), c8ms);
            storeFloats8(bandEnv.data() + b, env);
            storeFloats8(bandGain.data() + b, gain);
            if (coarsen)
            {
                const Floats8 step = ((Floats8)_mm256_sqrt_ps((__m256)env) + 0.000001f) * q;
                storeFloats8(steps.data() + b, step);
                storeFloats8(levels.data() + b, (Floats8)_mm256_round_ps((__m256)(gain * band / step + 0.5f),
                                                                         _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
            }
        }
        float y = 0.0f;
        if (coarsen)
        {
            for (std::size_t b = 0; b < 16; ++b)
                y += levels[b] * steps[b];
        }
        else
            for (std::size_t b = 0; b < 16; ++b)
                y += bandGain[b] * bands[b];
        c.eroded[i] = crusher.process(y, c.hold[i], c.bits[i], c.dither[i]);
    }

    // The line's input, then its diffusion one all-pass at a time over the span (each all-pass of a chain
    // waits only on its own input), then the wash's share of it and the line's write.
    for (int i = 0; i < count; ++i)
    {
        const float y = c.eroded[i];
        follow(wetPow, y * y, c400ms);
        follow(repeatLevel, std::max(0.2f, wetPow > 0.09f ? 0.3f / std::sqrt(wetPow) : 1.0f), c80ms);

        const float wash = c.wash[i];
        const float lineIn = feed * c.dryL[i] * (1.0f - wash + wash * std::min(1.0f, c.attackRatio[i]))
                             + settleGain * repeatLevel * y;
        c.eroded[i] = lineIn;
        c.diffused[i] = lineIn;
    }
    feedbackDiffusion[0].run<true, false>(c.diffused.data(), count, 0.55f);
    feedbackDiffusion[1].run<false, false>(c.diffused.data(), count, 0.55f);
    feedbackDiffusion[2].run<false, false>(c.diffused.data(), count, 0.55f);
    feedbackDiffusion[3].run<false, true>(c.diffused.data(), count, 0.55f);

    const int lineLength = static_cast<int>(line.size());
    for (int i = 0; i < count; ++i)
    {
        float lineIn = c.eroded[i];
        tolvane::dsp::glide(lineIn, c.diffused[i], c.wash[i]);
        if (lineIn > 1.0f)
            lineIn = 1.0f + 0.5f * std::tanh(lineIn - 1.0f);
        else if (lineIn < -1.0f)
            lineIn = -1.0f + 0.5f * std::tanh(lineIn + 1.0f);
        lineIn = std::isfinite(lineIn) ? std::clamp(lineIn, -4.0f, 4.0f) : 0.0f;
        if (std::fabs(lineIn) < 1.0e-20f)
            lineIn = 0.0f;
        line[static_cast<std::size_t>(lineWrite)] = lineIn;
        lineWrite = lineWrite + 1 < lineLength ? lineWrite + 1 : 0;
    }
}

void OmbrekEngine::splitSpan(int count, SpanControls& c) noexcept
{
    // The band bank's cascade: each of the fifteen one-pole sections takes its low band out of what the sections
    // before it left, the sixteenth band is the rest. Section b of a sample waits on section b - 1 of the same
    // sample and on section b of the sample before, so the cascade runs as a wavefront of sixteen lanes: at step
    // t, lane b works section b of sample t - b (lane 15 passes the rest) and hands what it leaves to lane b + 1
    // for the next step. A lane holding no sample of the span keeps its state. Each lane takes the scalar
    // section's own steps: the difference, then both products fused.
    using tolvane::dsp::fused;
    using tolvane::dsp::loadFloats8;
    const Floats8 coefLow = loadFloats8(bankCoef.data());
    const Floats8 coefHigh{bankCoef[8], bankCoef[9], bankCoef[10], bankCoef[11], bankCoef[12], bankCoef[13],
                           bankCoef[14], 0.0f};
    Floats8 stateLow = loadFloats8(bankState.data());
    Floats8 stateHigh{bankState[8], bankState[9], bankState[10], bankState[11], bankState[12], bankState[13],
                      bankState[14], 0.0f};
    const Ints8 laneLow{0, 1, 2, 3, 4, 5, 6, 7};
    const Ints8 laneHigh = laneLow + 8;
    const __m256i up = _mm256_setr_epi32(7, 0, 1, 2, 3, 4, 5, 6);
    Floats8 restLow = Floats8{} + c.eroded[0], restHigh{};
    // Only the first and last fifteen steps hold lanes outside the span's samples.
    const auto step = [&](int t, auto masked)
    {
        const Floats8 dLow = restLow - stateLow, dHigh = restHigh - stateHigh;
        const Floats8 bandLow = fused(dLow, coefLow, stateLow);
        Floats8 bandHigh = fused(dHigh, coefHigh, stateHigh);
        if constexpr (masked)
        {
            const Ints8 sampleLow = broadcast(t) - laneLow, sampleHigh = broadcast(t) - laneHigh;
            const Ints8 heldLow = sampleLow >= 0 && sampleLow < count;
            const Ints8 heldHigh = sampleHigh >= 0 && sampleHigh < count;
            stateLow =
                (Floats8)_mm256_blendv_ps((__m256)stateLow, (__m256)fused(dLow, coefLow, bandLow), (__m256)heldLow);
            stateHigh = (Floats8)_mm256_blendv_ps((__m256)stateHigh, (__m256)fused(dHigh, coefHigh, bandHigh),
                                                  (__m256)heldHigh);
        }
        else
        {
            stateLow = fused(dLow, coefLow, bandLow);
            stateHigh = fused(dHigh, coefHigh, bandHigh);
        }
        bandHigh = (Floats8)_mm256_blend_ps((__m256)bandHigh, (__m256)restHigh, 0x80);
        float* row = c.skewed[static_cast<std::size_t>(t)].data();
        tolvane::dsp::storeFloats8(row, bandLow);
        tolvane::dsp::storeFloats8(row + 8, bandHigh);
        const __m256 leftLow = _mm256_permutevar8x32_ps((__m256)(restLow - bandLow), up);
        const __m256 leftHigh = _mm256_permutevar8x32_ps((__m256)(restHigh - bandHigh), up);
        const float next = t + 1 < count ? c.eroded[static_cast<std::size_t>(t + 1)] : 0.0f;
        restHigh = (Floats8)_mm256_blend_ps(leftHigh, leftLow, 0x01);
        restLow = (Floats8)_mm256_blend_ps(leftLow, _mm256_set1_ps(next), 0x01);
    };
    const int steps = count + 15;
    int t = 0;
    for (; t < 15; ++t)
        step(t, std::true_type{});
    for (; t < count; ++t)
        step(t, std::false_type{});
    for (; t < steps; ++t)
        step(t, std::true_type{});
    alignas(32) float held[16];
    tolvane::dsp::storeFloats8(held, stateLow);
    tolvane::dsp::storeFloats8(held + 8, stateHigh);
    std::copy_n(held, 15, bankState.begin());
}

void OmbrekEngine::outputSpan(int count, SpanControls& c, float* outL, float* outR) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const float sh = std::clamp(c.sink[i] + c.rise[i], 0.0f, 1.0f);
        c.shifted[i] =
            (0.74f - 0.26f * sh) * c.tap1[i] + (0.48f + 0.18f * sh) * c.tap2[i] + (0.31f + 0.26f * sh) * c.tap3[i];
    }
    shiftSpan(outputShift, c.shifted.data(), count, 0.9f, c.sink.data(), c.level.data(), c.rise.data(),
              c.shifted.data());
    std::copy_n(c.shifted.begin(), count, c.diffused.begin());
    outputDiffusion[0].run<true, false>(c.diffused.data(), count, 0.6f);
    outputDiffusion[1].run<false, false>(c.diffused.data(), count, 0.6f);
    outputDiffusion[2].run<false, false>(c.diffused.data(), count, 0.6f);
    outputDiffusion[3].run<false, true>(c.diffused.data(), count, 0.6f);
    for (int i = 0; i < count; ++i)
    {
        const float vo = c.shifted[i];
        c.eroded[i] = vo + (c.diffused[i] - vo) * c.wash[i];
    }

    // The 90-degree network in a local through the span, its states in registers.
    tolvane::dsp::QuadratureNetwork network = quadrature;

    // The duck, the 90-degree network and the mix law, in a pass of their own for the same reason.
    for (int i = 0; i < count; ++i)
    {
        float w = c.eroded[i];
        const float mag = c.magnitude[i];
        follow(duckEnv, mag, mag > duckEnv ? c4ms : c350ms);
        follow(duckSmoothed, 1.0f + duckDepth * duckEnv / (duckEnv + 0.06f), c30ms);
        w = clamp4(w * duckSmoothed);

        using Lanes = tolvane::dsp::QuadratureNetwork::Lanes;
        const Lanes chains = network.tick(Lanes{w, w, 0.0f, 0.0f});
        const float a = chains[0];
        const float b = chains[1];
        const float wetL = chainADelay;
        chainADelay = a;
        const float wetR = b;

        // Mix law and loudness compensation.
        const float mix = c.mix[i];
        if (mix != gainsMix)
            updateGains(mix);
        const float dryL = c.dryL[i], dryR = c.dryR[i];
        const float wetScaled = 1.25f * wetL;
        follow(emphDry, dryL, c1500);
        follow(emphWet, wetScaled, c1500);
        const float ed = dryL + 0.585f * (dryL - emphDry);
        const float ew = wetScaled + 0.585f * (wetScaled - emphWet);
        accDry += ed * ed;
        accWet += ew * ew;
        accIn += mag * mag;
        if (++powerCount >= 64)
        {
            if (accIn / 64.0f > 0.000001f)
            {
                follow(powDry, accDry / 64.0f, cPower);
                follow(powWet, accWet / 64.0f, cPower);
            }
            accDry = accWet = accIn = 0.0f;
            powerCount = 0;
            compTarget = compensationFor(dryGain);
        }
        float wg = wetGain;
        if (mix > 0.5f)
        {
            follow(compGain, compTarget, c300ms);
            wg *= compGain;
        }
        else
            compGain = 1.0f;

        outL[i] = wetL * wg + dryL * dryGain;
        outR[i] = wetR * wg + dryR * dryGain;
    }
    quadrature = network;
}

} // namespace ombrek
