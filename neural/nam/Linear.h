#pragma once

#include "neural/nam/Activation.h"
#include "neural/nam/Buffers.h"
#include "neural/nam/Convolution.h"
#include "neural/nam/Dsp.h"

#include <vector>

namespace neural::nam
{

/** A linear filter whose weights are its impulse response: y[n] = sum_k w[k] x[n - k] (+ bias) over a receptive
    field of N samples. */
class Linear : public Dsp
{
public:
    /** `weights` must hold receptiveField (+ 1 with a bias) values. */
    Linear (int receptiveField, bool bias, const std::vector<float>& weights);

    static std::size_t weightCount (int receptiveField, bool bias) noexcept
    {
        return (std::size_t)receptiveField + (bias ? 1 : 0);
    }

protected:
    void prepare (double rate, int maxBlock) override;
    void processBlock (const float* const* inputs, float* const* outputs, int numFrames) noexcept override;
    int prewarmFrames() const noexcept override { return 0; }

private:
    detail::ConvWeights filter;
    History input;
    BlockBuffer output;
    long position = 0, rewindLimit = 0;
};

/** Configuration of a ConvNet: dilated two-tap convolutions over `channels`, each followed by an optional batch
    normalisation and the activation, then a linear head. */
struct ConvNetSpec
{
    int channels = 1;
    std::vector<int> dilations;
    bool batchnorm = false;
    Activation activation;
    int outChannels = 1;

    std::size_t weightCount() const noexcept;
};

/** A ConvNet (NAM's small convolutional architecture). */
class ConvNet : public Dsp
{
public:
    /** `weights` must hold exactly spec.weightCount() values. */
    ConvNet (const ConvNetSpec& spec, const std::vector<float>& weights);

protected:
    void prepare (double rate, int maxBlock) override;
    void processBlock (const float* const* inputs, float* const* outputs, int numFrames) noexcept override;
    int prewarmFrames() const noexcept override;

private:
    struct Block
    {
        detail::ConvWeights conv;
        std::vector<float> scale, offset; // batch normalisation folded into y = scale * x + offset
        History input;
    };

    ConvNetSpec shape;
    std::vector<Block> blocks;
    detail::ConvWeights head;
    BlockBuffer work;
    long position = 0, rewindLimit = 0;
};

} // namespace neural::nam
