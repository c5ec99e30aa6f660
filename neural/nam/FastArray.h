#pragma once

#include "neural/nam/Buffers.h"
#include "neural/nam/WaveNetConfig.h"

#include <memory>
#include <vector>

namespace neural::nam::detail
{

struct ConvWeights;

/** A plain WaveNet layer array (no bottleneck, gating, groups, FiLM or head 1x1; one activation) with a channel
    count known at compile time, run on fused multiply-add kernels with the weights laid out for them. */
class FastArray
{
public:
    struct LayerWeights
    {
        const ConvWeights* conv;
        const ConvWeights* mixin;
        const ConvWeights* layer1x1;
    };

    virtual ~FastArray() = default;

    /** A fixed-size array for `spec`, or none when its shape has no fixed-size kernel. Arrays of 8 channels and
        more, and those whose activations are all bounded (tanh and the like), always run on fused kernels; the
        others keep the reference rounding unless `fused` allows the fused kernels (networks played in the fast
        form). */
    static std::unique_ptr<FastArray> create (const LayerArraySpec& spec,
                                              const ConvWeights& rechannel,
                                              const std::vector<LayerWeights>& layers,
                                              bool fused);

    /** True when the array's arithmetic is fused (its neighbours may use fused kernels too). */
    virtual bool fused() const noexcept = 0;

    /** Runs the fused kernels on AVX-512 (where the CPU has it) or on 8-float vectors; prepare() starts from
        AVX-512 where available. */
    virtual void useWide (bool wide) noexcept = 0;

    /** Sizes the delay lines for blocks of up to blockCapacity frames and clears them. */
    virtual void prepare (int blockCapacity) = 0;

    /** Tells the array that the network's position goes back from `position` to 0. */
    virtual void rewind (long position) noexcept = 0;

    /** The array's head over n frames: `c` applied to the head rows the layers summed (the fused arrays' own
        kernel for a plain 1x1 from the array's channels, the general convolution otherwise). */
    virtual void head (const ConvWeights& c, Rows headSum, Rows out, int n) noexcept = 0;

    /** Runs the array over one block of n (a multiple of 8) frames at `position`: rechannels `input`, runs the
        layers with `condition`, adds every layer's activation to `headSum` and leaves the residual stream in
        `output`. */
    virtual void run (Rows input, Rows condition, Rows headSum, Rows output, long position, int n) noexcept = 0;
};

} // namespace neural::nam::detail
