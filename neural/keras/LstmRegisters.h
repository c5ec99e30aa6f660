#pragma once

#include "neural/keras/Kernels.h"
#include "neural/nam/WideSimd.h"

#include <cstddef>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

/** LSTM steps with the state held in registers, on 8- and 16-float vectors (GCC vector extensions), shared by
    the AIDA-X and Proteus twins (neural/keras/RegisterSteps.h) and the NAM LSTM (neural/nam/LstmSteps.h).

    A step is one chain: h(t-1) -> gate sums -> activations -> cell -> tanh -> h(t); on a core that runs one
    recurrence little else fills the gaps, so both its length and its instruction count set the speed. What
    shortens it:
    - the weights by row (one row per input and hidden unit), the four gates side by side: one pass over h(t-1)
      leaves all the gate sums in registers;
    - the input term (bias + W_x x(t)) made beside the chain, from x(t) alone;
    - each gate sum split into S partial sums over alternating hidden units, added pairwise at the end;
    - the i, f and o rows stored halved, so each sigmoid is the tanh form at z / 2: 0.5 + 0.5 n / d, taken as
      the single quotient (n + d) / 2d, the 1/2 folded into the Newton step;
    - every quotient from the reciprocal estimate and one Newton step, which waits for the estimate only once
      (the divider takes a new division only every few cycles);
    - h = o tanh c as the one quotient (o x) P / Q, o x made while P and Q are;
    - the activations in the order the cell update waits for them (the core takes the oldest ready work first);
    - h and c in registers for a whole block.

    The activations are the Keras engine's rational tanh (kernels::tanh), within about 4e-7 of tanh and 2e-7 of
    the sigmoid in floats with either reciprocal estimate. 16-float vectors are only used inside functions
    compiled for AVX-512 (chosen at run time): the helpers here are always inlined into them. */
/** The NAM engine's AVX-512 build switches: one set of target instructions for both engines. A function marked
    NEURAL_KERAS_AVX512 is called only after kernels::wideVectorsAvailable() said yes. */
#define NEURAL_KERAS_AVX512_PATH NEURAL_NAM_HAS_AVX512_PATH
#define NEURAL_KERAS_AVX512 NEURAL_NAM_AVX512

/** Marks the lambdas of the kernels as always inlined (unrolled code must not become calls). */
#define NEURAL_KERAS_INLINE __attribute__((always_inline))

namespace neural::keras::registers
{

// The vector types and their loads and stores are the NAM engine's (one set of vector basics for both).
using neural::nam::wide::load;
using neural::nam::wide::store;
using neural::nam::wide::V16;
using neural::nam::wide::V8;

/** Floats in a vector. */
template <class V>
inline constexpr int lanesOf = neural::nam::wide::Traits<V>::lanes;

/** The integer vector of the same shape. */
template <class V>
using IntOf = typename neural::nam::wide::Traits<V>::Int;

/** x in every lane (a broadcast; adding x to a zero vector would cost an addition). */
template <class V>
inline V splatOf(float x) noexcept
{
    return __builtin_shuffle(V{x}, IntOf<V>{});
}

/** Lane K of v in every lane. */
template <class V, int K>
inline V laneOf(V v) noexcept
{
    return __builtin_shuffle(v, IntOf<V>{} + K);
}

inline V8 fma(V8 a, V8 b, V8 c) noexcept
{
#if defined(__FMA__)
    return (V8)_mm256_fmadd_ps((__m256)a, (__m256)b, (__m256)c);
#else
    return a * b + c;
#endif
}

/** Only reached inside functions compiled for AVX-512 (the intrinsic's target check would refuse the generic
    template it is inlined through). */
inline V16 fma(V16 a, V16 b, V16 c) noexcept
{
    return a * b + c; // contracted to one instruction (GCC's default for C++)
}

/** The instructions a kernel may use beyond AVX2 and FMA: with Evex, the AVX-512 ones (also on 8-float
    vectors, which keep the core at the clock of 256-bit work, where 512-bit multiply-adds lower it by about a
    quarter). 16-float vectors always take the AVX-512 forms. Inline assembly: the intrinsics would refuse the
    generic templates they are inlined through. */
template <bool Evex>
struct Isa
{
    /** 1 / b to about 12 bits (AVX) or 14 bits (AVX-512). */
    static V8 reciprocalEstimate(V8 b) noexcept
    {
#if defined(__x86_64__) && defined(__GNUC__)
        if constexpr (Evex)
        {
            V8 r;
            asm("vrcp14ps %1, %0" : "=v"(r) : "v"(b));
            return r;
        }
#endif
#if defined(__AVX__)
        return (V8)_mm256_rcp_ps((__m256)b);
#else
        return 1.0f / b;
#endif
    }

    static V16 reciprocalEstimate(V16 b) noexcept
    {
#if defined(__x86_64__) && defined(__GNUC__)
        V16 r;
        asm("vrcp14ps %1, %0" : "=v"(r) : "v"(b));
        return r;
#else
        return 1.0f / b;
#endif
    }

    /** x clamped to [-limit, limit] (limit > 0) and the square of that: AVX-512 clamps in one instruction (the
        smaller magnitude with x's sign) and squares the result, AVX2 squares and clamps beside the clamp, as
        short either way. */
    template <class V>
    static void clampWithSquare(V x, float limit, V& clamped, V& square) noexcept
    {
#if defined(__x86_64__) && defined(__GNUC__)
        if constexpr (Evex || lanesOf<V> == 16)
        {
            asm("vrangeps $2, %2, %1, %0" : "=v"(clamped) : "v"(x), "v"(splatOf<V>(limit)));
            square = clamped * clamped;
            return;
        }
#endif
#if defined(__AVX__)
        if constexpr (lanesOf<V> == 8)
        {
            square = (V8)_mm256_min_ps((__m256)(x * x), (__m256)splatOf<V8>(limit * limit));
            clamped =
                (V8)_mm256_min_ps(_mm256_max_ps((__m256)x, (__m256)splatOf<V8>(-limit)), (__m256)splatOf<V8>(limit));
            return;
        }
#endif
        clamped = x < -limit ? splatOf<V>(-limit) : (x > limit ? splatOf<V>(limit) : x);
        square = clamped * clamped;
    }

    /** a / b through the reciprocal estimate r and one Newton step, q (2 - b r) with q = a r: a few ulp (with
        the 12-bit estimate about 1.3e-7 relative). The product and the residual 1 - b r are made side by side,
        so the step adds two multiply-adds after the estimate. */
    template <class V>
    static V quotient(V a, V b) noexcept
    {
        const V r = reciprocalEstimate(b);
        const V q = a * r;
        const V e = fma(-b, r, splatOf<V>(1.0f));
        return fma(q, e, q);
    }

    /** a / 2b the same way, the 1/2 folded into the residual: q (1 - b r / 2) with q = a r. -b/2 is made beside
        the estimate, so this is as short as quotient(). */
    template <class V>
    static V halfQuotient(V a, V b) noexcept
    {
        const V r = reciprocalEstimate(b);
        const V q = a * r;
        const V e = fma(b * splatOf<V>(-0.5f), r, splatOf<V>(1.0f));
        return q * e;
    }
};

/** tanh x = factor * numerator / denominator, as a tanh form gives it. */
template <class V>
struct TanhParts
{
    V factor, numerator, denominator;
};

/** The rational tanh of the Keras engine, x P(x^2) / Q(x^2) on |x| <= 8 (kernels::tanh's constants), its
    polynomials as few steps deep as Estrin's scheme. No exponential: short latency. A tanh form names the
    instructions it may use (Isa) and gives the parts of tanh x (of). */
template <class InstructionSet>
struct KerasTanh
{
    using Isa = InstructionSet;

    template <class V>
    static TanhParts<V> of(V x) noexcept
    {
        namespace k = neural::keras::kernels;
        V clamped, t;
        Isa::clampWithSquare(x, k::kTanhClamp, clamped, t);
        // (1 + c1 t) + t^2 ((c2 + c3 t) + c4 t^2): as few steps deep as Estrin's scheme, without t^4.
        const V t2 = t * t;
        const V p = fma(fma(splatOf<V>(k::kTanhP4), t2, fma(splatOf<V>(k::kTanhP3), t, splatOf<V>(k::kTanhP2))), t2,
                        fma(splatOf<V>(k::kTanhP1), t, splatOf<V>(1.0f)));
        const V q = fma(fma(splatOf<V>(k::kTanhQ4), t2, fma(splatOf<V>(k::kTanhQ3), t, splatOf<V>(k::kTanhQ2))), t2,
                        fma(splatOf<V>(k::kTanhQ1), t, splatOf<V>(1.0f)));
        return {clamped, p, q};
    }
};

/** The Keras engine's rational tanh as KerasTanh gives it, its polynomials evaluated as products of their linear
    factors (kernels::kTanhPRoots): the factors side by side, then two levels of products, where Estrin's scheme takes
    t, t^2 and two multiply-adds in turn (about 3 cycles shorter, measured). A factor t + r is either an addition
    to t (on the adders, beside the multipliers) or, for the first Fused of each polynomial, the multiply-add
    x x + r, one step shorter than the square and the addition (for a tanh the multipliers have to themselves). */
template <class InstructionSet, int Fused>
struct FactoredKerasTanh
{
    using Isa = InstructionSet;

    /** x x + r as one multiply-add (on 16-float vectors the compiler would take x x from the square and add). */
    template <class V>
    [[gnu::always_inline]] static V squarePlus(V x, float r) noexcept
    {
#if defined(__x86_64__) && defined(__GNUC__)
        if constexpr (lanesOf<V> == 16)
        {
            V y = x;
            asm("vfmadd213ps %2, %1, %0" : "+v"(y) : "v"(x), "v"(splatOf<V>(r)));
            return y;
        }
#endif
        return fma(x, x, splatOf<V>(r));
    }

    template <class V>
    [[gnu::always_inline]] static TanhParts<V> of(V x) noexcept
    {
        namespace k = neural::keras::kernels;
        V clamped, t;
        Isa::clampWithSquare(x, k::kTanhClamp, clamped, t);
        // t as a value of its own: the compiler would otherwise fold the square into each addition.
        asm("" : "+v"(t));
        const auto factor = [t, clamped](float root, int index) NEURAL_KERAS_INLINE
        { return index < Fused ? squarePlus(clamped, root) : t + splatOf<V>(root); };
        const auto product = [&](const float(&roots)[4]) NEURAL_KERAS_INLINE
        { return (factor(roots[0], 0) * factor(roots[1], 2)) * (factor(roots[2], 1) * factor(roots[3], 3)); };
        return {clamped * splatOf<V>(k::kTanhLeadRatio), product(k::kTanhPRoots), product(k::kTanhQRoots)};
    }
};

/** tanh x. */
template <class Tanh, class V>
inline V tanhOf(V x) noexcept
{
    const TanhParts<V> p = Tanh::of(x);
    return Tanh::Isa::quotient(p.factor * p.numerator, p.denominator);
}

/** s tanh x, s multiplied in while the polynomials are made. */
template <class Tanh, class V>
inline V scaledTanhOf(V s, V x) noexcept
{
    const TanhParts<V> p = Tanh::of(x);
    return Tanh::Isa::quotient((s * p.factor) * p.numerator, p.denominator);
}

/** sigmoid (2 z) = (1 + tanh z) / 2 = (n + d) / 2d for tanh z = n / d. */
template <class Tanh, class V>
inline V sigmoidOfHalfOf(V z) noexcept
{
    const TanhParts<V> p = Tanh::of(z);
    return Tanh::Isa::halfQuotient(fma(p.factor, p.numerator, p.denominator), p.denominator);
}

/** The cell update from the activated gates: c <- f c + i g, h <- o tanh c. */
template <class Tanh, class V>
[[gnu::always_inline]] inline void updateCell(V input, V forget, V candidate, V output, V& c, V& h) noexcept
{
    c = fma(input, candidate, forget * c);
    h = scaledTanhOf<Tanh>(output, c);
}

/** The same from the gate sums (the i, f and o ones halved). */
template <class Tanh, class V>
[[gnu::always_inline]] inline void updateCellFromSums(V zi, V zf, V zg, V zo, V& c, V& h) noexcept
{
    // In the order the update waits for them (f, i, g, o): the core takes the oldest ready work first.
    const V forget = sigmoidOfHalfOf<Tanh>(zf);
    const V input = sigmoidOfHalfOf<Tanh>(zi);
    const V candidate = tanhOf<Tanh>(zg);
    const V output = sigmoidOfHalfOf<Tanh>(zo);
    updateCell<Tanh>(input, forget, candidate, output, c, h);
}

/** Gate sums of one step, rows of Columns weights (Columns / W vectors of W floats), in S partial sums. */
template <class V, int Columns, int S>
struct GateSums
{
    static constexpr int lanes = lanesOf<V>;
    static constexpr int vectors = Columns / lanes;
    static_assert(Columns % lanes == 0 && S >= 1 && S <= 4);

    V partial[S][vectors];

    /** Starts from the bias (Columns floats), the other partial sums at 0. */
    [[gnu::always_inline]] explicit GateSums(const float* bias) noexcept
    {
        for (int v = 0; v < vectors; ++v)
            partial[0][v] = load<V>(bias + v * lanes);
        for (int s = 1; s < S; ++s)
            for (int v = 0; v < vectors; ++v)
                partial[s][v] = V{};
    }

    /** Adds x times one row to partial sum s. */
    [[gnu::always_inline]] void addRow(const float* row, V x, int s = 0) noexcept
    {
        for (int v = 0; v < vectors; ++v)
            partial[s][v] = fma(load<V>(row + v * lanes), x, partial[s][v]);
    }

    /** Adds the products of H values (lane k % W of x[k / W]) with the H rows from `rows`, alternating over the
        partial sums from `offset` on. */
    template <int H, int N>
    [[gnu::always_inline]] void addRows(const float* rows, const V (&x)[N], int offset = 0) noexcept
    {
        static_assert(H <= N * lanes);
        [&]<int... K>(std::integer_sequence<int, K...>) NEURAL_KERAS_INLINE
        {
            (addRow(rows + K * Columns, laneOf<V, K % lanes>(x[K / lanes]), (K + offset) % S), ...);
        }
        (std::make_integer_sequence<int, H>{});
    }

    /** addRows() with the H values read from memory (h[k]), each loaded into every lane: loads take no shuffle
        port from the products (a value just stored is forwarded to them). */
    template <int H>
    [[gnu::always_inline]] void addRowsFromMemory(const float* rows, const float* h, int offset = 0) noexcept
    {
        [&]<int... K>(std::integer_sequence<int, K...>) NEURAL_KERAS_INLINE
        {
            (addRow(rows + K * Columns, broadcastFrom(h + K), (K + offset) % S), ...);
        }
        (std::make_integer_sequence<int, H>{});
    }

    /** *p in every lane, as a load (opaque to the compiler, which would otherwise take it from the register
        the value was stored from, by a shuffle). */
    static V broadcastFrom(const float* p) noexcept
    {
#if defined(__x86_64__) && defined(__GNUC__)
        V r;
        asm("vbroadcastss %1, %0" : "=v"(r) : "m"(*p));
        return r;
#else
        return splatOf<V>(*p);
#endif
    }

    /** Gate vector v, its partial sums added pairwise. */
    [[gnu::always_inline]] V sum(int v) const noexcept
    {
        if constexpr (S == 1)
            return partial[0][v];
        else if constexpr (S == 2)
            return partial[0][v] + partial[1][v];
        else if constexpr (S == 3)
            return (partial[0][v] + partial[1][v]) + partial[2][v];
        else
            return (partial[0][v] + partial[1][v]) + (partial[2][v] + partial[3][v]);
    }
};

/** The gates of an LSTM of H units packed into whole vectors (i, f and o halved): each whole vector of units
    takes four vectors [i] [f] [g] [o], in line with the state; a last group of up to half a vector takes two,
    [i | f] and [g | o] (12 units: six 8-float vectors, not eight). After the activations (each lane the one of
    its gate, so a mixed vector is one activation), only f and o of such a half group are shuffled into line:
    o is needed last, and f's delay is hidden behind the broadcasts of the other units' values in the next
    step. Units past H (the lanes of the last vector of state) are kept at 0.

    Fewer units than a vector holds, but more than half of it and no more than three quarters (12 units in
    16-float vectors), take three vectors, [i | o1] [f | o2] [g | o3]: i, f and g in line with the state, o
    spread over the lanes they leave (48 columns, not 64: a quarter fewer multiply-adds and one activation
    fewer a step, on a step whose instructions, not its chain, set the pace). Two shuffles bring o into line
    while the cells are updated. */
template <class V, int H>
struct PackedGates
{
    static constexpr int lanes = lanesOf<V>;
    static constexpr int fullGroups = H / lanes;
    static constexpr int rest = H % lanes;
    static constexpr bool halfRest = rest > 0 && 2 * rest <= lanes;
    static constexpr bool spreadRest = fullGroups == 0 && rest > 0 && !halfRest && 4 * rest <= 3 * lanes;
    /** Lanes of each spread vector the o values take. */
    static constexpr int spare = lanes - rest;
    static constexpr int columns = fullGroups * 4 * lanes + (rest == 0     ? 0
                                                             : halfRest   ? 2 * lanes
                                                             : spreadRest ? 3 * lanes
                                                                          : 4 * lanes);
    static constexpr int vectors = columns / lanes;
    /** Vectors of state (hidden or cell values). */
    static constexpr int groups = (H + lanes - 1) / lanes;

    /** The column of gate `gate` (0 i, 1 f, 2 g, 3 o) of unit `unit`. */
    static constexpr int column(int gate, int unit) noexcept
    {
        const int group = unit / lanes, lane = unit % lanes, first = group * 4 * lanes;
        if (spreadRest)
            return gate < 3 ? gate * lanes + unit : (unit / spare) * lanes + rest + unit % spare;
        if (group < fullGroups || !halfRest)
            return first + gate * lanes + lane;
        return first + (gate / 2) * lanes + (gate % 2) * (lanes / 2) + lane;
    }

    /** The gate of column j; 4 for the columns no gate takes (zero weights, taken as sigmoid ones). */
    static constexpr int gateOf(int j) noexcept
    {
        for (int gate = 0; gate < 4; ++gate)
            for (int unit = 0; unit < H; ++unit)
                if (column(gate, unit) == j)
                    return gate;
        return 4;
    }

    /** 0 when every lane of vector v is a sigmoid, 1 when every one is the candidate's tanh, 2 when mixed. */
    static constexpr int kindOf(int v) noexcept
    {
        int tanhLanes = 0;
        for (int l = 0; l < lanes; ++l)
            tanhLanes += gateOf(v * lanes + l) == 2 ? 1 : 0;
        return tanhLanes == 0 ? 0 : tanhLanes == lanes ? 1 : 2;
    }

    /** How soon the cell updates need vector v: 0 when it holds f values, 1 i, 2 g, 3 only o. */
    static constexpr int urgency(int v) noexcept
    {
        int most = 3;
        for (int l = 0; l < lanes; ++l)
        {
            const int gate = gateOf(v * lanes + l);
            const int u = gate == 1 ? 0 : gate == 0 ? 1 : gate == 2 ? 2 : 3;
            most = u < most ? u : most;
        }
        return most;
    }

    /** The gate vectors (bit v for vector v) of urgency u. */
    static constexpr unsigned withUrgency(int u) noexcept
    {
        unsigned set = 0;
        for (int v = 0; v < vectors; ++v)
            set |= urgency(v) == u ? 1u << v : 0u;
        return set;
    }

    /** The vector T{f(0), .., f(W - 1)} (f constant, so is the vector). */
    template <class T, class F>
    static T perLane(F f) noexcept
    {
        return [&]<int... L>(std::integer_sequence<int, L...>) NEURAL_KERAS_INLINE
        {
            return T{f(L)...};
        }
        (std::make_integer_sequence<int, lanes>{});
    }

    /** The activation of gate vector Vec (sum z). */
    template <class Tanh, int Vec>
    [[gnu::always_inline]] static V activate(V z) noexcept
    {
        if constexpr (kindOf(Vec) == 0)
            return sigmoidOfHalfOf<Tanh>(z);
        else if constexpr (kindOf(Vec) == 1)
            return tanhOf<Tanh>(z);
        else
        {
            // Sigmoid lanes keep d in the numerator and take (n + d) / 2d, candidate lanes n / d; the Newton
            // step's residual is 1 - d r / 2 or 2 - d r.
            constexpr auto candidate = [](int l) { return gateOf(Vec * lanes + l) == 2; };
            const auto keep = perLane<IntOf<V>>([=](int l) { return candidate(l) ? 0 : -1; });
            const auto scale = perLane<V>([=](int l) { return candidate(l) ? -1.0f : -0.5f; });
            const auto kept = perLane<V>([=](int l) { return candidate(l) ? 2.0f : 1.0f; });
            const TanhParts<V> p = Tanh::of(z);
            const V n = fma(p.factor, p.numerator, (V)((IntOf<V>)p.denominator & keep));
            const V r = Tanh::Isa::reciprocalEstimate(p.denominator);
            return (n * r) * fma(p.denominator * scale, r, kept);
        }
    }

    /** The vector the lanes of (Gate, Group) come from (one: a group's gate lies in one vector). */
    template <int Gate, int Group>
    static constexpr int sourceVector() noexcept
    {
        return column(Gate, Group * lanes) / lanes;
    }

    /** Gate Gate's values for unit group Group, in line with the state (lanes past H: any finite value). */
    template <int Gate, int Group>
    [[gnu::always_inline]] static V gather(const V (&a)[vectors]) noexcept
    {
        if constexpr (spreadRest && Gate == 3)
        {
            // Lanes of o from the first two vectors, then those of the third over the lanes still missing.
            const V firstTwo = __builtin_shuffle(a[0], a[1], perLane<IntOf<V>>([](int l) {
                                                     return l < 2 * spare ? (l / spare) * lanes + rest + l % spare : 0;
                                                 }));
            return __builtin_shuffle(firstTwo, a[2], perLane<IntOf<V>>([](int l) {
                                         return l < 2 * spare ? l : lanes + rest + (l - 2 * spare) % spare;
                                     }));
        }
        else
            return gatherInLine<Gate, Group>(a);
    }

    template <int Gate, int Group>
    [[gnu::always_inline]] static V gatherInLine(const V (&a)[vectors]) noexcept
    {
        constexpr int v = sourceVector<Gate, Group>();
        constexpr int offset = column(Gate, Group * lanes) % lanes;
        if constexpr (offset == 0)
            return a[v];
        else
            return __builtin_shuffle(a[v], perLane<IntOf<V>>([](int l) { return (l + offset) % lanes; }));
    }

    /** The activations of the gate vectors in Select (bit v for vector v), from their sums, into a. */
    template <class Tanh, unsigned Select, int S>
    [[gnu::always_inline]] static void activate(const GateSums<V, columns, S>& sums, V (&a)[vectors]) noexcept
    {
        [&]<int... Vec>(std::integer_sequence<int, Vec...>) NEURAL_KERAS_INLINE
        {
            ((((Select >> Vec) & 1u) ? void(a[Vec] = activate<Tanh, Vec>(sums.sum(Vec))) : void()), ...);
        }
        (std::make_integer_sequence<int, vectors>{});
    }

    /** The cells' new values from the activated i, f and g gates: c <- f c + i g. */
    template <class Tanh>
    [[gnu::always_inline]] static void updateCells(const V (&a)[vectors], V (&c)[groups]) noexcept
    {
        [&]<int... G>(std::integer_sequence<int, G...>) NEURAL_KERAS_INLINE
        {
            (
                [&]() NEURAL_KERAS_INLINE
                {
                    V input = gather<0, G>(a);
                    if constexpr ((G + 1) * lanes > H)
                    {
                        // Padded units: no input, so their cell stays at 0 and their output too.
                        const auto units = perLane<IntOf<V>>([](int l) { return G * lanes + l < H ? -1 : 0; });
                        input = (V)((IntOf<V>)input & units);
                    }
                    c[G] = fma(input, gather<2, G>(a), gather<1, G>(a) * c[G]);
                }(),
                ...);
        }
        (std::make_integer_sequence<int, groups>{});
    }

    /** The new hidden state from the activated o gates and the new cells: h <- o tanh c. */
    template <class Tanh>
    [[gnu::always_inline]] static void
    updateHidden(const V (&a)[vectors], const V (&c)[groups], V (&h)[groups]) noexcept
    {
        [&]<int... G>(std::integer_sequence<int, G...>) NEURAL_KERAS_INLINE
        {
            ((h[G] = scaledTanhOf<Tanh>(gather<3, G>(a), c[G])), ...);
        }
        (std::make_integer_sequence<int, groups>{});
    }
};

/** y[t] = bias + the dot product of w (P = 8 or 16 floats) with frame t's P hidden values (one frame every
    `stride` floats), for n frames: eight frames' dot products summed across lanes together; the same sums in the
    same order for a frame whichever group of frames it falls in, so a block's outputs do not depend on how it is
    split. */
template <int P>
inline void denseHead(const float* hidden, std::ptrdiff_t stride, const float* w, float bias, float* y, int n) noexcept
{
    static_assert(P == 8 || P == 16);
    const auto products = [&](int t) NEURAL_KERAS_INLINE
    {
        const float* h = hidden + t * stride;
        V8 p = load<V8>(w) * load<V8>(h);
        if constexpr (P == 16)
            p = fma(load<V8>(w + 8), load<V8>(h + 8), p);
        return p;
    };
#if defined(__AVX__)
    // Lanes (0 + 1) + (2 + 3) and (4 + 5) + (6 + 7) by horizontal adds, then the two halves.
    const __m256 b = _mm256_set1_ps(bias);
    int t = 0;
    for (; t + 8 <= n; t += 8)
    {
        const __m256 a = _mm256_hadd_ps((__m256)products(t), (__m256)products(t + 1));
        const __m256 c = _mm256_hadd_ps((__m256)products(t + 2), (__m256)products(t + 3));
        const __m256 d = _mm256_hadd_ps((__m256)products(t + 4), (__m256)products(t + 5));
        const __m256 e = _mm256_hadd_ps((__m256)products(t + 6), (__m256)products(t + 7));
        const __m256 low = _mm256_hadd_ps(a, c), high = _mm256_hadd_ps(d, e);
        const __m256 sums =
            _mm256_add_ps(_mm256_permute2f128_ps(low, high, 0x20), _mm256_permute2f128_ps(low, high, 0x31));
        _mm256_storeu_ps(y + t, _mm256_add_ps(sums, b));
    }
    for (; t < n; ++t)
    {
        const __m256 p = (__m256)products(t);
        const __m256 pairs = _mm256_hadd_ps(p, p);
        const __m256 quads = _mm256_hadd_ps(pairs, pairs);
        y[t] = (_mm_cvtss_f32(_mm256_castps256_ps128(quads)) + _mm_cvtss_f32(_mm256_extractf128_ps(quads, 1))) + bias;
    }
#else
    for (int t = 0; t < n; ++t)
    {
        const V8 p = products(t);
        y[t] = (((p[0] + p[1]) + (p[2] + p[3])) + ((p[4] + p[5]) + (p[6] + p[7]))) + bias;
    }
#endif
}

} // namespace neural::keras::registers
