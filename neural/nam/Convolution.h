#pragma once

#include "neural/nam/Buffers.h"
#include "neural/nam/Simd.h"

#include <vector>

namespace neural::nam
{
class WeightReader;
}

namespace neural::nam::detail
{

/** One convolution's weights as a model file stores them: out x (in / groups) x kernel, then the biases. */
struct ConvWeights
{
    int out = 0, in = 0, groups = 1, kernel = 1, dilation = 1;
    bool hasBias = false;
    std::vector<float> weights, bias;
};

/** Reads a convolution's weights (and biases when `bias`) in file order. */
ConvWeights readConv (WeightReader& reader, int out, int in, int groups, int kernel, int dilation, bool bias);

/** Keeps a product from being fused into the following addition: the general kernels round every product and
    every sum separately, in the reference library's order, so networks with large internal values (where
    rounding differences grow) still land on the reference renders. */
inline simd::Vec rounded (simd::Vec p) noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    asm("" : "+x"(p));
#endif
    return p;
}

/** out = conv(in) (+ bias) over n frames (a multiple of 16), `in` pointing at the current block with its history
    before it. Per output sample: each tap's products are summed over the inputs in order, the taps are summed
    oldest first, then the bias is added. */
void convolve (const ConvWeights& c, Rows in, Rows out, int n) noexcept;

/** The same result with fused multiply-adds in any order (for networks run on the fused kernels): a few ulp
    from convolve(), and faster. */
void convolveFused (const ConvWeights& c, Rows in, Rows out, int n) noexcept;

void addInto (Rows target, Rows addend, int rows, int n) noexcept;
void copyRows (Rows target, Rows source, int rows, int n) noexcept;
void zeroRows (Rows target, int rows, int n) noexcept;

} // namespace neural::nam::detail
