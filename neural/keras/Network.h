#pragma once

#include "neural/keras/Layers.h"
#include "neural/keras/LayersT.h"

#include <nlohmann/json_fwd.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace neural::keras
{

/** What one layer of a network is: its type name and sizes. */
struct LayerShape
{
    std::string kind;
    int in = 0;
    int out = 0;
};

/** A network run one sample at a time: the layers in order, the first output of the last one is the result.

    Built by parseKerasNetwork() (AIDA-X files) or buildTorchLstmNetwork() (Proteus files); the hot sizes come
    as compile-time twins, everything else as run-time layers. Either way the object is ready to run: all
    memory is allocated when it is built.

    Threading: built off the audio thread; reset() and forward() allocate nothing, take no lock and never
    throw (the audio thread). One network is for one thread at a time. */
class Network
{
public:
    virtual ~Network() = default;

    virtual int layerCount() const noexcept = 0;

    /** The type and sizes of layer `index` (0 .. layerCount() - 1). */
    virtual LayerShape layer(int index) const = 0;

    /** Values the network reads per step: the first layer's input size (0 without layers). */
    int inputSize() const { return layerCount() > 0 ? layer(0).in : 0; }

    /** True for a compile-time twin (fixed sizes, no virtual call per layer). */
    virtual bool isFixedSize() const noexcept { return false; }

    /** Clears every layer's state. */
    virtual void reset() noexcept = 0;

    /** One step: reads inputSize() values (non-finite ones count as 0) and returns the last layer's first
        output. */
    virtual float forward(const float* input) noexcept = 0;

    /** `frames` steps at once, the same outputs as forward() one frame at a time: `inputs` holds the frames one
        after the other (inputSize() values each), `outputs` receives one value per frame. Denormal numbers are
        flushed to zero for the call. The compile-time twins run the whole block without a virtual call per
        step: this is the fast way to run a network. */
    virtual void forwardBlock(const float* inputs, float* outputs, int frames) noexcept = 0;

    /** Checks that the layers chain up when the network is fed `inputs` values: empty when they do, else the
        first problem: "layer 1 takes 8, is given 16", "layer 0 gives no output" or "no layer". */
    std::string chainProblem(int inputs) const;
};

/** A network of run-time layers. Layers whose sizes do not chain up are still run safely (every layer
    reads from buffers as large as the largest layer), but their output is meaningless: check chainProblem(). */
class LayerNetwork final : public Network
{
public:
    explicit LayerNetwork(std::vector<std::unique_ptr<Layer>> layers);

    int layerCount() const noexcept override { return (int)layers.size(); }
    LayerShape layer(int index) const override;
    const Layer& layerAt(int index) const { return *layers[(std::size_t)index]; }
    void reset() noexcept override;
    float forward(const float* input) noexcept override;
    void forwardBlock(const float* inputs, float* outputs, int frames) noexcept override;

private:
    std::vector<std::unique_ptr<Layer>> layers;
    std::vector<float> front, back;
};

/** Compile-time twin of an LSTM of H units on In inputs followed by a dense layer to one output: the shape of
    AIDA-X's common models (H = 12), of Proteus files (H = 40) and of smaller files in the Proteus layout
    (H = 8). Up to 16 units the LSTM runs a block at a time with its state in registers (LstmRegisterLayerT),
    within rounding of the run-time layers; forward() and forwardBlock() give the same outputs however a signal
    is split into calls. Larger ones give the run-time layers' output exactly. */
template <int In, int H>
class LstmDenseNetworkT final : public Network
{
public:
    LstmDenseNetworkT(const LstmWeights& lstmWeights, const DenseWeights& denseWeights)
    {
        lstm.setWeights(lstmWeights);
        dense.setWeights(denseWeights);
    }

    int layerCount() const noexcept override { return 2; }
    LayerShape layer(int index) const override
    {
        return index == 0 ? LayerShape{"lstm", In, H} : LayerShape{"dense", H, 1};
    }
    bool isFixedSize() const noexcept override { return true; }
    void reset() noexcept override { lstm.reset(); }

    float forward(const float* input) noexcept override { return step(input); }

    void forwardBlock(const float* inputs, float* outputs, int frames) noexcept override
    {
        const kernels::ScopedFlushDenormals flush;
        if constexpr (kInRegisters)
            run(inputs, outputs, frames);
        else
            for (int i = 0; i < frames; ++i)
                outputs[i] = step(inputs + (std::ptrdiff_t)i * In);
    }

    /** forward() without the virtual call, for owners that hold the concrete type. */
    float step(const float* input) noexcept
    {
        float y;
        if constexpr (kInRegisters)
            run(input, &y, 1);
        else
        {
            float x[In];
            finiteInputs(input, x);
            lstm.forward(x);
            dense.forward(lstm.outputs(), &y);
        }
        return y;
    }

private:
    /** Up to 16 units: the LSTM runs a block at a time with its state in registers, the head after it. */
    static constexpr bool kInRegisters = H <= 16;
    /** Frames per pass of the register form (the hidden states of a pass are kept for the head). */
    static constexpr int kChunk = 64;

    /** The inputs with non-finite values as 0. */
    static void finiteInputs(const float* input, float* x) noexcept
    {
        for (int i = 0; i < In; ++i)
            x[i] = std::isfinite(input[i]) ? input[i] : 0.0f;
    }

    /** The register form over `frames` frames, kChunk at a time: the same output for a frame whichever way the
        frames are split into calls. */
    void run(const float* inputs, float* outputs, int frames) noexcept
    {
        for (int start = 0; start < frames; start += kChunk)
        {
            const int n = std::min(kChunk, frames - start);
            float x[kChunk * In];
            for (int i = 0; i < n; ++i)
                finiteInputs(inputs + (std::ptrdiff_t)(start + i) * In, x + i * In);
            lstm.steps(x, n, hidden.data());
            dense.firstOutputs(hidden.data(), n, outputs + start);
        }
    }

    LstmLayerT<In, H> lstm;
    DenseLayerT<H, 1> dense;
    /** The hidden states of a pass of the register form. */
    alignas(64) std::array<float, kInRegisters ? kChunk * kernels::kRegisterStateFloats : 1> hidden{};
};

/** Which implementation the builders return. */
enum class NetworkForm
{
    fastest, ///< a compile-time twin when one exists for the sizes, else run-time layers
    runTime, ///< always run-time layers
};

/** Builds the network of an AIDA-X (Keras-layout) document: its "layers" array, each with "type",
    "activation", "shape" and "weights"; the input count for a leading layer without weights comes from the
    last element of "in_shape" (1 when absent).

    Layer types: "dense" and "time-distributed-dense" (with an activation, a separate activation layer
    follows), "lstm", "gru" (with a recurrent bias of 2 x 3H: reset after; of 3H: reset before), "activation",
    "prelu". Activations: linear (""), "tanh", "relu", "sigmoid", "softmax", "elu". Any other type or activation
    throws UnsupportedLayerError; tensors of the wrong shape, non-numbers, a missing "layers" array, more than
    Limits::maxLayers layers or sizes beyond Limits::maxLayerSize throw ModelError. Layers that do not chain up
    are not refused here: see Network::chainProblem(). */
std::unique_ptr<Network> parseKerasNetwork(const nlohmann::json& document, NetworkForm form = NetworkForm::fastest);

/** Builds an LSTM of `hiddenSize` units on `inputSize` inputs plus a dense head to one output from
    PyTorch-layout tensors (a Proteus "state_dict"): "rec.weight_ih_l0" (4H rows of inputSize),
    "rec.weight_hh_l0" (4H rows of H), "rec.bias_ih_l0" and "rec.bias_hh_l0" (4H each, summed),
    "lin.weight" (1 row of H) and "lin.bias" (1). Gate order i, f, g, o. A missing or misshapen tensor or sizes
    beyond the limits throw ModelError. Hidden size 8 or 40 on 1 or 2 inputs gives the compile-time twin. */
std::unique_ptr<Network> buildTorchLstmNetwork(const nlohmann::json& stateDict,
                                               int inputSize,
                                               int hiddenSize,
                                               NetworkForm form = NetworkForm::fastest);

} // namespace neural::keras
