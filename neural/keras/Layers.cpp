#include "neural/keras/Layers.h"

#include "neural/keras/Kernels.h"
#include "neural/keras/ModelError.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace neural::keras
{

Activation activationFromName(const std::string& name)
{
    if (name.empty() || name == "linear")
        return Activation::linear;
    if (name == "tanh")
        return Activation::tanh;
    if (name == "relu")
        return Activation::relu;
    if (name == "sigmoid")
        return Activation::sigmoid;
    if (name == "softmax")
        return Activation::softmax;
    if (name == "elu")
        return Activation::elu;
    throw UnsupportedLayerError("the activation \"" + name + "\" is not supported");
}

const char* activationName(Activation activation) noexcept
{
    switch (activation)
    {
    case Activation::linear:
        return "linear";
    case Activation::tanh:
        return "tanh";
    case Activation::relu:
        return "relu";
    case Activation::sigmoid:
        return "sigmoid";
    case Activation::softmax:
        return "softmax";
    case Activation::elu:
        return "elu";
    }
    return "linear";
}

void applyActivation(Activation activation, float* v, int n) noexcept
{
    switch (activation)
    {
    case Activation::linear:
        return;
    case Activation::tanh:
        kernels::tanhInPlace(v, n);
        return;
    case Activation::relu:
        for (int i = 0; i < n; ++i)
            v[i] = std::max(v[i], 0.0f);
        return;
    case Activation::sigmoid:
        kernels::sigmoidInPlace(v, n);
        return;
    case Activation::softmax:
    {
        // Shifted by the largest value so the exponentials cannot overflow.
        float top = v[0];
        for (int i = 1; i < n; ++i)
            top = std::max(top, v[i]);
        float sum = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            v[i] = std::exp(v[i] - top);
            sum += v[i];
        }
        for (int i = 0; i < n; ++i)
            v[i] /= sum;
        return;
    }
    case Activation::elu:
        for (int i = 0; i < n; ++i)
            v[i] = v[i] > 0.0f ? v[i] : std::expm1(v[i]);
        return;
    }
}

void checkLstmWeights(const LstmWeights& w, int in, int hidden)
{
    const auto h = (std::size_t)hidden;
    if (w.in != in || w.hidden != hidden || w.kernel.size() != (std::size_t)in * 4 * h ||
        w.recurrent.size() != h * 4 * h || w.bias.size() != 4 * h)
        throw ModelError("the LSTM weights do not fit a " + std::to_string(in) + "-input, " + std::to_string(hidden) +
                         "-unit layer");
}

void arrangeLstmWeights(const LstmWeights& w,
                        int columns,
                        const std::function<int(int gate, int unit)>& column,
                        std::vector<float>& weights,
                        std::vector<float>& bias)
{
    const int h = w.hidden;
    const int rows = w.in + h;
    weights.assign((std::size_t)rows * (std::size_t)columns, 0.0f);
    bias.assign((std::size_t)columns, 0.0f);
    for (int gate = 0; gate < 4; ++gate)
    {
        // The sigmoid gates' pre-activations are halved (exact: a power of two), see kernels::lstmStep.
        const float scale = gate == 2 ? 1.0f : 0.5f;
        for (int unit = 0; unit < h; ++unit)
        {
            const auto from = (std::size_t)(gate * h + unit);
            const auto to = (std::size_t)column(gate, unit);
            for (int r = 0; r < rows; ++r)
            {
                const float value = r < w.in ? w.kernel[(std::size_t)r * 4 * (std::size_t)h + from]
                                             : w.recurrent[(std::size_t)(r - w.in) * 4 * (std::size_t)h + from];
                weights[(std::size_t)r * (std::size_t)columns + to] = scale * value;
            }
            bias[to] = scale * w.bias[from];
        }
    }
}

DenseLayer::DenseLayer(const DenseWeights& w) : Layer(w.in, w.out), rows((std::size_t)(w.in * w.out)), bias(w.bias)
{
    for (int i = 0; i < w.in; ++i)
        for (int o = 0; o < w.out; ++o)
            rows[(std::size_t)(o * w.in + i)] = w.kernel[(std::size_t)(i * w.out + o)];
}

void DenseLayer::forward(const float* in, float* out) noexcept
{
    kernels::dense(in, out, rows.data(), bias.data(), inSize(), outSize());
}

LstmLayer::LstmLayer(const LstmWeights& w)
    : Layer(w.in, w.hidden), inputAndHidden((std::size_t)(w.in + kernels::padded(w.hidden))),
      cell((std::size_t)kernels::padded(w.hidden)), gates(4 * (std::size_t)kernels::padded(w.hidden))
{
    const int p = kernels::padded(w.hidden);
    arrangeLstmWeights(
        w, 4 * p, [p](int gate, int unit) { return gate * p + unit; }, weights, bias);
}

void LstmLayer::reset() noexcept
{
    std::fill(inputAndHidden.begin(), inputAndHidden.end(), 0.0f);
    std::fill(cell.begin(), cell.end(), 0.0f);
}

void LstmLayer::forward(const float* in, float* out) noexcept
{
    std::copy(in, in + inSize(), inputAndHidden.begin());
    kernels::lstmStep(inputAndHidden.data(), cell.data(), weights.data(), bias.data(), gates.data(), inSize(),
                      outSize());
    std::copy_n(inputAndHidden.begin() + inSize(), outSize(), out);
}

GruLayer::GruLayer(const GruWeights& weights)
    : Layer(weights.in, weights.hidden), w(weights), hidden((std::size_t)weights.hidden),
      fromInput(3 * (std::size_t)weights.hidden), fromHidden(3 * (std::size_t)weights.hidden),
      gated((std::size_t)weights.hidden)
{
}

void GruLayer::reset() noexcept
{
    std::fill(hidden.begin(), hidden.end(), 0.0f);
}

void GruLayer::forward(const float* in, float* out) noexcept
{
    const int n = outSize();
    const int width = 3 * n;
    kernels::gemv(in, w.kernel.data(), w.inputBias.data(), fromInput.data(), inSize(), width);

    float* update = fromInput.data();
    float* reset = fromInput.data() + n;
    float* candidate = fromInput.data() + 2 * n;
    if (w.resetAfter)
    {
        kernels::gemv(hidden.data(), w.recurrent.data(), w.recurrentBias.data(), fromHidden.data(), n, width);
        for (int k = 0; k < 2 * n; ++k)
            fromInput[(std::size_t)k] = kernels::sigmoid(fromInput[(std::size_t)k] + fromHidden[(std::size_t)k]);
        for (int k = 0; k < n; ++k)
            candidate[k] = kernels::tanh(std::fma(reset[k], fromHidden[(std::size_t)(2 * n + k)], candidate[k]));
    }
    else
    {
        // Update and reset gates from the state; the candidate from the state after the reset gate.
        std::fill(fromHidden.begin(), fromHidden.end(), 0.0f);
        for (int j = 0; j < n; ++j)
            kernels::axpy(fromHidden.data(), hidden[(std::size_t)j], w.recurrent.data() + (std::ptrdiff_t)j * width,
                          2 * n);
        for (int k = 0; k < 2 * n; ++k)
            fromInput[(std::size_t)k] = kernels::sigmoid(fromInput[(std::size_t)k] + fromHidden[(std::size_t)k]);
        for (int k = 0; k < n; ++k)
            gated[(std::size_t)k] = reset[k] * hidden[(std::size_t)k];
        for (int j = 0; j < n; ++j)
            kernels::axpy(candidate, gated[(std::size_t)j], w.recurrent.data() + (std::ptrdiff_t)j * width + 2 * n, n);
        for (int k = 0; k < n; ++k)
            candidate[k] = kernels::tanh(candidate[k]);
    }
    for (int k = 0; k < n; ++k)
    {
        const float z = update[k];
        hidden[(std::size_t)k] = std::fma(z, hidden[(std::size_t)k] - candidate[k], candidate[k]);
    }
    std::copy(hidden.begin(), hidden.end(), out);
}

ActivationLayer::ActivationLayer(int size, Activation activation) : Layer(size, size), function(activation) {}

void ActivationLayer::forward(const float* in, float* out) noexcept
{
    std::copy(in, in + inSize(), out);
    applyActivation(function, out, outSize());
}

PReluLayer::PReluLayer(int size, std::vector<float> alpha) : Layer(size, size), alphas(std::move(alpha)) {}

void PReluLayer::forward(const float* in, float* out) noexcept
{
    const bool shared = alphas.size() == 1;
    for (int i = 0; i < inSize(); ++i)
    {
        const float a = alphas[shared ? 0 : (std::size_t)i];
        out[i] = in[i] > 0.0f ? in[i] : a * in[i];
    }
}

} // namespace neural::keras
