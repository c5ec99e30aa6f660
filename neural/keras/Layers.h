#pragma once

#include "neural/keras/Weights.h"

#include <functional>
#include <string>
#include <vector>

namespace neural::keras
{

/** The activations of the model format; `linear` is the empty name (no activation). */
enum class Activation
{
    linear,
    tanh,
    relu,
    sigmoid,
    softmax,
    elu,
};

/** The activation a file names ("", "linear", "tanh", "relu", "sigmoid", "softmax", "elu"); throws
    UnsupportedLayerError for any other name. */
Activation activationFromName(const std::string& name);

/** The file's name of an activation ("linear" for none). */
const char* activationName(Activation activation) noexcept;

/** Applies `activation` to n values in place. */
void applyActivation(Activation activation, float* values, int n) noexcept;

/** One run-time layer: sizes known when the file is read, per-sample forward.

    Threading: built and reset() off or on the audio thread (reset allocates nothing); forward() allocates
    nothing, takes no lock and never throws (the audio thread). */
class Layer
{
public:
    Layer(int inSize, int outSize) : inputs(inSize), outputs(outSize) {}
    virtual ~Layer() = default;

    /** Values the layer reads per step. */
    int inSize() const noexcept { return inputs; }

    /** Values the layer writes per step. */
    int outSize() const noexcept { return outputs; }

    /** The format's type name ("dense", "lstm", "gru", "activation", "prelu"). */
    virtual const char* kind() const noexcept = 0;

    /** Clears the recurrent state (nothing for stateless layers). */
    virtual void reset() noexcept {}

    /** One step: reads inSize() values from `in`, writes outSize() values to `out` (distinct arrays). */
    virtual void forward(const float* in, float* out) noexcept = 0;

private:
    int inputs;
    int outputs;
};

class DenseLayer final : public Layer
{
public:
    explicit DenseLayer(const DenseWeights& weights);
    const char* kind() const noexcept override { return "dense"; }
    void forward(const float* in, float* out) noexcept override;

private:
    std::vector<float> rows; // out rows of in weights
    std::vector<float> bias;
};

class LstmLayer final : public Layer
{
public:
    explicit LstmLayer(const LstmWeights& weights);
    const char* kind() const noexcept override { return "lstm"; }
    void reset() noexcept override;
    void forward(const float* in, float* out) noexcept override;

private:
    std::vector<float> weights, bias; // padded layout of kernels::lstmStep
    std::vector<float> inputAndHidden, cell, gates;
};

class GruLayer final : public Layer
{
public:
    explicit GruLayer(const GruWeights& weights);
    const char* kind() const noexcept override { return "gru"; }
    void reset() noexcept override;
    void forward(const float* in, float* out) noexcept override;

private:
    GruWeights w;
    std::vector<float> hidden, fromInput, fromHidden, gated;
};

class ActivationLayer final : public Layer
{
public:
    ActivationLayer(int size, Activation activation);
    const char* kind() const noexcept override { return "activation"; }
    Activation activation() const noexcept { return function; }
    void forward(const float* in, float* out) noexcept override;

private:
    Activation function;
};

/** max(x, 0) + alpha * min(x, 0), with one alpha per value or one shared by all. */
class PReluLayer final : public Layer
{
public:
    PReluLayer(int size, std::vector<float> alpha);
    const char* kind() const noexcept override { return "prelu"; }
    void forward(const float* in, float* out) noexcept override;

private:
    std::vector<float> alphas;
};

/** Throws ModelError unless `w` holds the tensors of an LSTM of `in` inputs and `hidden` units. */
void checkLstmWeights(const LstmWeights& w, int in, int hidden);

/** The LSTM tensors arranged for the kernels: `weights` gets the kernel's rows, then the recurrent kernel's
    (in + H rows), of `columns` columns, gate `gate` (0 i, 1 f, 2 g, 3 o) of unit `unit` in column
    column (gate, unit) and 0 elsewhere; `bias` likewise. The i, f and o values are halved (see
    kernels::lstmStep). */
void arrangeLstmWeights(const LstmWeights& w,
                        int columns,
                        const std::function<int(int gate, int unit)>& column,
                        std::vector<float>& weights,
                        std::vector<float>& bias);

} // namespace neural::keras
