#include "plugins/tinsmor/TinsmorChorus.h"

#include "dsp/Engine.h"
#include "dsp/OnePole.h"
#include "dsp/Random.h"
#include "dsp/Smoother.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <immintrin.h>
#include <numbers>

namespace tinsmor
{
namespace
{
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2.0f * kPi;

float clamp01(float v) noexcept
{
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}

/** The cavern setting as a depth: 0 off, 1 on, 2 deep. */
float cavernDepth(int cavern) noexcept
{
    return static_cast<float>(std::clamp(cavern, 0, 2));
}

/** x reduced into [0, 2 pi). */
float reduced(float x) noexcept
{
    return x - kTwoPi * std::floor(x / kTwoPi);
}

/** tanh through one exponential (the library's tanhf costs several times more); absolute error below 1e-7. */
float saturate(float x) noexcept
{
    const float a = std::fabs(x);
    if (!(a < 9.0f))
        return std::isnan(x) ? x : std::copysign(1.0f, x);
    return std::copysign(1.0f - 2.0f / (std::exp(2.0f * a) + 1.0f), x);
}

bool differs(float a, float b) noexcept
{
    return !(a == b);
}

using tolvane::dsp::Floats8;
using tolvane::dsp::Ints8;

/** Each lane's phase brought back into [0, 2 pi) after a step of less than a turn. */
Floats8 wrapPhases(Floats8 p) noexcept
{
    return p >= kTwoPi ? p - kTwoPi : (p < 0.0f ? p + kTwoPi : p);
}

/** (2 / pi) asin(sin(x)) for x in [0, 2 pi) in every lane, without the two calls. */
Floats8 triangles(Floats8 x) noexcept
{
    const Floats8 u = x * (2.0f / kPi);
    return u < 1.0f ? u : (u < 3.0f ? 2.0f - u : u - 4.0f);
}

/** sin(x) of the first `count` lanes (the others 0). */
Floats8 sines(Floats8 x, int count) noexcept
{
    Floats8 y{};
    for (int k = 0; k < count; ++k)
        y[k] = std::sin(x[k]);
    return y;
}
} // namespace

bool ChorusState::Params::Legacy::operator!=(const Legacy& other) const noexcept
{
    return differs(width, other.width) || differs(wear, other.wear) || rock != other.rock || voice != other.voice ||
           blendRate != other.blendRate;
}

void TinsmorChorus::prepare(float sampleRate)
{
    fs = static_cast<float>(tolvane::dsp::usableRate(sampleRate));
    const int needed = static_cast<int>(std::ceil(0.3f * fs));
    bufferLen = needed <= 55 ? 64 : needed + 8;
    delayLine.resize(bufferLen);
    coef4k = 1.0f - std::exp(-kTwoPi * 4000.0f / fs);
    coef9k = 1.0f - std::exp(-kTwoPi * 9000.0f / fs);
    // The cookbook peak at 90 Hz, +5 dB, alpha = sin(w0) / 1.6.
    bump = tolvane::dsp::Biquad<float>::peaking(fs, 90.0f, 0.8f, 1.333521432163324f);
    blendSmoothed.setTimeConstant(0.03, fs);
    spreadSmoothed.setTimeConstant(0.03, fs);
    blendSmoothed.tolerance = spreadSmoothed.tolerance = 0.00001f;
    warpSmoothed.setTimeConstant(0.05, fs);
    cavernSmoothed.setTimeConstant(0.25, fs);
    warpSmoothed.tolerance = cavernSmoothed.tolerance = 0.0001f;
    flutterCoef = tolvane::dsp::smoothingCoefficient(0.25, fs);
    dropCoef = tolvane::dsp::smoothingCoefficient(0.015, fs);
    reset();
}

void TinsmorChorus::silence() noexcept
{
    delayLine.reset();
    lowpass = colour = bumpState = bbdLowpass = highpass = {};
    compFast = compSlow = 0.0f;
}

void TinsmorChorus::reset() noexcept
{
    silence();
    writeIndex = 0;
    wobblePhase = {};
    rng = 0x9e3779b9u;
    cavernSmoothed.jumpTo(cavernDepth(params.cavern));
    blendSmoothed.jumpTo(clamp01(params.blend));
    spreadSmoothed.jumpTo(clamp01(params.spread));
    warpSmoothed.jumpTo(clamp01(params.warp));
    deriveClock = 0;
    forceDerive = true;
    syncPhase = 0.0f;
    wow = wowTarget = 0.0f;
    wowCoef = 1.0f;
    wowCount = 0;
    flutter = flutterTarget = 0.0f;
    flutterCount = 0;
    dropGain = dropTarget = 1.0f;
    dropCount = 0;
    snapRequest = true;
    for (int v = 0; v < kMaxVoices; ++v)
    {
        const float base = static_cast<float>(v) * kPi / 6.0f;
        phase[v] = subA[v] = reduced(base);
        subB[v] = reduced(0.7f + 1.61f * base);
        subC[v] = reduced(1.3f + 2.71f * base);
    }
}

void TinsmorChorus::copyFrom(const TinsmorChorus& other) noexcept
{
    static_cast<ChorusState&>(*this) = static_cast<const ChorusState&>(other);
    const auto& samples = other.delayLine.samples();
    std::copy_n(samples.begin(), std::min(delayLine.size(), other.delayLine.size()), delayLine.data());
}

float TinsmorChorus::draw() noexcept
{
    rng = tolvane::dsp::xorshift32(rng);
    return tolvane::dsp::top24(rng);
}

void TinsmorChorus::derive(int mode, float blend, float spread) noexcept
{
    mode = std::clamp(mode, 0, 9);
    const float c = clamp01(blend);
    deep = c > 0.5f ? 2.0f * (c - 0.5f) : 0.0f;
    dryGain = std::min(1.0f, 2.0f * (1.0f - c));
    wetGain = std::min(1.0f, 2.0f * c);
    deepGain = 1.0f + 0.85f * deep;

    const float f = clamp01(spread);
    const Params::Legacy& legacy = params.legacy;
    const float g = params.parkImage ? 0.0f : (legacy.width >= 0.0f ? std::min(legacy.width, 1.0f) : f);
    const float spreadScale = 1.2f * g + 0.4f;

    const float r = std::min(0.96f, clamp01(params.rate));
    const float e = r < 0.5f ? 2.0f * (r - 0.5f) : (r - 0.5f) / 0.46f;
    const float rm = e == 0.0f ? 1.0f : std::exp2(2.0f * e);

    const bool pair = mode >= 4;
    groups = pair ? 2 : 1;
    const bool synced = params.syncRatio > 0.0f;
    std::array<float, 2> reach{};
    for (int group = 0; group < groups; ++group)
    {
        const ModeRow& row = kModes[static_cast<std::size_t>(kPair[static_cast<std::size_t>(mode)][group])];
        float rk = row.rateKey, dk = row.depthKey, sk = row.spreadKey;
        int s = row.shape;
        if (legacy.rock)
        {
            rk = 0.32f;
            s = 2;
            dk = std::max(0.55f, dk);
            sk = std::max(0.9f, sk);
        }
        if (deep > 0.0f)
        {
            dk = dk * (1.0f - deep) + 0.19f * deep;
            if (legacy.blendRate)
                rk = rk * (1.0f - deep) + 0.87f * deep;
        }
        const float omega = synced ? kTwoPi * params.syncRatio
                                   : kTwoPi * rm * (rk < 0.0f ? 0.05f : 0.05f * std::pow(160.0f, std::min(1.0f, rk)));
        inc[group] = omega / fs;
        depthMs[group] = dk < 0.0f ? 0.0f : 10.0f * std::pow(std::min(1.0f, dk), 1.5f);
        norm[group] = 1.0f / std::sqrt(static_cast<float>(row.voices));
        voices[group] = row.voices;
        shape[group] = s;
        reach[group] = std::clamp(sk * spreadScale, 0.0f, 1.0f) * (1.0f - deep);
    }

    if (!pair)
    {
        voices[1] = 0;
        spreadAmt[0] = (1.45f * f + 0.3f) * reach[0];
        baseMs[0] = 4.0f * f + 9.0f;
        pan[0] = 0.0f;
        width[0] = 1.0f;
        firstVoice = {0, voices[0], voices[0]};
        groupGain = 1.0f;
    }
    else
    {
        spreadAmt = reach;
        baseMs = {6.0f - 2.5f * f, 9.0f * f + 13.0f};
        pan = {-f, f};
        width = {0.5f * f + 0.5f, 0.5f * f + 0.5f};
        if (!synced)
        {
            inc[0] *= 1.0f - 0.22f * f;
            inc[1] *= 1.0f + 0.3f * f;
        }
        firstVoice = {0, voices[0], voices[0] + voices[1]};
        groupGain = 0.70711f + 0.17f * f;
    }

    // The pans depend only on what was just derived: each voice's two gains are made here, not per sample.
    for (int group = 0; group < groups; ++group)
    {
        const int count = voices[group];
        for (int k = 0; k < count; ++k)
        {
            const float position =
                count == 1 ? 0.0f : 2.0f * static_cast<float>(k) / static_cast<float>(count - 1) - 1.0f;
            const float p = std::clamp(position * spreadAmt[group] * width[group] + pan[group], -1.0f, 1.0f);
            const float theta = (0.5f * p + 0.5f) * kPi * 0.5f;
            const auto v = static_cast<std::size_t>(firstVoice[group] + k);
            panLeft[v] = std::cos(theta);
            panRight[v] = std::sin(theta);
        }
    }

    cachedBlend = blend;
    cachedSpread = spread;
    cachedMode = mode;
    cachedRate = params.rate;
    cachedSyncRatio = params.syncRatio;
    cachedParkImage = params.parkImage;
    cachedLegacy = params.legacy;
}

/** What `process` works out once for all the samples of one call. */
struct TinsmorChorus::BlockSetup
{
    int row = 0;       ///< the mode, 0..9
    int character = 0; ///< 0 Digital, 1 BBD, 2 Tape
    bool voice = false;
    float aLP = 0.0f, aHP = 0.0f; ///< the character's low-pass and high-pass poles
    float w1 = 0.0f, w2 = 0.0f;   ///< the Tape wobble's two depths in ms
    float cF = 0.0f, cS = 0.0f;   ///< the BBD compressor's fast and slow followers
    float msToSamples = 0.0f;
    float maxDelay = 0.0f; ///< the longest delay a tap reads, in samples
    float wobbleInc0 = 0.0f, wobbleInc1 = 0.0f;
    float syncInc = 0.0f; ///< the tempo lock's phase step, 0 when free
};

/** The voices' LFO phases over one call, group by group: lane k of a group is voice `firstVoice[group] + k`. */
struct TinsmorChorus::VoiceLanes
{
    struct Group
    {
        Floats8 phase{}, subA{}, subB{}, subC{};
    };
    std::array<Group, 2> group;
};

/** The warp control's two ends for one sample: the chop below 0.5 and the tape drift above it. */
struct TinsmorChorus::Warp
{
    float chop = 0.0f;      ///< 0..1 below warp 0.5
    float chopGain = 1.0f;  ///< how hard the chopped LFO is driven into its clamp
    float chopBlend = 0.0f; ///< how much of the plain LFO stays under the clamp
    float cavern = 0.0f;    ///< the smoothed cavern depth
    float wobbleMs = 0.0f;  ///< the Tape wobble, added to every tap
    float driftMs = 0.0f;   ///< the tape drift, added to every tap
};

void TinsmorChorus::process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    if (n <= 0 || delayLine.size() == 0)
        return;

    const BlockSetup b = setUpBlock();
    // The mode, and with it each group's voices, holds for the whole call.
    VoiceLanes lanes;
    for (int group = 0; group < groups; ++group)
        for (int k = 0; k < voices[group]; ++k)
        {
            const auto v = static_cast<std::size_t>(firstVoice[group] + k);
            VoiceLanes::Group& g = lanes.group[static_cast<std::size_t>(group)];
            g.phase[k] = phase[v];
            g.subA[k] = subA[v];
            g.subB[k] = subB[v];
            g.subC[k] = subC[v];
        }
    for (int i = 0; i < n; ++i)
    {
        const float dryL = inL[i];
        const float dryR = inR[i];

        stepBlendAndSpread(b.row);
        writeInput(dryL, dryR, b.character);
        const float wob = b.character == 2 ? tapeWobble(b) : 0.0f;
        const Warp warp = stepWarp(wob);

        float sumL = 0.0f, sumR = 0.0f, tap0 = 0.0f;
        readTaps(b, warp, syncPull(b.syncInc, lanes.group[0].phase[0]), lanes, sumL, sumR, tap0);
        float wet[2] = {groupGain * sumL, groupGain * sumR};
        shapeWet(wet, tap0);
        mixAndColour(b, wet, dryL, dryR, outL[i], outR[i]);

        if (++writeIndex >= bufferLen)
            writeIndex = 0;
    }
    for (int group = 0; group < groups; ++group)
        for (int k = 0; k < voices[group]; ++k)
        {
            const auto v = static_cast<std::size_t>(firstVoice[group] + k);
            const VoiceLanes::Group& g = lanes.group[static_cast<std::size_t>(group)];
            phase[v] = g.phase[k];
            subA[v] = g.subA[k];
            subB[v] = g.subB[k];
            subC[v] = g.subC[k];
        }
    // The clamp in the mix keeps the output sane, not the state behind it: a voice that ran away (past any level the
    // bounded input reaches, or not finite) would stay silent or pinned for good, so it starts again.
    if (ranAway.tripped(tolvane::dsp::kRunawayLevel))
        silence();
}

TinsmorChorus::BlockSetup TinsmorChorus::setUpBlock() noexcept
{
    BlockSetup b;
    b.row = std::clamp(params.mode, 0, 9);
    const float warpTarget = clamp01(params.warp);
    const float cav = cavernDepth(params.cavern);
    blendSmoothed.target = clamp01(params.blend);
    spreadSmoothed.target = clamp01(params.spread);
    warpSmoothed.target = warpTarget;
    cavernSmoothed.target = cav;

    if (snapRequest)
    {
        blendSmoothed.jump();
        spreadSmoothed.jump();
        warpSmoothed.jump();
        cavernSmoothed.jump();
        snapRequest = false;
        forceDerive = true;
    }
    if (forceDerive || b.row != cachedMode || differs(params.rate, cachedRate) ||
        differs(params.syncRatio, cachedSyncRatio) || params.parkImage != cachedParkImage ||
        params.legacy != cachedLegacy)
    {
        derive(b.row, blendSmoothed.value, spreadSmoothed.value);
        forceDerive = false;
    }

    if (params.syncRatio > 0.0f)
    {
        b.syncInc = kTwoPi * params.syncRatio / fs;
        if (params.syncPpq >= 0.0)
        {
            // One LFO cycle per two beats.
            const double p = params.syncPpq;
            syncPhase = static_cast<float>(std::numbers::pi * (p - 2.0 * std::trunc(p / 2.0)));
        }
    }

    b.character = std::clamp(params.character, 0, 2);
    const int character = b.character;
    const Params::Legacy& legacy = params.legacy;
    b.voice = legacy.voice;
    const float fc = character == 0
                         ? 20000.0f
                         : (character == 1 ? (legacy.voice ? 3000.0f : 2400.0f) : (legacy.voice ? 3200.0f : 2700.0f));
    b.aLP = std::exp(-kTwoPi * std::min(0.45f * fs, fc) / fs);
    const float corner = character == 0 ? 100.0f : (character == 1 ? 120.0f : 140.0f);
    b.aHP = std::exp(-kTwoPi * corner / fs);
    b.w1 = legacy.wear >= 0.0f ? 0.1f + 0.9f * std::min(1.0f, legacy.wear) : 0.415f;
    b.w2 = 0.22f * b.w1;
    b.cF = 1.0f - std::exp(-1.0f / (0.004f * fs));
    b.cS = 1.0f - std::exp(-1.0f / (0.4f * fs));
    b.msToSamples = 0.001f * fs;
    b.maxDelay = static_cast<float>(bufferLen - 3);
    b.wobbleInc0 = kTwoPi * 0.7f / fs;
    b.wobbleInc1 = kTwoPi * 9.0f / fs;
    return b;
}

[[gnu::always_inline]] inline void TinsmorChorus::stepBlendAndSpread(int row) noexcept
{
    blendSmoothed.step();
    spreadSmoothed.step();
    if (++deriveClock % 16 == 0 &&
        (differs(blendSmoothed.value, cachedBlend) || differs(spreadSmoothed.value, cachedSpread)))
        derive(row, blendSmoothed.value, spreadSmoothed.value);
    if (deriveClock >= 1 << 30)
        deriveClock = 0;
}

[[gnu::always_inline]] inline void TinsmorChorus::writeInput(float dryL, float dryR, int character) noexcept
{
    float x = 0.5f * (dryL + dryR);
    if (character != 0)
        x = 0.55f * saturate(2.2f * x);
    if (!(std::fabs(x) >= 1e-20f))
        x = 0.0f;
    delayLine.data()[writeIndex] = x;
}

[[gnu::always_inline]] inline float TinsmorChorus::tapeWobble(const BlockSetup& b) noexcept
{
    const float wob = b.w1 * std::sin(wobblePhase[0]) + b.w2 * std::sin(wobblePhase[1]);
    wobblePhase[0] += b.wobbleInc0;
    if (wobblePhase[0] >= kTwoPi)
        wobblePhase[0] -= kTwoPi;
    wobblePhase[1] += b.wobbleInc1;
    if (wobblePhase[1] >= kTwoPi)
        wobblePhase[1] -= kTwoPi;
    return wob;
}

[[gnu::always_inline]] inline TinsmorChorus::Warp TinsmorChorus::stepWarp(float wob) noexcept
{
    Warp warp;
    warp.cavern = cavernSmoothed.step();
    const float ws = warpSmoothed.step();

    const float t = ws > 0.5f ? 2.0f * (ws - 0.5f) : 0.0f;
    if (t > 0.0f)
        warp.driftMs = tapeDrift(t);
    else
    {
        dropTarget = 1.0f;
        dropCount = wowCount = flutterCount = 0;
    }
    if (dropGain != dropTarget)
        tolvane::dsp::glideAndLand(dropGain, dropTarget, dropCoef, 0.0001f);

    const float ch = ws < 0.5f ? 2.0f * (0.5f - ws) : 0.0f;
    warp.chop = ch;
    warp.chopGain = 1.0f + 7.0f * ch * ch;
    warp.chopBlend = 0.03f * std::min(1.0f, 4.0f * ch);
    warp.wobbleMs = wob;
    return warp;
}

[[gnu::always_inline]] inline float TinsmorChorus::tapeDrift(float t) noexcept
{
    if (wowCount <= 0)
    {
        const float z = 1.2f - t;
        const float u1 = draw();
        wowCount = static_cast<int>((0.25f * z + 0.75f * z * u1) * fs);
        wowTarget = draw();
        const float top = 0.5f - 0.45f * t;
        const float mn = std::max(top / 6.0f, 0.015f);
        const float span = top - mn;
        const float u3 = draw();
        const float u4 = draw();
        const float tau = mn + u4 * u3 * span;
        wowCoef = 1.0f - std::exp(-1.0f / (tau * fs));
        if (t > 0.55f)
        {
            const float u5 = draw();
            if ((t - 0.55f) * 0.25f / 0.45f > u5)
            {
                dropTarget = 0.15f;
                dropCount = static_cast<int>(fs * (0.06f + 0.09f * draw()));
            }
        }
    }
    --wowCount;
    tolvane::dsp::glide(wow, wowTarget, wowCoef);
    if (flutterCount <= 0)
    {
        const float u7 = draw();
        const int segment = static_cast<int>((0.4f + 1.2f * u7) * fs);
        flutterTarget = draw();
        flutterCount = segment;
    }
    --flutterCount;
    tolvane::dsp::glide(flutter, flutterTarget, flutterCoef);
    if (dropCount > 0 && --dropCount == 0)
        dropTarget = 1.0f;
    const float curve = driftCurve(t, [](float v) noexcept { return std::pow(v, 1.25f); }); // t rests with the warp
    return 8.0f * curve * (0.75f * wow + 0.25f * flutter);
}

[[gnu::always_inline]] inline float TinsmorChorus::syncPull(float syncInc, float firstPhase) noexcept
{
    if (!(syncInc > 0.0f))
        return 0.0f;
    syncPhase += syncInc;
    if (syncPhase >= kTwoPi)
        syncPhase -= kTwoPi;
    float delta = syncPhase - firstPhase;
    if (delta > kPi)
        delta -= kTwoPi;
    else if (delta < -kPi)
        delta += kTwoPi;
    return std::clamp(delta * 2.0f / fs, -0.25f * syncInc, 0.25f * syncInc);
}

[[gnu::always_inline]] inline Floats8 TinsmorChorus::readLines(Floats8 delay) const noexcept
{
    const float length = static_cast<float>(bufferLen);
    Floats8 pos = static_cast<float>(writeIndex) - delay;
    pos = pos < 0.0f ? pos + length : (pos >= length ? pos - length : pos);
    Ints8 j = __builtin_convertvector(pos, Ints8);
    j = j >= bufferLen ? bufferLen - 1 : j;
    const Floats8 fr = pos - __builtin_convertvector(j, Floats8);
    const float* samples = delayLine.samples().data();
    Floats8 ym1, y0, y1, y2;
    const Ints8 inside = (j >= 1) & (j + 2 < bufferLen);
    if (_mm256_movemask_ps(reinterpret_cast<__m256>(inside)) == 0xff) // all four of every lane inside the line
    {
        tolvane::dsp::DelayLine::gatherRows(samples, j, ym1, y0, y1, y2);
    }
    else
    {
        const auto at = [this, samples](int index) noexcept
        {
            if (index < 0)
                index += bufferLen;
            else if (index >= bufferLen)
                index -= bufferLen;
            return samples[index];
        };
        for (int k = 0; k < 8; ++k)
        {
            ym1[k] = at(j[k] - 1);
            y0[k] = at(j[k]);
            y1[k] = at(j[k] + 1);
            y2[k] = at(j[k] + 2);
        }
    }
    // The cubic's multiply-adds are spelled out where they fuse, so each lane's rounding is fixed, not the compiler's.
    const Floats8 half = Floats8{} + 0.5f;
    const Floats8 c2 =
        _mm256_fnmadd_ps(half, y2, _mm256_fmadd_ps(Floats8{} + 2.0f, y1, _mm256_fnmadd_ps(Floats8{} + 2.5f, y0, ym1)));
    const Floats8 c3 = _mm256_fmadd_ps(half, y2 - ym1, 1.5f * (y0 - y1));
    const Floats8 upper = _mm256_fmadd_ps(c3, fr, c2) * fr;
    return _mm256_fmadd_ps(_mm256_fmadd_ps(half, y1 - ym1, upper), fr, y0);
}

[[gnu::always_inline]] inline void TinsmorChorus::readTaps(const BlockSetup& b,
                                                           const Warp& warp,
                                                           float corr,
                                                           VoiceLanes& lanes,
                                                           float& sumL,
                                                           float& sumR,
                                                           float& tap0) noexcept
{
    // Voice k's delay is 0.7 k ms past its group's base (each product rounded, as a float's).
    constexpr float kStep = 0.7f;
    const Floats8 offsets{0.0f,         kStep,        2.0f * kStep, 3.0f * kStep,
                          4.0f * kStep, 5.0f * kStep, 6.0f * kStep, 7.0f * kStep};
    const Ints8 odd{0, -1, 0, -1, 0, -1, 0, -1};
    const float cs = warp.cavern;
    const float ch = warp.chop;
    for (int group = 0; group < groups; ++group)
    {
        const int count = voices[group];
        if (count <= 0)
            continue;
        VoiceLanes::Group& g = lanes.group[static_cast<std::size_t>(group)];
        const float step = inc[group];
        Floats8 lfo;
        if (shape[group] == 0)
            lfo = sines(g.phase, count);
        else if (shape[group] == 1)
            lfo = triangles(g.phase);
        else
        {
            lfo = (sines(g.subA, count) + sines(g.subB, count) + sines(g.subC, count)) / 3.0f;
            g.subA = wrapPhases(g.subA + step);
            g.subB = wrapPhases(g.subB + 1.61f * step);
            g.subC = wrapPhases(g.subC + 2.71f * step);
        }
        if (ch > 0.0f)
        {
            const Floats8 driven = warp.chopGain * lfo;
            const Floats8 clamped = driven < -1.0f ? -1.0f : (1.0f < driven ? 1.0f : driven);
            lfo = clamped + warp.chopBlend * lfo;
        }
        Floats8 mod = lfo * depthMs[group] * (1.0f + cs);
        mod = odd ? -mod : mod;
        const Floats8 spaced = offsets + baseMs[group];
        Floats8 dms = _mm256_fmadd_ps(spaced, Floats8{} + (1.0f + 3.0f * cs), mod) + warp.wobbleMs + warp.driftMs;
        if (ch > 0.0f)
        {
            const Floats8 floor = (offsets + 1.0f) * ch;
            dms = dms < floor ? floor : dms;
        }
        const Floats8 samples = dms * b.msToSamples;
        const Floats8 atLeastOne = 1.0f < samples ? samples : 1.0f;
        alignas(32) float value[8];
        tolvane::dsp::storeFloats8(value, readLines(atLeastOne < b.maxDelay ? atLeastOne : b.maxDelay));

        const int first = firstVoice[group];
        if (first == 0)
            tap0 = value[0];
        // Summed voice by voice, each product fused into its sum (left alone, the compiler would take the products
        // as one vector and round each before adding it).
        float accL = 0.0f, accR = 0.0f;
        for (int k = 0; k < count; ++k)
        {
            const auto v = static_cast<std::size_t>(first + k);
            accL = std::fma(panLeft[v], value[k], accL);
            accR = std::fma(panRight[v], value[k], accR);
        }
        g.phase = wrapPhases(g.phase + step + corr);
        sumL += norm[group] * accL;
        sumR += norm[group] * accR;
    }
}

[[gnu::always_inline]] inline void TinsmorChorus::shapeWet(float (&wet)[2], float tap0) const noexcept
{
    for (float& w : wet)
    {
        if (deep > 0.0f)
            w = w * (1.0f - deep) + 0.70711f * tap0 * deep;
        w *= deepGain;
        if (dropGain != 1.0f)
            w *= dropGain;
    }
}

[[gnu::always_inline]] inline void TinsmorChorus::mixAndColour(
    const BlockSetup& b, const float (&wet)[2], float dryL, float dryR, float& outL, float& outR) noexcept
{
    const int character = b.character;
    const float dry[2] = {dryL, dryR};
    float out[2];
    float s4[2];
    for (int c = 0; c < 2; ++c)
    {
        float& s1 = lowpass[static_cast<std::size_t>(c)];
        float& s2 = lowpass[static_cast<std::size_t>(c + 2)];
        tolvane::dsp::glide(s1, wet[c], 1.0f - b.aLP);
        tolvane::dsp::glide(s2, s1, 1.0f - b.aLP);
        s4[c] = 0.0f;
        if (character == 1)
        {
            float& s3 = bbdLowpass[static_cast<std::size_t>(c)];
            float& s4state = bbdLowpass[static_cast<std::size_t>(c + 2)];
            tolvane::dsp::glide(s3, s2, 1.0f - b.aLP);
            tolvane::dsp::glide(s4state, s3, 1.0f - b.aLP);
            s4[c] = s4state;
        }
    }
    float compGain = 1.0f;
    if (character == 1)
    {
        const float peak = std::max(std::fabs(s4[0]), std::fabs(s4[1]));
        tolvane::dsp::glide(compFast, peak, b.cF);
        tolvane::dsp::glide(compSlow, peak, b.cS);
        compGain = 1.35f * std::clamp(std::pow((compSlow + 0.0001f) / (compFast + 0.0001f), 0.3f), 0.85f, 1.35f);
    }
    const bool colourStage = character != 0 && !b.voice;
    const float wc = std::min(1.0f, 4.0f * wetGain);
    for (int c = 0; c < 2; ++c)
    {
        const std::size_t cc = static_cast<std::size_t>(c);
        const float s2 = lowpass[cc + 2];
        float y;
        if (character == 0)
            y = wet[c];
        else if (character == 1)
            y = s4[c] * compGain;
        else
            y = b.voice ? 0.7f * saturate(1.6f * s2) : 0.55f * saturate(2.2f * s2);

        float& xPrev = highpass[2 * cc];
        float& yPrev = highpass[2 * cc + 1];
        const float h = y - xPrev + b.aHP * yPrev;
        xPrev = y;
        yPrev = h;

        float o = dryGain * dry[c] + wetGain * h;
        if (colourStage)
        {
            float col;
            if (character == 1)
            {
                const float bumped = bump.processWith(o, bumpState[2 * cc], bumpState[2 * cc + 1]);
                float& z = colour[cc];
                tolvane::dsp::glide(z, bumped, coef9k);
                col = 0.422f * saturate(2.0f * z);
            }
            else
            {
                float& c1 = colour[cc];
                float& c2 = colour[cc + 2];
                tolvane::dsp::glide(c1, o, coef4k);
                tolvane::dsp::glide(c2, c1, coef4k);
                col = 0.955f * c2;
            }
            o += wc * (col - o);
        }
        ranAway.see(o);
        out[c] = std::isfinite(o) ? std::clamp(o, -4.0f, 4.0f) : 0.0f;
    }
    outL = out[0];
    outR = out[1];
}

} // namespace tinsmor
