#pragma once

#include "neural/nam/Buffers.h"
#include "neural/nam/Dsp.h"

#include <memory>
#include <vector>

namespace neural::nam
{

/** Shape of a NAM LSTM: stacked layers over `inputSize` input channels, `outChannels` outputs from the last
    layer's hidden state. */
struct LstmSpec
{
    int numLayers = 1;
    int inputSize = 1;
    int hiddenSize = 1;
    int outChannels = 1;

    /** Per layer: the gate matrix over input and hidden state, the gate bias, the initial hidden and cell states;
        then the output head with its bias. */
    std::size_t weightCount() const noexcept;
};

/** A stacked LSTM run one sample at a time (gates in the order input, forget, cell, output). Each layer starts
    from the initial hidden and cell states stored in the file. */
class Lstm : public Dsp
{
public:
    /** `weights` must hold exactly spec.weightCount() values (the builder checks). `fastTanh` selects the fast
        approximations of tanh and the sigmoid. */
    Lstm (const LstmSpec& spec, const std::vector<float>& weights, bool fastTanh);
    ~Lstm() override;

    const LstmSpec& spec() const noexcept { return shape; }

    class Kernel;

protected:
    void prepare (double rate, int maxBlock) override;
    void processBlock (const float* const* inputs, float* const* outputs, int numFrames) noexcept override;
    int prewarmFrames() const noexcept override;
    std::string widthKind() const override;
    void useWide (bool wide) noexcept override;

private:
    LstmSpec shape;
    std::unique_ptr<Kernel> kernel;
    BlockBuffer inputBlock;
};

} // namespace neural::nam
