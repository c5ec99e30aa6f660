#include "neural/keras/Network.h"

#include "neural/keras/ModelError.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace neural::keras
{
namespace
{
using nlohmann::json;

std::string layerPrefix(int index)
{
    return "layer " + std::to_string(index) + ": ";
}

void checkSize(int size, const std::string& what)
{
    if (size < 1 || size > Limits::maxLayerSize)
        throw ModelError(what + " is " + std::to_string(size) + ", outside 1 to " +
                         std::to_string(Limits::maxLayerSize));
}

float readNumber(const json& value, const std::string& what)
{
    if (!value.is_number())
        throw ModelError(what + " holds something that is not a number");
    const double v = value.get<double>();
    if (!std::isfinite(v) || std::abs(v) > 3.0e38)
        throw ModelError(what + " holds a number out of range");
    return (float)v;
}

/** The rows and columns of a nested array of numbers (columns 0 for a flat array). Throws when it is ragged
    or not made of numbers. */
std::pair<int, int> tensorShape(const json& tensor, const std::string& what)
{
    if (!tensor.is_array() || tensor.empty())
        throw ModelError(what + " is missing or empty");
    if (!tensor.front().is_array())
        return {(int)tensor.size(), 0};
    const std::size_t cols = tensor.front().size();
    for (const auto& row : tensor)
        if (!row.is_array() || row.size() != cols)
            throw ModelError(what + " has rows of different lengths");
    return {(int)tensor.size(), (int)cols};
}

/** A rows x cols tensor (nested arrays), row-major. */
std::vector<float> readMatrix(const json& tensor, int rows, int cols, const std::string& what)
{
    const auto [r, c] = tensorShape(tensor, what);
    if (r != rows || c != cols)
        throw ModelError(what + " must be " + std::to_string(rows) + " rows of " + std::to_string(cols) + " numbers");
    std::vector<float> values;
    values.reserve((std::size_t)rows * (std::size_t)cols);
    for (const auto& row : tensor)
        for (const auto& v : row)
            values.push_back(readNumber(v, what));
    return values;
}

/** A flat tensor of n numbers. */
std::vector<float> readVector(const json& tensor, int n, const std::string& what)
{
    const auto [r, c] = tensorShape(tensor, what);
    if (r != n || c != 0)
        throw ModelError(what + " must be " + std::to_string(n) + " numbers");
    std::vector<float> values;
    values.reserve((std::size_t)n);
    for (const auto& v : tensor)
        values.push_back(readNumber(v, what));
    return values;
}

/** Every number of a tensor of any nesting, in order. */
void flatten(const json& tensor, std::vector<float>& out, const std::string& what, int depth = 0)
{
    if (depth > 4)
        throw ModelError(what + " is nested too deeply");
    if (tensor.is_array())
    {
        for (const auto& v : tensor)
            flatten(v, out, what, depth + 1);
        return;
    }
    if (out.size() >= (std::size_t)Limits::maxLayerSize)
        throw ModelError(what + " holds too many numbers");
    out.push_back(readNumber(tensor, what));
}

/** The last element of a "shape" array when it is an integer, else -1. */
int declaredSize(const json& layer)
{
    const auto shape = layer.find("shape");
    if (shape == layer.end() || !shape->is_array() || shape->empty() || !shape->back().is_number_integer())
        return -1;
    const auto v = shape->back().get<long long>();
    return v < 0 || v > Limits::maxLayerSize ? 0 : (int)v;
}

void checkDeclared(const json& layer, int actual, const std::string& prefix)
{
    const int declared = declaredSize(layer);
    if (declared >= 0 && declared != actual)
        throw ModelError(prefix + "its shape says " + std::to_string(declared) + " outputs, its weights give " +
                         std::to_string(actual));
}

const json& weightsOf(const json& layer, std::size_t minCount, std::size_t maxCount, const std::string& prefix)
{
    const auto w = layer.find("weights");
    if (w == layer.end() || !w->is_array() || w->size() < minCount || w->size() > maxCount)
        throw ModelError(prefix + "expected " + std::to_string(minCount) +
                         (minCount == maxCount ? "" : " or " + std::to_string(maxCount)) + " weight tensors");
    return *w;
}

DenseWeights readDense(const json& layer, const std::string& prefix)
{
    const json& w = weightsOf(layer, 1, 2, prefix);
    DenseWeights d;
    const auto [in, out] = tensorShape(w[0], prefix + "the kernel");
    checkSize(in, prefix + "the input size");
    checkSize(out, prefix + "the output size");
    d.in = in;
    d.out = out;
    d.kernel = readMatrix(w[0], in, out, prefix + "the kernel");
    d.bias = w.size() > 1 ? readVector(w[1], out, prefix + "the bias") : std::vector<float>((std::size_t)out, 0.0f);
    checkDeclared(layer, out, prefix);
    return d;
}

LstmWeights readLstm(const json& layer, const std::string& prefix)
{
    const json& w = weightsOf(layer, 3, 3, prefix);
    LstmWeights l;
    const auto [in, width] = tensorShape(w[0], prefix + "the kernel");
    l.hidden = tensorShape(w[1], prefix + "the recurrent kernel").first;
    checkSize(in, prefix + "the input size");
    checkSize(l.hidden, prefix + "the unit count");
    l.in = in;
    if (width != 4 * l.hidden)
        throw ModelError(prefix + "the kernel must have " + std::to_string(4 * l.hidden) + " columns");
    l.kernel = readMatrix(w[0], in, 4 * l.hidden, prefix + "the kernel");
    l.recurrent = readMatrix(w[1], l.hidden, 4 * l.hidden, prefix + "the recurrent kernel");
    l.bias = readVector(w[2], 4 * l.hidden, prefix + "the bias");
    checkDeclared(layer, l.hidden, prefix);
    return l;
}

GruWeights readGru(const json& layer, const std::string& prefix)
{
    const json& w = weightsOf(layer, 3, 3, prefix);
    GruWeights g;
    const auto [in, width] = tensorShape(w[0], prefix + "the kernel");
    g.hidden = tensorShape(w[1], prefix + "the recurrent kernel").first;
    checkSize(in, prefix + "the input size");
    checkSize(g.hidden, prefix + "the unit count");
    g.in = in;
    const int n3 = 3 * g.hidden;
    if (width != n3)
        throw ModelError(prefix + "the kernel must have " + std::to_string(n3) + " columns");
    g.kernel = readMatrix(w[0], in, n3, prefix + "the kernel");
    g.recurrent = readMatrix(w[1], g.hidden, n3, prefix + "the recurrent kernel");
    const auto [biasRows, biasCols] = tensorShape(w[2], prefix + "the bias");
    if (biasRows == 2 && biasCols == n3)
    {
        const auto both = readMatrix(w[2], 2, n3, prefix + "the bias");
        g.inputBias.assign(both.begin(), both.begin() + n3);
        g.recurrentBias.assign(both.begin() + n3, both.end());
        g.resetAfter = true;
    }
    else
    {
        g.inputBias = readVector(w[2], n3, prefix + "the bias");
        g.recurrentBias.assign((std::size_t)n3, 0.0f);
        g.resetAfter = false;
    }
    checkDeclared(layer, g.hidden, prefix);
    return g;
}

std::string activationOf(const json& layer, const std::string& prefix)
{
    const auto a = layer.find("activation");
    if (a == layer.end() || a->is_null())
        return {};
    if (!a->is_string())
        throw ModelError(prefix + "the activation is not a name");
    return a->get<std::string>();
}

Activation activationAt(const std::string& name, const std::string& prefix)
{
    try
    {
        return activationFromName(name);
    }
    catch (const UnsupportedLayerError& e)
    {
        throw UnsupportedLayerError(prefix + e.what());
    }
}

/** The size of a layer that has no weights to tell it: its declared shape, else what it is given. */
int passThroughSize(const json& layer, int given, const std::string& prefix)
{
    const int declared = declaredSize(layer);
    const int size = declared >= 0 ? declared : given;
    checkSize(size, prefix + "the size");
    return size;
}

int inputCount(const json& document)
{
    const auto shape = document.find("in_shape");
    if (shape != document.end() && shape->is_array() && !shape->empty() && shape->back().is_number_integer())
    {
        const auto n = shape->back().get<long long>();
        return n >= 1 && n <= Limits::maxLayerSize ? (int)n : 1;
    }
    return 1;
}

template <int In, int H>
std::unique_ptr<Network> makeTwin(const LstmWeights& lstm, const DenseWeights& dense)
{
    return std::make_unique<LstmDenseNetworkT<In, H>>(lstm, dense);
}

/** The compile-time twin for an LSTM plus a one-output dense head, when there is one for the sizes. */
std::unique_ptr<Network> fixedLstmDense(const LstmWeights& lstm, const DenseWeights& dense)
{
    if (dense.in != lstm.hidden || dense.out != 1)
        return nullptr;
    if (lstm.hidden == 12)
    {
        switch (lstm.in)
        {
        case 1:
            return makeTwin<1, 12>(lstm, dense);
        case 2:
            return makeTwin<2, 12>(lstm, dense);
        case 3:
            return makeTwin<3, 12>(lstm, dense);
        default:
            return nullptr;
        }
    }
    if (lstm.hidden == 8)
    {
        switch (lstm.in)
        {
        case 1:
            return makeTwin<1, 8>(lstm, dense);
        case 2:
            return makeTwin<2, 8>(lstm, dense);
        default:
            return nullptr;
        }
    }
    if (lstm.hidden == 40)
    {
        switch (lstm.in)
        {
        case 1:
            return makeTwin<1, 40>(lstm, dense);
        case 2:
            return makeTwin<2, 40>(lstm, dense);
        default:
            return nullptr;
        }
    }
    return nullptr;
}
} // namespace

std::string Network::chainProblem(int inputs) const
{
    if (layerCount() == 0)
        return "no layer";
    int expected = inputs;
    for (int j = 0; j < layerCount(); ++j)
    {
        const auto shape = layer(j);
        if (shape.in != expected)
            return "layer " + std::to_string(j) + " takes " + std::to_string(shape.in) + ", is given " +
                   std::to_string(expected);
        if (shape.out < 1)
            return "layer " + std::to_string(j) + " gives no output";
        expected = shape.out;
    }
    return {};
}

LayerNetwork::LayerNetwork(std::vector<std::unique_ptr<Layer>> layerList) : layers(std::move(layerList))
{
    std::size_t widest = 1;
    for (const auto& l : layers)
        widest = std::max({widest, (std::size_t)l->inSize(), (std::size_t)l->outSize()});
    front.assign(widest, 0.0f);
    back.assign(widest, 0.0f);
}

LayerShape LayerNetwork::layer(int index) const
{
    const auto& l = *layers[(std::size_t)index];
    return {l.kind(), l.inSize(), l.outSize()};
}

void LayerNetwork::reset() noexcept
{
    for (auto& l : layers)
        l->reset();
    std::fill(front.begin(), front.end(), 0.0f);
    std::fill(back.begin(), back.end(), 0.0f);
}

float LayerNetwork::forward(const float* input) noexcept
{
    if (layers.empty())
        return 0.0f;
    const int n = layers.front()->inSize();
    for (int i = 0; i < n; ++i)
        front[(std::size_t)i] = std::isfinite(input[i]) ? input[i] : 0.0f;
    for (auto& l : layers)
    {
        l->forward(front.data(), back.data());
        front.swap(back);
    }
    return front[0];
}

void LayerNetwork::forwardBlock(const float* inputs, float* outputs, int frames) noexcept
{
    const kernels::ScopedFlushDenormals flush;
    const int n = layers.empty() ? 0 : layers.front()->inSize();
    for (int i = 0; i < frames; ++i)
        outputs[i] = LayerNetwork::forward(inputs + (std::ptrdiff_t)i * n);
}

std::unique_ptr<Network> parseKerasNetwork(const json& document, NetworkForm form)
{
    if (!document.is_object())
        throw ModelError("the model is not a JSON object");
    const auto list = document.find("layers");
    if (list == document.end() || !list->is_array())
        throw ModelError("the model has no \"layers\" array");
    if (list->size() > (std::size_t)Limits::maxLayers)
        throw ModelError("the model has more than " + std::to_string(Limits::maxLayers) + " layers");

    std::vector<std::unique_ptr<Layer>> layers;
    std::vector<LstmWeights> lstms;   // kept for the compile-time twin
    std::vector<DenseWeights> denses; // likewise
    int given = inputCount(document);
    int index = 0;
    for (const auto& entry : *list)
    {
        const std::string prefix = layerPrefix(index++);
        if (!entry.is_object())
            throw ModelError(prefix + "is not a JSON object");
        const auto typeIt = entry.find("type");
        if (typeIt == entry.end() || !typeIt->is_string())
            throw ModelError(prefix + "has no type");
        const std::string type = typeIt->get<std::string>();
        const std::string activation = activationOf(entry, prefix);

        if (type == "dense" || type == "time-distributed-dense")
        {
            denses.push_back(readDense(entry, prefix));
            layers.push_back(std::make_unique<DenseLayer>(denses.back()));
            const Activation a = activationAt(activation, prefix);
            if (a != Activation::linear)
                layers.push_back(std::make_unique<ActivationLayer>(denses.back().out, a));
        }
        else if (type == "lstm" || type == "gru")
        {
            // The recurrent cells have their own activations; a file naming another one cannot be run as meant.
            if (!activation.empty() && activation != "tanh")
                throw UnsupportedLayerError(prefix + "a " + type + " layer with the activation \"" + activation +
                                            "\" is not supported");
            if (type == "lstm")
            {
                lstms.push_back(readLstm(entry, prefix));
                layers.push_back(std::make_unique<LstmLayer>(lstms.back()));
            }
            else
                layers.push_back(std::make_unique<GruLayer>(readGru(entry, prefix)));
        }
        else if (type == "activation")
        {
            const int size = passThroughSize(entry, given, prefix);
            layers.push_back(std::make_unique<ActivationLayer>(size, activationAt(activation, prefix)));
        }
        else if (type == "prelu")
        {
            std::vector<float> alpha;
            flatten(weightsOf(entry, 1, 1, prefix)[0], alpha, prefix + "alpha");
            const int size = passThroughSize(entry, given, prefix);
            if (alpha.size() != 1 && alpha.size() != (std::size_t)size)
                throw ModelError(prefix + "alpha must be 1 or " + std::to_string(size) + " numbers");
            layers.push_back(std::make_unique<PReluLayer>(size, std::move(alpha)));
        }
        else
            throw UnsupportedLayerError(prefix + "the layer type \"" + type + "\" is not supported");

        if ((int)layers.size() > Limits::maxLayers)
            throw ModelError("the model has more than " + std::to_string(Limits::maxLayers) + " layers");
        given = layers.back()->outSize();
    }

    if (form == NetworkForm::fastest && layers.size() == 2 && lstms.size() == 1 && denses.size() == 1 &&
        std::string(layers[0]->kind()) == "lstm")
        if (auto twin = fixedLstmDense(lstms[0], denses[0]))
            return twin;
    return std::make_unique<LayerNetwork>(std::move(layers));
}

std::unique_ptr<Network> buildTorchLstmNetwork(const json& stateDict, int inputSize, int hiddenSize, NetworkForm form)
{
    checkSize(inputSize, "the input size");
    checkSize(hiddenSize, "the hidden size");
    if (!stateDict.is_object())
        throw ModelError("the state_dict is not a JSON object");
    auto tensor = [&stateDict](const char* key) -> const json&
    {
        const auto it = stateDict.find(key);
        if (it == stateDict.end())
            throw ModelError(std::string("the tensor \"") + key + "\" is missing");
        return *it;
    };
    const int gates = 4 * hiddenSize;
    const auto inputWeights = readMatrix(tensor("rec.weight_ih_l0"), gates, inputSize, "rec.weight_ih_l0");
    const auto hiddenWeights = readMatrix(tensor("rec.weight_hh_l0"), gates, hiddenSize, "rec.weight_hh_l0");
    const auto inputBias = readVector(tensor("rec.bias_ih_l0"), gates, "rec.bias_ih_l0");
    const auto hiddenBias = readVector(tensor("rec.bias_hh_l0"), gates, "rec.bias_hh_l0");
    const auto headWeights = readMatrix(tensor("lin.weight"), 1, hiddenSize, "lin.weight");
    const auto headBias = readVector(tensor("lin.bias"), 1, "lin.bias");

    // PyTorch stores one row per gate value; the Keras layout the layers use has one row per input.
    LstmWeights lstm;
    lstm.in = inputSize;
    lstm.hidden = hiddenSize;
    lstm.kernel.resize((std::size_t)(inputSize * gates));
    lstm.recurrent.resize((std::size_t)(hiddenSize * gates));
    lstm.bias.resize((std::size_t)gates);
    for (int g = 0; g < gates; ++g)
    {
        for (int i = 0; i < inputSize; ++i)
            lstm.kernel[(std::size_t)(i * gates + g)] = inputWeights[(std::size_t)(g * inputSize + i)];
        for (int j = 0; j < hiddenSize; ++j)
            lstm.recurrent[(std::size_t)(j * gates + g)] = hiddenWeights[(std::size_t)(g * hiddenSize + j)];
        lstm.bias[(std::size_t)g] = inputBias[(std::size_t)g] + hiddenBias[(std::size_t)g];
    }
    DenseWeights dense;
    dense.in = hiddenSize;
    dense.out = 1;
    dense.kernel = headWeights; // one output: the row is the column
    dense.bias = headBias;

    if (form == NetworkForm::fastest)
        if (auto twin = fixedLstmDense(lstm, dense))
            return twin;
    std::vector<std::unique_ptr<Layer>> layers;
    layers.push_back(std::make_unique<LstmLayer>(lstm));
    layers.push_back(std::make_unique<DenseLayer>(dense));
    return std::make_unique<LayerNetwork>(std::move(layers));
}

} // namespace neural::keras
