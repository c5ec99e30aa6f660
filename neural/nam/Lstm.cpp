#include "neural/nam/Lstm.h"
#include "neural/nam/LstmSteps.h"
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
using detail::lstm::PaddedLayer;

inline int roundUp (int n)
{
    return (n + simd::width - 1) / simd::width * simd::width;
}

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
// Register-resident recurrence for the common shapes (hidden 16, 8 or 3; one or two layers): LstmSteps.h.

using detail::lstm::DividingIsa;
using detail::lstm::recurrence;
namespace reg = neural::keras::registers;
using wide::V8;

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
                    permuted[l] = detail::lstm::permutedWeights (rows);
                const auto ownBlock = detail::lstm::permutedWeights (rows + (std::size_t)own * 4 * P);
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
    void runWide (Rows inputs, int n) noexcept
    {
        detail::lstm::wideRecurrence<H, L, Fast> (layers, permuted, inputs, state.data(), lastHidden.data(), n);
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
