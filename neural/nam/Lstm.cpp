#include "neural/nam/Lstm.h"

#include "neural/keras/LstmRegisters.h"
#include "neural/nam/Simd.h"
#include "neural/nam/WeightReader.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace neural::nam
{
using simd::Vec;

std::size_t LstmSpec::weightCount() const noexcept
{
    const std::size_t h = (std::size_t)hiddenSize, i = (std::size_t)inputSize, l = (std::size_t)numLayers;
    return h * (4 * h + 4 * i + 6) + (l - 1) * h * (8 * h + 6) + (std::size_t)outChannels * (h + 1);
}

/** The recurrence. Gate rows are padded to whole vectors; the weights are stored by column (one column per input
    and hidden unit), so each step is a sum of scaled columns. */
class Lstm::Kernel
{
public:
    virtual ~Kernel() = default;
    virtual void prepare (int blockCapacity) = 0;
    virtual void reset() noexcept = 0;
    virtual void run (Rows inputs, float* const* outputs, int n) noexcept = 0;
    /** Kernels with an AVX-512 form name their kind and sizes, and switch to that form or back (prepare() starts
        from it where available). */
    virtual std::string widthKind() const { return {}; }
    virtual void useWide (bool) noexcept {}
};

namespace
{
inline int roundUp (int n)
{
    return (n + simd::width - 1) / simd::width * simd::width;
}

/** One layer in the padded layout: (inputs + H) columns of 4P floats (gate q's unit r at q P + r; padded rows
    stay 0, so padded units keep a zero cell and hidden state), the bias likewise, initial states padded to P. */
struct PaddedLayer
{
    int inputs = 1;
    AlignedVector<float> columns, bias, h0, c0;
};

/** Reads one layer's weights into the padded layout; `halveSigmoidGates` stores the input, forget and output rows
    halved (for sigmoids through tanh (z / 2)). */
PaddedLayer readPaddedLayer (WeightReader& reader, int inputs, int h, int p, bool halveSigmoidGates)
{
    PaddedLayer layer;
    layer.inputs = inputs;
    const int cols = inputs + h;
    const auto scale = [&] (int q) { return halveSigmoidGates && q != 2 ? 0.5f : 1.0f; };
    layer.columns.assign ((std::size_t)cols * 4 * (std::size_t)p, 0.0f);
    const float* w = reader.take ((std::size_t) (4 * h) * (std::size_t)cols);
    for (int q = 0; q < 4; ++q)
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < cols; ++c)
                layer.columns[(std::size_t)c * 4 * (std::size_t)p + (std::size_t) (q * p + r)] =
                    scale (q) * w[(q * h + r) * cols + c];
    layer.bias.assign (4 * (std::size_t)p, 0.0f);
    const float* b = reader.take ((std::size_t) (4 * h));
    for (int q = 0; q < 4; ++q)
        for (int r = 0; r < h; ++r)
            layer.bias[(std::size_t) (q * p + r)] = scale (q) * b[q * h + r];
    layer.h0.assign ((std::size_t)p, 0.0f);
    layer.c0.assign ((std::size_t)p, 0.0f);
    const float* h0 = reader.take ((std::size_t)h);
    std::copy (h0, h0 + h, layer.h0.begin());
    const float* c0 = reader.take ((std::size_t)h);
    std::copy (c0, c0 + h, layer.c0.begin());
    return layer;
}

/** Reads the output head, each channel's weights padded to P. */
void readPaddedHead (
    WeightReader& reader, const LstmSpec& s, int p, AlignedVector<float>& head, AlignedVector<float>& headBias)
{
    const int h = s.hiddenSize;
    head.assign ((std::size_t)s.outChannels * (std::size_t)p, 0.0f);
    const float* hw = reader.take ((std::size_t)s.outChannels * (std::size_t)h);
    for (int o = 0; o < s.outChannels; ++o)
        std::copy (hw + o * h, hw + (o + 1) * h, head.begin() + (long)o * p);
    const float* hb = reader.take ((std::size_t)s.outChannels);
    headBias.assign (hb, hb + s.outChannels);
}

/** Any size: gates computed column by column, both nonlinearities over every gate, then picked. */
class GeneralKernel final : public Lstm::Kernel
{
public:
    GeneralKernel (const LstmSpec& s, const std::vector<float>& weights, bool fast) : spec (s), fastTanh (fast)
    {
        const int h = s.hiddenSize;
        hiddenPadded = roundUp (h);
        gateRows = 4 * hiddenPadded;
        WeightReader reader (weights);
        for (int l = 0; l < s.numLayers; ++l)
            layers.push_back (readPaddedLayer (reader, l == 0 ? s.inputSize : h, h, hiddenPadded, false));
        readPaddedHead (reader, s, hiddenPadded, headWeights, headBias);
    }

    void prepare (int) override
    {
        const std::size_t n = layers.size();
        hidden.assign (n, AlignedVector<float> ((std::size_t)hiddenPadded, 0.0f));
        cell.assign (n, AlignedVector<float> ((std::size_t)hiddenPadded, 0.0f));
        gates.assign ((std::size_t)gateRows, 0.0f);
        sig.assign ((std::size_t)gateRows, 0.0f);
        tnh.assign ((std::size_t)gateRows, 0.0f);
        cellTanh.assign ((std::size_t)hiddenPadded, 0.0f);
        reset();
    }

    void reset() noexcept override
    {
        for (std::size_t l = 0; l < layers.size(); ++l)
        {
            std::copy (layers[l].h0.begin(), layers[l].h0.end(), hidden[l].begin());
            std::copy (layers[l].c0.begin(), layers[l].c0.end(), cell[l].begin());
        }
    }

    void run (Rows inputs, float* const* outputs, int n) noexcept override
    {
        const int h = spec.hiddenSize;
        float x[64];
        for (int t = 0; t < n; ++t)
        {
            for (int i = 0; i < spec.inputSize; ++i)
                x[i] = inputs.row (i)[t];
            const float* layerInput = x;
            for (std::size_t l = 0; l < layers.size(); ++l)
            {
                const auto& lw = layers[l];
                std::copy (lw.bias.begin(), lw.bias.end(), gates.begin());
                const auto addColumns = [&] (const float* column, const float* values, int count)
                {
                    for (int c = 0; c < count; ++c)
                    {
                        const float v = values[c];
                        const float* col = column + (std::size_t)c * (std::size_t)gateRows;
                        for (int r = 0; r < gateRows; r += simd::width)
                            simd::store (gates.data() + r, simd::load (gates.data() + r) + simd::load (col + r) * v);
                    }
                };
                addColumns (lw.columns.data(), layerInput, lw.inputs);
                addColumns (lw.columns.data() + (std::size_t)lw.inputs * (std::size_t)gateRows, hidden[l].data(), h);
                for (int r = 0; r < gateRows; r += simd::width)
                {
                    const Vec g = simd::load (gates.data() + r);
                    simd::store (sig.data() + r, fastTanh ? simd::fastSigmoid (g) : simd::sigmoid (g));
                    simd::store (tnh.data() + r, fastTanh ? simd::fastTanh (g) : simd::tanh (g));
                }
                float* c = cell[l].data();
                const std::size_t p = (std::size_t)hiddenPadded;
                for (int k = 0; k < h; ++k)
                    c[k] = sig[p + (std::size_t)k] * c[k] + sig[(std::size_t)k] * tnh[2 * p + (std::size_t)k];
                for (int k = 0; k < hiddenPadded; k += simd::width)
                {
                    const Vec cv = simd::load (c + k);
                    simd::store (cellTanh.data() + k, fastTanh ? simd::fastTanh (cv) : simd::tanh (cv));
                }
                float* hv = hidden[l].data();
                for (int k = 0; k < h; ++k)
                    hv[k] = sig[3 * p + (std::size_t)k] * cellTanh[(std::size_t)k];
                layerInput = hv;
            }
            for (int o = 0; o < spec.outChannels; ++o)
            {
                float y = headBias[(std::size_t)o];
                const float* w = headWeights.data() + (std::size_t)o * (std::size_t)hiddenPadded;
                for (int k = 0; k < h; ++k)
                    y += w[k] * layerInput[k];
                outputs[o][t] = y;
            }
        }
    }

private:
    LstmSpec spec;
    bool fastTanh;
    int gateRows = 8, hiddenPadded = 8;
    std::vector<PaddedLayer> layers;
    AlignedVector<float> headWeights, headBias;
    std::vector<AlignedVector<float>> hidden, cell;
    AlignedVector<float> gates, sig, tnh, cellTanh;
};

/** Hidden sizes up to 8 * G: every gate block padded to G vectors (padded units keep zero weights, so their cell
    and hidden state stay 0), the state in registers and the weights streamed from L1 once per step. */
template <int G, bool Fast>
class FixedKernel final : public Lstm::Kernel
{
    static constexpr int P = G * simd::width; // padded hidden size
    static constexpr int V = 4 * G;           // gate vectors

public:
    FixedKernel (const LstmSpec& s, const std::vector<float>& weights) : spec (s)
    {
        WeightReader reader (weights);
        for (int l = 0; l < s.numLayers; ++l)
            layers.push_back (readPaddedLayer (reader, l == 0 ? s.inputSize : s.hiddenSize, s.hiddenSize, P, false));
        readPaddedHead (reader, s, P, head, headBias);
    }

    void prepare (int blockCapacity) override
    {
        state.assign (layers.size() * 2 * P, 0.0f);
        lastHidden.assign ((std::size_t)blockCapacity * P, 0.0f);
        reset();
    }

    void reset() noexcept override
    {
        for (std::size_t l = 0; l < layers.size(); ++l)
        {
            std::copy (layers[l].h0.begin(), layers[l].h0.end(), state.begin() + (long)(l * 2 * P));
            std::copy (layers[l].c0.begin(), layers[l].c0.end(), state.begin() + (long)(l * 2 * P + P));
        }
    }

    void run (Rows inputs, float* const* outputs, int n) noexcept override
    {
        const int h = spec.hiddenSize;
        for (int t = 0; t < n; ++t)
        {
            float x[64];
            for (int i = 0; i < spec.inputSize; ++i)
                x[i] = inputs.row (i)[t];
            const float* in = x;
            for (std::size_t l = 0; l < layers.size(); ++l)
            {
                const PaddedLayer& layer = layers[l];
                float* hidden = state.data() + l * 2 * P;
                float* cell = hidden + P;
                Vec acc[V];
                for (int v = 0; v < V; ++v)
                    acc[v] = simd::load (layer.bias.data() + v * simd::width);
                const float* column = layer.columns.data();
                for (int k = 0; k < layer.inputs; ++k, column += 4 * P)
                {
                    const Vec xk = simd::splat (in[k]);
                    for (int v = 0; v < V; ++v)
                        acc[v] += simd::load (column + v * simd::width) * xk;
                }
#pragma GCC unroll 16
                for (int k = 0; k < h; ++k, column += 4 * P)
                {
                    const Vec hk = simd::splat (hidden[k]);
                    for (int v = 0; v < V; ++v)
                        acc[v] += simd::load (column + v * simd::width) * hk;
                }
                for (int g = 0; g < G; ++g)
                {
                    const Vec i = sigmoid (acc[g]), f = sigmoid (acc[G + g]), c = tanh (acc[2 * G + g]),
                              o = sigmoid (acc[3 * G + g]);
                    const Vec cellNow = f * simd::load (cell + g * simd::width) + i * c;
                    simd::store (cell + g * simd::width, cellNow);
                    simd::store (hidden + g * simd::width, o * tanh (cellNow));
                }
                in = hidden;
            }
            std::copy (in, in + P, lastHidden.data() + (std::size_t)t * P);
        }
        // The output head, off the recurrence.
        for (int o = 0; o < spec.outChannels; ++o)
        {
            const float* w = head.data() + (std::size_t)o * P;
            for (int t = 0; t < n; ++t)
            {
                const float* hv = lastHidden.data() + (std::size_t)t * P;
                Vec sum = simd::load (w) * simd::load (hv);
                for (int g = 1; g < G; ++g)
                    sum += simd::load (w + g * simd::width) * simd::load (hv + g * simd::width);
                float y = headBias[(std::size_t)o];
                for (int e = 0; e < simd::width; ++e)
                    y += sum[e];
                outputs[o][t] = y;
            }
        }
    }

private:
    // The recurrence is bound by latency, where a division is quicker than a refined reciprocal.
    static Vec sigmoid (Vec x) noexcept
    {
        return Fast ? simd::fastSigmoid (x) : simd::sigmoid (x);
    }
    static Vec tanh (Vec x) noexcept
    {
        return Fast ? simd::fastTanh (x) : simd::tanh (x);
    }

    LstmSpec spec;
    std::vector<PaddedLayer> layers;
    AlignedVector<float> head, headBias, state, lastHidden;
};

template <int G>
std::unique_ptr<Lstm::Kernel> makeFixed (const LstmSpec& s, const std::vector<float>& weights, bool fast)
{
    if (fast)
        return std::make_unique<FixedKernel<G, true>> (s, weights);
    return std::make_unique<FixedKernel<G, false>> (s, weights);
}

// ---------------------------------------------------------------------------------------------------------------
// Register-resident recurrence for the common shapes (hidden 16, 8 or 3; one or two layers), on the LSTM steps
// shared with the Keras twins (neural/keras/LstmRegisters.h says what shortens them): the weights by column
// (one column per input and hidden unit, the four gates side by side, each padded to P), the first layer's input
// term beside the chain, S partial sums per gate vector, single-quotient sigmoids, each quotient from the divider
// (DividingIsa), h and c in registers for the whole block; h(t-1)[k] reaches every lane by a shuffle.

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
#endif

/** Hidden size H (P padded to whole 8-float vectors, or 16 floats for the AVX-512 form), L layers. */
template <int H, int L, bool Fast>
class RegisterKernel final : public Lstm::Kernel
{
    static constexpr int P = (H + 7) / 8 * 8;

public:
    RegisterKernel (const LstmSpec& s, const std::vector<float>& weights) : spec (s)
    {
        WeightReader reader (weights);
        for (int l = 0; l < L; ++l)
            layers[l] = readPaddedLayer (reader, l == 0 ? s.inputSize : H, H, P, true);
        readPaddedHead (reader, s, P, head, headBias);
#if NEURAL_NAM_HAS_AVX512_PATH
        if constexpr (P == 16)
            for (int l = 0; l < L; ++l)
            {
                const float* rows = layers[l].columns.data();
                const int own = layers[l].inputs;
                if (l > 0)
                    permuted[l] = permutedWeights (rows);
                const auto ownBlock = permutedWeights (rows + (std::size_t)own * 4 * P);
                permuted[l].insert (permuted[l].end(), ownBlock.begin(), ownBlock.end());
            }
#endif
    }

    void prepare (int blockCapacity) override
    {
        state.assign ((std::size_t)L * 2 * P, 0.0f);
        lastHidden.assign ((std::size_t)blockCapacity * P, 0.0f);
        wideKernels = wide::avx512Available();
        reset();
    }

    std::string widthKind() const override
    {
        return "lstm " + std::to_string (spec.inputSize) + " in " + std::to_string (H) + "x" + std::to_string (L) +
               (Fast ? " fast" : " exact");
    }
    void useWide (bool on) noexcept override { wideKernels = on && wide::avx512Available(); }

    void reset() noexcept override
    {
        for (int l = 0; l < L; ++l)
        {
            std::copy (layers[l].h0.begin(), layers[l].h0.end(), state.begin() + (long)(l * 2 * P));
            std::copy (layers[l].c0.begin(), layers[l].c0.end(), state.begin() + (long)(l * 2 * P + P));
        }
    }

    void run (Rows inputs, float* const* outputs, int n) noexcept override
    {
#if NEURAL_NAM_HAS_AVX512_PATH
        if (wideKernels)
            runWide (inputs, n);
        else
#endif
            runBase (inputs, n);
        // The output head, off the recurrence.
        for (int o = 0; o < spec.outChannels; ++o)
            reg::denseHead<P> (lastHidden.data(), P, head.data() + (std::size_t)o * P, headBias[(std::size_t)o],
                               outputs[o], n);
    }

private:
    // 16 vector registers: two partial sums per gate vector where they fit. Hidden 16 keeps the reciprocal with
    // its Newton step: its step is as much bound by its chain of 17 multiply-adds as by its instructions, and
    // dividing did not make it faster there.
    __attribute__ ((flatten)) void runBase (Rows inputs, int n) noexcept
    {
        using Isa = std::conditional_t<(P > 8), reg::Isa<false>, DividingIsa>;
        recurrence<V8, H, P, L, Fast, (P > 8 ? 1 : (H >= 4 ? 2 : 1)), Isa> (layers, inputs, state.data(),
                                                                            lastHidden.data(), n);
    }

#if NEURAL_NAM_HAS_AVX512_PATH
    // 32 vector registers: room for four partial sums per gate vector; hidden 16 as one 16-float vector per gate,
    // its 16 copies of h spread over four partial sums (a chain of four multiply-adds per gate, not eight).
    NEURAL_NAM_AVX512 __attribute__ ((flatten)) void runWide (Rows inputs, int n) noexcept
    {
        if constexpr (P == 16)
            permutedRecurrence<L, Fast> (layers, permuted, inputs, state.data(), lastHidden.data(), n);
        else
            recurrence<V8, H, P, L, Fast, (H >= 8 ? 4 : (H >= 4 ? 2 : 1))> (layers, inputs, state.data(),
                                                                            lastHidden.data(), n);
    }
#endif

    LstmSpec spec;
    PaddedLayer layers[L];
    AlignedVector<float> permuted[L]; // hidden 16 on AVX-512: the weights copy by copy (permutedWeights)
    AlignedVector<float> head, headBias, state, lastHidden;
    bool wideKernels = false;
};

template <int H>
std::unique_ptr<Lstm::Kernel> makeRegister (const LstmSpec& s, const std::vector<float>& weights, bool fast)
{
    if (s.numLayers == 1)
    {
        if (fast)
            return std::make_unique<RegisterKernel<H, 1, true>> (s, weights);
        return std::make_unique<RegisterKernel<H, 1, false>> (s, weights);
    }
    if (fast)
        return std::make_unique<RegisterKernel<H, 2, true>> (s, weights);
    return std::make_unique<RegisterKernel<H, 2, false>> (s, weights);
}
} // namespace

Lstm::Lstm (const LstmSpec& spec, const std::vector<float>& weights, bool fastTanh)
    : Dsp (spec.inputSize, spec.outChannels), shape (spec)
{
    if (weights.size() != spec.weightCount())
        throwWeightMismatch ("LSTM", spec.weightCount(), weights.size());
    if (spec.numLayers <= 2 && (spec.hiddenSize == 16 || spec.hiddenSize == 8 || spec.hiddenSize == 3))
    {
        kernel = spec.hiddenSize == 16  ? makeRegister<16> (spec, weights, fastTanh)
                 : spec.hiddenSize == 8 ? makeRegister<8> (spec, weights, fastTanh)
                                        : makeRegister<3> (spec, weights, fastTanh);
        return;
    }
    switch ((spec.hiddenSize + simd::width - 1) / simd::width)
    {
    case 1:
        kernel = makeFixed<1> (spec, weights, fastTanh);
        break;
    case 2:
        kernel = makeFixed<2> (spec, weights, fastTanh);
        break;
    case 3:
        kernel = makeFixed<3> (spec, weights, fastTanh);
        break;
    case 4:
        kernel = makeFixed<4> (spec, weights, fastTanh);
        break;
    default:
        kernel = std::make_unique<GeneralKernel> (spec, weights, fastTanh);
        break;
    }
}

Lstm::~Lstm() = default;

int Lstm::prewarmFrames() const noexcept
{
    // Half a second at the trained rate settles the recurrence; without a rate, one block.
    const double rate = expectedSampleRate();
    return rate > 0.0 ? (int)std::min (0.5 * rate, 1.0e9) : 1;
}

void Lstm::prepare (double, int maxBlock)
{
    inputBlock.resize (shape.inputSize, maxBlock);
    kernel->prepare (paddedFrames (maxBlock));
    kernel->reset();
}

std::string Lstm::widthKind() const
{
    return kernel->widthKind();
}

void Lstm::useWide (bool wide) noexcept
{
    kernel->useWide (wide);
}

void Lstm::processBlock (const float* const* inputs, float* const* outputs, int n) noexcept
{
    Rows in = inputBlock.rows();
    for (int c = 0; c < shape.inputSize; ++c)
        sanitiseInto (in.row (c), inputs[c], n);
    kernel->run (in, outputs, n);
}

} // namespace neural::nam
