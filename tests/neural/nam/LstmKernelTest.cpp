// The LSTM kernels (register-resident ones for the common sizes, padded ones for the rest, AVX-512 and baseline
// forms) against a plain double-precision LSTM on random weights, for shapes that reach every kernel.

#include "neural/nam/Lstm.h"
#include "neural/nam/WideSimd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{
using neural::nam::LstmSpec;

/** The textbook LSTM (gates input, forget, cell, output) over `input` (frames x inputSize, interleaved). */
std::vector<double>
referenceLstm (const LstmSpec& s, const std::vector<float>& w, const std::vector<float>& input, int frames)
{
    struct Layer
    {
        int inputs;
        const float *weights, *bias;
        std::vector<double> h, c;
    };
    std::vector<Layer> layers;
    std::size_t at = 0;
    for (int l = 0; l < s.numLayers; ++l)
    {
        Layer layer;
        layer.inputs = l == 0 ? s.inputSize : s.hiddenSize;
        layer.weights = w.data() + at;
        at += (std::size_t) (4 * s.hiddenSize * (layer.inputs + s.hiddenSize));
        layer.bias = w.data() + at;
        at += (std::size_t) (4 * s.hiddenSize);
        layer.h.assign (w.begin() + (long)at, w.begin() + (long)at + s.hiddenSize);
        at += (std::size_t)s.hiddenSize;
        layer.c.assign (w.begin() + (long)at, w.begin() + (long)at + s.hiddenSize);
        at += (std::size_t)s.hiddenSize;
        layers.push_back (layer);
    }
    const float* head = w.data() + at;
    const float* headBias = head + s.outChannels * s.hiddenSize;
    const auto sigmoid = [] (double x) { return 1.0 / (1.0 + std::exp (-x)); };

    std::vector<double> out;
    const int h = s.hiddenSize;
    for (int t = 0; t < frames; ++t)
    {
        std::vector<double> x (input.begin() + (long)t * s.inputSize, input.begin() + (long)(t + 1) * s.inputSize);
        for (auto& layer : layers)
        {
            const int cols = layer.inputs + h;
            std::vector<double> z (4 * (std::size_t)h);
            for (int r = 0; r < 4 * h; ++r)
            {
                double sum = layer.bias[r];
                for (int c = 0; c < cols; ++c)
                    sum += layer.weights[r * cols + c] *
                           (c < layer.inputs ? x[(std::size_t)c] : layer.h[(std::size_t) (c - layer.inputs)]);
                z[(std::size_t)r] = sum;
            }
            for (int k = 0; k < h; ++k)
            {
                const auto u = (std::size_t)k, n = (std::size_t)h;
                layer.c[u] = sigmoid (z[n + u]) * layer.c[u] + sigmoid (z[u]) * std::tanh (z[2 * n + u]);
                layer.h[u] = sigmoid (z[3 * n + u]) * std::tanh (layer.c[u]);
            }
            x = layer.h;
        }
        for (int o = 0; o < s.outChannels; ++o)
        {
            double y = headBias[o];
            for (int k = 0; k < h; ++k)
                y += head[o * h + k] * x[(std::size_t)k];
            out.push_back (y);
        }
    }
    return out;
}

TEST (LstmKernels, EveryShapeMatchesAPlainLstmInBothVectorForms)
{
    const LstmSpec shapes[] = {
        {1, 1, 3, 1}, {2, 1, 8, 1}, {1, 1, 16, 1}, {2, 3, 16, 2}, {1, 2, 5, 2}, {3, 1, 8, 1}, {2, 1, 20, 1},
        {1, 1, 40, 1},
    };
    constexpr int frames = 301, maxBlock = 64, block = 37;
    std::mt19937 random (7);
    std::uniform_real_distribution<float> uniform (-0.4f, 0.4f);
    // Strong input weights push the gate sums and the cells far past the range of the rational tanh (8), where the
    // kernels take its value at the edge.
    std::vector<std::pair<LstmSpec, float>> cases;
    for (const auto& shape : shapes)
        cases.emplace_back (shape, 1.0f);
    for (const auto& shape : {LstmSpec {1, 1, 16, 1}, LstmSpec {1, 1, 8, 1}, LstmSpec {2, 1, 3, 1}})
        cases.emplace_back (shape, 30.0f);
    for (const auto& [shape, inputGain] : cases)
    {
        std::vector<float> weights (shape.weightCount());
        for (auto& v : weights)
            v = uniform (random);
        const int columns = shape.inputSize + shape.hiddenSize;
        for (int r = 0; r < 4 * shape.hiddenSize; ++r)
            for (int c = 0; c < shape.inputSize; ++c)
                weights[(std::size_t) (r * columns + c)] *= inputGain;
        std::vector<float> input ((std::size_t) (frames * shape.inputSize));
        for (std::size_t i = 0; i < input.size(); ++i)
            input[i] = 0.8f * std::sin (0.05f * (float)i) + 0.5f * uniform (random);
        const auto expected = referenceLstm (shape, weights, input, frames);

        for (const bool wide : {true, false})
        {
            SCOPED_TRACE ("layers " + std::to_string (shape.numLayers) + ", inputs " +
                          std::to_string (shape.inputSize) + ", hidden " + std::to_string (shape.hiddenSize) +
                          ", input weights x" + std::to_string ((int)inputGain) + (wide ? "" : ", baseline kernels"));
            neural::nam::wide::allowAvx512 (wide);
            neural::nam::Lstm lstm (shape, weights, false);
            lstm.prepareWithoutPrewarm (48000.0, maxBlock);
            std::vector<std::vector<float>> in ((std::size_t)shape.inputSize, std::vector<float> (frames));
            for (int t = 0; t < frames; ++t)
                for (int i = 0; i < shape.inputSize; ++i)
                    in[(std::size_t)i][(std::size_t)t] = input[(std::size_t) (t * shape.inputSize + i)];
            std::vector<std::vector<float>> out ((std::size_t)shape.outChannels, std::vector<float> (frames));
            for (int done = 0; done < frames; done += block)
            {
                std::vector<const float*> ins;
                std::vector<float*> outs;
                for (auto& c : in)
                    ins.push_back (c.data() + done);
                for (auto& c : out)
                    outs.push_back (c.data() + done);
                lstm.process (ins.data(), outs.data(), std::min (block, frames - done));
            }
            double worst = 0.0;
            for (int t = 0; t < frames; ++t)
                for (int o = 0; o < shape.outChannels; ++o)
                    worst = std::max (worst, std::abs (out[(std::size_t)o][(std::size_t)t] -
                                                       expected[(std::size_t) (t * shape.outChannels + o)]));
            EXPECT_LE (worst, 1e-5);
        }
    }
    neural::nam::wide::chooseWidth (neural::nam::wide::Width::fastest);
}

} // namespace
