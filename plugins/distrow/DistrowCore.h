#pragma once

/** Distrow's oversampled core on both channels side by side, for DistrowEngine.cpp alone: the pair of lanes one
    step of `DistrowEngine::osChain` takes, the clippers written once for one step and for four, the stage filters
    two to a vector, and the staged run of a chunk's steps. Each lane's arithmetic is the one a step takes alone,
    whichever way the steps are grouped. */

#include "dsp/Lanes.h"
#include "dsp/Unfused.h"
#include "plugins/distrow/DistrowEngine.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <immintrin.h>

namespace distrow::oversampled
{

// The oversampled core on both channels side by side: lane 0 the left, lane 1 the right (the other two lanes idle),
// the branches made selects. Every product that is fused with a sum is fused by hand, so the arithmetic is the same
// at every optimisation level and whatever the compiler would have fused.
using Floats = float __attribute__((vector_size(16)));
using Doubles = double __attribute__((vector_size(16)));
using Mask = std::int32_t __attribute__((vector_size(16)));
// Four steps of the pair at once, left and right alternating: what the clippers take when a block runs in stages.
using tolvane::dsp::Floats8;
using tolvane::dsp::fused;
using tolvane::dsp::loadFloats8;
using tolvane::dsp::storeFloats8;

inline Floats pairOf(float l, float r) noexcept
{
    return Floats{l, r, 0.0f, 0.0f};
}

inline Floats magnitude(Floats x) noexcept
{
    return reinterpret_cast<Floats>(reinterpret_cast<Mask>(x) & 0x7fffffff);
}

inline Floats squareRoot(Floats x) noexcept
{
    return _mm_sqrt_ps(x);
}

inline Floats8 squareRoot(Floats8 x) noexcept
{
    return _mm256_sqrt_ps(x);
}

/** The one-pole step of `tolvane::dsp::glide`, its product fused with the sum; `c` spread over the lanes. */
inline Floats glide(Floats state, Floats target, Floats c) noexcept
{
    return _mm_fmadd_ps(target - state, c, state);
}

inline Floats spread(float c) noexcept
{
    return Floats{c, c, c, c};
}

/** What the core's one-poles, envelope, ghost and blends take from the engine, spread over the lanes once for a
    run of steps, in the forms the steps use them. */
struct Shares
{
    Floats coupling, alpha, ghost, ghostGain, direct, attack, release, bias, blend;
    float diodeDirect, diodeBlend, diodeUp, diodeDown;
    bool ghostOn, diodeOn;

    explicit Shares(const DistrowEngine& e) noexcept
        : coupling(Floats{} + e.couplingCoeff), alpha(spread(e.alpha)), ghost(Floats{} + e.ghostCoeff),
          ghostGain(Floats{} + 2.2f * e.ghostMix), direct(spread(1.0f - e.ghostMix)), attack(Floats{} + e.biasAttack),
          release(Floats{} + e.biasRelease), bias(spread(e.fuzzBias)), blend(Floats{} + e.blendCoeff),
          diodeDirect(1.0f - e.diodeBlend), diodeBlend(e.diodeBlend), diodeUp(e.diodeKneeUp),
          diodeDown(e.diodeKneeDown), ghostOn(e.ghostMix > 0.0f), diodeOn(e.diodeOn)
    {
    }
};

/** One step of the pair from the interleaved step buffer (left, right), and back. */
inline Floats loadPair(const float* p) noexcept
{
    return reinterpret_cast<Floats>(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))); // the others 0
}

inline void storePair(float* p, Floats v) noexcept
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), reinterpret_cast<__m128i>(v));
}


/** Each lane's previous step: `current` moved on by one pair, the last pair of `older` coming in first. */
inline Floats8 previousStep(Floats8 older, Floats8 current) noexcept
{
    const __m256i straddle = _mm256_castps_si256(_mm256_permute2f128_ps(older, current, 0x21));
    return reinterpret_cast<Floats8>(_mm256_alignr_epi8(_mm256_castps_si256(current), straddle, 8));
}

// The antiderivative clippers, written once for one step of the pair and for four: the antiderivative of an input,
// and the step from the previous input p (antiderivative fp) to x (fx). Hard: limits +c and −m; soft: knee `up`
// for x ≥ 0 and `down` below.
template <typename V>
V hardAntiderivative(V x, float c, float m) noexcept
{
    const V above = c * x - 0.5f * c * c;
    const V below = -m * x - 0.5f * m * m;
    const V inside = 0.5f * x * x;
    return x > c ? above : (x < -m ? below : inside);
}

/** The lanes whose step from p to x is too short for the difference quotient: they take the curve at the
    midpoint instead. */
template <typename V>
auto nearlyEqual(V dx) noexcept
{
    return (dx < clip::kNearlyEqual) & (dx > -clip::kNearlyEqual);
}

template <typename V>
V hardMidpoint(V x, V p, float c, float m) noexcept
{
    const V mid = 0.5f * (x + p);
    return mid > c ? V{} + c : (mid < -m ? V{} - m : mid);
}

template <typename V>
V hardStep(V x, V fx, V p, V fp, float c, float m) noexcept
{
    const V dx = x - p;
    const V midClipped = hardMidpoint(x, p, c, m);
    const V slope = (fx - fp) / dx;
    return nearlyEqual(dx) ? midClipped : slope;
}

template <typename V>
V softAntiderivative(V x, float up, float down) noexcept
{
    const V k = x >= 0.0f ? V{} + up : V{} + down;
    const V r = x / k;
    return k * k * (squareRoot(1.0f + r * r) - 1.0f);
}

template <typename V>
V softMidpoint(V x, V p, float up, float down) noexcept
{
    const V mid = 0.5f * (x + p);
    const V km = mid >= 0.0f ? V{} + up : V{} + down;
    const V rm = mid / km;
    return mid / squareRoot(1.0f + rm * rm);
}

template <typename V>
V softStep(V x, V fx, V p, V fp, float up, float down) noexcept
{
    const V dx = x - p;
    const V midCurve = softMidpoint(x, p, up, down);
    const V slope = (fx - fp) / dx;
    return nearlyEqual(dx) ? midCurve : slope;
}

/** A clipper's memory over four steps of the pair: the last step's input and antiderivative in the top pair. */
struct FourMemory
{
    Floats8 input, antiderivative;
};

// Over four steps each lane still takes one of the two forms of `hardStep` and `softStep`, but a form no lane takes
// is not worked out: while playing, steps nearly equal to the last are few, and in silence every step is one.
inline Floats8 hardFour(Floats8 x, FourMemory& last, float c, float m) noexcept
{
    const Floats8 fx = hardAntiderivative(x, c, m);
    const Floats8 p = previousStep(last.input, x), fp = previousStep(last.antiderivative, fx);
    last = {x, fx};
    const Floats8 dx = x - p;
    const auto near = nearlyEqual(dx);
    if (_mm256_movemask_ps(reinterpret_cast<__m256>(near)) == 0xff)
        return hardMidpoint(x, p, c, m);
    return near ? hardMidpoint(x, p, c, m) : (fx - fp) / dx;
}

inline Floats8 softFour(Floats8 x, FourMemory& last, float up, float down) noexcept
{
    const Floats8 fx = softAntiderivative(x, up, down);
    const Floats8 p = previousStep(last.input, x), fp = previousStep(last.antiderivative, fx);
    last = {x, fx};
    const Floats8 dx = x - p;
    const auto near = nearlyEqual(dx);
    const int nearLanes = _mm256_movemask_ps(reinterpret_cast<__m256>(near));
    if (nearLanes == 0)
        return (fx - fp) / dx;
    if (nearLanes == 0xff)
        return softMidpoint(x, p, up, down);
    return near ? softMidpoint(x, p, up, down) : (fx - fp) / dx;
}

using Doubles4 = double __attribute__((vector_size(32)));

/** Two stage filters side by side in four lanes, the first one's pair low and the other's high, so one step of
    each is one vector step. */
struct FilterPair
{
    Doubles4 b0, b1, b2, b3, a1, a2, a3, s1, s2, s3;

    /** Four lanes in (two pairs), four out: `CorePair::stage` on each pair. */
    Floats step(Floats x) noexcept
    {
        const Doubles4 xd = _mm256_cvtps_pd(x);
        const Doubles4 y = _mm256_fmadd_pd(b0, xd, s1);
        s1 = _mm256_fmsub_pd(b1, xd, a1 * y) + s2;
        s2 = _mm256_fmsub_pd(b2, xd, a2 * y) + s3;
        s3 = _mm256_fmsub_pd(b3, xd, a3 * y);
        return _mm256_cvtpd_ps(y);
    }
};

inline Doubles4 joined(Doubles low, Doubles high) noexcept
{
    return _mm256_set_m128d(high, low);
}

/** `low` with the pair at `p` in its upper lanes. */
inline Floats withUpper(Floats low, const float* p) noexcept
{
    return _mm_loadh_pi(low, reinterpret_cast<const __m64*>(p));
}

inline void storeUpper(float* p, Floats v) noexcept
{
    _mm_storeh_pi(reinterpret_cast<__m64*>(p), v);
}

/** The upper pair of `v` in the lower lanes, the other lanes 0. */
inline Floats upperPair(Floats v) noexcept
{
    return _mm_movehl_ps(Floats{}, v);
}

/** The state `osChain` steps, of both channels: filter states, one-pole memories and clipper memories. */
struct CorePair
{
    std::array<Doubles, 4> b0, b1, b2, b3, a1, a2, a3, s1, s2, s3;
    Floats couplingLp, ghostLp, biasEnvelope, softLp, diodeLp;
    std::array<Floats, 6> clipInput, clipAntiderivative;

    void load(const DistrowEngine::State& l, const DistrowEngine::State& r) noexcept
    {
        for (std::size_t i = 0; i < 4; ++i)
        {
            const IIR3& f = l.stages[i];
            const IIR3& g = r.stages[i];
            b0[i] = Doubles{f.b0, g.b0};
            b1[i] = Doubles{f.b1, g.b1};
            b2[i] = Doubles{f.b2, g.b2};
            b3[i] = Doubles{f.b3, g.b3};
            a1[i] = Doubles{f.a1, g.a1};
            a2[i] = Doubles{f.a2, g.a2};
            a3[i] = Doubles{f.a3, g.a3};
            s1[i] = Doubles{f.s1, g.s1};
            s2[i] = Doubles{f.s2, g.s2};
            s3[i] = Doubles{f.s3, g.s3};
        }
        couplingLp = pairOf(l.couplingLp, r.couplingLp);
        ghostLp = pairOf(l.ghostLp, r.ghostLp);
        biasEnvelope = pairOf(l.biasEnvelope, r.biasEnvelope);
        softLp = pairOf(l.softLp, r.softLp);
        diodeLp = pairOf(l.diodeLp, r.diodeLp);
        for (std::size_t i = 0; i < 6; ++i)
        {
            clipInput[i] = pairOf(l.clipMemory[i].input, r.clipMemory[i].input);
            clipAntiderivative[i] = pairOf(l.clipMemory[i].antiderivative, r.clipMemory[i].antiderivative);
        }
    }

    /** Lane `k`'s running state back into `s` (the coefficients are the state's own and stay). */
    void store(DistrowEngine::State& s, int k) const noexcept
    {
        for (std::size_t i = 0; i < 4; ++i)
        {
            s.stages[i].s1 = s1[i][k];
            s.stages[i].s2 = s2[i][k];
            s.stages[i].s3 = s3[i][k];
        }
        s.couplingLp = couplingLp[k];
        s.ghostLp = ghostLp[k];
        s.biasEnvelope = biasEnvelope[k];
        s.softLp = softLp[k];
        s.diodeLp = diodeLp[k];
        for (std::size_t i = 0; i < 6; ++i)
        {
            s.clipMemory[i].input = clipInput[i][k];
            s.clipMemory[i].antiderivative = clipAntiderivative[i][k];
        }
    }

    Floats stage(std::size_t i, Floats x) noexcept
    {
        const Doubles xd = _mm_cvtps_pd(x); // lanes 0 and 1 widened
        // `IIR3::step`, each feed-forward product fused with its sum, the feedback products rounded apart.
        const Doubles y = _mm_fmadd_pd(b0[i], xd, s1[i]);
        s1[i] = _mm_fmsub_pd(b1[i], xd, a1[i] * y) + s2[i];
        s2[i] = _mm_fmsub_pd(b2[i], xd, a2[i] * y) + s3[i];
        s3[i] = _mm_fmsub_pd(b3[i], xd, a3[i] * y);
        return _mm_cvtpd_ps(y); // narrowed into lanes 0 and 1, the others 0
    }

    Floats hard(Floats x, std::size_t i, float c, float m) noexcept
    {
        const Floats fx = hardAntiderivative(x, c, m);
        const Floats y = hardStep(x, fx, clipInput[i], clipAntiderivative[i], c, m);
        clipInput[i] = x;
        clipAntiderivative[i] = fx;
        return y;
    }

    Floats soft(Floats x, std::size_t i, float up, float down) noexcept
    {
        const Floats fx = softAntiderivative(x, up, down);
        const Floats y = softStep(x, fx, clipInput[i], clipAntiderivative[i], up, down);
        clipInput[i] = x;
        clipAntiderivative[i] = fx;
        return y;
    }

    /** Stage filters `low` and `high` side by side, and their states back. */
    FilterPair paired(std::size_t low, std::size_t high) const noexcept
    {
        return {joined(b0[low], b0[high]), joined(b1[low], b1[high]), joined(b2[low], b2[high]),
                joined(b3[low], b3[high]), joined(a1[low], a1[high]), joined(a2[low], a2[high]),
                joined(a3[low], a3[high]), joined(s1[low], s1[high]), joined(s2[low], s2[high]),
                joined(s3[low], s3[high])};
    }

    void unpair(const FilterPair& f, std::size_t low, std::size_t high) noexcept
    {
        s1[low] = _mm256_castpd256_pd128(f.s1);
        s2[low] = _mm256_castpd256_pd128(f.s2);
        s3[low] = _mm256_castpd256_pd128(f.s3);
        s1[high] = _mm256_extractf128_pd(f.s1, 1);
        s2[high] = _mm256_extractf128_pd(f.s2, 1);
        s3[high] = _mm256_extractf128_pd(f.s3, 1);
    }

    /** Clipper `i`'s memory widened to four steps, and back. */
    FourMemory widen(std::size_t i) const noexcept
    {
        const Floats p = clipInput[i], f = clipAntiderivative[i];
        return {Floats8{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, p[0], p[1]},
                Floats8{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, f[0], f[1]}};
    }

    void narrow(std::size_t i, const FourMemory& last) noexcept
    {
        clipInput[i] = pairOf(last.input[6], last.input[7]);
        clipAntiderivative[i] = pairOf(last.antiderivative[6], last.antiderivative[7]);
    }

    /** From the first clipper's output to stage 2's input: the coupling high-pass and fuzz control, and the
        ghost. */
    Floats driveIn(const Shares& e, Floats x) noexcept
    {
        couplingLp = glide(couplingLp, x, e.coupling);
        x = (x - couplingLp) * e.alpha;

        if (e.ghostOn)
        {
            const Floats r = magnitude(x);
            ghostLp = glide(ghostLp, r, e.ghost);
            x = _mm_fmadd_ps(r - ghostLp, e.ghostGain, e.direct * x);
        }
        return x;
    }

    /** From stage 2's output to the soft clipper's input: the dynamic bias and the soft clipper's low-pass (left
        in `softLp`). */
    Floats driveOut(const Shares& e, Floats x) noexcept
    {
        const Floats env = magnitude(x);
        const Floats coef = env > biasEnvelope ? e.attack : e.release;
        biasEnvelope = _mm_fmadd_ps(biasEnvelope - env, coef, env);
        // Rounded apart from the sum, as when the bias is worked out on its own below 1 and is fuzzBias above.
        x += tolvane::dsp::unfused(e.bias * (biasEnvelope < 1.0f ? biasEnvelope : Floats{} + 1.0f));

        softLp = glide(softLp, x, e.blend);
        return x;
    }

    /** From the first clipper's output to the soft clipper's input. */
    Floats drive(const Shares& e, Floats x) noexcept { return driveOut(e, stage(1, driveIn(e, x))); }

    /** One sample of the core on both lanes (`DistrowEngine::osChain`). */
    Floats chain(const DistrowEngine& engine, Floats x) noexcept
    {
        const Shares e(engine);
        x = stage(0, x);
        x = hard(x, 0, 3.311744f, 5.1671176f);
        x = drive(e, x);
        x = fused(Floats{} + (1.0f - 0.071f), soft(x, 1, 0.25f, 0.245f), 0.071f * softLp);
        x = hard(x, 2, 4.610211f, 4.144473f);

        x = stage(2, x);
        if (e.diodeOn)
        {
            diodeLp = glide(diodeLp, x, e.blend);
            x = fused(Floats{} + e.diodeDirect, soft(x, 3, e.diodeUp, e.diodeDown), e.diodeBlend * diodeLp);
        }
        x = hard(x, 4, 3.8f, 4.4f);

        x = stage(3, x);
        x *= -3.8549304f;
        return hard(x, 5, 2.6f, 4.5f);
    }

    /** `chain` over `steps` steps of the pair in place (`x` holds them interleaved, left first; `steps` a
        multiple of 4), run in stages, each lane taking the arithmetic `chain` does. The four stage filters and the
        one-poles and envelope around them are recurrences, each waiting on its own last step; the clippers between
        them are not, and run four steps at a time. So the steps go in spans, five recurrences side by side, each
        a span behind the one before it: the first filter; the coupling high-pass, ghost and second filter; the
        bias envelope and soft clipper's low-pass; the third filter with the diode's low-pass; the tone stack. The
        clippers after each then take the span it has just done. `softShare` and `diodeShare` are room for the
        blend low-passes' values, as many floats as `x`. */
    void run(const DistrowEngine& engine,
             float* __restrict x,
             float* __restrict softShare,
             float* __restrict diodeShare,
             int steps) __restrict noexcept
    {
        const Shares e(engine);
        constexpr int kSpan = 16; // floats: eight steps of the pair
        constexpr int kStages = 5;
        const int n = 2 * steps;
        const int spans = (n + kSpan - 1) / kSpan;
        const auto from = [](int j) { return j * kSpan; };
        const auto to = [n](int j) { return std::min(n, (j + 1) * kSpan); };
        const auto inRange = [spans](int j) { return j >= 0 && j < spans; };

        const auto first = [&](int t) { storePair(x + t, stage(0, loadPair(x + t))); };
        const auto second = [&](int t) { storePair(x + t, stage(1, driveIn(e, loadPair(x + t)))); };
        const auto bias = [&](int t)
        {
            storePair(x + t, driveOut(e, loadPair(x + t)));
            storePair(softShare + t, softLp);
        };
        const auto third = [&](int t)
        {
            const Floats v = stage(2, loadPair(x + t));
            if (e.diodeOn)
            {
                diodeLp = glide(diodeLp, v, e.blend);
                storePair(diodeShare + t, diodeLp);
            }
            storePair(x + t, v);
        };
        const auto tone = [&](int t) { storePair(x + t, stage(3, loadPair(x + t))); };

        FourMemory memory[6];
        for (std::size_t i = 0; i < 6; ++i)
            memory[i] = widen(i);

        // Side by side the four filters go two to a vector: the first with the third, the second with the tone
        // stack.
        FilterPair oddOnes{}, evenOnes{};
        bool inPairs = false;
        for (int j = 0; j < spans + kStages - 1; ++j)
        {
            if (j >= kStages - 1 && j < spans && to(j) - from(j) == kSpan)
            {
                if (!inPairs)
                {
                    oddOnes = paired(0, 2);
                    evenOnes = paired(1, 3);
                    inPairs = true;
                }
                float* const x0 = x + from(j);
                float* const x1 = x + from(j - 1);
                float* const x2 = x + from(j - 2);
                float* const x3 = x + from(j - 3);
                float* const x4 = x + from(j - 4);
                for (int t = 0; t < kSpan; t += 2)
                {
                    const Floats y03 = oddOnes.step(withUpper(loadPair(x0 + t), x3 + t));
                    storePair(x0 + t, y03);
                    if (e.diodeOn)
                    {
                        diodeLp = glide(diodeLp, upperPair(y03), e.blend);
                        storePair(diodeShare + from(j - 3) + t, diodeLp);
                    }
                    storeUpper(x3 + t, y03);

                    const Floats y14 = evenOnes.step(withUpper(driveIn(e, loadPair(x1 + t)), x4 + t));
                    storePair(x1 + t, y14);
                    storeUpper(x4 + t, y14);

                    storePair(x2 + t, driveOut(e, loadPair(x2 + t)));
                    storePair(softShare + from(j - 2) + t, softLp);
                }
            }
            else
            {
                if (inPairs)
                {
                    unpair(oddOnes, 0, 2);
                    unpair(evenOnes, 1, 3);
                    inPairs = false;
                }
                // Filling and draining, and a short last span: each on its own.
                if (inRange(j))
                    for (int t = from(j); t < to(j); t += 2)
                        first(t);
                if (inRange(j - 1))
                    for (int t = from(j - 1); t < to(j - 1); t += 2)
                        second(t);
                if (inRange(j - 2))
                    for (int t = from(j - 2); t < to(j - 2); t += 2)
                        bias(t);
                if (inRange(j - 3))
                    for (int t = from(j - 3); t < to(j - 3); t += 2)
                        third(t);
                if (inRange(j - 4))
                    for (int t = from(j - 4); t < to(j - 4); t += 2)
                        tone(t);
            }

            if (inRange(j))
                for (int t = from(j); t < to(j); t += 8)
                    storeFloats8(x + t, hardFour(loadFloats8(x + t), memory[0], 3.311744f, 5.1671176f));
            if (inRange(j - 2))
                for (int t = from(j - 2); t < to(j - 2); t += 8)
                {
                    Floats8 v = softFour(loadFloats8(x + t), memory[1], 0.25f, 0.245f);
                    v = fused(Floats8{} + (1.0f - 0.071f), v, 0.071f * loadFloats8(softShare + t));
                    storeFloats8(x + t, hardFour(v, memory[2], 4.610211f, 4.144473f));
                }
            if (inRange(j - 3))
                for (int t = from(j - 3); t < to(j - 3); t += 8)
                {
                    Floats8 v = loadFloats8(x + t);
                    if (e.diodeOn)
                        v = fused(Floats8{} + e.diodeDirect, softFour(v, memory[3], e.diodeUp, e.diodeDown),
                                  e.diodeBlend * loadFloats8(diodeShare + t));
                    storeFloats8(x + t, hardFour(v, memory[4], 3.8f, 4.4f));
                }
            if (inRange(j - 4))
                for (int t = from(j - 4); t < to(j - 4); t += 8)
                    storeFloats8(x + t, hardFour(loadFloats8(x + t) * -3.8549304f, memory[5], 2.6f, 4.5f));
        }

        if (inPairs)
        {
            unpair(oddOnes, 0, 2);
            unpair(evenOnes, 1, 3);
        }
        for (std::size_t i = 0; i < 6; ++i)
            if (i != 3 || e.diodeOn)
                narrow(i, memory[i]);
    }
};

} // namespace distrow::oversampled
