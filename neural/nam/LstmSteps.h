#pragma once

#include "neural/keras/LstmRegisters.h"
#include "neural/nam/Buffers.h"
#include "neural/nam/WideSimd.h"

#include <type_traits>

/** The NAM LSTM's register steps, shared by Lstm.cpp (the kernels, the AVX2 steps) and LstmWide.cpp (the AVX-512
    steps, a unit of their own so that its compile flags are its own: the scheduling pass that shortens their
    chains lengthens the AVX2 ones). */
namespace neural::nam::detail::lstm
{
/** One layer in the padded layout: (inputs + H) columns of 4P floats (gate q's unit r at q P + r; padded rows
    stay 0, so padded units keep a zero cell and hidden state), the bias likewise, initial states padded to P. */
struct PaddedLayer
{
    int inputs = 1;
    AlignedVector<float> columns, bias, h0, c0;
};

// ---------------------------------------------------------------------------------------------------------------
// Register-resident recurrence for the common shapes (hidden 16, 8 or 3; one or two layers), on the LSTM steps
// shared with the Keras twins (neural/keras/LstmRegisters.h says what shortens them): the weights by column
// (one column per input and hidden unit, the four gates side by side, each padded to P), the first layer's input
// term beside the chain, S partial sums per gate vector, single-quotient sigmoids, each quotient from the divider
// (DividingIsa), h and c in registers for the whole block; h(t-1)[k] reaches every lane by a shuffle. The 16-unit
// AVX-512 step, which takes its copies of h(t-1) otherwise, is LstmWide.cpp's own.

namespace reg = neural::keras::registers;
using reg::fma;
using wide::V16;
using wide::V8;

/** The rational tanh approximation NAM files are rendered with when fast tanh is on (the constants of
    simd::fastTanh; |x + E x |x|| written as |x| + E x^2, equal in exact arithmetic). No exponential: short
    latency. */
template <class InstructionSet>
struct FastTanh
{
    using Isa = InstructionSet;

    template <class V>
    static reg::TanhParts<V> of (V x) noexcept
    {
        V num, den;
        wide::fastTanhFactors (x, num, den);
        return {x, num, den};
    }
};

/** Quotients taken by the divider. It takes a new division every three cycles or so and gives it in about ten:
    shorter than the reciprocal estimate with its Newton step (five cycles, then two multiply-adds that wait on
    each other) and four fewer instructions on the multiply-add pipes, which the steps here keep busy. */
struct DividingIsa : reg::Isa<false>
{
    template <class V>
    static V quotient (V a, V b) noexcept
    {
        return a / b;
    }

    template <class V>
    static V halfQuotient (V a, V b) noexcept
    {
        return a / (b + b);
    }
};

/** The tanh form: fast (above) or the Keras engine's accurate one. */
template <bool Fast, class Isa = DividingIsa>
using TanhOf = std::conditional_t<Fast, FastTanh<Isa>, reg::KerasTanh<Isa>>;

/** The tanh form of tanh c, where the step's chain runs alone: the accurate one from its polynomials' linear
    factors, two products deep after the factors, where Estrin's scheme is four steps after the square (measured 9 %
    faster in the 16-unit AVX-512 step). Every factor is a multiply-add x x + r, one step after the clamp: nothing
    else waits for the multiply-add pipes there (a cycle shorter than additions to the square, measured 2-5 %).
    The steps whose gates run side by side keep Estrin's scheme (measured no faster). */
template <bool Fast, class Isa = DividingIsa>
using CellTanhOf = std::conditional_t<Fast, FastTanh<Isa>, reg::FactoredKerasTanh<Isa, 4>>;

/** The recurrence over n frames for V-float vectors, S partial sums per gate vector. `inputs` holds the first
    layer's input rows; `state` h then c per layer (P floats each); the last layer's h for each frame goes to
    `lastHidden` (P floats a frame). */
template <class V, int H, int P, int L, bool Fast, int S, class Isa = DividingIsa>
__attribute__ ((always_inline)) inline void
recurrence (const PaddedLayer* layers, Rows inputs, float* state, float* lastHidden, int n) noexcept
{
    using Tanh = TanhOf<Fast, Isa>;
    constexpr int W = reg::lanesOf<V>;
    constexpr int G = P / W;
    V h[L][G], c[L][G];
    for (int l = 0; l < L; ++l)
        for (int g = 0; g < G; ++g)
        {
            h[l][g] = wide::load<V> (state + (2 * l) * P + g * W);
            c[l][g] = wide::load<V> (state + (2 * l + 1) * P + g * W);
        }
    const int firstInputs = layers[0].inputs;

    for (int t = 0; t < n; ++t)
    {
#pragma GCC unroll 4
        for (int l = 0; l < L; ++l)
        {
            reg::GateSums<V, 4 * P, S> sums (layers[l].bias.data());
            const float* column = layers[l].columns.data();
            if (l == 0)
            {
                // x(t) is known before the step starts: these products wait for nothing.
                for (int i = 0; i < firstInputs; ++i, column += 4 * P)
                    sums.addRow (column, reg::splatOf<V> (inputs.row (i)[t]));
            }
            else
            {
                sums.template addRows<H> (column, h[l > 0 ? l - 1 : 0], 1); // the previous layer's new h
                column += (std::size_t)H * 4 * P;
            }
            sums.template addRows<H> (column, h[l]);
            for (int g = 0; g < G; ++g)
                reg::updateCellFromSums<Tanh> (sums.sum (g), sums.sum (G + g), sums.sum (2 * G + g),
                                               sums.sum (3 * G + g), c[l][g], h[l][g]);
        }
        for (int g = 0; g < G; ++g)
            wide::store (lastHidden + (std::size_t)t * P + g * W, h[L - 1][g]);
    }
    for (int l = 0; l < L; ++l)
        for (int g = 0; g < G; ++g)
        {
            wide::store (state + (2 * l) * P + g * W, h[l][g]);
            wide::store (state + (2 * l + 1) * P + g * W, c[l][g]);
        }
}
#if NEURAL_NAM_HAS_AVX512_PATH
/** The weights a block of 16 hidden values meets, copy by copy, in the order the 16-unit AVX-512 step takes them
    (LstmWide.cpp). `rows` holds the block's 16 rows in the padded layout (4 x 16 floats each). */
AlignedVector<float> permutedWeights (const float* rows);

/** The AVX-512 steps of a layer stack of H units (P padded to 8 or 16), L layers, n frames: hidden 16 takes
    `permuted` (each layer's permutedWeights: the layer below's block first, above the first layer, then its own),
    the others `layers` alone. `state` holds h then c per layer (P floats each), `lastHidden` receives the last
    layer's h per frame. Compiled for H 16, 8 and 3, one or two layers, both tanh forms. */
template <int H, int L, bool Fast>
NEURAL_NAM_AVX512 void wideRecurrence (const PaddedLayer* layers,
                                       const AlignedVector<float>* permuted,
                                       Rows inputs,
                                       float* state,
                                       float* lastHidden,
                                       int n) noexcept;
#endif
} // namespace neural::nam::detail::lstm
