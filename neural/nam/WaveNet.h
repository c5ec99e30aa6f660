#pragma once

#include "neural/nam/Buffers.h"
#include "neural/nam/Convolution.h"
#include "neural/nam/Dsp.h"
#include "neural/nam/WaveNetConfig.h"

#include <memory>
#include <vector>

namespace neural::nam
{

namespace detail
{
class FastArray;
} // namespace detail

/** A WaveNet: stacked layer arrays of dilated convolutions with a summed head, as NAM files describe them, with
    every extension of the format (bottlenecks, gated and blended layers, grouped convolutions, layer and head 1x1s,
    FiLM modulation by the condition, a condition network, head convolutions, a post-stack head, several input
    channels for knob captures).

    Plain arrays with common channel counts run on fixed-size kernels (fused multiply-adds from 8 channels up);
    everything else runs on general kernels that keep the reference library's order of float operations, so even
    networks with large internal values reproduce the reference renders closely. Networks played in the fast form
    (spec().fastKernels) run fused kernels throughout: the fast form is what players hear, so it must never be
    the slower one. */
class WaveNet : public Dsp
{
public:
    /** Builds from a checked configuration and exactly spec.weightCount() weights (the builder checks the count).
        `conditionDsp`, when given, turns the inputs into the layers' condition. */
    WaveNet (WaveNetSpec spec, const std::vector<float>& weights, std::unique_ptr<Dsp> conditionDsp);
    ~WaveNet() override;

    const WaveNetSpec& spec() const noexcept { return config; }

    /** Whether array `index` runs on a fixed-size kernel (for tests and measurements). */
    bool usesFastKernel (int index) const noexcept;

protected:
    void prepare (double rate, int maxBlock) override;
    void processBlock (const float* const* inputs, float* const* outputs, int numFrames) noexcept override;
    int prewarmFrames() const noexcept override;
    std::string widthKind() const override;
    void useWide (bool wide) noexcept override;

private:
    struct Film
    {
        bool active = false;
        bool shift = false;
        int channels = 0;
        detail::ConvWeights conv;
    };

    struct Layer
    {
        detail::ConvWeights conv, mixin, layer1x1, head1x1;
        Film films[numFilmSlots];
        Activation activation, secondary;
        GatingMode gating = GatingMode::none;
        History input;       // the layer's input (the residual stream) with the conv's history
        History filmedInput; // the input after conv_pre_film, when that is active
    };

    struct Array
    {
        LayerArraySpec spec;
        detail::ConvWeights rechannel, head;
        std::vector<Layer> layers;
        History headSum;    // the summed head signals, with history for a head convolution
        BlockBuffer output; // the residual stream after the last layer
        BlockBuffer headOutput;
        std::unique_ptr<detail::FastArray> fast;
    };

    struct PostLayer
    {
        detail::ConvWeights conv;
        History input;
    };

    WaveNetSpec config;
    std::vector<Array> arrays;
    std::vector<PostLayer> postLayers;
    Activation postActivation;
    float headScale = 1.0f;
    std::unique_ptr<Dsp> conditionNetwork;

    BlockBuffer inputBlock, conditionBlock, z, mix, filmParams, scratch, postBlock;
    std::vector<const float*> inputPointers;
    std::vector<float*> conditionPointers;
    long position = 0, rewindLimit = 0;
    int blockCapacity = 0;

    /** convolve(), or convolveFused() for networks played in the fast form. */
    void convolveAny (const detail::ConvWeights& c, Rows in, Rows out, int n) const noexcept;
    void runArray (Array& array, Rows input, Rows condition, Rows headIn, int n) noexcept;
    void runLayer (Array& array, int index, Rows condition, Rows output, Rows headSum, int n) noexcept;
    void applyFilm (const Film& film, Rows target, Rows condition, int n) noexcept;
    void rewindAll() noexcept;
};

} // namespace neural::nam
