#pragma once

#include <vector>

namespace neural::keras
{

/** A dense layer's tensors in Keras layout: `kernel` is in rows of out values (row-major), `bias` out values. */
struct DenseWeights
{
    int in = 0;
    int out = 0;
    std::vector<float> kernel;
    std::vector<float> bias;
};

/** An LSTM layer's tensors in Keras layout, gate order i, f, c, o: `kernel` in rows of 4H, `recurrent`
    H rows of 4H, `bias` 4H (the input and recurrent biases already summed). */
struct LstmWeights
{
    int in = 0;
    int hidden = 0;
    std::vector<float> kernel;
    std::vector<float> recurrent;
    std::vector<float> bias;
};

/** A GRU layer's tensors in Keras layout, gate order z, r, h: `kernel` in rows of 3H, `recurrent` H rows of
    3H, `inputBias` and `recurrentBias` 3H each. With `resetAfter` (Keras' default) the reset gate multiplies
    the recurrent candidate after its matrix product (and its bias); without it, the hidden state before it,
    and `recurrentBias` is all zeros. */
struct GruWeights
{
    int in = 0;
    int hidden = 0;
    bool resetAfter = true;
    std::vector<float> kernel;
    std::vector<float> recurrent;
    std::vector<float> inputBias;
    std::vector<float> recurrentBias;
};

} // namespace neural::keras
