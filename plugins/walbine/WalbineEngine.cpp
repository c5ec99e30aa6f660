#include "plugins/walbine/WalbineEngine.h"

#include "dsp/Lanes.h"
#include "dsp/OnePole.h"
#include "dsp/Tanh.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>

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

/** fastSine's value as the product x t of its folded angle and its polynomial's factor, for the swirl's sum. */
[[gnu::always_inline]] inline void sineParts(float p, float& x, float& t) noexcept
{
    const float r = p - std::nearbyint(p);
    const float a = std::fabs(r);
    x = std::copysign(2.0f * kPi * std::min(a, 0.5f - a), r);
    const float x2 = x * x;
    t = 1.0f + x2 * (-1.0f / 6.0f + x2 * (1.0f / 120.0f + x2 * (-1.0f / 5040.0f
                + x2 * (1.0f / 362880.0f + x2 * (-1.0f / 39916800.0f)))));
}

/** A row of cubic reads kept out of line: taken into the sample loop with its count fixed, the compiler unrolls
    the row's curves into single lanes instead of running them as one vector. */
[[gnu::noinline]] void readRow(const tolvane::dsp::DelayLine& line, const double* delays, float* out, int count) noexcept
{
    line.readCubic(delays, out, count);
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

inline double WalbineEngine::readPosition(double delay) const noexcept
{
    // The voices and taps read after this sample was written, so a delay of d samples is d + 1 pushes back.
    return std::clamp(delay, 1.0, static_cast<double>(lineLength - 3)) + 1.0;
}

inline WalbineEngine::Block WalbineEngine::beginBlock() noexcept
{
    using tolvane::dsp::knob;
    using tolvane::dsp::smoothingCoefficient;
    Block k;

    // A value that is not a number would reach the read positions through the depth, so each knob the
    // voices use has a finite stand-in: no modulation speed, no breathing, a flat tone.
    const float rateIn = finiteOr(params.rate, -1.0f);
    const float breathIn = finiteOr(params.breath, 0.5f);
    const float toneIn = finiteOr(params.tone, 0.5f);
    k.rateHz = rateIn < 0.0f ? 0.05f : 0.05f * std::pow(160.0f, std::min(rateIn, 1.0f));
    if (rateNow < 0.0)
        rateNow = k.rateHz;
    const float d = knob(params.depth);
    k.baseDepthMs = 14.0f * d * std::sqrt(d);
    k.wowDepthMs = 1.2f * (0.45f + 0.9f * d);
    k.breath = breathIn < 0.0f ? -1.0f : 2.0f * (std::min(breathIn, 1.0f) - 0.5f);
    k.breathAmount = std::fabs(k.breath);
    const BreathTimes& times = kBreathTimes[static_cast<std::size_t>(choiceOf(params.btime))];
    k.attack = smoothingCoefficient(times.attack, fs);
    k.release = smoothingCoefficient(times.release, fs);
    k.recoveryStep = static_cast<float>(1.0 / std::max(times.recovery * fs, 1.0));
    const int characterIndex = choiceOf(params.character);
    k.character = characterAt(characterIndex, fs);
    k.bbd = characterIndex == 1;
    k.tape = characterIndex == 2;
    k.saturateInput = characterIndex != 0;
    k.lowCoefficient = tolvane::dsp::lowPassCoefficient(k.character.lowPassHz, fs);
    k.hpPole = static_cast<float>(std::exp(-2.0 * std::numbers::pi * k.character.highPassHz / fs));
    k.mix = knob(params.mix);
    k.plainWet = std::min(2.0f * k.mix, 1.0f);
    k.plainDry = std::min(2.0f * (1.0f - k.mix), 1.0f);
    k.voiceCount = 2 + 2 * choiceOf(params.voices);
    k.voiceNorm = 1.0f / std::sqrt(static_cast<float>(k.voiceCount));
    k.width = knob(params.width);
    k.diffuserWidth = std::min(k.width + 0.3f, 1.0f);
    const float t = toneIn < 0.0f ? -1.0f : 2.0f * std::min(toneIn, 1.0f) - 1.0f;
    k.tilt = std::fabs(t) > 0.001f;
    k.lowTilt = 1.0f - 0.9f * t;
    k.highTilt = 1.0f + 0.9f * t;
    k.tiltCoefficient = tolvane::dsp::lowPassCoefficient(800.0, fs);
    k.flood = params.flood ? 1.0f : 0.0f;
    k.washActive = k.flood > 0.0f || floodNow > 1.0e-4 || swellGlide.value > 1.0e-4f;
    k.holdOff = static_cast<int>(0.06 * fs);
    k.shape = choiceOf(params.shape);

    k.floodRise = 1.0 - std::exp(-1.0 / (2.6 * fs));
    k.floodFall = 1.0 - std::exp(-1.0 / (3.0 * fs));
    k.rateGlide = 1.0 - std::exp(-1.0 / (0.55 * fs));
    k.trailGlide = smoothingCoefficient(0.35, fs);
    k.kickDecay = static_cast<float>(std::exp(-1.0 / (2.5 * fs)));
    k.washCoefficient = tolvane::dsp::lowPassCoefficient(3600.0, fs);
    k.compFast = smoothingCoefficient(0.004, fs);
    k.compSlow = smoothingCoefficient(0.4, fs);
    k.msToSamples = static_cast<float>(fs / 1000.0);
    k.washTapA = 0.149 * fs;
    k.washTapB = 0.211 * fs;
    k.washTapsWhole = std::floor(k.washTapA) == k.washTapA && std::floor(k.washTapB) == k.washTapB;
    k.invFs = static_cast<float>(1.0 / fs);
    return k;
}

// 1. Input: the mono sum into the line (saturated for BBD and Tape); its magnitude drives the followers.
inline float WalbineEngine::feedLine(const Block& k, tolvane::dsp::DelayLine::Cursor& feed, float xl,
                                     float xr) noexcept
{
    float mono = (xl + xr) * 0.5f;
    if (!std::isfinite(mono))
        mono = 0.0f; // one bad sample must not poison the line for good
    feed.push(stored(k.saturateInput ? tolvane::dsp::fastTanh(2.2f * mono) * 0.55f : mono));
    return std::fabs(mono);
}

// 2. Breath follower and its slowly falling peak: how loud the playing is against its recent peak, 0..1.
inline float WalbineEngine::followBreath(const Block& k, float a) noexcept
{
    tolvane::dsp::followEnvelope(env, a, k.attack, k.release);
    if (env > envPeak)
        envPeak = env;
    else
        toward(envPeak, env, peakFall);
    return std::min(env / std::max(envPeak, 0.02f), 1.0f);
}

// 3. Onsets restart the recovery ramp and, with the flood on, kick the swell; returns the swell.
inline float WalbineEngine::watchOnsets(const Block& k, float a) noexcept
{
    const float fast = onsetFast.next(a);
    const float slow = onsetSlow.next(a);
    if (holdCount <= kHoldLimit)
        ++holdCount;
    if (fast > 0.02f && fast > 1.6f * slow && fast > 0.45f * envPeak && holdCount > k.holdOff)
    {
        holdCount = 0;
        recovery = 0.0f;
        if (k.flood > 0.5f)
            tolvane::dsp::glide(kick, 1.0f, 0.28f);
    }
    recovery = std::min(recovery + k.recoveryStep, 1.0f);
    kick *= k.kickDecay;
    return swellGlide.next(kick);
}

// 4. Flood and mix: the wash amount and the wet and dry gains it leaves.
inline WalbineEngine::Mix WalbineEngine::floodAndMix(const Block& k, float swellNow) noexcept
{
    Mix out{0.0f, k.plainWet, k.plainDry};
    if (k.washActive)
    {
        tolvane::dsp::followEnvelope(floodNow, k.flood, k.floodRise, k.floodFall);
        const auto f = static_cast<float>(floodNow);
        out.wash = std::min(f + (1.0f - f) * swellNow, 1.0f);
        const float share = k.mix + 0.8f * out.wash * (1.0f - k.mix);
        out.wet = std::min(2.0f * share, 1.0f);
        out.dry = std::min(2.0f * (1.0f - share), 1.0f);
    }
    return out;
}

// 5. Breathing: positive breath ducks on the attack, negative breath is deepest there. Returns the factor the
// depth and spread follow.
inline float WalbineEngine::breathe(const Block& k, float q) noexcept
{
    const float c = k.breath >= 0.0f ? std::max(recovery, 1.0f - q) : std::min(q, 1.0f - recovery);
    toward(breathNow, 1.0f - k.breathAmount * (1.0f - c), smooth10ms);
    return (0.1f + 0.9f * breathNow) * (1.0f + 0.35f * k.breathAmount * breathNow);
}

// 6.-8. Depth, tape wobble and spread.
inline WalbineEngine::Sweep WalbineEngine::sweep(const Block& k, float breathing, float wash) noexcept
{
    Sweep out{k.baseDepthMs * breathing, 0.0f, 0.0f, 0.0f};
    if (k.tape)
    {
        out.wobbleMs = sineOf(wowPhase) * k.wowDepthMs + 0.3f * sineOf(flutterPhase);
        advance(wowPhase, 0.7f * k.invFs);
        advance(flutterPhase, 9.0f * k.invFs);
    }
    out.spread = std::min(k.width * breathing, 1.0f);
    out.pan = std::min(out.spread + (1.0f - out.spread) * wash, 1.0f);
    return out;
}

// 9a. The voices' modulation, up to 64 samples ahead: it follows only the rate knob, never the audio, so each
// voice's phases are summed sample by sample and then the span's sines run side by side.
inline void WalbineEngine::modulateAhead(const Block& k, int m, Ahead& lfo) noexcept
{
    // The swirl's two phases step 1.61 and 2.71 times as fast; the steps are rounded before they are added.
    std::array<float, kSpan> step, stepB, stepC; // each filled up to m before it is read
    for (int i = 0; i < m; ++i)
    {
        tolvane::dsp::glide(rateNow, k.rateHz, k.rateGlide); // the voices' speed follows the knob
        const auto at = static_cast<std::size_t>(i);
        step[at] = static_cast<float>(rateNow / fs);
        stepB[at] = 1.61f * step[at];
        stepC[at] = 2.71f * step[at];
    }
    // Every voice's three phases step side by side, one lane per voice (the lanes past the voices in use are
    // stepped too but never kept, so a voice that is off keeps its phases where they were).
    using tolvane::dsp::Floats8;
    const auto voicesNow = static_cast<std::size_t>(k.voiceCount);
    const auto span = static_cast<std::size_t>(m);
    Floats8 a{}, b{}, c{};
    for (std::size_t v = 0; v < kMaxVoices; ++v)
    {
        a[v] = phaseA[v].phase;
        b[v] = phaseB[v].phase;
        c[v] = phaseC[v].phase;
    }
    const auto step8 = [](Floats8 p, float turns)
    {
        p += turns;
        return p >= 1.0f ? p - 1.0f : p; // a phase wraps once it reaches a whole turn
    };
    // Filled up to the span before they are read (the swirl's two phases only for the swirl).
    alignas(32) float pa[kSpan][8], pb[kSpan][8], pc[kSpan][8];
    if (k.shape == 2)
        for (std::size_t i = 0; i < span; ++i)
        {
            tolvane::dsp::storeFloats8(pa[i], a);
            tolvane::dsp::storeFloats8(pb[i], b);
            tolvane::dsp::storeFloats8(pc[i], c);
            a = step8(a, step[i]);
            b = step8(b, stepB[i]);
            c = step8(c, stepC[i]);
        }
    else // the swirl's phases move unheard, so that a change of shape finds them where they would be
        for (std::size_t i = 0; i < span; ++i)
        {
            tolvane::dsp::storeFloats8(pa[i], a);
            a = step8(a, step[i]);
            b = step8(b, stepB[i]);
            c = step8(c, stepC[i]);
        }
    for (std::size_t v = 0; v < voicesNow; ++v)
    {
        phaseA[v].phase = a[v];
        phaseB[v].phase = b[v];
        phaseC[v].phase = c[v];
    }
    // The sines for all eight lanes of each sample, in one pass over the span.
    float* out = lfo[0].data();
    const float* phases = pa[0];
    const std::size_t count = span * 8;
    using tolvane::dsp::Phasor;
    if (k.shape == 0)
        for (std::size_t i = 0; i < count; ++i)
            out[i] = Phasor::fastSine(phases[i]);
    else if (k.shape == 1)
        for (std::size_t i = 0; i < count; ++i)
            out[i] = Phasor::triangle(phases[i]); // asin(sin) x 2 / pi
    else
    {
        // The three sines' sum keeps the rounding it had when each voice's span was summed on its own: there the
        // compiler fused the first sine's product into the second's sum for voices 0..3 of six and the second's
        // into the first's for the others, and the third's into the result. Both orders are written out as
        // fused products here, each lane taking its own, so the swirl's renders stay as they were.
        const float* phasesB = pb[0];
        const float* phasesC = pc[0];
        const bool sixVoices = voicesNow > 4;
        for (std::size_t i = 0; i < count; ++i)
        {
            float xa, ta, xb, tb, xc, tc;
            sineParts(phases[i], xa, ta);
            sineParts(phasesB[i], xb, tb);
            sineParts(phasesC[i], xc, tc);
            const float firstOrder = __builtin_fmaf(xc, tc, __builtin_fmaf(xa, ta, xb * tb)) * (1.0f / 3.0f);
            const float secondOrder = __builtin_fmaf(xc, tc, __builtin_fmaf(xb, tb, xa * ta)) * (1.0f / 3.0f);
            out[i] = sixVoices && (i & 7) < 4 ? firstOrder : secondOrder;
        }
    }
}

// 9a'. The voices' pans for the span. Voices 2k and 2k + 1 sit at mirrored pans, so one sine-and-cosine pair
// serves both: the angle (+-pan x P / 2 + 1/2) x pi/2 is an eighth of a turn plus or minus x, and
// cos(1/8 - x) = sin(1/8 + x).
inline void WalbineEngine::panAhead(const float* spread, int m, PanAhead& pans) noexcept
{
    for (std::size_t p = 0; p < kMaxVoices / 2; ++p)
        for (std::size_t i = 0; i < static_cast<std::size_t>(m); ++i)
        {
            const float turns = 0.125f + kPan[2 * p + 1] * spread[i] * 0.125f;
            pans.cosine[p][i] = tolvane::dsp::Phasor::fastSine(turns + 0.25f);
            pans.sine[p][i] = tolvane::dsp::Phasor::fastSine(turns);
        }
}

// 9b. The voices for the whole span, one voice at a time: their delays as one pass, their reads eight samples to a
// row, their level glide, and their pans added into the span's sums. The line already holds the span's samples,
// so sample i's read reaches the m - 1 - i samples after it further back.
inline void WalbineEngine::renderVoices(const Block& k, const SpanSweep& sw, const Ahead& lfoAhead,
                                        const PanAhead& pans, int m, float* left, float* right) noexcept
{
    const auto span = static_cast<std::size_t>(m);
    std::fill(left, left + span, 0.0f);
    std::fill(right, right + span, 0.0f);
    const auto voicesNow = static_cast<std::size_t>(k.voiceCount);
    // The voices' level glides side by side, one lane per voice: the first pair and every voice without breathing
    // head for 1, the others for the breathing factor (the lanes past the voices in use are never kept).
    using tolvane::dsp::Floats8;
    alignas(32) float levels[kMaxVoices][kSpan]; // [voice][sample], filled up to the span before it is read
    {
        Floats8 g{}, steady{};
        for (std::size_t v = 0; v < kMaxVoices; ++v)
        {
            g[v] = gain[v];
            steady[v] = v < 2 || k.breath == 0.0f ? 1.0f : 0.0f;
        }
        for (std::size_t i = 0; i < span; ++i)
        {
            const Floats8 breathing = Floats8{} + sw.breathing[i];
            tolvane::dsp::glide(g, steady > 0.0f ? Floats8{} + 1.0f : breathing, 0.005f);
            for (std::size_t v = 0; v < kMaxVoices; ++v)
                levels[v][i] = g[v];
        }
        for (std::size_t v = 0; v < voicesNow; ++v)
            gain[v] = g[v];
    }
    for (std::size_t v = 0; v < voicesNow; ++v)
    {
        const bool odd = (v & 1) != 0; // odd voices swing the other way, and sit right of their pair
        alignas(32) std::array<float, kSpan> ms; // filled up to the span (and on to a whole four) before it is read
        alignas(32) std::array<double, kSpan> delay;
        for (std::size_t i = 0; i < span; ++i)
        {
            const float lfo = lfoAhead[i][v];
            ms[i] = 9.0f + 1.1f * static_cast<float>(v) + sw.depthMs[i] * (odd ? -lfo : lfo) + sw.wobbleMs[i];
        }
        // `readPosition` four samples at a time, the same limits and sums lane by lane; past the span's end the
        // lanes hold a delay of 0 and are never read.
        const std::size_t fours = (span + 3) & ~std::size_t{3};
        for (std::size_t i = span; i < fours; ++i)
            ms[i] = 0.0f;
        {
            using Doubles4 = double __attribute__((vector_size(32)));
            using Floats4 = float __attribute__((vector_size(16)));
            const double most = static_cast<double>(lineLength - 3);
            const Doubles4 lane{0.0, 1.0, 2.0, 3.0};
            for (std::size_t i = 0; i < fours; i += 4)
            {
                Floats4 at;
                __builtin_memcpy(&at, ms.data() + i, sizeof at);
                const Doubles4 d = __builtin_convertvector(at * k.msToSamples, Doubles4);
                const Doubles4 limited = d < 1.0 ? Doubles4{} + 1.0 : (most < d ? Doubles4{} + most : d);
                const Doubles4 later = static_cast<double>(m - 1 - static_cast<int>(i)) - lane;
                const Doubles4 back = (limited + 1.0) + later;
                __builtin_memcpy(delay.data() + i, &back, sizeof back);
            }
        }
        lastDelayMs[v] = ms[span - 1];
        std::array<float, kSpan> y;
        for (std::size_t i = 0; i < span; i += 8)
            readRow(line, delay.data() + i, y.data() + i, std::min(8, m - static_cast<int>(i)));
        const auto& toLeft = odd ? pans.cosine[v / 2] : pans.sine[v / 2];
        const auto& toRight = odd ? pans.sine[v / 2] : pans.cosine[v / 2];
        // Each voice's pan-and-level product is fused into the sums, voice by voice.
        for (std::size_t i = 0; i < span; ++i)
        {
            left[i] = __builtin_fmaf(toLeft[i] * levels[v][i], y[i], left[i]);
            right[i] = __builtin_fmaf(toRight[i] * levels[v][i], y[i], right[i]);
        }
    }
    for (std::size_t i = 0; i < span; ++i)
    {
        left[i] *= k.voiceNorm;
        right[i] *= k.voiceNorm;
    }
}

// 10. The trail and the wash of one sample, `later` samples before the span's end, only while there is something
// to hear: false when it does not run. Gives the diffuser's input.
inline bool WalbineEngine::trailAndWash(const Block& k, float wash, int later, const float* echoAhead,
                                         float& diffuserIn) noexcept
{
    trailRunning = k.washActive || tapLevel[0] > 1.0e-5f || tapLevel[7] > 1.0e-5f;
    if (!trailRunning)
        return false;
    advance(trailPhase, 0.07f * k.invFs);
    const float trailTurns = trailPhase.phase;
    // Each tap fades in once the wash passes its own threshold, one after another.
    // One pass per quantity over the eight taps, so that each runs as one vector.
    {
        using tolvane::dsp::Floats8;
        const Floats8 tf{0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f};
        const Floats8 rise = (wash - (0.05f + 0.075f * tf)) / 0.3f;
        // std::clamp's selects, lane by lane.
        const Floats8 target = rise < 0.0f ? Floats8{} : (1.0f < rise ? Floats8{} + 1.0f : rise);
        Floats8 level = tolvane::dsp::loadFloats8(tapLevel.data());
        tolvane::dsp::glide(level, target, k.trailGlide);
        tolvane::dsp::storeFloats8(tapLevel.data(), level);
    }
    std::array<float, 8> tapSamples{};
#pragma GCC unroll 1 // kept a loop: the vectoriser makes it one pass of eight lanes
    for (std::size_t t = 0; t < 8; ++t)
    {
        const float ms = kTrailMs[t] + 0.6f * tolvane::dsp::Phasor::fastSine(kTapTurns[t] + trailTurns);
        tapSamples[t] = ms * k.msToSamples;
    }
    // `readPosition` for the eight taps as two vectors of four: the same limits and sums, lane by lane.
    alignas(32) std::array<double, 8> tapDelay;
    {
        using Doubles4 = double __attribute__((vector_size(32)));
        using Floats4 = float __attribute__((vector_size(16)));
        const double most = static_cast<double>(lineLength - 3);
        for (std::size_t h = 0; h < 8; h += 4)
        {
            Floats4 samples;
            __builtin_memcpy(&samples, tapSamples.data() + h, sizeof samples);
            const Doubles4 d = __builtin_convertvector(samples, Doubles4);
            const Doubles4 limited = d < 1.0 ? Doubles4{} + 1.0 : (most < d ? Doubles4{} + most : d);
            const Doubles4 at = (limited + 1.0) + static_cast<double>(later);
            __builtin_memcpy(tapDelay.data() + h, &at, sizeof at);
        }
    }
    // Every tap is read, the faded-out ones too (a read changes nothing); only the audible ones are used.
    std::array<float, 8> tapOut{};
    readRow(line, tapDelay.data(), tapOut.data(), 8);
    // A faded tap's low-pass rests at 0; the states step as one vector, the faded ones set to 0 by a select.
    {
        using tolvane::dsp::Floats8;
        using tolvane::dsp::loadFloats8;
        Floats8 state = loadFloats8(tapState.data());
        tolvane::dsp::glide(state, loadFloats8(tapOut.data()), loadFloats8(tapCoefficient.data()));
        tolvane::dsp::storeFloats8(tapState.data(), loadFloats8(tapLevel.data()) < 1.0e-5f ? Floats8{} : state);
    }
    // A faded tap adds a product of +0, which leaves the sum as it is (the sum starts at +0 and never turns -0).
    // The level-state products as one vector; each weight is fused into the running sum, tap after tap.
    float sum = 0.0f;
    {
        using tolvane::dsp::loadFloats8;
        alignas(32) float weighted[8];
        tolvane::dsp::storeFloats8(weighted, loadFloats8(tapLevel.data()) * loadFloats8(tapState.data()));
        for (std::size_t t = 0; t < 8; ++t)
            sum = __builtin_fmaf(weighted[t], kTrailW[t], sum);
    }
    // At a whole delay the cubic curve passes through the sample itself (the line holds finite values, never -0),
    // so there the plain read gives the same value for less; the span's whole reads come worked out ahead.
    const float echo = echoAhead != nullptr
                           ? echoAhead[0]
                           : (k.washTapsWhole ? 0.5f * (washLine.read(k.washTapA) + washLine.read(k.washTapB))
                                              : 0.5f * (washLine.readCubic(k.washTapA) + washLine.readCubic(k.washTapB)));
    toward(washState, echo, k.washCoefficient);
    washLine.push(stored(tolvane::dsp::fastTanh((0.85f * sum + 0.72f * wash * washState) * 0.75f) * 1.33f));

    diffuserIn = 0.4f * sum + 1.25f * washState;
    return true;
}

// 10b. The diffuser over the first `m` samples of the span: each all-pass's buffer is longer than a span, so a
// span's outputs all come from samples stored before it and each all-pass runs as one pass, in stretches between
// the buffer's ends. Added to the voices' sums.
inline void WalbineEngine::diffuse(const Block& k, const float* in, int m, float* left, float* right) noexcept
{
    // Each all-pass takes its input's share away as a rounded product of its own. The first of each side stores
    // its sum with its output's share rounded too (that share is the second's input share); the second fuses it.
    // The rounded products are passes of their own, so that the compiler cannot fuse them.
    const auto allPassSpan = [m](tolvane::dsp::DelayLine& l, const float* x, float* y, bool fusedStore)
    {
        const auto span = static_cast<std::size_t>(m);
        std::array<float, kSpan> share; // filled up to m before it is read
        for (std::size_t i = 0; i < span; ++i)
            share[i] = 0.42f * x[i];
        auto c = l.cursor();
        for (int i = 0; i < m;)
        {
            const int run = std::min(m - i, c.size - c.position);
            float* d = c.data + c.position;
            const float* in = x + i;
            float* out = y + i;
            const float* taken = share.data() + i;
            for (int j = 0; j < run; ++j)
                out[j] = d[j] - taken[j];
            if (fusedStore)
                for (int j = 0; j < run; ++j)
                    d[j] = __builtin_fmaf(0.42f, out[j], in[j]);
            else
            {
                std::array<float, kSpan> given; // filled up to the run before it is read
                for (int j = 0; j < run; ++j)
                    given[static_cast<std::size_t>(j)] = 0.42f * out[j];
                for (int j = 0; j < run; ++j)
                    d[j] = in[j] + given[static_cast<std::size_t>(j)];
            }
            i += run;
            c.position = c.position + run < c.size ? c.position + run : 0;
        }
        l.keep(c);
    };
    std::array<float, kSpan> firstL, firstR, dl, dr; // filled up to m before they are read
    allPassSpan(allPass[0], in, firstL.data(), false);
    allPassSpan(allPass[2], firstL.data(), dl.data(), true);
    allPassSpan(allPass[1], in, firstR.data(), false);
    allPassSpan(allPass[3], firstR.data(), dr.data(), true);
    for (std::size_t i = 0; i < static_cast<std::size_t>(m); ++i)
    {
        const float mid = 0.5f * (dl[i] + dr[i]);
        left[i] += 0.26f * (mid + (dl[i] - mid) * k.diffuserWidth);
        right[i] += 0.26f * (mid + (dr[i] - mid) * k.diffuserWidth);
    }
}

// 11. Character: the line's low-pass poles, then the bucket-brigade compander or the tape's saturation.
inline void WalbineEngine::applyCharacter(const Block& k, float (&s)[2]) noexcept
{
    // The pole count as a constant, so that the cascade is unrolled.
    const auto cascade = [&](auto poles)
    {
        for (std::size_t p = 0; p < poles; ++p)
            for (std::size_t c = 0; c < 2; ++c)
            {
                toward(lowPass[p][c], s[c], k.lowCoefficient);
                s[c] = lowPass[p][c];
            }
    };
    if (k.character.poles == 4)
        cascade(std::integral_constant<std::size_t, 4>{});
    else
        cascade(std::integral_constant<std::size_t, 2>{});
    if (k.bbd)
    {
        const float peak = std::max(std::fabs(s[0]), std::fabs(s[1]));
        toward(compFast, peak, k.compFast);
        toward(compSlow, peak, k.compSlow);
        const float g = std::clamp(std::pow((compSlow + 1.0e-4f) / (compFast + 1.0e-4f), 0.3f), 0.85f, 1.35f) * 1.35f;
        s[0] *= g;
        s[1] *= g;
    }
    else if (k.tape)
    {
        s[0] = 0.7f * tolvane::dsp::fastTanh(1.6f * s[0]);
        s[1] = 0.7f * tolvane::dsp::fastTanh(1.6f * s[1]);
    }
}

// 12.-13. High-pass and tilt.
inline void WalbineEngine::highPassAndTilt(const Block& k, float (&s)[2]) noexcept
{
    for (std::size_t c = 0; c < 2; ++c)
    {
        const float y = k.hpPole * hpOut[c] + s[c] - hpIn[c];
        hpIn[c] = s[c];
        hpOut[c] = y;
        s[c] = y;
        if (k.tilt)
        {
            toward(toneLow[c], s[c], k.tiltCoefficient);
            s[c] = toneLow[c] * k.lowTilt + (s[c] - toneLow[c]) * k.highTilt;
        }
        else
            toneLow[c] = s[c];
    }
}

// 14. The widener: the right side a little later, as the spread opens past 0.7.
inline void WalbineEngine::widen(float spread, float (&s)[2]) noexcept
{
    haasLine.push(stored(s[1]));
    float u = (spread - 0.7f) / 0.3f;
    if (u > 0.0f)
    {
        u = std::min(u, 1.0f);
        const int late = static_cast<int>(static_cast<float>(fs) * 0.0016f * u);
        s[1] = (1.0f - u) * s[1] + u * haasLine.read(static_cast<double>(late + 1));
    }
}

void WalbineEngine::process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    if (n <= 0 || lineLength <= 0)
        return;
    const Block k = beginBlock();
    // 15. The output: never more than 4 either way, and 0 for anything not finite.
    const auto finish = [](float y) { return std::isfinite(y) ? std::clamp(y, -4.0f, 4.0f) : 0.0f; };

    // The line is fed a whole span ahead of its reads; a span is kept short enough that its later samples never
    // land where one of its reads looks (only at the lowest rates, past the longest trail tap, does it shrink).
    const double reach = std::ceil(0.3317 * fs) + 8.0;
    const int spanMost = static_cast<int>(std::clamp(static_cast<double>(lineLength) - reach, 1.0,
                                                     static_cast<double>(kSpan)));

    Ahead lfo; // each span's values are written before they are read
    PanAhead pans;
    std::array<Mix, kSpan> mixes;
    std::array<Sweep, kSpan> sweeps;
    SpanSweep spanSweep;
    std::array<float, kSpan> pan, voiceLeft, voiceRight, diffuserIn, echoes;
    // Whole wash taps further back than a span read samples stored before the span: their reads for the whole span
    // come from the line as it is before the trail runs, as plain samples.
    const int washLength = washLine.size();
    const int echoA = static_cast<int>(std::clamp(k.washTapA, 0.0, static_cast<double>(washLength - 2)));
    const int echoB = static_cast<int>(std::clamp(k.washTapB, 0.0, static_cast<double>(washLength - 2)));
    const bool wholeEchoes = k.washTapsWhole && echoA > kSpan && echoB > kSpan;
    const auto echoAhead = [&](int m, float* out)
    {
        const float* d = washLine.data();
        int from = washLine.writeIndex();
        int a = from - echoA, b = from - echoB;
        a += a < 0 ? washLength : 0;
        b += b < 0 ? washLength : 0;
        for (int i = 0; i < m; ++i)
        {
            out[i] = 0.5f * (d[a] + d[b]);
            a = a + 1 < washLength ? a + 1 : 0;
            b = b + 1 < washLength ? b + 1 : 0;
        }
    };
    for (int start = 0; start < n; start += spanMost)
    {
        const int m = std::min(spanMost, n - start);
        modulateAhead(k, m, lfo);
        // The input's followers and the sweep they set: they hear only the input.
        auto feed = line.cursor(); // the write position in a register while the span is fed
        for (int i = 0; i < m; ++i)
        {
            const auto at = static_cast<std::size_t>(i);
            const float a = feedLine(k, feed, inL[start + i], inR[start + i]);
            const float q = followBreath(k, a);
            const float swellNow = watchOnsets(k, a);
            mixes[at] = floodAndMix(k, swellNow);
            sweeps[at] = sweep(k, breathe(k, q), mixes[at].wash);
            spanSweep.breathing[at] = breathNow;
            spanSweep.depthMs[at] = sweeps[at].depthMs;
            spanSweep.wobbleMs[at] = sweeps[at].wobbleMs;
            pan[at] = sweeps[at].pan;
        }
        line.keep(feed);
        panAhead(pan.data(), m, pans);
        renderVoices(k, spanSweep, lfo, pans, m, voiceLeft.data(), voiceRight.data());
        // The trail and wash run for the span's first samples or none of them: once its taps have faded with the
        // wash inactive they stay faded for the block.
        const bool echoesAhead = wholeEchoes && (k.washActive || tapLevel[0] > 1.0e-5f || tapLevel[7] > 1.0e-5f);
        if (echoesAhead)
            echoAhead(m, echoes.data());
        int trailed = 0;
        while (trailed < m && trailAndWash(k, mixes[static_cast<std::size_t>(trailed)].wash, m - 1 - trailed,
                                           echoesAhead ? echoes.data() + trailed : nullptr,
                                           diffuserIn[static_cast<std::size_t>(trailed)]))
            ++trailed;
        if (trailed > 0)
            diffuse(k, diffuserIn.data(), trailed, voiceLeft.data(), voiceRight.data());

        for (int i = 0; i < m; ++i)
        {
            const auto at = static_cast<std::size_t>(i);
            const float xl = inL[start + i];
            const float xr = inR[start + i];
            const Mix& mix = mixes[at];
            const Sweep& sw = sweeps[at];
            float s[2] = {voiceLeft[at], voiceRight[at]};
            applyCharacter(k, s);
            highPassAndTilt(k, s);
            widen(sw.spread, s);

            outL[start + i] = finish(mix.wet * s[0] + mix.dry * xl);
            outR[start + i] = finish(mix.wet * s[1] + mix.dry * xr);
        }
    }
}

} // namespace walbine
