#include "plugins/sodrin/SodrinEngine.h"

#include "dsp/DcBlocker.h"
#include "dsp/OnePole.h"
#include "dsp/Tanh.h"
#include "dsp/Unfused.h"
#include "dsp/Xorshift.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#if defined(__SSE__)
#include <immintrin.h>
#endif

namespace sodrin
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr float kTwoPiF = 6.2831853f;

// Per-mode tables: Lite, Heavy, Heavier, Solo.
constexpr std::array<double, 4> kTrimPot{0.4, 0.32, 0.6, 0.6};
constexpr std::array<float, 4> kSag{0.0f, 0.0f, 0.35f, 0.35f};
constexpr std::array<float, 4> kPad{0.01f, 0.1f, 0.5f, 0.5f};
constexpr std::array<double, 4> kOut{1.1, 0.95, 0.95, 1.13};

// Lite's make-up gain (dB) at its drive breakpoints.
constexpr std::array<double, 6> kMakeUpDrive{0.1, 0.25, 0.4, 0.55, 0.75, 1.0};
constexpr std::array<double, 6> kMakeUpDb{17.1, 12.6, 8.7, 6.1, 4.0, 2.6};

double clamp01(double x)
{
    return std::clamp(x, 0.0, 1.0);
}

/** A one-pole smoothing coefficient for f Hz at `rate`. */
float onePole(double f, double rate)
{
    return static_cast<float>(1.0 - std::exp(-kTwoPi * f / rate));
}

/** The angle-limited frequency of a cookbook filter: at low device rates (16 kHz and under) the cabinet's upper
    low-pass would otherwise fold past Nyquist and the filter would run away. */
float belowNyquist(float f, float fs)
{
    return std::min(f, 0.45f * fs);
}

/** The low 24 bits as a uniform value in −1..1. */
float uniform(std::uint32_t s) noexcept
{
    return static_cast<float>(s & 0xFFFFFFu) * (1.0f / 8388608.0f) - 1.0f;
}

bool isNonFinite(float x) noexcept
{
    return (std::bit_cast<std::uint32_t>(x) & 0x7fffffffu) > 0x7f7fffffu;
}

/** Soft stage with knee k, anti-aliased by its antiderivative k·√(k² + u²). The quotient
    (F(u) − F(p)) / (u − p) is written as k·(u + p) / (√(k² + u²) + √(k² + p²)): the same value without the
    cancellation of two nearly equal roots in single precision. */
float softStage(float u, float& p, float k) noexcept
{
    float y;
    if (std::abs(u - p) >= 1e-4f)
    {
        const float k2 = k * k;
        y = k * (u + p) / (std::sqrt(k2 + u * u) + std::sqrt(k2 + p * p));
    }
    else
    {
        const float m = 0.5f * (u + p);
        y = m / std::sqrt(1.0f + (m / k) * (m / k));
    }
    p = u;
    return y;
}

/** Hard clip at ±L, anti-aliased by its antiderivative (u²/2 inside, L·|u| − L²/2 outside). The quotient is
    taken in double precision: in single precision the difference of two values near L² loses most digits. */
float clipStage(float u, float& p, float level) noexcept
{
    float y;
    if (std::abs(u - p) >= 1e-4f)
    {
        if (std::abs(u) <= level && std::abs(p) <= level)
            y = 0.5f * (u + p);
        else
        {
            const double l = level;
            const auto antiderivative = [l](double v)
            { return std::abs(v) <= l ? 0.5 * v * v : l * std::abs(v) - 0.5 * l * l; };
            y = static_cast<float>((antiderivative(u) - antiderivative(p)) / (static_cast<double>(u) - p));
        }
    }
    else
        y = std::clamp(0.5f * (u + p), -level, level);
    p = u;
    return y;
}

// The four oversampled samples of one device sample go through each stage of the core side by side (for C chains,
// lane 4c + k holds chain c's oversampled sample k; both chains together run in the interleaved form further
// down). A stage's previous input is the sample before it in the group (the stored one for the first), so the
// nonlinear stages, whose roots and quotients are the costly part, each run as one vector step; only the
// one-pole low-passes between them stay a sample-by-sample recurrence.
template <int Chains>
struct Lanes;
template <>
struct Lanes<1>
{
    using Float = float __attribute__((vector_size(16)));
    using Int = std::int32_t __attribute__((vector_size(16)));
    using Double = double __attribute__((vector_size(32)));
};
template <>
struct Lanes<2>
{
    using Float = float __attribute__((vector_size(32)));
    using Int = std::int32_t __attribute__((vector_size(32)));
};
template <int C>
using FloatLanes = typename Lanes<C>::Float;
template <int C>
using IntLanes = typename Lanes<C>::Int;

template <int C>
FloatLanes<C> sqrtLanes(FloatLanes<C> v) noexcept
{
#if defined(__AVX__)
    if constexpr (C == 2)
        return _mm256_sqrt_ps(v);
#endif
#if defined(__SSE__)
    if constexpr (C == 1)
        return _mm_sqrt_ps(v);
#endif
    for (int i = 0; i < 4 * C; ++i)
        v[i] = std::sqrt(v[i]);
    return v;
}

template <int C>
FloatLanes<C> absLanes(FloatLanes<C> v) noexcept
{
    return reinterpret_cast<FloatLanes<C>>(reinterpret_cast<IntLanes<C>>(v) & 0x7fffffff);
}

template <int C>
bool anyLane(IntLanes<C> mask) noexcept
{
#if defined(__AVX__)
    if constexpr (C == 2)
        return _mm256_movemask_ps(reinterpret_cast<__m256>(mask)) != 0;
#endif
#if defined(__SSE__)
    if constexpr (C == 1)
        return _mm_movemask_ps(reinterpret_cast<__m128>(mask)) != 0;
#endif
    std::int32_t any = 0;
    for (int i = 0; i < 4 * C; ++i)
        any |= mask[i];
    return any != 0;
}

/** `softStage` on every lane, each lane's previous input in `prev`. */
template <int C>
[[gnu::always_inline]] inline FloatLanes<C> softOf(FloatLanes<C> u, FloatLanes<C> prev, float k) noexcept
{
    const float k2 = k * k;
    const FloatLanes<C> quotient = k * (u + prev) / (sqrtLanes<C>(k2 + u * u) + sqrtLanes<C>(k2 + prev * prev));
    const IntLanes<C> close = absLanes<C>(u - prev) < 1e-4f;
    if (!anyLane<C>(close))
        return quotient;
    const FloatLanes<C> m = 0.5f * (u + prev);
    const FloatLanes<C> mk = m / k;
    return close ? m / sqrtLanes<C>(1.0f + mk * mk) : quotient;
}

/** The hard clip's antiderivative quotient (F(u) - F(p)) / (u - p) in double precision on four lanes; lanes not
    in `use` divide by 1 instead of a difference that may be 0 (their result is not used). */
Lanes<1>::Float clipQuotient(Lanes<1>::Float u, Lanes<1>::Float prev, Lanes<1>::Int use, float level) noexcept
{
    using D = Lanes<1>::Double;
    const double l = level;
    const D ud = __builtin_convertvector(u, D);
    const D pd = __builtin_convertvector(prev, D);
    const auto antiderivative = [l](D v)
    {
        const D a = v < 0.0 ? -v : v;
        return a <= l ? 0.5 * v * v : l * a - 0.5 * l * l;
    };
    const D denominator = __builtin_convertvector(use, D) != 0.0 ? ud - pd : D{} + 1.0;
    return __builtin_convertvector((antiderivative(ud) - antiderivative(pd)) / denominator, Lanes<1>::Float);
}

/** `clipStage` on every lane, each lane's previous input in `prev`. */
template <int C>
[[gnu::always_inline]] inline FloatLanes<C> clipOf(FloatLanes<C> u, FloatLanes<C> prev, float level) noexcept
{
    const FloatLanes<C> mean = 0.5f * (u + prev);
    const IntLanes<C> apart = absLanes<C>(u - prev) >= 1e-4f;
    const IntLanes<C> inside = (absLanes<C>(u) <= level) & (absLanes<C>(prev) <= level);
    const FloatLanes<C> top = FloatLanes<C>{} + level;
    FloatLanes<C> y = apart ? mean : (mean < -top ? -top : (mean > top ? top : mean));
    const IntLanes<C> quotientLanes = apart & ~inside;
    if (anyLane<C>(quotientLanes))
    {
        if constexpr (C == 1)
        {
            const Lanes<1>::Float q = clipQuotient(u, prev, quotientLanes, level);
            for (int k = 0; k < 4; ++k)
                if (quotientLanes[k] != 0)
                    y[k] = q[k];
        }
        else
        {
            // Each chain's four lanes as one vector of doubles; the quotients then replace whole lanes at once.
            const Lanes<1>::Float low = clipQuotient(__builtin_shufflevector(u, u, 0, 1, 2, 3),
                                                     __builtin_shufflevector(prev, prev, 0, 1, 2, 3),
                                                     __builtin_shufflevector(quotientLanes, quotientLanes, 0, 1, 2, 3),
                                                     level);
            const Lanes<1>::Float high = clipQuotient(__builtin_shufflevector(u, u, 4, 5, 6, 7),
                                                      __builtin_shufflevector(prev, prev, 4, 5, 6, 7),
                                                      __builtin_shufflevector(quotientLanes, quotientLanes, 4, 5, 6, 7),
                                                      level);
            y = quotientLanes ? __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7) : y;
        }
    }
    return y;
}

// Both chains' cores in one vector with their lanes interleaved: lane 2k + c holds chain c's oversampled sample k.
// The nonlinear stages act lane by lane as above; the one-poles then step both chains' recurrences together, one
// oversampled sample at a time, and every running value stays in a register over a whole pass of a stretch.
using Pair = FloatLanes<2>;
using PairStep = FloatLanes<1>; // lanes 0 and 1: both chains' values of one oversampled sample

// The recurrences round a product and the sum it feeds apart: `unfused` keeps the compiler from merging them.
using tolvane::dsp::unfused;

/** A stage's previous inputs for both chains: the last group's, whose lanes 6 and 7 come before the next group. */
struct PairMemory
{
    Pair last;
    float& left;
    float& right;

    PairMemory(float& l, float& r) noexcept : last{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, l, r}, left(l), right(r) {}

    /** Each lane's previous input; `u` becomes the last group. */
    Pair previous(Pair u) noexcept
    {
        const Pair p = __builtin_shufflevector(u, last, 14, 15, 0, 1, 2, 3, 4, 5);
        last = u;
        return p;
    }
    void store() const noexcept { left = last[6], right = last[7]; }
};

/** keep · v + share in one rounding, lane by lane. */
[[gnu::always_inline]] inline PairStep fusedStep(PairStep keep, PairStep v, PairStep share) noexcept
{
#if defined(__FMA__)
    return _mm_fmadd_ps(keep, v, share);
#else
    for (int k = 0; k < 4; ++k)
        v[k] = std::fma(keep[k], v[k], share[k]);
    return v;
#endif
}

/** A one-pole low-pass of both chains (state and coefficient members of their states) on interleaved lanes, in the
    arithmetic of the core's recurrences: v = v (1 - c) + c x, with (1 - c) v and its sum rounded apart, or in one
    rounding (`Fused`) for the one-pole that has always taken it so: the Miller low-pass in the paired cores, the
    presence low-pass in a chain's own (`PairLanes`, `MonoLanes`). */
struct PairPole
{
    PairStep v, keep;
    Pair coefficient;
    float& left;
    float& right;

    PairPole(SodrinEngine::State& l,
             SodrinEngine::State& r,
             float SodrinEngine::State::*state,
             float SodrinEngine::State::*coeff) noexcept
        : v{l.*state, r.*state, 0.0f, 0.0f},
          keep{1.0f - l.*coeff, 1.0f - r.*coeff, 1.0f - l.*coeff, 1.0f - r.*coeff},
          coefficient{l.*coeff, r.*coeff, l.*coeff, r.*coeff, l.*coeff, r.*coeff, l.*coeff, r.*coeff},
          left(l.*state), right(r.*state)
    {
    }

    template <bool Fused = false>
    Pair step(Pair in) noexcept
    {
        const auto next = [this](PairStep y, PairStep share)
        {
            if constexpr (Fused)
                return fusedStep(keep, y, share);
            else
                return unfused(y * keep) + share;
        };
        const Pair share = unfused(in * coefficient);
        const PairStep low = __builtin_shufflevector(share, share, 0, 1, 2, 3);
        const PairStep high = __builtin_shufflevector(share, share, 4, 5, 6, 7);
        const PairStep y0 = next(v, low);
        const PairStep y1 = next(y0, __builtin_shufflevector(low, low, 2, 3, 2, 3));
        const PairStep y2 = next(y1, high);
        const PairStep y3 = next(y2, __builtin_shufflevector(high, high, 2, 3, 2, 3));
        v = y3;
        return __builtin_shufflevector(__builtin_shufflevector(y0, y1, 0, 1, 4, 5),
                                       __builtin_shufflevector(y2, y3, 0, 1, 4, 5), 0, 1, 2, 3, 4, 5, 6, 7);
    }
    void store() const noexcept { left = v[0], right = v[1]; }
};

Pair loadPair(const float* p) noexcept
{
    Pair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void storePair(float* p, Pair v) noexcept
{
    std::memcpy(p, &v, sizeof v);
}

/** `PairMemory` for one chain on its own four lanes. */
struct MonoMemory
{
    PairStep last;
    float& stored;

    explicit MonoMemory(float& s) noexcept : last{0.0f, 0.0f, 0.0f, s}, stored(s) {}

    PairStep previous(PairStep u) noexcept
    {
        const PairStep p = __builtin_shufflevector(u, last, 7, 0, 1, 2);
        last = u;
        return p;
    }
    void store() const noexcept { stored = last[3]; }
};

/** `PairPole` for one chain on its own four lanes. */
struct MonoPole
{
    float v, keep, coefficient;
    float& stored;

    MonoPole(SodrinEngine::State& s, float SodrinEngine::State::*state, float SodrinEngine::State::*coeff) noexcept
        : v(s.*state), keep(1.0f - s.*coeff), coefficient(s.*coeff), stored(s.*state)
    {
    }

    template <bool Fused = false>
    PairStep step(PairStep in) noexcept
    {
        const auto next = [this](float y, float share)
        {
            if constexpr (Fused)
                return std::fma(keep, y, share);
            else
                return unfused(y * keep) + share;
        };
        const PairStep share = unfused(in * coefficient);
        const float y0 = next(v, share[0]);
        const float y1 = next(y0, share[1]);
        const float y2 = next(y1, share[2]);
        const float y3 = next(y2, share[3]);
        v = y3;
        return PairStep{y0, y1, y2, y3};
    }
    void store() const noexcept { stored = v; }
};

/** Where `coreParts` finds both chains' samples in a stretch: chain c's four oversampled samples of sample i at
    up[c] + 4i (the input, then the output), its bias at bias[c][i], the parts' results between them at core[i]. */
struct PairLanes
{
    using V = Pair;
    static constexpr int kChains = 2;
    static constexpr bool kMillerFused = true, kPresenceFused = false;
    SodrinEngine::State& left;
    SodrinEngine::State& right;
    float* up[2];
    const float* bias[2];
    float (*core)[8];
    Pair gain;

    PairMemory memory(float SodrinEngine::State::*value) const noexcept
    {
        return PairMemory(left.*value, right.*value);
    }
    PairPole pole(float SodrinEngine::State::*state, float SodrinEngine::State::*coeff) const noexcept
    {
        return PairPole(left, right, state, coeff);
    }
    Pair input(int i) const noexcept
    {
        PairStep l, r;
        std::memcpy(&l, up[0] + 4 * i, sizeof l);
        std::memcpy(&r, up[1] + 4 * i, sizeof r);
        return __builtin_shufflevector(l, r, 0, 4, 1, 5, 2, 6, 3, 7);
    }
    Pair biasAt(int i) const noexcept
    {
        const PairStep b{bias[0][i], bias[1][i], bias[0][i], bias[1][i]};
        return __builtin_shufflevector(b, b, 0, 1, 2, 3, 0, 1, 2, 3);
    }
    Pair load(int i) const noexcept { return loadPair(core[i]); }
    void keep(int i, Pair v) const noexcept { storePair(core[i], v); }
    void output(int i, Pair y) const noexcept
    {
        const PairStep l = __builtin_shufflevector(y, y, 0, 2, 4, 6);
        const PairStep r = __builtin_shufflevector(y, y, 1, 3, 5, 7);
        std::memcpy(up[0] + 4 * i, &l, sizeof l);
        std::memcpy(up[1] + 4 * i, &r, sizeof r);
    }
};

/** `PairLanes` for one chain: its samples at up + 4i, bias[i] and the first four floats of core[i]. */
struct MonoLanes
{
    using V = PairStep;
    static constexpr int kChains = 1;
    static constexpr bool kMillerFused = false, kPresenceFused = true;
    SodrinEngine::State& s;
    float* up;
    const float* bias;
    float (*core)[8];
    PairStep gain;

    MonoMemory memory(float SodrinEngine::State::*value) const noexcept { return MonoMemory(s.*value); }
    MonoPole pole(float SodrinEngine::State::*state, float SodrinEngine::State::*coeff) const noexcept
    {
        return MonoPole(s, state, coeff);
    }
    PairStep input(int i) const noexcept
    {
        PairStep x;
        std::memcpy(&x, up + 4 * i, sizeof x);
        return x;
    }
    PairStep biasAt(int i) const noexcept { return PairStep{} + bias[i]; }
    PairStep load(int i) const noexcept
    {
        PairStep v;
        std::memcpy(&v, core[i], sizeof v);
        return v;
    }
    void keep(int i, PairStep v) const noexcept { std::memcpy(core[i], &v, sizeof v); }
    void output(int i, PairStep y) const noexcept { std::memcpy(up + 4 * i, &y, sizeof y); }
};

/** The core over m samples of a stretch in four parts that share no state, each part on all the samples before
    the next, so the parts of successive samples overlap: to the first clip (the Miller low-pass, the soft stage
    and the clip), to the second stage's sum (the coupling high-pass, the interstage low-pass and the second soft
    stage), to the third clip (the second clip, the trim network and the third clip) and to the output (the
    presence low-pass and the last soft stage). `Lanes` (`PairLanes`, `MonoLanes`) holds the samples and makes
    the memories and one-poles, whose running values stay in registers over each part. */
template <typename Lanes>
void coreParts(const Lanes& k, float level, float direct, float low, int m) noexcept
{
    using V = typename Lanes::V;
    using State = SodrinEngine::State;
    constexpr int C = Lanes::kChains;
    {
        auto miller = k.pole(&State::millerLp, &State::millerCoeff);
        auto soft = k.memory(&State::prevSoft1);
        auto clip = k.memory(&State::prevClip1);
        for (int i = 0; i < m; ++i)
        {
            const V lp = miller.template step<Lanes::kMillerFused>(k.input(i));
            const V v = (k.gain - 2.0f) * lp + k.biasAt(i);
            const V a = softOf<C>(v, soft.previous(v), 1.8f);
            const V t = 2.0f * lp + a;
            k.keep(i, clipOf<C>(t, clip.previous(t), level));
        }
        miller.store(), soft.store(), clip.store();
    }
    {
        auto coupling = k.pole(&State::couplingLp, &State::couplingCoeff);
        auto inter = k.pole(&State::interLp, &State::interLpCoeff);
        auto soft = k.memory(&State::prevSoft2);
        for (int i = 0; i < m; ++i)
        {
            const V h1 = k.load(i);
            const V hp = h1 - coupling.step(h1);
            const V lp = inter.step(10.0f * hp);
            const V a2 = softOf<C>(lp, soft.previous(lp), 1.3f);
            k.keep(i, hp + a2);
        }
        coupling.store(), inter.store(), soft.store();
    }
    {
        auto second = k.memory(&State::prevClip2);
        auto third = k.memory(&State::prevClip3);
        auto trim = k.pole(&State::trimLp, &State::trimCoeff);
        for (int i = 0; i < m; ++i)
        {
            const V u = -k.load(i);
            const V h2 = clipOf<C>(u, second.previous(u), level);
            const V z = direct * h2 + low * trim.step(h2);
            k.keep(i, clipOf<C>(-z, third.previous(-z), level));
        }
        second.store(), third.store(), trim.store();
    }
    {
        auto presence = k.pole(&State::presenceLp, &State::presenceCoeff);
        auto soft = k.memory(&State::prevSoft3);
        for (int i = 0; i < m; ++i)
        {
            const V lp = presence.template step<Lanes::kPresenceFused>(k.load(i));
            k.output(i, softOf<C>(lp, soft.previous(lp), 1.75f));
        }
        presence.store(), soft.store();
    }
}

/** The ADT tape's saturation. The library's tanh goes through expm1 and cost a tenth of the mode; kept out of
    line like the library call it replaces, so the delay arithmetic around it compiles as before. */
[[gnu::noinline]] float tapeSaturation(float x) noexcept
{
    return tolvane::dsp::fastTanh(x);
}

/** Linear interpolation in a ring at `p − delay`, p a whole write position and delay ≥ 0 in samples. The delay's
    whole and fractional parts are taken apart first, so the fraction keeps its precision whatever p is. */
float readRing(const SodrinEngine::Ring& ring, std::int32_t p, float delay) noexcept
{
    const float whole = std::floor(delay);
    const float frac = delay - whole;
    // p − delay = (p − whole − 1) + (1 − frac)
    const std::int32_t i = p - static_cast<std::int32_t>(whole) - 1;
    return ring.read<tolvane::dsp::Interpolation::linear>(i, 1.0f - frac);
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------

void SodrinEngine::State::resetRunning() noexcept
{
    inLp = weightLp = millerLp = couplingLp = interLp = trimLp = presenceLp = 0.0f;
    weightHp.reset();
    driveShelf.reset();
    for (Biquad& bq : tone)
        bq.reset();
    for (Biquad& bq : cabinet)
        bq.reset();
    oversampling.reset();
    prevSoft1 = prevSoft2 = prevClip1 = prevClip2 = prevClip3 = prevSoft3 = 0.0f;
    dryRing.clear();
    dryPos = 0;
    envFast = envSlow = 0.0f;
    gateGain = 1.0f;
    drift = noise1 = noise2 = 0.0f;
    dcPrevIn = dcOut = 0.0f;
    gateOpen = false;
    gatePeak = 0.0f;
    gateHold = 0;
}

// ---------------------------------------------------------------------------------------------------------------

SodrinEngine::SodrinEngine()
{
    updateCoeffs();
}

void SodrinEngine::resetDoubler() noexcept
{
    wobble = wobbleTarget = 0.0f;
    onsetFast = onsetSlow = 0.0f;
    onsetHold = 0;
    detunePhaseUp = detunePhaseDown = 0.0f;
    adtPhase = 0.0f;
    walkL = walkR = 0.0f;
    inRing.clear();
    ampRing.clear();
    inPos = ampPos = 0;
    onsetRandom = 0x2545F491u;
}

void SodrinEngine::prepare(double rate, int)
{
    sampleRate = static_cast<float>(tolvane::dsp::usableRate(rate));
    noiseCoeff = onePole(10.0, sampleRate);

    taps = tolvane::dsp::halfbandTaps32();
    left.oversampling.setTaps(taps.data());
    right.oversampling.setTaps(taps.data());
    updateCoeffs();
    reset();
}

void SodrinEngine::reset() noexcept
{
    left.resetRunning();
    right.resetRunning();
    resetDoubler();
    left.noiseState = 0xC37D6E4Au;
    right.noiseState = 0x61B4E803u;

    // Warm-up: the filters, envelopes and oversamplers settle on silence; the random sequences and the doubler's
    // modulation start from their seeded values all the same.
    const float keptWobble = wobble, keptTarget = wobbleTarget, keptLfo1 = lfo1Phase, keptLfo2 = lfo2Phase;
    const float keptOnsetFast = onsetFast, keptOnsetSlow = onsetSlow;
    const std::int32_t keptOnsetHold = onsetHold;
    const std::uint32_t keptOnsetRandom = onsetRandom, keptAdtRandom = adtRandom;
    const float keptUp = detunePhaseUp, keptDown = detunePhaseDown, keptAdt = adtPhase, keptWalkL = walkL,
                keptWalkR = walkR;
    const std::uint32_t keptNoiseL = left.noiseState, keptNoiseR = right.noiseState;

    constexpr int kPiece = 256;
    std::array<float, kPiece> silence{};
    std::array<float, kPiece> scratchL{};
    std::array<float, kPiece> scratchR{};
    for (int remaining = static_cast<int>(0.2f * sampleRate); remaining > 0; remaining -= kPiece)
    {
        const int n = std::min(kPiece, remaining);
        process(silence.data(), silence.data(), scratchL.data(), scratchR.data(), n);
    }

    wobble = keptWobble, wobbleTarget = keptTarget, lfo1Phase = keptLfo1, lfo2Phase = keptLfo2;
    onsetFast = keptOnsetFast, onsetSlow = keptOnsetSlow, onsetHold = keptOnsetHold;
    onsetRandom = keptOnsetRandom, adtRandom = keptAdtRandom;
    detunePhaseUp = keptUp, detunePhaseDown = keptDown, adtPhase = keptAdt, walkL = keptWalkL, walkR = keptWalkR;
    left.noiseState = keptNoiseL;
    right.noiseState = keptNoiseR;
    inRing.clear();
    ampRing.clear();
    inPos = ampPos = 0;
}

void SodrinEngine::updateCoeffs() noexcept
{
    const double fs = sampleRate;
    const double f4 = 4.0 * fs;
    const double k = 2.0 * fs;
    const int mode = std::clamp(params.mode, 0, 3);
    const std::size_t m = static_cast<std::size_t>(mode);
    const double d = clamp01(params.drive);
    const bool classic = params.dbl != 0 && params.dblmode == 1;

    // 1. Shaped controls.
    const double shapedWeight = std::pow(clamp01(params.weight), 1.5);
    const double shapedPresence = std::pow(1.0 - clamp01(params.presence), 1.5);
    const double shapedLow = std::pow(1.0 - clamp01(params.low), 1.5);
    const double shapedMid = std::pow(clamp01(params.mid), 1.5);

    // 2. Drive: the pot's resistance sets the first stage's gain; the doubler's second player has 0.9 of it.
    const double position = mode == 0 ? 0.8 * d * d : d;
    const double rd = 1000000.0 * position;
    const double rdRight = classic ? 0.9 * rd : rd;
    const double gainL = rd / 22000.0 + 2.0;
    const double gainR = rdRight / 22000.0 + 2.0;
    stageGainL = static_cast<float>(gainL);
    stageGainR = static_cast<float>(gainR);

    // 3. Trim network.
    const double trim = kTrimPot[m] * 100000.0;
    const double r0 = mode == 0 ? 27000.0 : 10000.0;
    const double c0 = mode == 0 ? 2.2e-10 : 1e-10;
    trimDirectGain = static_cast<float>(10000.0 / r0);
    trimLowGain = static_cast<float>(trim / r0);
    const float trimCoeff = onePole(std::min(1.0 / (kTwoPi * std::max(2000.0, trim) * c0), 0.45 * f4), f4);

    // 4. Per-mode values.
    clipLevel = 4.2f;
    sagDepth = kSag[m];
    pad = kPad[m];
    envScale = 0.072131075f / kPad[m];
    biasAmount = static_cast<float>(2.0 * d * d * d);
    soloBoostDb = mode == 3 ? 3.0f : 0.0f;

    // 5. Output level, with Lite's make-up gain.
    double out = 0.2 * kOut[m];
    if (mode == 0)
    {
        double db = kMakeUpDb.front();
        if (d >= 1.0)
            db = kMakeUpDb.back();
        else if (d >= kMakeUpDrive.front())
            for (std::size_t i = 0; i + 1 < kMakeUpDrive.size(); ++i)
                if (d < kMakeUpDrive[i + 1])
                {
                    const double t = (d - kMakeUpDrive[i]) / (kMakeUpDrive[i + 1] - kMakeUpDrive[i]);
                    db = kMakeUpDb[i] + (kMakeUpDb[i + 1] - kMakeUpDb[i]) * t;
                    break;
                }
        out *= std::pow(10.0, db / 20.0);
    }
    outputGain = static_cast<float>(out);

    // 6. Input split.
    const float inLpCoeff = onePole(21.9, fs);

    // 7. Weight network: the two real poles of 1e-13·Rw·s² + (1.1e-8·Rw + 1e-5)·s + 1.
    const double rw = 100000.0 * shapedWeight + 4700.0;
    const double wa = 1e-13 * rw;
    const double wb = 1e-9 * rw + 1e-8 * rw + 1e-5;
    const double disc = std::max(0.0, wb * wb - 4.0 * wa);
    const double omega1 = (wb + std::sqrt(disc)) / (2.0 * wa);
    const double omega2 = (wb - std::sqrt(disc)) / (2.0 * wa);
    const Biquad weightHp = Biquad::bilinear(0.0, 1.0 / omega2, 0.0, 0.0, 1.0 / omega2, 1.0, k);
    const float weightLpCoeff = onePole(std::min(omega1 / kTwoPi, 0.45 * fs), fs);
    weightGain = static_cast<float>((1e-8 * rw) / (omega1 * wa));

    // 10. Tone filters, shared by both chains.
    std::array<Biquad, 5> tone;
    {
        const double rh = std::max(40.0, 100000.0 * clamp01(params.high));
        const double tau = 4.7e-9 * rh;
        const double fc = std::min(0.4 * fs, std::max(500.0, 1.0 / (kTwoPi * tau)));
        tone[0] = Biquad::bilinear(0.0, tau, 1.0, 0.0, 0.00047, 1.0, kTwoPi * fc / std::tan(kPi * fc / fs));

        const double rl = 100000.0 * shapedLow;
        tone[1] = Biquad::bilinear(rl + 16500.0, 688.705 * rl + 27272727.3, 3130478340.0, rl + 16500.0,
                                   688.705 * rl + 4545454.55, 3130478340.0, k);

        const double rm = 100000.0 * shapedMid;
        tone[2] = Biquad::bilinear(rm + 2200.0, 25206.6 * rm + 510000000.0, 2066115700000.0, rm + 2200.0,
                                   4545.4545 * rm + 464545455.0, 2066115700000.0, k);

        // The cookbook's q is half the divisor of sin(w0) in its alpha (a shelf slope of 1 is q = 1/sqrt 2).
        const float fsF = sampleRate;
        tone[3] = Biquad::lowShelf(fsF, belowNyquist(90.0f, fsF),
                                   (static_cast<float>(clamp01(params.depth)) - 0.5f) * 14.0f, 0.70710677f);
        tone[4] = Biquad::peaking(fsF, belowNyquist(800.0f, fsF), 0.9f, std::pow(10.0f, soloBoostDb / 40.0f));
    }

    // 5 (cabinet): Twin Clean unless the engine's cabinet is Brit 4x12.
    std::array<Biquad, 5> cabinet;
    {
        const float fsF = sampleRate;
        const bool brit = params.cab == 2;
        cabinet[0] = Biquad::highPass(fsF, belowNyquist(brit ? 80.0f : 95.0f, fsF), 0.707f);
        cabinet[1] =
            Biquad::peaking(fsF, belowNyquist(brit ? 150.0f : 170.0f, fsF), 1.0f, brit ? 1.1547819f : 1.1220185f);
        cabinet[2] =
            Biquad::peaking(fsF, belowNyquist(brit ? 2600.0f : 3800.0f, fsF), 1.0f, brit ? 1.1547819f : 1.1885022f);
        const float lowPass = brit ? 4800.0f : 6800.0f;
        const float q = brit ? 0.62f : 0.6f;
        cabinet[3] = Biquad::lowPass(fsF, belowNyquist(lowPass, fsF), q);
        cabinet[4] = Biquad::lowPass(fsF, belowNyquist(1.18f * lowPass, fsF), q);
    }

    // 8, 9: per-chain values; the right chain differs only when Classic doubling is on.
    const double presenceHz = 1.0 / (kTwoPi * (10000.0 * shapedPresence + 2200.0) * 1e-8);
    const auto chain = [&](State& s, double r, double g, double presence)
    {
        s.inLpCoeff = inLpCoeff;
        s.weightHp.setCoefficients(weightHp);
        s.driveShelf.setCoefficients(Biquad::bilinear(0.0, (r + 44000.0) * 1e-7, 1.0, 0.0, g * 0.0022, g, k));
        s.weightLpCoeff = weightLpCoeff;
        s.millerCoeff = onePole(std::min(1.0 / (kTwoPi * (r + 22000.0) * 4.7e-11), 0.45 * f4), f4);
        s.couplingCoeff = onePole(154.0, f4);
        s.interLpCoeff = onePole(6029.0, f4);
        s.trimCoeff = trimCoeff;
        s.presenceCoeff = onePole(presence, f4);
        for (std::size_t i = 0; i < 5; ++i)
        {
            s.tone[i].setCoefficients(tone[i]);
            s.cabinet[i].setCoefficients(cabinet[i]);
        }
    };
    chain(left, rd, gainL, presenceHz);
    chain(right, rdRight, gainR, classic ? 1.12 * presenceHz : presenceHz);

    // 11. Envelopes.
    envAttack = static_cast<float>(std::exp(-1.0 / (0.001 * fs)));
    envRelease = static_cast<float>(std::exp(-1.0 / ((params.gate == 2 ? 0.035 : 0.1) * fs)));
    envSmooth = static_cast<float>(std::exp(-1.0 / (0.025 * fs)));
    peakDecay = static_cast<float>(std::exp(-1.0 / (4.0 * fs)));

    // 12. Gate.
    const double d3 = d * d * d;
    if (params.gate == 2)
    {
        gateThrScale = static_cast<float>(std::pow(10.0, (6.0 * d3 - 34.0) / 20.0));
        gateMinThr = 0.0014f;
        gateMaxThr = static_cast<float>(0.012 * d3 + 0.006);
        gateExponent = 1.6f;
        gateOpenCoeff = static_cast<float>(std::exp(-1.0 / (0.0015 * fs)));
        gateCloseCoeff = static_cast<float>(std::exp(-1.0 / (0.04 * fs)));
        gateHoldLength = static_cast<std::int32_t>(0.04 * fs);
    }
    else
    {
        gateThrScale = static_cast<float>(std::pow(10.0, (6.0 * d3 - 48.0) / 20.0));
        gateMinThr = 0.0007f;
        gateMaxThr = 0.0028f;
        gateExponent = 2.0f;
        gateOpenCoeff = static_cast<float>(std::exp(-1.0 / (0.002 * fs)));
        gateCloseCoeff = static_cast<float>(std::exp(-1.0 / (0.25 * fs)));
        gateHoldLength = static_cast<std::int32_t>(0.2 * fs);
    }

    // 13. Doubler.
    const bool wide = params.dbl == 2;
    detuneBase = static_cast<float>((wide ? 0.016 : 0.011) * fs);
    detuneWindow = static_cast<float>(0.022 * fs);
    detuneCents = wide ? 11.0f : 6.0f;
    detuneIncUp = static_cast<float>(1.0 - std::pow(2.0, detuneCents / 1200.0));
    detuneIncDown = static_cast<float>(1.0 - std::pow(2.0, -detuneCents / 1200.0));
    classicBase = static_cast<float>((wide ? 0.024 : 0.012) * fs);
    classicDepth = static_cast<float>((wide ? 0.0022 : 0.0012) * fs);
    adtBaseL = static_cast<float>((wide ? 0.028 : 0.018) * fs);
    adtBaseR = static_cast<float>((wide ? 0.040 : 0.024) * fs);
    adtDepth = static_cast<float>((wide ? 0.0012 : 0.0008) * fs);
    lfo1Inc = static_cast<float>(kTwoPi * 0.13 / fs);
    lfo2Inc = static_cast<float>(kTwoPi * 0.31 / fs);
    adtInc = static_cast<float>(kTwoPi * 0.6 / fs);
    adtDrive = 1.3f;
    onsetAttack = static_cast<float>(std::exp(-1.0 / (0.001 * fs)));
    onsetRelease = static_cast<float>(std::exp(-1.0 / (0.05 * fs)));
    slowCoeff = static_cast<float>(std::exp(-1.0 / (0.2 * fs)));
    onsetHoldLength = static_cast<std::int32_t>(0.045 * fs);
}

// ---------------------------------------------------------------------------------------------------------------

float SodrinEngine::osChain(State& s, float x, float bias, float stageGain) const noexcept
{
    // Each one-pole y += (x - y) c is taken as y (1 - c) + c x, the form the vector core uses.
    const auto onePole = [](float& y, float in, float c) { return y = y * (1.0f - c) + in * c; };
    const float m = onePole(s.millerLp, x, s.millerCoeff);
    const float v = (stageGain - 2.0f) * m + bias;
    const float a = softStage(v, s.prevSoft1, 1.8f);
    const float t = 2.0f * m + a;
    const float h1 = clipStage(t, s.prevClip1, clipLevel);
    const float hp = h1 - onePole(s.couplingLp, h1, s.couplingCoeff);
    const float inter = onePole(s.interLp, 10.0f * hp, s.interLpCoeff);
    const float a2 = softStage(inter, s.prevSoft2, 1.3f);
    const float w = hp + a2;
    const float h2 = clipStage(-w, s.prevClip2, clipLevel);
    const float z = trimDirectGain * h2 + trimLowGain * onePole(s.trimLp, h2, s.trimCoeff);
    const float h3 = clipStage(-z, s.prevClip3, clipLevel);
    return softStage(onePole(s.presenceLp, h3, s.presenceCoeff), s.prevSoft3, 1.75f);
}

void SodrinEngine::osChain4(
    State& s, const std::array<float, 4>& x, float bias, float stageGain, float* out) const noexcept
{
    // A stretch of one sample through the chain's own stretch core, so a sample taken on its own rounds as it
    // would have in a stretch.
    alignas(32) float up[4]{x[0], x[1], x[2], x[3]};
    alignas(32) float core[1][8];
    const MonoLanes lanes{s, up, &bias, core, PairStep{} + stageGain};
    coreParts(lanes, clipLevel, trimDirectGain, trimLowGain, 1);
    std::memcpy(out, up, sizeof up);
}

namespace
{
/** What the front end reads of the engine, copied out once per stretch so none of it is reloaded after each
    store into the stretch. */
struct FrontSettings
{
    float pad, weightGain, envScale, envRelease, envAttack, envSmooth, noiseCoeff, driftGain, biasAmount, sagDepth;

    explicit FrontSettings(const SodrinEngine& e) noexcept
        : pad(e.pad), weightGain(e.weightGain), envScale(e.envScale), envRelease(e.envRelease),
          envAttack(e.envAttack), envSmooth(e.envSmooth), noiseCoeff(e.noiseCoeff), driftGain(e.driftGain),
          biasAmount(e.biasAmount), sagDepth(e.sagDepth)
    {
    }
};

/** A chain's front-end state as a copy for a stretch (`State` has the same members). */
struct FrontRunning
{
    float inLp, inLpCoeff;
    Biquad weightHp;
    float weightLp, weightLpCoeff, envFast, envSlow;
    std::uint32_t noiseState;
    float noise1, noise2, drift;
    Biquad driveShelf;

    FrontRunning() = default;
    explicit FrontRunning(const SodrinEngine::State& s) noexcept
        : inLp(s.inLp), inLpCoeff(s.inLpCoeff), weightHp(s.weightHp), weightLp(s.weightLp),
          weightLpCoeff(s.weightLpCoeff), envFast(s.envFast), envSlow(s.envSlow), noiseState(s.noiseState),
          noise1(s.noise1), noise2(s.noise2), drift(s.drift), driveShelf(s.driveShelf)
    {
    }
    void storeInto(SodrinEngine::State& s) const noexcept
    {
        s.inLp = inLp, s.weightHp.z1 = weightHp.z1, s.weightHp.z2 = weightHp.z2, s.weightLp = weightLp;
        s.envFast = envFast, s.envSlow = envSlow, s.noiseState = noiseState, s.noise1 = noise1, s.noise2 = noise2;
        s.drift = drift, s.driveShelf.z1 = driveShelf.z1, s.driveShelf.z2 = driveShelf.z2;
    }
};

/** The front end up to the upsampler: input conditioning, weight network, sag, drift, drive shelf. Returns the
    drive stage's output; the drift's bias into `bias`. */
template <typename Running>
[[gnu::always_inline]] inline float
frontOn(const FrontSettings& k, Running& s, float x, float inGain, float biasScale, float& bias) noexcept
{
    // Input conditioning and the weight network.
    const float u = x * 5.0f * k.pad;
    tolvane::dsp::glide(s.inLp, u, s.inLpCoeff);
    const float q = (u - s.inLp) * 2.7727301f;
    const float y1 = s.weightHp.process(q);
    tolvane::dsp::glide(s.weightLp, y1, s.weightLpCoeff);
    const float v = k.weightGain * s.weightLp;

    // Sag envelope.
    const float e = std::abs(v) * k.envScale;
    s.envFast = e + (s.envFast - e) * (e <= s.envFast ? k.envRelease : k.envAttack);
    s.envSlow = s.envFast + (s.envSlow - s.envFast) * k.envSmooth;

    // Slow random drift of the bias.
    s.noiseState = tolvane::dsp::xorshift32(s.noiseState);
    const float r = uniform(s.noiseState);
    tolvane::dsp::glide(s.noise1, r, k.noiseCoeff);
    tolvane::dsp::glide(s.noise2, s.noise1, k.noiseCoeff);
    s.drift = s.drift - 0.0006f * s.drift + k.driftGain * s.noise2;
    bias = (0.15f * s.drift + 0.03f) * k.biasAmount * biasScale;

    const float g = 1.0f / (1.0f + s.envSlow * k.sagDepth);
    return g * inGain * s.driveShelf.process(v);
}
} // namespace

[[gnu::always_inline]] inline float
SodrinEngine::frontEnd(State& s, float x, float inGain, float biasScale, float& bias) noexcept
{
    return frontOn(FrontSettings(*this), s, x, inGain, biasScale, bias);
}

template <int C>
void SodrinEngine::frontStretch(const std::array<State*, C>& s, const std::array<Player, C>& player, Stretch& st,
                                int m) noexcept
{
    const FrontSettings settings(*this);
    std::array<FrontRunning, C> running;
    for (int c = 0; c < C; ++c)
        running[static_cast<std::size_t>(c)] = FrontRunning(*s[static_cast<std::size_t>(c)]);
    for (int i = 0; i < m; ++i)
        for (int c = 0; c < C; ++c)
        {
            FrontRunning& r = running[static_cast<std::size_t>(c)];
            const Player& p = player[static_cast<std::size_t>(c)];
            st.w[c][i] = frontOn(settings, r, st.x[c][i], p.inGain, p.biasScale, st.bias[c][i]);
            st.env[c][i] = std::max(r.envFast, r.envSlow);
            st.noise[c][i] = r.noiseState;
        }
    for (int c = 0; c < C; ++c)
        running[static_cast<std::size_t>(c)].storeInto(*s[static_cast<std::size_t>(c)]);
}

[[gnu::always_inline]] inline SodrinEngine::Front
SodrinEngine::front(State& s, float x, float inGain, float biasScale) noexcept
{
    // Up to four times the rate for the core.
    Front f;
    const float w = frontEnd(s, x, inGain, biasScale, f.bias);
    s.oversampling.up(w, f.core.data());
    return f;
}

float SodrinEngine::down(State& s, const float* core) const noexcept
{
    return s.oversampling.down(core) * outputGain;
}

[[gnu::always_inline]] inline float SodrinEngine::tail(State& s, float x, float y, float env, bool cabOn) noexcept
{
    for (Biquad& bq : s.tone)
        y = bq.process(y);
    if (cabOn)
        for (Biquad& bq : s.cabinet)
            y = bq.process(y);
    return afterFilters(s, x, y, env);
}

namespace
{
/** What the part after the filters reads of the engine, copied out once per stretch: kept in locals, none of it
    is reloaded after each store into the dry ring. */
struct GateSettings
{
    std::int32_t gate;
    float peakDecay, thrScale, minThr, maxThr, exponent, closeCoeff, openCoeff, mix;
    std::int32_t holdLength;

    explicit GateSettings(const SodrinEngine& e) noexcept
        : gate(e.params.gate), peakDecay(e.peakDecay), thrScale(e.gateThrScale), minThr(e.gateMinThr),
          maxThr(e.gateMaxThr), exponent(e.gateExponent), closeCoeff(e.gateCloseCoeff), openCoeff(e.gateOpenCoeff),
          mix(e.params.mix), holdLength(e.gateHoldLength)
    {
    }
};

/** A chain's running state of the part after the filters, as a copy for a stretch or the chain's own (`State`
    has the same members). */
struct GateRunning
{
    float dcOut, dcPrevIn, gatePeak, gateGain;
    bool gateOpen;
    std::int32_t gateHold, dryPos;

    explicit GateRunning(const SodrinEngine::State& s) noexcept
        : dcOut(s.dcOut), dcPrevIn(s.dcPrevIn), gatePeak(s.gatePeak), gateGain(s.gateGain), gateOpen(s.gateOpen),
          gateHold(s.gateHold), dryPos(s.dryPos)
    {
    }
    void storeInto(SodrinEngine::State& s) const noexcept
    {
        s.dcOut = dcOut, s.dcPrevIn = dcPrevIn, s.gatePeak = gatePeak, s.gateGain = gateGain, s.gateOpen = gateOpen;
        s.gateHold = gateHold, s.dryPos = dryPos;
    }
};

/** DC blocker, gate and mix on the filters' output y, with the input x and the envelope env. */
template <typename Running>
[[gnu::always_inline]] inline float
afterFiltersOn(const GateSettings& k, Running& s, tolvane::dsp::PowerOfTwoLine<32>& dryRing, float x, float y,
               float env) noexcept
{
    // DC blocker.
    float o = tolvane::dsp::dcBlock(0.9995f, s.dcOut, s.dcPrevIn, y);

    // Noise gate.
    if (k.gate == 0)
        s.gateGain = 1.0f;
    else
    {
        s.gatePeak = env > s.gatePeak ? env : s.gatePeak * k.peakDecay;
        const float thr = std::clamp(s.gatePeak * k.thrScale, k.minThr, k.maxThr);
        const float kk = s.gateOpen ? 0.7071f : 1.4142f;
        const float tk = thr * kk;
        const float ratio = env * env / (tk * tk + env * env + 1e-12f);
        float target = k.exponent == 2.0f ? ratio * ratio : std::pow(ratio, k.exponent); // pow is costly
        if (target > 0.5f)
        {
            s.gateOpen = true;
            s.gateHold = k.holdLength;
        }
        else if (s.gateHold > 0)
        {
            --s.gateHold;
            target = std::max(target, s.gateGain);
        }
        else if (target < 0.25f)
            s.gateOpen = false;
        s.gateGain = target + (s.gateGain - target) * (target <= s.gateGain ? k.closeCoeff : k.openCoeff);
        o *= s.gateGain;
    }

    // Dry/wet mix against the input of 23 samples earlier (the core's latency).
    dryRing[s.dryPos] = x;
    const float dry = dryRing[s.dryPos + 32 - SodrinEngine::kDryDelay];
    s.dryPos = static_cast<std::int32_t>(dryRing.wrap(s.dryPos + 1));
    return dry + (o - dry) * k.mix;
}
} // namespace

[[gnu::always_inline]] inline float SodrinEngine::afterFilters(State& s, float x, float y, float env) noexcept
{
    return afterFiltersOn(GateSettings(*this), s, s.dryRing, x, y, env);
}

float SodrinEngine::back(State& s, float x, const float* core, bool cabOn) noexcept
{
    const float y = down(s, core);
    const float result = tail(s, x, y, std::max(s.envFast, s.envSlow), cabOn);
    if (isNonFinite(result))
    {
        s.resetRunning();
        return 0.0f;
    }
    return result;
}

namespace
{
/** Filters of a cascade side by side in one vector of eight lanes, for C chains (1 or 2): lane C·k + c runs
    filter k of chain c, each filter a sample behind the one before it, so every step moves eight independent
    recurrences by one sample. `f[c]` are chain c's `count` filters (at most 8 / C), `y[c]` its samples, in place.
    Each lane does the arithmetic of `Biquad::processWith` in the same order. */
template <int C>
void cascade(Biquad* const* const* f, int count, float* const* y, int m) noexcept
{
    using V = FloatLanes<2>;
    using I = IntLanes<2>;
    constexpr int kStages = 8 / C;
    V b0, b1, b2, a1, a2, z1, z2;
    I stage;
    const Biquad idle;
    for (int k = 0; k < kStages; ++k)
        for (int c = 0; c < C; ++c)
        {
            const int lane = C * k + c;
            const Biquad& q = k < count ? *f[c][k] : idle;
            b0[lane] = q.b0, b1[lane] = q.b1, b2[lane] = q.b2, a1[lane] = q.a1, a2[lane] = q.a2;
            z1[lane] = q.z1, z2[lane] = q.z2;
            stage[lane] = k;
        }
    const int last = count - 1;
    V out{};
    for (int t = 0; t < m + last; ++t)
    {
        V x;
        if constexpr (C == 1)
            x = __builtin_shufflevector(out, V{t < m ? y[0][t] : 0.0f}, 8, 0, 1, 2, 3, 4, 5, 6);
        else
            x = __builtin_shufflevector(out, V{t < m ? y[0][t] : 0.0f, t < m ? y[1][t] : 0.0f}, 8, 9, 0, 1, 2, 3, 4, 5);
        out = b0 * x + z1;
        const V n1 = b1 * x - a1 * out + z2;
        const V n2 = b2 * x - a2 * out;
        if (t >= last && t < m)
        {
            z1 = n1, z2 = n2;
        }
        else
        {
            // Filling or draining: only the lanes holding a sample of the stretch step their states.
            const I at = t - stage;
            const I valid = (at >= 0) & (at < m);
            z1 = valid ? n1 : z1;
            z2 = valid ? n2 : z2;
        }
        if (t >= last)
            for (int c = 0; c < C; ++c)
                y[c][t - last] = out[C * last + c];
    }
    for (int k = 0; k < count; ++k)
        for (int c = 0; c < C; ++c)
            f[c][k]->z1 = z1[C * k + c], f[c][k]->z2 = z2[C * k + c];
}

/** Chain s's tone filters, then its cabinet's when they are on, into `list`; returns how many. */
int filtersOf(SodrinEngine::State& s, bool cabOn, std::array<Biquad*, 10>& list) noexcept
{
    std::size_t count = 0;
    for (Biquad& bq : s.tone)
        list[count++] = &bq;
    if (cabOn)
        for (Biquad& bq : s.cabinet)
            list[count++] = &bq;
    return static_cast<int>(count);
}

/** The whole cascade of C chains over m samples, in vectors of 8 / C filters. */
template <int C>
void filterChains(const std::array<SodrinEngine::State*, C>& s, bool cabOn, float* const* y, int m) noexcept
{
    std::array<std::array<Biquad*, 10>, C> lists;
    int count = 0;
    for (int c = 0; c < C; ++c)
        count = filtersOf(*s[static_cast<std::size_t>(c)], cabOn, lists[static_cast<std::size_t>(c)]);
    for (int done = 0; done < count; done += 8 / C)
    {
        Biquad* const* f[C];
        for (int c = 0; c < C; ++c)
            f[c] = lists[static_cast<std::size_t>(c)].data() + done;
        cascade<C>(f, std::min(8 / C, count - done), y, m);
    }
}
} // namespace

void SodrinEngine::filterPair(Stretch& st, int m, bool cabOn) noexcept
{
    float* const y[2]{st.y[0], st.y[1]};
    filterChains<2>({&left, &right}, cabOn, y, m);
}

void SodrinEngine::finishChain(
    State& s, Stretch& st, int c, float* out, int m, const Player& player, bool cabOn) noexcept
{
    float* const y[1]{st.y[c]};
    filterChains<1>({&s}, cabOn, y, m);
    gateAndMix(s, st, c, out, m, player, cabOn);
}

void SodrinEngine::gateAndMix(
    State& s, const Stretch& st, int c, float* out, int m, const Player& player, bool cabOn) noexcept
{
    const GateSettings settings(*this);
    GateRunning running(s);
    for (int i = 0; i < m; ++i)
    {
        const float result = afterFiltersOn(settings, running, s.dryRing, st.x[c][i], st.y[c][i], st.env[c][i]);
        if (!isNonFinite(result))
        {
            out[i] = result;
            continue;
        }
        // The chain starts again from rest, as it would have sample by sample: the rest of the stretch, whose
        // first pass ran on the state that failed, goes through the chain again one sample at a time. The drift's
        // noise is not reset, so it goes back to where sample i left it instead of running a stretch ahead.
        s.resetRunning();
        s.noiseState = st.noise[c][i];
        out[i] = 0.0f;
        for (int k = i + 1; k < m; ++k)
            out[k] = ampSample(s, st.x[c][k], player.inGain, player.biasScale, player.stageGain, cabOn);
        return;
    }
    running.storeInto(s);
}

float SodrinEngine::ampSample(State& s, float x, float inGain, float biasScale, float stageGain, bool cabOn) noexcept
{
    const Front f = front(s, x, inGain, biasScale);
    float core[4];
    osChain4(s, f.core, f.bias, stageGain, core);
    return back(s, x, core, cabOn);
}

void SodrinEngine::corePairs(Stretch& st, int m) noexcept
{
    const PairLanes lanes{left,
                          right,
                          {st.up[0], st.up[1]},
                          {st.bias[0], st.bias[1]},
                          st.core,
                          {stageGainL, stageGainR, stageGainL, stageGainR, stageGainL, stageGainR, stageGainL,
                           stageGainR}};
    coreParts(lanes, clipLevel, trimDirectGain, trimLowGain, m);
}

void SodrinEngine::coreAlone(State& s, float stageGain, Stretch& st, int m) noexcept
{
    const MonoLanes lanes{s, st.up[0], st.bias[0], st.core, PairStep{} + stageGain};
    coreParts(lanes, clipLevel, trimDirectGain, trimLowGain, m);
}

void SodrinEngine::upStretch(Stretch& st, int chains, int m) noexcept
{
    for (int c = 0; c < chains; ++c)
        (c == 0 ? left : right).oversampling.up(st.w[c], st.up[c], m);
}

void SodrinEngine::downStretch(Stretch& st, int chains, int m) noexcept
{
    for (int c = 0; c < chains; ++c)
    {
        (c == 0 ? left : right).oversampling.down(st.up[c], st.y[c], m);
        for (int i = 0; i < m; ++i)
            st.y[c][i] *= outputGain;
    }
}

// ---------------------------------------------------------------------------------------------------------------

void SodrinEngine::process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    if (n <= 0)
        return;
    const bool cabOn = params.cab != 0;
    if (params.dbl != 0 && (params.dblmode == 0 || params.dblmode == 2))
        renderDetuneOrAdt(inL, outL, outR, n, cabOn);
    else
        renderSplit(inL, inR, outL, outR, n, cabOn);
}

void SodrinEngine::renderDetuneOrAdt(const float* inL, float* outL, float* outR, int n, bool cabOn) noexcept
{
    const std::int32_t p0 = ampPos;
    ampPos = static_cast<std::int32_t>(Ring::wrap(p0 + n));
    const bool detune = params.dblmode == 0;
    const float window = detuneWindow;
    const float half = 0.5f * window;

    const auto wrap = [window](float phase)
    {
        if (phase >= window)
            phase -= window;
        else if (phase < 0.0f)
            phase += window;
        return phase;
    };
    const auto head = [&](float phase, std::int32_t p)
    {
        const float first = readRing(ampRing, p, phase + detuneBase);
        const float second = readRing(ampRing, p, phase < half ? phase + detuneBase + half : phase + detuneBase - half);
        const float weight = 1.0f - std::abs(2.0f * phase / window - 1.0f);
        return weight * first + (1.0f - weight) * second;
    };

    const Player player{1.0f, 1.0f, stageGainL};
    for (int start = 0; start < n; start += kStretch)
    {
        const int m = std::min(kStretch, n - start);
        Stretch st;
        std::memcpy(st.x[0], inL + start, static_cast<std::size_t>(m) * sizeof(float));
        frontStretch<1>({&left}, {player}, st, m);
        upStretch(st, 1, m);
        coreAlone(left, stageGainL, st, m);
        downStretch(st, 1, m);
        float amp[kStretch];
        finishChain(left, st, 0, amp, m, player, cabOn);
        for (int j = 0; j < m; ++j)
        {
            const int i = start + j;
            const std::int32_t p = p0 + i;
            const float y = amp[j];
            ampRing[p] = y;
            if (detune)
            {
                detunePhaseUp = wrap(detunePhaseUp + detuneIncUp);
                detunePhaseDown = wrap(detunePhaseDown + detuneIncDown);
                outL[i] = (y + head(detunePhaseUp, p)) * 0.70710677f;
                outR[i] = (y + head(detunePhaseDown, p)) * 0.70710677f;
            }
            else
            {
                adtPhase += adtInc;
                if (adtPhase > kTwoPiF)
                    adtPhase -= kTwoPiF;
                const float wow = std::sin(adtPhase) * adtDepth;
                adtRandom = tolvane::dsp::xorshift32(adtRandom);
                const float r1 = uniform(adtRandom);
                adtRandom = tolvane::dsp::xorshift32(adtRandom);
                const float r2 = uniform(adtRandom);
                tolvane::dsp::glide(walkL, r1, 0.02f);
                tolvane::dsp::glide(walkR, r2, 0.02f);
                const float tapL = tapeSaturation(adtDrive * readRing(ampRing, p, 12.0f * walkL + adtBaseL + wow));
                const float tapR = tapeSaturation(adtDrive * readRing(ampRing, p, 12.0f * walkR + adtBaseR - wow));
                outL[i] = (y + tapL) * 0.66f;
                outR[i] = (y + tapR) * 0.66f;
            }
        }
    }
}

void SodrinEngine::renderSplit(const float* inL, const float* inR, float* outL, float* outR, int n, bool cabOn) noexcept
{
    const std::int32_t q0 = inPos;
    inPos = static_cast<std::int32_t>(Ring::wrap(q0 + n));
    for (int i = 0; i < n; ++i)
        inRing[q0 + i] = inL[i];

    // The two chains share nothing: they run side by side, each reading its input before its output is written.
    // A stretch of samples goes through the front ends and cores first, then through the filters, gates and
    // mixes, so the filters' recurrences of successive samples overlap instead of waiting behind each core.
    const Player leftPlayer{1.0f, 1.0f, stageGainL};
    if (params.dbl == 0)
    {
        const Player rightPlayer{1.0f, 1.0f, stageGainR};
        for (int start = 0; start < n; start += kStretch)
        {
            const int m = std::min(kStretch, n - start);
            Stretch st;
            std::memcpy(st.x[0], inL + start, static_cast<std::size_t>(m) * sizeof(float));
            std::memcpy(st.x[1], inR + start, static_cast<std::size_t>(m) * sizeof(float));
            frontStretch<2>({&left, &right}, {leftPlayer, rightPlayer}, st, m);
            upStretch(st, 2, m);
            corePairs(st, m);
            downStretch(st, 2, m);
            filterPair(st, m, cabOn);
            gateAndMix(left, st, 0, outL + start, m, leftPlayer, cabOn);
            gateAndMix(right, st, 1, outR + start, m, rightPlayer, cabOn);
        }
        return;
    }

    // Classic: a second player who plays the same notes again, a little late and never twice alike.
    const Player rightPlayer{0.93f, 1.35f, stageGainR};
    for (int start = 0; start < n; start += kStretch)
    {
        const int m = std::min(kStretch, n - start);
        Stretch st;
        for (int j = 0; j < m; ++j)
        {
            const std::int32_t p = q0 + start + j;
            const float a = std::abs(inRing[p]);
            onsetFast = a + (onsetFast - a) * (a <= onsetFast ? onsetRelease : onsetAttack);
            if (onsetHold > 0)
                --onsetHold;
            else if (onsetFast > 0.01f && onsetFast > 2.5f * onsetSlow)
            {
                onsetRandom = tolvane::dsp::xorshift32(onsetRandom);
                wobbleTarget = uniform(onsetRandom);
                onsetHold = onsetHoldLength;
            }
            onsetSlow = onsetFast + (onsetSlow - onsetFast) * slowCoeff;
            wobble += std::clamp((wobbleTarget - wobble) * 0.002f, -0.02f, 0.02f);
            lfo1Phase += lfo1Inc;
            if (lfo1Phase > kTwoPiF)
                lfo1Phase -= kTwoPiF;
            lfo2Phase += lfo2Inc;
            if (lfo2Phase > kTwoPiF)
                lfo2Phase -= kTwoPiF;
            const float delay =
                (0.15f * std::sin(lfo1Phase) + 0.1f * std::sin(lfo2Phase) + wobble) * classicDepth + classicBase;
            st.x[0][j] = inL[start + j];
            st.x[1][j] = readRing(inRing, p, delay);
        }
        frontStretch<2>({&left, &right}, {leftPlayer, rightPlayer}, st, m);
        upStretch(st, 2, m);
        corePairs(st, m);
        downStretch(st, 2, m);
        filterPair(st, m, cabOn);
        gateAndMix(left, st, 0, outL + start, m, leftPlayer, cabOn);
        gateAndMix(right, st, 1, outR + start, m, rightPlayer, cabOn);
    }
}

} // namespace sodrin
