#pragma once

// The fixed-size kernels of FastArray, as templates over the channel count. Each channel count is instantiated in
// a file of its own (FastArrayChannels*.cpp), so no one file compiles them all; include this header only there.

#include "neural/nam/Convolution.h"
#include "neural/nam/FastArray.h"
#include "neural/nam/FastArrayShapes.h"
#include "neural/nam/Simd.h"
#include "neural/nam/WideSimd.h"

#include <algorithm>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

/** The input loops of the fused tiles are unrolled in full: every weight and input offset becomes a constant. In
    sanitizer builds, which instrument every access of those long bodies, a short unroll keeps compile times
    sane (the same accesses are checked). */
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define NEURAL_NAM_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define NEURAL_NAM_SANITIZED 1
#endif
#endif
#if defined(NEURAL_NAM_SANITIZED)
#define NEURAL_NAM_UNROLL_INPUTS _Pragma ("GCC unroll 4")
#else
#define NEURAL_NAM_UNROLL_INPUTS _Pragma ("GCC unroll 32")
#endif

namespace neural::nam::detail::fast
{
using simd::Vec;

// Activations as small function objects, so each layer loop is compiled with its activation inlined. They work on
// 8- and 16-float vectors alike.
struct IdentityFn
{
    template <class V>
    V operator() (V x) const noexcept
    {
        return x;
    }
};
/** x clamped to [-8, 8] in one instruction: the vector extensions' a < b ? a : b came out as a compare and a
    blend on 16-float vectors. */
inline wide::V8 clampToEight (wide::V8 x) noexcept
{
#if defined(__AVX__)
    return (wide::V8)_mm256_min_ps (_mm256_max_ps ((__m256)x, _mm256_set1_ps (-8.0f)), _mm256_set1_ps (8.0f));
#else
    return wide::min (wide::max (x, wide::splat<wide::V8> (-8.0f)), wide::splat<wide::V8> (8.0f));
#endif
}
#if NEURAL_NAM_HAS_AVX512_PATH
/** On AVX-512 the range instruction's smaller magnitude with the sign of x. */
NEURAL_NAM_AVX512 inline wide::V16 clampToEight (wide::V16 x) noexcept
{
    return (wide::V16)_mm512_range_ps ((__m512)x, _mm512_set1_ps (8.0f), 0x2);
}
#endif

/** tanh as x P(x^2) / Q(x^2) on |x| <= 8 (the Keras engine's fit, kernels::tanh), within about 4e-7 of tanh: no
    exponential, so it runs on a tile's sums while they are in registers, where the exponential form took a pass
    of its own over memory. P and Q have only real negative roots, so both are taken as products of their linear
    factors in t = x^2: the sums t + r run on the adding pipes, and only five multiplies per polynomial pair and
    the division are left on the multiply-add pipes, which the convolutions keep full (Estrin's scheme with a
    refined reciprocal took fourteen there). P's leading coefficient over Q's rides on P's first factor. */
struct RationalTanhFn
{
    static constexpr float lead = 1.719454143e-02f; // 1.34199907e-08 / 7.80479718e-07
    template <class V>
    V operator() (V x) const noexcept
    {
        const V c = clampToEight (x);
        const V t = c * c;
        const V p = (lead * t + lead * 9.871751971e+00f) * (t + 4.084146496e+01f) *
                    ((t + 1.366817678e+02f) * (t + 1.352202266e+03f));
        const V q = ((t + 2.467410851e+00f) * (t + 2.229838491e+01f)) * ((t + 7.158322477e+01f) * (t + 3.253211162e+02f));
        return (c * p) / q;
    }
};
struct FastTanhFn
{
    template <class V>
    V operator() (V x) const noexcept
    {
        V num, den;
        wide::fastTanhParts (x, num, den);
        return num / den;
    }
};
struct FastTanhQuickFn
{
    template <class V>
    V operator() (V x) const noexcept
    {
        V numOverX, den;
        wide::fastTanhFactors (x, numOverX, den);
        return (x * numOverX) / den;
    }
};
struct SigmoidFn
{
    template <class V>
    V operator() (V x) const noexcept
    {
        return wide::sigmoid (x);
    }
};
struct ReluFn
{
    template <class V>
    V operator() (V x) const noexcept
    {
        return wide::max (x, V{});
    }
};
struct LeakyReluFn
{
    float slope;
    template <class V>
    V operator() (V x) const noexcept
    {
        return x > 0.0f ? x : x * slope;
    }
};
struct HardtanhFn
{
    float lo, hi;
    template <class V>
    V operator() (V x) const noexcept
    {
        return wide::min (wide::max (x, wide::splat<V> (lo)), wide::splat<V> (hi));
    }
};
struct LeakyHardtanhFn
{
    float lo, hi, loSlope, hiSlope;
    template <class V>
    V operator() (V x) const noexcept
    {
        return x < lo ? (x - lo) * loSlope + lo : (x > hi ? (x - hi) * hiSlope + hi : x);
    }
};
struct SiluFn
{
    template <class V>
    V operator() (V x) const noexcept
    {
        return x * wide::sigmoid (x);
    }
};
struct HardswishFn
{
    template <class V>
    V operator() (V x) const noexcept
    {
        return x * wide::min (wide::max (x + 3.0f, V{}), wide::splat<V> (6.0f)) / 6.0f;
    }
};
struct SoftsignFn
{
    template <class V>
    V operator() (V x) const noexcept
    {
        return x / (1.0f + wide::abs (x));
    }
};

/** Which activations a dispatch compiles its body for: all, the short ones only (run on a tile's sums while they
    are in registers) or the long ones only (built on exp; run in a pass of their own, which keeps the tile loops
    free of their constants). */
enum class Activations
{
    all,
    inTile,
    inPass
};

constexpr bool runsInTile (Activation::Kind k) noexcept
{
    return k != Activation::Kind::sigmoid && k != Activation::Kind::silu;
}

/** Calls body (fn) with the function object of `a` (among those `Which` selects; nothing for the others). */
template <bool Strict, Activations Which = Activations::all, typename Body>
void withActivation (const Activation& a, Body&& body)
{
    using K = Activation::Kind;
    constexpr bool inTile = Which != Activations::inPass, inPass = Which != Activations::inTile;
    switch (a.kind)
    {
    case K::identity:
        if constexpr (inTile)
            body (IdentityFn{});
        return;
    case K::tanh:
        if constexpr (inTile)
            body (RationalTanhFn{});
        return;
    case K::fastTanh:
        if constexpr (inTile && Strict)
            body (FastTanhFn{});
        else if constexpr (inTile)
            body (FastTanhQuickFn{});
        return;
    case K::sigmoid:
        if constexpr (inPass)
            body (SigmoidFn{});
        return;
    case K::relu:
        if constexpr (inTile)
            body (ReluFn{});
        return;
    case K::leakyRelu:
    case K::prelu: // single slope only: per-channel PReLU is not plain
        if constexpr (inTile)
            body (LeakyReluFn{a.slope});
        return;
    case K::hardtanh:
        if constexpr (inTile)
            body (HardtanhFn{a.minValue, a.maxValue});
        return;
    case K::leakyHardtanh:
        if constexpr (inTile)
            body (LeakyHardtanhFn{a.minValue, a.maxValue, a.minSlope, a.maxSlope});
        return;
    case K::silu:
        if constexpr (inPass)
            body (SiluFn{});
        return;
    case K::hardswish:
        if constexpr (inTile)
            body (HardswishFn{});
        return;
    case K::softsign:
        if constexpr (inTile)
            body (SoftsignFn{});
        return;
    }
}

/** Output rows handled together: the inputs loaded for one time vector serve all of them. */
template <int C>
constexpr int rowBlock() noexcept
{
    return C % 4 == 0 ? 4 : (C % 3 == 0 ? 3 : (C % 2 == 0 ? 2 : 1));
}

/** One layer's weights in the order the tile loops read them. */
template <int C>
struct LayerData
{
    static constexpr int R = rowBlock<C>();
    int kernel = 1, dilation = 1;
    Activation activation;
    std::vector<float> conv;     // [tap][row block][input][row in block]
    std::vector<float> mixin;    // [condition channel][row]
    std::vector<float> oneByOne; // [row block][input][row in block]
    float bias[C]{}, oneByOneBias[C]{};
    Ring input;
};

/** The pointer as the compiler cannot see through: addresses from it are then plain offsets, not one induction
    variable per address (which runs the loops out of registers). */
template <class T>
inline T* opaque (T* p) noexcept
{
#if defined(__GNUC__)
    asm("" : "+r"(p));
#endif
    return p;
}

/** acc[q][v] += w (input i, row q) * x (input i, vector v) over `inputs` input rows from x (stride apart), the
    weight of input i and row q at w[i * InputStep + q * RowStep]. Every input vector loaded serves the Q rows and
    every weight broadcast the T vectors. */
template <class V, int T, int Q, int InputStep, int RowStep>
inline void accumulateInputs (V (&acc)[Q][T], const float* x, long stride, const float* w, int inputs) noexcept
{
    constexpr int L = wide::Traits<V>::lanes;
    x = opaque (x);
    w = opaque (w);
NEURAL_NAM_UNROLL_INPUTS
    for (int i = 0; i < inputs; ++i)
    {
        V xv[T];
        for (int v = 0; v < T; ++v)
            xv[v] = wide::load<V> (x + v * L);
        x = opaque (x + stride);
        for (int q = 0; q < Q; ++q)
        {
            const V wv = wide::splat<V> (w[i * InputStep + q * RowStep]);
            for (int v = 0; v < T; ++v)
                acc[q][v] += wv * xv[v];
        }
    }
}

/** Row block ob of one tile of T vectors from frame t: acc = conv (x) + bias + mixin (condition), with fused
    multiply-adds; taps[j] is the input as tap j sees it (oldest first). Each tap's rows are walked with one
    pointer, so every input vector loaded serves the R rows and every weight broadcast the T vectors. */
template <int C, class V, int T, int K, int S>
inline void convolveTile (const LayerData<C>& layer,
                          const Rows* taps,
                          Rows condition,
                          int conditionSize,
                          int ob,
                          int t,
                          V (&acc)[LayerData<C>::R][T]) noexcept
{
    constexpr int R = LayerData<C>::R;
    constexpr int L = wide::Traits<V>::lanes;
    const int k = K > 0 ? K : layer.kernel;
    if constexpr (S > 0)
        conditionSize = S;
    for (int q = 0; q < R; ++q)
        for (int v = 0; v < T; ++v)
            acc[q][v] = wide::splat<V> (layer.bias[ob * R + q]);
    for (int c = 0; c < conditionSize; ++c)
        for (int v = 0; v < T; ++v)
        {
            const V cv = wide::load<V> (condition.row (c) + t + v * L);
            for (int q = 0; q < R; ++q)
                acc[q][v] += layer.mixin[(std::size_t) (c * C + ob * R + q)] * cv;
        }
    for (int j = 0; j < k; ++j)
        accumulateInputs<V, T, R, R, 1> (acc, taps[j].data + t, taps[0].stride,
                                         layer.conv.data() + ((std::size_t)j * (C / R) + (std::size_t)ob) * C * R, C);
}

/** Row block ob of one tile of a 1x1 convolution from I inputs (0: `inputs`, known at run time):
    out = w (in) + bias (+ x when x has data). w holds the block's weights as [input][row in block]. */
template <int C, class V, int T, int I>
inline void mixTile (const float* w, const float* bias, int inputs, Rows x, Rows in, Rows out, int ob, int t) noexcept
{
    constexpr int R = LayerData<C>::R;
    constexpr int L = wide::Traits<V>::lanes;
    if constexpr (I > 0)
        inputs = I;
    V acc[R][T];
    // The residual's and the output's rows are walked with one pointer each, as the inputs are: an address per row
    // ran the layer kernels out of general registers, which then spilled the sums.
    if (x.data != nullptr)
    {
        const float* xr = opaque (x.row (ob * R) + t);
        for (int q = 0; q < R; ++q)
        {
            for (int v = 0; v < T; ++v)
                acc[q][v] = wide::load<V> (xr + v * L) + bias[ob * R + q];
            xr = opaque (xr + x.stride);
        }
    }
    else
        for (int q = 0; q < R; ++q)
            for (int v = 0; v < T; ++v)
                acc[q][v] = wide::splat<V> (bias[ob * R + q]);
    accumulateInputs<V, T, R, R, 1> (acc, in.data + t, in.stride, w, inputs);
    float* o = opaque (out.row (ob * R) + t);
    for (int q = 0; q < R; ++q)
    {
        for (int v = 0; v < T; ++v)
            wide::store<V> (o + v * L, acc[q][v]);
        o = opaque (o + out.stride);
    }
}

/** A whole 1x1 convolution over n frames in tiles of T vectors (then single vectors), no residual. */
template <int C, class V, int T>
inline void mixTiles (const float* w, const float* bias, int inputs, Rows in, Rows out, int n) noexcept
{
    constexpr int R = LayerData<C>::R;
    constexpr int L = wide::Traits<V>::lanes;
    int t = 0;
    for (; t + T * L <= n; t += T * L)
        for (int ob = 0; ob < C / R; ++ob)
            mixTile<C, V, T, 0> (w + (std::size_t)ob * inputs * R, bias, inputs, Rows{}, in, out, ob, t);
    for (; t < n; t += L)
        for (int ob = 0; ob < C / R; ++ob)
            mixTile<C, V, 1, 0> (w + (std::size_t)ob * inputs * R, bias, inputs, Rows{}, in, out, ob, t);
}

/** Rows o..o+Q-1 of one tile of a plain 1x1 from C inputs (the array's head): out = w (in) + bias, with w in
    file order ([output][input]) and bias null when there is none. */
template <int C, class V, int T, int Q>
inline void headTile (const float* w, const float* bias, Rows in, Rows out, int o, int t) noexcept
{
    constexpr int L = wide::Traits<V>::lanes;
    V acc[Q][T];
    for (int q = 0; q < Q; ++q)
        for (int v = 0; v < T; ++v)
            acc[q][v] = wide::splat<V> (bias != nullptr ? bias[o + q] : 0.0f);
    accumulateInputs<V, T, Q, 1, C> (acc, in.data + t, in.stride, w + (std::size_t)o * C, C);
    for (int q = 0; q < Q; ++q)
        for (int v = 0; v < T; ++v)
            wide::store<V> (out.row (o + q) + t + v * L, acc[q][v]);
}

/** The array's head (a 1x1 from its C head rows to `outputs` rows) over n frames: rows four at a time, then one. */
template <int C, class V, int T>
inline void headTiles (const float* w, const float* bias, int outputs, Rows in, Rows out, int n) noexcept
{
    constexpr int L = wide::Traits<V>::lanes;
    auto rows = [&] (auto tile, int t)
    {
        constexpr int U = decltype (tile)::value;
        int o = 0;
        for (; o + 4 <= outputs; o += 4)
            headTile<C, V, U, 4> (w, bias, in, out, o, t);
        for (; o < outputs; ++o)
            headTile<C, V, U, 1> (w, bias, in, out, o, t);
    };
    int t = 0;
    for (; t + T * L <= n; t += T * L)
        rows (std::integral_constant<int, T>{}, t);
    for (; t < n; t += L)
        rows (std::integral_constant<int, 1>{}, t);
}

template <int C>
__attribute__ ((flatten)) void fusedHeadBase (const float* w, const float* bias, int outputs, Rows in, Rows out, int n) noexcept
{
    headTiles<C, wide::V8, 2> (w, bias, outputs, in, out, n);
}

/** Calls f (q, v) for every row q < Q and vector v < T of a tile, rows first. On 16-float vectors the calls are
    written out one by one, so a tile's sums indexed by them stay in registers: as a loop (the compiler does not
    unroll long bodies such as an activation's) the sums went through the stack and back, one store and one
    load more per vector. On 8-float vectors, with half the registers, the loop measured faster. */
template <class V, int Q, int T, typename F>
inline void forEachInTile (F&& f) noexcept
{
    if constexpr (wide::Traits<V>::lanes == 16)
        [&]<int... I> (std::integer_sequence<int, I...>) { (f (I / T, I % T), ...); }(std::make_integer_sequence<int, Q * T>{});
    else
        for (int q = 0; q < Q; ++q)
            for (int v = 0; v < T; ++v)
                f (q, v);
}

/** What a layer reads and writes over a block: its input at each kernel tap, the condition rows, the head sum its
    activations are added to, the activations, and its output. */
struct LayerRows
{
    const Rows* taps;
    Rows condition;
    int conditionSize;
    Rows headSum, a, out;
};

/** One tile of T vectors from frame t through the whole layer: the convolution of every row block, the
    activation (added to headSum), then the 1x1 and the residual, while the tile's activations are in the
    core's cache. The activation is picked per row block at run time, after its sums are complete: one kernel per
    shape serves every activation, at the cost of one predictable branch per block. */
template <int C, class V, int T, int K, int S>
inline void layerTile (const LayerData<C>& layer, const LayerRows& io, int t) noexcept
{
    // Named one by one rather than as a structured binding: the lambdas below use them, and clang (the fuzz
    // build) does not capture structured bindings before version 16. Copies, not references: the vector stores
    // may alias anything, so fields read through a reference are loaded again after every store.
    const Rows* const taps = io.taps;
    const Rows condition = io.condition;
    const int conditionSize = io.conditionSize;
    const Rows headSum = io.headSum;
    const Rows a = io.a;
    const Rows out = io.out;
    constexpr int R = LayerData<C>::R;
    constexpr int L = wide::Traits<V>::lanes;
    const bool inTile = runsInTile (layer.activation.kind);
    for (int ob = 0; ob < C / R; ++ob)
    {
        V acc[R][T];
        convolveTile<C, V, T, K, S> (layer, taps, condition, conditionSize, ob, t, acc);
        if (!inTile)
        {
            for (int q = 0; q < R; ++q)
                for (int v = 0; v < T; ++v)
                    wide::store<V> (a.row (ob * R + q) + t + v * L, acc[q][v]);
            continue;
        }
        withActivation<false, Activations::inTile> (layer.activation,
                                                    [&] (auto fn)
                                                    {
                                                        forEachInTile<V, R, T> (
                                                            [&] (int q, int v)
                                                            {
                                                                const V act = fn (acc[q][v]);
                                                                wide::store<V> (a.row (ob * R + q) + t + v * L, act);
                                                                float* h = headSum.row (ob * R + q) + t + v * L;
                                                                wide::store<V> (h, wide::load<V> (h) + act);
                                                            });
                                                    });
    }
    if (!inTile)
        withActivation<false, Activations::inPass> (layer.activation,
                                                    [&] (auto fn)
                                                    {
                                                        for (int o = 0; o < C; ++o)
                                                            for (int v = 0; v < T; ++v)
                                                            {
                                                                float* ar = a.row (o) + t + v * L;
                                                                float* h = headSum.row (o) + t + v * L;
                                                                const V act = fn (wide::load<V> (ar));
                                                                wide::store<V> (ar, act);
                                                                wide::store<V> (h, wide::load<V> (h) + act);
                                                            }
                                                    });
    for (int ob = 0; ob < C / R; ++ob)
        mixTile<C, V, T, C> (layer.oneByOne.data() + (std::size_t)ob * C * R, layer.oneByOneBias, C,
                             taps[layer.kernel - 1], a, out, ob, t);
}

/** One layer over n frames in tiles of T vectors (then, when T is more than two, tiles of two; then single
    vectors). The common shape (kernel 3, one condition channel) gets loops of fixed length. */
template <int C, class V, int T>
inline void fusedLayerTiles (const LayerData<C>& layer, const LayerRows& io, int n) noexcept
{
    constexpr int L = wide::Traits<V>::lanes;
    auto tiles = [&] (auto kernel, auto conditions)
    {
        constexpr int K = decltype (kernel)::value, S = decltype (conditions)::value;
        int t = 0;
        for (; t + T * L <= n; t += T * L)
            layerTile<C, V, T, K, S> (layer, io, t);
        if constexpr (T > 2)
            for (; t + 2 * L <= n; t += 2 * L)
                layerTile<C, V, 2, K, S> (layer, io, t);
        for (; t < n; t += L)
            layerTile<C, V, 1, K, S> (layer, io, t);
    };
    if (layer.kernel == 3 && io.conditionSize == 1)
        tiles (std::integral_constant<int, 3>{}, std::integral_constant<int, 1>{});
    else
        tiles (std::integral_constant<int, 0>{}, std::integral_constant<int, 0>{});
}

/** What an array's layers share over a block: the tap views (one per kernel tap, filled per layer), the condition
    rows, the head sum, the activations and the array's output (the last layer's residual stream). */
struct ArrayRows
{
    Rows* taps;
    Rows condition;
    int conditionSize;
    Rows headSum, a, output;
};

/** Runs `layer (layer, rows)` for every layer of an array over one block of n frames at `frame`, the first layer's
    input already in its delay line at `slot`: each layer sees its input at every kernel tap and writes the next
    layer's line (the last one the array's output), whose guard is then mirrored. */
template <int C, typename RunLayer>
inline void forEachLayer (std::vector<LayerData<C>>& layers, const ArrayRows& io, long frame, long slot, int n,
                          RunLayer&& runLayer) noexcept
{
    for (std::size_t l = 0; l < layers.size(); ++l)
    {
        LayerData<C>& layer = layers[l];
        for (int j = 0; j < layer.kernel; ++j)
            io.taps[j] = layer.input.delayed (slot, (long)(layer.kernel - 1 - j) * layer.dilation);
        const bool last = l + 1 == layers.size();
        const long nextSlot = last ? 0 : layers[l + 1].input.slot (frame);
        // Built in place and passed by reference: a copy for a call would be read back in wider pieces than it
        // was written, which stalls the store forwarding once a layer.
        const LayerRows rows{io.taps, io.condition, io.conditionSize, io.headSum, io.a,
                             last ? io.output : layers[l + 1].input.at (nextSlot)};
        runLayer (layer, rows);
        if (!last)
            layers[l + 1].input.mirror (nextSlot, n);
        slot = nextSlot;
    }
}

/** An array's layers on 8-float vectors for every CPU (tiles of 24 frames, then 16, then 8), inlined in full so
    each tile's sums stay in registers through the activation, and the walk from layer to layer is no call. Three
    vectors a tile keep twelve sums in flight: two pipes taking a multiply-add each cycle, each waiting four cycles
    for its result, need eight, and tiles of two vectors (eight sums, no slack) left the pipes idle at every stall
    (three measured 5-10 % faster on the standard WaveNet). With blocks of four rows, twelve sums, three input
    vectors and a weight fill the sixteen registers exactly. */
template <int C>
__attribute__ ((flatten)) void
fusedLayersBase (std::vector<LayerData<C>>& layers, const ArrayRows& io, long frame, long slot, int n) noexcept
{
    forEachLayer<C> (layers, io, frame, slot, n,
                     [n] (const LayerData<C>& layer, const LayerRows& rows)
                     { fusedLayerTiles<C, wide::V8, 3> (layer, rows, n); });
}

#if NEURAL_NAM_HAS_AVX512_PATH
/** The same on 16-float vectors, compiled for AVX-512 (tiles of 64 frames, then 32, then 16). */
template <int C>
NEURAL_NAM_AVX512 __attribute__ ((flatten)) void
fusedLayersWide (std::vector<LayerData<C>>& layers, const ArrayRows& io, long frame, long slot, int n) noexcept
{
    forEachLayer<C> (layers, io, frame, slot, n,
                     [n] (const LayerData<C>& layer, const LayerRows& rows)
                     { fusedLayerTiles<C, wide::V16, 4> (layer, rows, n); });
}

/** The array's input, rechannelled: a 1x1 from `inputs` channels (weights laid out as the layers' 1x1s). */
template <int C>
NEURAL_NAM_AVX512 __attribute__ ((flatten)) void
fusedRechannelWide (const float* w, const float* bias, int inputs, Rows in, Rows out, int n) noexcept
{
    mixTiles<C, wide::V16, 4> (w, bias, inputs, in, out, n);
}

/** The array's head on 16-float vectors, compiled for AVX-512. */
template <int C>
NEURAL_NAM_AVX512 __attribute__ ((flatten)) void
fusedHeadWide (const float* w, const float* bias, int outputs, Rows in, Rows out, int n) noexcept
{
    headTiles<C, wide::V16, 4> (w, bias, outputs, in, out, n);
}
#endif

/** A plain layer array with C channels. Strict arrays keep the reference order of roundings (taps summed
    separately, then the bias, then the condition mix); the others fuse multiply-adds freely. */
template <int C, bool Strict>
class FixedArray final : public FastArray
{
    static constexpr int R = rowBlock<C>();
    using Layer = LayerData<C>;

public:
    FixedArray (const LayerArraySpec& spec,
                const ConvWeights& rechannelWeights,
                const std::vector<LayerWeights>& weights)
        : rechannel (rechannelWeights), conditionSize (spec.conditionSize)
    {
        const auto inputs = (std::size_t)rechannel.in;
        rechannelTiles.resize (C * inputs);
        for (std::size_t o = 0; o < C; ++o)
            for (std::size_t i = 0; i < inputs; ++i)
                rechannelTiles[((o / R) * inputs + i) * R + o % R] = rechannel.weights[o * inputs + i];
        if (rechannel.hasBias)
            std::copy (rechannel.bias.begin(), rechannel.bias.end(), rechannelBias);
        for (std::size_t l = 0; l < weights.size(); ++l)
        {
            const auto& w = weights[l];
            Layer layer;
            layer.kernel = w.conv->kernel;
            layer.dilation = w.conv->dilation;
            layer.activation = spec.activations[l];
            layer.conv.resize ((std::size_t)layer.kernel * C * C);
            for (int j = 0; j < layer.kernel; ++j)
                for (int o = 0; o < C; ++o)
                    for (int i = 0; i < C; ++i)
                        layer.conv[(((std::size_t)j * (C / R) + (std::size_t) (o / R)) * C + (std::size_t)i) * R +
                                   (std::size_t) (o % R)] =
                            w.conv->weights[((std::size_t)o * C + (std::size_t)i) * (std::size_t)layer.kernel +
                                            (std::size_t)j];
            std::copy (w.conv->bias.begin(), w.conv->bias.end(), layer.bias);
            layer.mixin.resize ((std::size_t)C * (std::size_t)conditionSize);
            for (int c = 0; c < conditionSize; ++c)
                for (int o = 0; o < C; ++o)
                    layer.mixin[(std::size_t) (c * C + o)] = w.mixin->weights[(std::size_t) (o * conditionSize + c)];
            layer.oneByOne.resize ((std::size_t)C * C);
            for (int o = 0; o < C; ++o)
                for (int i = 0; i < C; ++i)
                    layer.oneByOne[((std::size_t) (o / R) * C + (std::size_t)i) * R + (std::size_t) (o % R)] =
                        w.layer1x1->weights[(std::size_t) (o * C + i)];
            std::copy (w.layer1x1->bias.begin(), w.layer1x1->bias.end(), layer.oneByOneBias);
            layers.push_back (std::move (layer));
        }
    }

    bool fused() const noexcept override { return !Strict; }

    void useWide (bool on) noexcept override { wide = on && !Strict && wide::avx512Available(); }

    void prepare (int blockCapacity) override
    {
        std::size_t maxKernel = 1;
        for (auto& l : layers)
        {
            l.input.resize (C, (l.kernel - 1) * l.dilation, blockCapacity);
            maxKernel = std::max (maxKernel, (std::size_t)l.kernel);
        }
        taps.resize (maxKernel);
        activations.resize (C, blockCapacity);
        wide = !Strict && wide::avx512Available();
        framesBeforeRewinds = 0;
    }

    void head (const ConvWeights& c, Rows headSum, Rows out, int n) noexcept override
    {
        if (Strict || c.in != C || c.kernel != 1 || c.groups != 1)
            return Strict ? convolve (c, headSum, out, n) : convolveFused (c, headSum, out, n);
        const float* bias = c.hasBias ? c.bias.data() : nullptr;
#if NEURAL_NAM_HAS_AVX512_PATH
        if (wide)
            return fusedHeadWide<C> (c.weights.data(), bias, c.out, headSum, out, n);
#endif
        fusedHeadBase<C> (c.weights.data(), bias, c.out, headSum, out, n);
    }

    // The delay lines are rings that count frames on their own: a rewind only shifts the count.
    void rewind (long position) noexcept override { framesBeforeRewinds += position; }

    void run (Rows input, Rows condition, Rows headSum, Rows output, long position, int n) noexcept override
    {
        const long frame = framesBeforeRewinds + position;
        const long slot = layers.front().input.slot (frame);
        if constexpr (Strict)
            convolve (rechannel, input, layers.front().input.at (slot), n);
        else
            runRechannel (input, layers.front().input.at (slot), n);
        layers.front().input.mirror (slot, n);
        const ArrayRows io{taps.data(), condition, conditionSize, headSum, activations.rows(), output};
        if constexpr (Strict)
            forEachLayer<C> (layers, io, frame, slot, n,
                             [&] (const Layer& layer, const LayerRows& rows)
                             {
                                 withActivation<true> (layer.activation,
                                                       [&] (auto fn) {
                                                           strictConvolveActivate (layer, rows.taps, rows.condition,
                                                                                   rows.headSum, n, fn);
                                                       });
                                 strictMixResidual (layer, rows.taps[layer.kernel - 1], rows.out, n);
                             });
#if NEURAL_NAM_HAS_AVX512_PATH
        else if (wide)
            fusedLayersWide<C> (layers, io, frame, slot, n);
#endif
        else
            fusedLayersBase<C> (layers, io, frame, slot, n);
    }

private:
    ConvWeights rechannel;
    std::vector<float> rechannelTiles; // [row block][input][row in block]
    float rechannelBias[C]{};
    int conditionSize = 1;
    std::vector<Layer> layers;
    std::vector<Rows> taps;
    BlockBuffer activations;
    bool wide = false;
    long framesBeforeRewinds = 0;

    void runRechannel (Rows input, Rows out, int n) noexcept
    {
#if NEURAL_NAM_HAS_AVX512_PATH
        if (wide)
            return fusedRechannelWide<C> (rechannelTiles.data(), rechannelBias, rechannel.in, input, out, n);
#endif
        mixTiles<C, wide::V8, 2> (rechannelTiles.data(), rechannelBias, rechannel.in, input, out, n);
    }

    /** activations = act(conv(x) + bias + mixin(condition)); headSum += activations, rounding as the reference. */
    template <typename Fn>
    void strictConvolveActivate (const Layer& layer, const Rows* x, Rows condition, Rows headSum, int n, Fn fn) noexcept
    {
        Rows a = activations.rows();
        const int k = layer.kernel;
        for (int ob = 0; ob < C / R; ++ob)
        {
            for (int t = 0; t < n; t += simd::width)
            {
                Vec acc[R];
                for (int j = 0; j < k; ++j)
                {
                    const Rows tap = x[j];
                    const float* w = layer.conv.data() + ((std::size_t)j * (C / R) + (std::size_t)ob) * C * R;
                    Vec s[R];
                    {
                        const Vec xv = simd::load (tap.row (0) + t);
                        for (int q = 0; q < R; ++q)
                            s[q] = rounded (w[q] * xv);
                    }
                    for (int i = 1; i < C; ++i)
                    {
                        const Vec xv = simd::load (tap.row (i) + t);
                        for (int q = 0; q < R; ++q)
                            s[q] = s[q] + rounded (w[i * R + q] * xv);
                    }
                    for (int q = 0; q < R; ++q)
                        acc[q] = j == 0 ? s[q] : acc[q] + s[q];
                }
                for (int q = 0; q < R; ++q)
                {
                    const int o = ob * R + q;
                    acc[q] = acc[q] + layer.bias[o];
                    Vec m = rounded (layer.mixin[(std::size_t)o] * simd::load (condition.row (0) + t));
                    for (int c = 1; c < conditionSize; ++c)
                        m = m + rounded (layer.mixin[(std::size_t) (c * C + o)] * simd::load (condition.row (c) + t));
                    acc[q] = acc[q] + m;
                    const Vec act = fn (acc[q]);
                    simd::store (a.row (o) + t, act);
                    simd::store (headSum.row (o) + t, simd::load (headSum.row (o) + t) + act);
                }
            }
        }
    }

    /** out = x + oneByOne (activations) + bias, rounding as the reference. */
    void strictMixResidual (const Layer& layer, Rows x, Rows out, int n) noexcept
    {
        Rows a = activations.rows();
        for (int ob = 0; ob < C / R; ++ob)
        {
            const float* w = layer.oneByOne.data() + (std::size_t)ob * C * R;
            for (int t = 0; t < n; t += simd::width)
            {
                Vec acc[R];
                const Vec a0 = simd::load (a.row (0) + t);
                for (int q = 0; q < R; ++q)
                    acc[q] = rounded (w[q] * a0);
                for (int i = 1; i < C; ++i)
                {
                    const Vec av = simd::load (a.row (i) + t);
                    for (int q = 0; q < R; ++q)
                        acc[q] = acc[q] + rounded (w[i * R + q] * av);
                }
                for (int q = 0; q < R; ++q)
                {
                    const int o = ob * R + q;
                    simd::store (out.row (o) + t, simd::load (x.row (o) + t) + (acc[q] + layer.oneByOneBias[o]));
                }
            }
        }
    }
};


/** True when every layer's activation is bounded (tanh-like): the array's sums then stay near the unit scale, where
    fused multiply-adds move the output by float-floor amounts. Unbounded ones (ReLU and the like) can grow the
    residual stream far from it (a ReLU fixture's output peaks near 28), and with it the rounding differences. */
inline bool boundedActivations (const LayerArraySpec& spec) noexcept
{
    using K = Activation::Kind;
    return std::all_of (spec.activations.begin(), spec.activations.end(),
                        [] (const Activation& a)
                        {
                            return a.kind == K::tanh || a.kind == K::fastTanh || a.kind == K::sigmoid ||
                                   a.kind == K::hardtanh || a.kind == K::softsign;
                        });
}

/** The array for C channels: fused kernels for wide arrays and for those with bounded activations, which carry
    trained captures where fused multiply-adds change nothing audible and speed counts; the others keep the
    reference rounding unless `fused` (the network is played in the fast form). */
template <int C>
std::unique_ptr<FastArray> makeFixedArray (const LayerArraySpec& spec,
                                           const ConvWeights& rechannel,
                                           const std::vector<FastArray::LayerWeights>& layers,
                                           bool fused)
{
    if constexpr (C < 8)
        if (!fused && !boundedActivations (spec))
            return std::make_unique<FixedArray<C, true>> (spec, rechannel, layers);
    return std::make_unique<FixedArray<C, false>> (spec, rechannel, layers);
}

} // namespace neural::nam::detail::fast
