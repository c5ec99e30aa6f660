#include "neural/nam/FastArrayKernels.h"

namespace neural::nam::detail::fast
{
template std::unique_ptr<FastArray> makeFixedArray<2> (const LayerArraySpec&,
                                                        const ConvWeights&,
                                                        const std::vector<FastArray::LayerWeights>&,
                                                        bool);
} // namespace neural::nam::detail::fast
