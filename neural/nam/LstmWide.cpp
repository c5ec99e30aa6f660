#include "neural/nam/LstmSteps.h"

#if NEURAL_NAM_HAS_AVX512_PATH
namespace neural::nam::detail::lstm
{
/** The lane of h that lane r of copy j = 4 a + b meets: its group of four lanes moved on by a (one instruction
    across the four 128-bit blocks), then its lane within the group exchanged by b (one inside each block). Over
    the 16 copies every lane meets every value once. Only the 3 block moves cross blocks (5 cycles each); the
    other 12 copies are in-block permutations (2 cycles, on the pipes the multiply-adds leave free), and 4
    copies are ready 2 cycles after h, so the products start at once. */
constexpr int permutedLane (int j, int r) noexcept
{
    return 4 * ((r / 4 + j / 4) % 4) + ((r % 4) ^ (j % 4));
}

/** h's group of four lanes moved on by A: block R of the result is block (R + A) % 4 of h. */
template <int A>
inline V16 blocksMovedBy (V16 h) noexcept
{
    if constexpr (A == 0)
        return h;
    else
    {
        constexpr int imm = (A % 4) | ((1 + A) % 4) << 2 | ((2 + A) % 4) << 4 | ((3 + A) % 4) << 6;
        V16 r;
        asm ("vshuff32x4 %2, %1, %1, %0" : "=v"(r) : "v"(h), "i"(imm));
        return r;
    }
}

/** Lane s of each block of h exchanged with lane s ^ B. */
template <int B>
inline V16 lanesExchangedBy (V16 h) noexcept
{
    if constexpr (B == 0)
        return h;
    else
    {
        constexpr int imm = (0 ^ B) | (1 ^ B) << 2 | (2 ^ B) << 4 | (3 ^ B) << 6;
        V16 r;
        asm ("vpermilps %2, %1, %0" : "=v"(r) : "v"(h), "i"(imm));
        return r;
    }
}

/** The weights a block of 16 hidden values (the layer's own h, or the layer below's) meets, copy by copy: for
    copy j and gate q, lane r holds the weight of unit r's gate q on hidden value permutedLane (j, r), so copy j
    meets them lane for lane. `rows` holds the block's 16 rows in the padded layout (4 x 16 floats each). */
AlignedVector<float> permutedWeights (const float* rows)
{
    AlignedVector<float> d (16 * 4 * 16);
    for (int j = 0; j < 16; ++j)
        for (int q = 0; q < 4; ++q)
            for (int r = 0; r < 16; ++r)
                d[(std::size_t) ((j * 4 + q) * 16 + r)] = rows[permutedLane (j, r) * 64 + q * 16 + r];
    return d;
}

/** Hidden 16 on AVX-512, one 16-float vector per gate, h(t-1) reaching every lane as the 16 copies above. The
    step is written in the order its chain needs it, since the core starts the oldest ready work first: the sums
    of f, i and g (four partial sums each, copy j to partial j % 4, the copies ready first at the head of each)
    and their activations; then the sums of o, which fill the multiply-add pipes while those activations wait on
    each other; the cell as f c + (i g), i g made while f's quotient is still on the divider; then o and tanh c.
    `weights[l]` holds layer l's weights from permutedWeights: the layer below's h first (layers above the
    first), then its own. */
template <int L, bool Fast>
__attribute__ ((always_inline)) inline void permutedRecurrence (
    const PaddedLayer* layers, const AlignedVector<float>* weights, Rows inputs, float* state, float* lastHidden,
    int n) noexcept
{
    using Tanh = TanhOf<Fast>;
    using Isa = typename Tanh::Isa;
    constexpr int blockFloats = 16 * 4 * 16;
    V16 h[L], c[L];
    for (int l = 0; l < L; ++l)
    {
        h[l] = wide::load<V16> (state + (2 * l) * 16);
        c[l] = wide::load<V16> (state + (2 * l + 1) * 16);
    }
    const int firstInputs = layers[0].inputs;

    struct Copies
    {
        V16 y[16];
    };
    const auto copiesOf = [] (V16 x) NEURAL_KERAS_INLINE
    {
        Copies k;
        [&]<int... A> (std::integer_sequence<int, A...>) NEURAL_KERAS_INLINE
        {
            (
                [&]() NEURAL_KERAS_INLINE
                {
                    const V16 moved = blocksMovedBy<A> (x);
                    k.y[4 * A] = moved;
                    k.y[4 * A + 1] = lanesExchangedBy<1> (moved);
                    k.y[4 * A + 2] = lanesExchangedBy<2> (moved);
                    k.y[4 * A + 3] = lanesExchangedBy<3> (moved);
                }(),
                ...);
        }
        (std::make_integer_sequence<int, 4>{});
        return k;
    };
    // Gate q's four partial sums over one block of copies; `started` when the partial sums already hold values
    // (a second block), else partial 0 starts from `start` and the others from a product.
    const auto accumulate = [] (V16 (&p)[4], const Copies& k, const float* w, int q, bool started,
                                V16 start) NEURAL_KERAS_INLINE
    {
        const auto weight = [&] (int j) NEURAL_KERAS_INLINE { return wide::load<V16> (w + (j * 4 + q) * 16); };
        for (int b = 0; b < 4; ++b)
            p[b] = started ? fma (weight (b), k.y[b], p[b])
                           : (b == 0 ? fma (weight (0), k.y[0], start) : weight (b) * k.y[b]);
        for (int a = 1; a < 4; ++a)
            for (int b = 0; b < 4; ++b)
                p[b] = fma (weight (4 * a + b), k.y[4 * a + b], p[b]);
    };

    for (int t = 0; t < n; ++t)
    {
#pragma GCC unroll 4
        for (int l = 0; l < L; ++l)
        {
            const float* bias = layers[l].bias.data();
            const float* w = weights[l].data();
            V16 start[4];
            for (int q = 0; q < 4; ++q)
                start[q] = wide::load<V16> (bias + q * 16);
            if (l == 0)
            {
                // x(t) is known before the step starts: these products wait for nothing.
                const float* column = layers[0].columns.data();
                for (int i = 0; i < firstInputs; ++i, column += 64)
                {
                    const V16 xi = reg::splatOf<V16> (inputs.row (i)[t]);
                    for (int q = 0; q < 4; ++q)
                        start[q] = fma (wide::load<V16> (column + q * 16), xi, start[q]);
                }
            }
            // The layer's own h(t-1) was ready before the layer below finished: its products go first.
            const Copies own = copiesOf (h[l]);
            const Copies below = copiesOf (h[l > 0 ? l - 1 : 0]);
            const auto gateSum = [&] (int q) NEURAL_KERAS_INLINE
            {
                V16 p[4];
                accumulate (p, own, w + (l > 0 ? blockFloats : 0), q, false, start[q]);
                if (l > 0)
                    accumulate (p, below, w, q, true, start[q]);
                return (p[0] + p[1]) + (p[2] + p[3]);
            };
            const V16 zf = gateSum (1), zi = gateSum (0), zg = gateSum (2);
            const V16 forget = reg::sigmoidOfHalfOf<Tanh> (zf);
            const V16 input = reg::sigmoidOfHalfOf<Tanh> (zi);
            const V16 candidate = reg::tanhOf<Tanh> (zg);
            const V16 zo = gateSum (3);
            c[l] = fma (forget, c[l], input * candidate);
            const V16 output = reg::sigmoidOfHalfOf<Tanh> (zo);
            const reg::TanhParts<V16> cell = CellTanhOf<Fast>::of (c[l]);
            h[l] = Isa::quotient ((output * cell.factor) * cell.numerator, cell.denominator);
        }
        wide::store (lastHidden + (std::size_t)t * 16, h[L - 1]);
    }
    for (int l = 0; l < L; ++l)
    {
        wide::store (state + (2 * l) * 16, h[l]);
        wide::store (state + (2 * l + 1) * 16, c[l]);
    }
}

template <int H, int L, bool Fast>
NEURAL_NAM_AVX512 __attribute__ ((flatten)) void wideRecurrence (const PaddedLayer* layers,
                                                                 const AlignedVector<float>* permuted,
                                                                 Rows inputs,
                                                                 float* state,
                                                                 float* lastHidden,
                                                                 int n) noexcept
{
    // 32 vector registers: room for four partial sums per gate vector; hidden 16 as one 16-float vector per gate,
    // its 16 copies of h spread over four partial sums (a chain of four multiply-adds per gate, not eight).
    constexpr int P = (H + 7) / 8 * 8;
    if constexpr (P == 16)
        permutedRecurrence<L, Fast> (layers, permuted, inputs, state, lastHidden, n);
    else
        recurrence<V8, H, P, L, Fast, (H >= 8 ? 4 : (H >= 4 ? 2 : 1))> (layers, inputs, state, lastHidden, n);
}

// The shapes the register kernels take: hidden 16, 8 or 3, one or two layers, both tanh forms.
#define NEURAL_NAM_WIDE_RECURRENCE(H, L, FAST)                                                                    \
    template void wideRecurrence<H, L, FAST> (                                                                    \
        const PaddedLayer*, const AlignedVector<float>*, Rows, float*, float*, int) noexcept;
#define NEURAL_NAM_WIDE_RECURRENCES(H)                                                                            \
    NEURAL_NAM_WIDE_RECURRENCE (H, 1, false)                                                                      \
    NEURAL_NAM_WIDE_RECURRENCE (H, 1, true)                                                                       \
    NEURAL_NAM_WIDE_RECURRENCE (H, 2, false)                                                                      \
    NEURAL_NAM_WIDE_RECURRENCE (H, 2, true)
NEURAL_NAM_WIDE_RECURRENCES (16)
NEURAL_NAM_WIDE_RECURRENCES (8)
NEURAL_NAM_WIDE_RECURRENCES (3)
#undef NEURAL_NAM_WIDE_RECURRENCES
#undef NEURAL_NAM_WIDE_RECURRENCE
} // namespace neural::nam::detail::lstm
#endif
