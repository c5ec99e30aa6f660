#pragma once

#include "neural/nam/FastArray.h"

#include <memory>
#include <vector>

namespace neural::nam::detail::fast
{

/** The fixed-size array for C channels. Defined in FastArrayKernels.h and instantiated, one channel count or a
    few per file, in FastArrayChannels*.cpp: the kernels of all counts in one file took minutes to compile. */
template <int C>
std::unique_ptr<FastArray> makeFixedArray (const LayerArraySpec& spec,
                                           const ConvWeights& rechannel,
                                           const std::vector<FastArray::LayerWeights>& layers,
                                           bool fused);

} // namespace neural::nam::detail::fast
