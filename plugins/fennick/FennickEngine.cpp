#include "plugins/fennick/FennickEngine.h"

#include "dsp/Engine.h"
#include "dsp/Hermite.h"
#include "dsp/OnePole.h"
#include "dsp/ParabolaSine.h"
#include "dsp/Random.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <immintrin.h>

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
    return tolvane::dsp::uniformHash(key) * 2.0f - 1.0f;
}

/** 2^x for the exponents of the voices' pitch, by its series to the fifth power. A voice's offset is at most
    16 cents of detune and 26 of scoop, so |x| stays under 0.035, where the series lies within a float's
    rounding of the exact value; being a polynomial, it runs on all the voices in one vector step. */
inline float exp2Small(float x) noexcept
{
    const float t = x * 0.69314718f;
    return 1.0f + t * (1.0f + t * (0.5f + t * (1.0f / 6.0f + t * (1.0f / 24.0f + t * (1.0f / 120.0f)))));
}

// Eight lanes at a time (the pedals are built for AVX2): the six voices' per-sample work as one vector step.
using V8 = __m256;

inline V8 splat(float v) noexcept
{
    return _mm256_set1_ps(v);
}
inline V8 load(const std::array<float, 8>& a) noexcept
{
    return _mm256_loadu_ps(a.data());
}
inline void store(std::array<float, 8>& a, V8 v) noexcept
{
    _mm256_storeu_ps(a.data(), v);
}
inline V8 add(V8 a, V8 b) noexcept
{
    return _mm256_add_ps(a, b);
}
inline V8 sub(V8 a, V8 b) noexcept
{
    return _mm256_sub_ps(a, b);
}
inline V8 mul(V8 a, V8 b) noexcept
{
    return _mm256_mul_ps(a, b);
}
inline V8 absOf(V8 x) noexcept
{
    return _mm256_andnot_ps(splat(-0.0f), x);
}
/** Where `mask` is set, `yes`; elsewhere `no`. */
inline V8 pick(V8 mask, V8 yes, V8 no) noexcept
{
    return _mm256_blendv_ps(no, yes, mask);
}
inline V8 atLeast(V8 a, V8 b) noexcept
{
    return _mm256_cmp_ps(a, b, _CMP_GE_OQ);
}
inline V8 below(V8 a, V8 b) noexcept
{
    return _mm256_cmp_ps(a, b, _CMP_LT_OQ);
}

/** The voices' window and crossfade gains: the parabola sine with its bend product fused, as they have always had
    it (a rounding apart from the DSP layer's plain parabola sine). */
inline V8 polySine8(V8 u) noexcept
{
    return V8(tolvane::dsp::parabolaSineFusedBend(tolvane::dsp::Floats8(u)));
}

/** `exp2Small` on eight exponents. */
inline V8 exp2Small8(V8 x) noexcept
{
    const V8 t = mul(x, splat(0.69314718f));
    V8 r = add(splat(1.0f / 24.0f), mul(t, splat(1.0f / 120.0f)));
    r = add(splat(1.0f / 6.0f), mul(t, r));
    r = add(splat(0.5f), mul(t, r));
    r = add(splat(1.0f), mul(t, r));
    return add(splat(1.0f), mul(t, r));
}
} // namespace

float FennickEngine::sine(float u) noexcept
{
    return tolvane::dsp::parabolaSine(u);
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
    const std::size_t k = lane(v);
    return voices.current[k] + (voices.next[k] - voices.current[k]) * voices.fade[k];
}

void FennickEngine::prepare(double sampleRate, int maxBlock)
{
    (void)maxBlock;
    fs = static_cast<float>(tolvane::dsp::usableRate(sampleRate));
    length = static_cast<int>(std::max(std::ceil(4.0f * fs), 960.0f)) + 64;
    line.resize(length);
    for (std::size_t v = 0; v < kEnvelopeSeconds.size(); ++v)
        voices.envCoef[v] = coefficient(kEnvelopeSeconds[v], fs);
    mixCoef = coefficient(0.03f, fs);
    detuneCoef = coefficient(0.08f, fs);
    attackCoef = coefficient(0.002f, fs);
    releaseCoef = coefficient(0.12f, fs);
    reset();
}

void FennickEngine::reset() noexcept
{
    line.reset();
    taken = {};
    outputGain = 0.40824828f;
    lastTime = -1;
    lastTimbre = -1.0f;
    write = 0;
    fastEnv = slowEnv = 0.0f;
    above = false;
    sinceDraw = 1048576;
    draws = 0;
    mixNow = params.mix;
    const Lanes envCoef = voices.envCoef, crossover = voices.crossover;
    voices = VoiceState{};
    voices.envCoef = envCoef;
    voices.crossover = crossover;
    for (std::size_t v = 0; v < kShiftStart.size(); ++v)
    {
        voices.shift[v] = kShiftStart[v];
        voices.current[v] = voices.next[v] = voices.target[v] = 12.0f;
        voices.fade[v] = 1.0f;
        voices.swell[v] = 1.0f;
    }
    wobblePhase = {};
    driftPhase = 0.0f;
    driftDraws = 0;
    sideLow = wideLow = 0.0f;
    isPrimed = false;
    drawScatter(0);
}

void FennickEngine::prime() noexcept
{
    isPrimed = true;
    mixNow = std::clamp(params.mix, 0.0f, 1.0f);
    drawScatter(0);
}

void FennickEngine::drawScatter(std::uint32_t seed) noexcept
{
    const float s = tolvane::dsp::knob(params.scatter);
    const float d = tolvane::dsp::knob(params.detune);
    const bool free = params.time == 0;
    const float unit = beatMs(params.tempo) * divisionBeats(divisionIndex(s), params.time == 2);
    const float h = params.entry <= 0 ? 1.0f : (params.entry == 1 ? 0.16f : 0.0f);
    const bool swell = params.entry >= 2;
    voices.update.fill(true);
    voices.swellRestart.fill(swell);

    const std::uint32_t key = seed * tolvane::dsp::kHashStep;
    VoiceState& x = voices;
    x.detuneTarget[0] = bipolar(key - 0x3F001200u) * 16.0f * d;
    x.scoop[0] = bipolar(key - 0x4E5A1B00u) * 26.0f * d * h;
    x.jitter[0] = x.jitter[0] * 0.7f + bipolar(key - 0x61C88647u) * 0.3f * 2.2f;
    x.target[0] = 3.0f * s + 1.0f;

    for (std::uint32_t v = 1; v < kVoices; ++v)
    {
        const std::uint32_t j = v - 1;
        x.detuneTarget[v] = bipolar(key + 0xC0FFEE77u + 119u * j) * 16.0f * d;
        x.scoop[v] = bipolar(key + 0xB1A5E533u + 51u * j) * 26.0f * d * h;
        x.jitter[v] = x.jitter[v] * 0.7f + bipolar(key + 0x9E3789B9u + 4096u * j) * 0.3f * 2.2f;
        if (free)
        {
            const float spread = 40.8f * s + 1.2f;
            const float later = static_cast<float>(v) / 5.0f * 0.72f + 0.28f;
            const float D = std::clamp(x.jitter[v], -1.0f, 1.0f) * spread * 0.42f + later * spread;
            x.target[v] = D < 1.0f ? 1.0f : std::min(D, 48.0f);
        }
        else
        {
            const float units =
                std::trunc(tolvane::dsp::uniformHash(key + 0x2B1D4C98u + 145u * j) * 3.99f) + 1.0f;
            const float D = units * unit;
            x.target[v] = D < 1.0f ? 1.0f : std::min(D, 3960.0f);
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

void FennickEngine::readMany(const double* delays, float* out, int count) const noexcept
{
    // `read`'s steps on four delays at once, with the same expressions (so the same roundings); a read whose four
    // points wrap round the ring takes `read` itself.
    using Floats = float __attribute__((vector_size(16)));
    using Doubles = double __attribute__((vector_size(32)));
    using Ints = std::int32_t __attribute__((vector_size(16)));
    const float* samples = line.samples().data();
    const double lengthD = static_cast<double>(length);
    const Doubles longest = Doubles{} + static_cast<double>(length - 8);
    const Doubles writeAt = Doubles{} + static_cast<double>(write);
    // Where four reads land: the sample index at or before each and the fraction past it, as `read` has them.
    const auto locate = [&](const double* from, Ints& k, Floats& f)
    {
        Doubles delay;
        std::memcpy(&delay, from, sizeof delay);
        const Doubles d = delay < 1.0 ? Doubles{} + 1.0 : (longest < delay ? longest : delay);
        Doubles p = writeAt - d;
        p = p < 0.0 ? p + lengthD : p;
        k = __builtin_convertvector(p, Ints);
        f = __builtin_convertvector(p - __builtin_convertvector(k, Doubles), Floats);
        // Whether all four reads' neighbours lie inside the ring, clear of its ends.
        return _mm_movemask_ps(reinterpret_cast<__m128>((k >= 1) & (k + 2 < length))) == 0xF;
    };
    const auto four = [&](int at)
    {
        Ints k;
        Floats f;
        if (!locate(delays + at, k, f))
        {
            for (int j = 0; j < 4; ++j)
                out[at + j] = read(delays[at + j]);
            return;
        }
        const auto gather = [samples, &k](int offset)
        { return reinterpret_cast<Floats>(_mm_i32gather_ps(samples + offset, reinterpret_cast<__m128i>(k), 4)); };
        const Floats xm1 = gather(-1), x0 = gather(0), x1 = gather(1), x2 = gather(2);
        const Floats r = tolvane::dsp::hermiteCurve(xm1, x0, x1, x2, f);
        std::memcpy(out + at, &r, sizeof r);
    };
    int i = 0;
    // Eight reads at once where they all lie clear of the ring's ends: their neighbours taken by eight-lane
    // gathers and their curves as one vector, lane by lane the steps of the four-lane form.
    for (; i + 8 <= count; i += 8)
    {
        Ints kLow, kHigh;
        Floats fLow, fHigh;
        const bool lowInside = locate(delays + i, kLow, fLow);
        const bool highInside = locate(delays + i + 4, kHigh, fHigh);
        if (!lowInside || !highInside)
        {
            four(i);
            four(i + 4);
            continue;
        }
        const __m256i k = _mm256_set_m128i(reinterpret_cast<__m128i>(kHigh), reinterpret_cast<__m128i>(kLow));
        const auto gather = [samples, &k](int offset)
        { return tolvane::dsp::Floats8(_mm256_i32gather_ps(samples + offset, k, 4)); };
        const tolvane::dsp::Floats8 f =
            tolvane::dsp::Floats8(_mm256_set_m128(reinterpret_cast<__m128>(fHigh), reinterpret_cast<__m128>(fLow)));
        const tolvane::dsp::Floats8 r = tolvane::dsp::hermiteCurve(gather(-1), gather(0), gather(1), gather(2), f);
        tolvane::dsp::storeFloats8(out + i, r);
    }
    for (; i + 4 <= count; i += 4)
        four(i);
    for (; i < count; ++i)
        out[i] = read(delays[i]);
}

void FennickEngine::process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    if (n < 1 || length < 1)
        return;

    const float mt = tolvane::dsp::knob(params.mix);
    const float o = tolvane::dsp::knob(params.orbit);
    const float wd = tolvane::dsp::knob(params.width);
    const float tb = tolvane::dsp::knob(params.timbre);
    const int entryIndex = std::clamp(params.entry, 0, 2);

    if (params.time != lastTime)
    {
        lastTime = params.time;
        slowEnvCoef = coefficient(params.time == 0 ? 0.55f : 3.2f, fs);
    }
    if (tb != lastTimbre)
    {
        lastTimbre = tb;
        for (std::size_t v = 0; v < kVoiceTilt.size(); ++v)
        {
            const float f = 58.0f + 120.0f * tb * kVoiceTilt[v];
            const float g = f < 25.0f ? 25.0f : std::min(f, 400.0f);
            voices.crossover[v] = 1.0f - std::exp(-kTwoPi * g / fs);
        }
    }

    // The three slow wobbles' steps, then the three fast ones', in the lanes of `wobblePhase`.
    const Lanes wobbleRate{0.42f / fs * 1.0f, 0.42f / fs * 1.017f, 0.42f / fs * 0.989f,
                           5.3f / fs * 1.0f,  5.3f / fs * 0.983f,  5.3f / fs * 1.011f, 0.0f, 0.0f};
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
    const bool wide = params.blend == 2;
    const bool dryWet = params.blend == 0;
    const float detuneStep = detuneCoef, slowStep = slowEnvCoef;

    // Per lane for the block: the tilt's two weights and their normaliser, the pans with the voice gains (the
    // padding lanes weigh nothing) and the side each voice's width wobble goes to.
    Lanes tiltHigh{}, tiltLow{}, tiltNorm{}, panL{}, panR{}, widthSide{};
    // All bits set in the six voices' lanes, none in the padding.
    Lanes voiceLanes{};
    {
        const std::uint32_t all = 0xFFFFFFFFu;
        for (std::size_t v = 0; v < static_cast<std::size_t>(kVoices); ++v)
            std::memcpy(&voiceLanes[v], &all, sizeof all);
    }
    for (std::size_t v = 0; v < kVoiceTilt.size(); ++v)
    {
        const float t = kVoiceTilt[v] * tilt;
        tiltHigh[v] = 1.0f + t;
        tiltLow[v] = 1.0f - t;
        tiltNorm[v] = 1.0f / std::sqrt((tiltHigh[v] * tiltHigh[v] + tiltLow[v] * tiltLow[v]) * 0.5f);
        panL[v] = kPanL[v] * kVoiceGain[v];
        panR[v] = kPanR[v] * kVoiceGain[v];
        widthSide[v] = v % 2 == 0 ? 1.0f : -1.0f;
    }

    VoiceState& x = voices;
    float* line0 = line.data();
    for (int i = 0; i < n; ++i)
    {
        const float xL = inL[i], xR = inR[i];

        float m = mixNow + (mt - mixNow) * mixCoef;
        if (mt == 0.0f && m < 1.0e-7f)
            m = 0.0f;
        mixNow = m;

        taken.see(xL);
        line0[write] = std::abs(xL) < 1.0e-20f ? 0.0f : xL;

        const float a = std::abs(xL);
        tolvane::dsp::followEnvelope(fastEnv, a, attackCoef, releaseCoef);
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

        // The six wobble phases and their sines as one vector each.
        Lanes wobbleSine{};
        {
            const V8 advanced = add(load(wobblePhase), load(wobbleRate));
            const V8 phase = pick(atLeast(advanced, splat(1.0f)), sub(advanced, splat(1.0f)), advanced);
            store(wobblePhase, phase);
            store(wobbleSine, V8(tolvane::dsp::parabolaSine(tolvane::dsp::Floats8(phase))));
        }

        driftPhase += driftRate;
        if (driftPhase >= 1.0f)
        {
            driftPhase -= 1.0f;
            ++driftDraws;
            const std::uint32_t c = driftDraws * 0xF422581Bu;
            for (std::uint32_t k = 0; k < kVoices; ++k)
                x.driftTarget[k] = bipolar(c + 0x51ED2701u + k * tolvane::dsp::kHashStep);
        }

        std::array<float, 3> wobble{};
        for (std::size_t k = 0; k < 3; ++k)
            wobble[k] = std::fma(slowDepth, wobbleSine[k], fastDepth * wobbleSine[3 + k]); // as it was always fused
        const float widthMod = widthDepth * wobbleSine[0];
        const Lanes wobbleOf{wobble[0], wobble[1], wobble[2], wobble[0], wobble[1], wobble[2], 0.0f, 0.0f};

        // Every voice's pitch, shifter windows and modulation, all lanes at once.
        Lanes g1{}, g2{}, q{}, mod{}, wmod{};
        {
            const V8 drift = add(load(x.drift), mul(sub(load(x.driftTarget), load(x.drift)), splat(0.00022f)));
            store(x.drift, drift);
            const V8 detuned = add(load(x.detuneNow), mul(sub(load(x.detuneTarget), load(x.detuneNow)), splat(detuneStep)));
            store(x.detuneNow, detuned);
            const V8 scooped = mul(load(x.scoop), splat(0.99975f));
            store(x.scoop, scooped);
            const V8 ratio = exp2Small8(_mm256_div_ps(add(scooped, detuned), splat(1200.0f)));
            V8 phase = add(load(x.shift), _mm256_div_ps(sub(ratio, splat(1.0f)), splat(-1536.0f)));
            phase = pick(atLeast(phase, splat(1.0f)), sub(phase, splat(1.0f)),
                         pick(below(phase, splat(0.0f)), add(phase, splat(1.0f)), phase));
            store(x.shift, phase);
            const V8 other = add(phase, splat(0.5f));
            const V8 second = pick(atLeast(other, splat(1.0f)), sub(other, splat(1.0f)), other);
            store(q, second);
            store(g1, polySine8(mul(phase, splat(0.5f))));
            store(g2, polySine8(mul(second, splat(0.5f))));
            const V8 m8 = add(mul(splat(driftDepth), drift), load(wobbleOf));
            const V8 w8 = mul(splat(widthMod), load(widthSide));
            store(mod, m8);
            store(wmod, w8);
            store(x.lastMod, add(m8, w8));
        }

        // Each voice crossfades from where it stands to a newly taken delay, with equal-power gains.
        {
            // The voices' fades step on side by side; a voice that arrives lands on 1 and takes its new delay.
            const V8 fade = load(x.fade);
            const V8 moving = _mm256_and_ps(below(fade, splat(1.0f)), load(voiceLanes));
            const V8 stepped = add(fade, splat(0.00046296295f));
            const V8 arrived = _mm256_and_ps(moving, atLeast(stepped, splat(1.0f)));
            store(x.fade, pick(moving, pick(arrived, splat(1.0f), stepped), fade));
            store(x.current, pick(arrived, load(x.next), load(x.current)));
        }
        // A draw marks every voice at once: most samples none is marked.
        std::uint64_t marked = 0;
        std::memcpy(&marked, x.update.data(), sizeof x.update);
        for (std::size_t v = 0; marked != 0 && v < static_cast<std::size_t>(kVoices); ++v)
        {
            if (x.update[v])
            {
                x.update[v] = false;
                x.current[v] = x.current[v] + (x.next[v] - x.current[v]) * x.fade[v];
                x.next[v] = x.target[v];
                x.fade[v] = 0.0f;
                if (x.swellRestart[v])
                {
                    x.swellRestart[v] = false;
                    x.swell[v] = 0.0f;
                }
            }
        }
        Lanes newGain{}, oldGain{};
        {
            const V8 quarter = mul(load(x.fade), splat(0.25f));
            store(newGain, polySine8(quarter));
            store(oldGain, polySine8(sub(splat(0.25f), quarter)));
        }

        // The reads: every voice's delays (its shifter's two taps, and the two of the delay it fades from), then
        // all of them four at a time. Each tap's two reads and a crossfade's two taps are summed with the second
        // product fused into the sum, as the voice-by-voice form compiled them, so the sound is unchanged.
        std::array<double, 4 * kVoices> delays;
        std::array<float, 4 * kVoices> reads;
        // Every lane's two pairs of delays side by side: the pair it plays (the new delay while it crossfades) and
        // the pair it fades from. A tap's place in the window times the window is exact in double, so its sum with
        // the base rounds once, fused or not.
        std::array<double, kLanes> playShift, playOther, fromShift, fromOther;
        {
            const V8 settled = atLeast(load(x.fade), splat(1.0f));
            const V8 cur = load(x.current);
            const V8 played = pick(settled, cur, load(x.next));
            const V8 m8 = load(mod), w8 = load(wmod);
            const V8 playBase = mul(mul(add(add(played, m8), w8), splat(0.001f)), splat(fs));
            const V8 fromBase = mul(mul(add(add(cur, m8), w8), splat(0.001f)), splat(fs));
            const __m256d window = _mm256_set1_pd(static_cast<double>(kShiftWindow));
            const V8 shift = load(x.shift), other = load(q);
            for (int half = 0; half < 2; ++half)
            {
                const auto wide = [half](V8 v)
                { return _mm256_cvtps_pd(half == 0 ? _mm256_castps256_ps128(v) : _mm256_extractf128_ps(v, 1)); };
                const __m256d s = _mm256_mul_pd(wide(shift), window), o = _mm256_mul_pd(wide(other), window);
                const __m256d pb = wide(playBase), fb = wide(fromBase);
                _mm256_storeu_pd(playShift.data() + 4 * half, _mm256_add_pd(s, pb));
                _mm256_storeu_pd(playOther.data() + 4 * half, _mm256_add_pd(o, pb));
                _mm256_storeu_pd(fromShift.data() + 4 * half, _mm256_add_pd(s, fb));
                _mm256_storeu_pd(fromOther.data() + 4 * half, _mm256_add_pd(o, fb));
            }
        }
        int count = 0;
        for (std::size_t v = 0; v < static_cast<std::size_t>(kVoices); ++v)
        {
            delays[static_cast<std::size_t>(count)] = playShift[v];
            delays[static_cast<std::size_t>(count + 1)] = playOther[v];
            count += 2;
            if (x.fade[v] < 1.0f)
            {
                delays[static_cast<std::size_t>(count)] = fromShift[v];
                delays[static_cast<std::size_t>(count + 1)] = fromOther[v];
                count += 2;
            }
        }
        readMany(delays.data(), reads.data(), count);
        Lanes y{};
        const float* r = reads.data();
        for (std::size_t v = 0; v < static_cast<std::size_t>(kVoices); ++v)
        {
            const float g1v = g1[v], g2v = g2[v];
            if (x.fade[v] >= 1.0f)
            {
                y[v] = std::fma(g2v, r[1], g1v * r[0]);
                r += 2;
            }
            else
            {
                const float faded = std::fma(g2v, r[1], g1v * r[0]) * newGain[v];
                y[v] = std::fma(std::fma(g2v, r[3], g1v * r[2]), oldGain[v], faded);
                r += 4;
            }
        }

        // Entry shaping, the tone split and the swell, all lanes at once, then the pans.
        Lanes left{}, right{};
        {
            const V8 y8 = load(y);
            const V8 env = add(load(x.env), mul(sub(absOf(y8), load(x.env)), load(x.envCoef)));
            store(x.env, env);
            const V8 slow = add(load(x.slowEnv), mul(sub(env, load(x.slowEnv)), splat(slowStep)));
            store(x.slowEnv, slow);
            const V8 e = _mm256_div_ps(add(mul(slow, splat(1.15f)), env),
                                       _mm256_max_ps(mul(env, splat(2.15f)), splat(0.000001f)));
            const V8 shape = pick(below(e, splat(0.45f)), splat(-0.55f),
                                  sub(_mm256_min_ps(e, splat(1.55f)), splat(1.0f)));
            V8 z = mul(y8, add(mul(shape, splat(entryShape)), splat(1.0f)));

            const V8 cross = load(x.crossover);
            const V8 hp1 = add(load(x.hp1), mul(sub(z, load(x.hp1)), cross));
            store(x.hp1, hp1);
            const V8 h1 = sub(z, hp1);
            const V8 hp2 = add(load(x.hp2), mul(sub(h1, load(x.hp2)), cross));
            store(x.hp2, hp2);
            const V8 h2 = sub(h1, hp2);
            const V8 low = add(load(x.low), mul(sub(h2, load(x.low)), splat(0.045f)));
            store(x.low, low);
            const V8 h3 = sub(h2, low);
            z = mul(add(mul(h3, load(tiltHigh)), mul(low, load(tiltLow))), load(tiltNorm));

            // A voice that has faded in stays at exactly 1, where the curve is 1 too.
            const V8 g = _mm256_min_ps(splat(1.0f), add(load(x.swell), splat(swellStep)));
            store(x.swell, g);
            z = mul(z, mul(mul(sub(splat(3.0f), mul(splat(2.0f), g)), g), g));
            store(left, mul(load(panL), z));
            store(right, mul(load(panR), z));
        }
        float sumL = 0.0f, sumR = 0.0f;
        for (std::size_t k = 0; k < static_cast<std::size_t>(kVoices); ++k)
        {
            sumL += left[k];
            sumR += right[k];
        }

        sumL *= sumGain;
        sumR *= sumGain;
        const float mid = (sumL + sumR) * 0.5f;
        const float side = sumL - mid;
        tolvane::dsp::glide(sideLow, side, 0.02f);
        float s2 = (side + (side - sideLow) * w2) * sideNorm;
        if (wide)
        {
            tolvane::dsp::glide(wideLow, s2, 0.02f);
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
    // Broken input would stay in the line for the voices to read, and hold the onset detector shut for a
    // second: both go back to rest, and the drawn scatter stays.
    if (taken.tripped(tolvane::dsp::kBrokenLevel))
        clearHeld();
}

void FennickEngine::clearHeld() noexcept
{
    line.reset();
    fastEnv = slowEnv = 0.0f;
    above = false;
    for (Lanes* lane : {&voices.env, &voices.slowEnv, &voices.low, &voices.hp1, &voices.hp2})
        lane->fill(0.0f);
    sideLow = wideLow = 0.0f;
}

} // namespace fennick
