#include "neural/nam/FastArray.h"

#include "neural/nam/FastArrayShapes.h"
#include "neural/nam/WideSimd.h"


namespace neural::nam::detail
{
std::unique_ptr<FastArray>
FastArray::create (const LayerArraySpec& spec,
                   const ConvWeights& rechannel,
                   const std::vector<LayerWeights>& layers,
                   bool fused)
{
    if (!spec.isPlain())
        return nullptr;
    switch (spec.channels)
    {
    case 2:
        return fast::makeFixedArray<2> (spec, rechannel, layers, fused);
    case 3:
        return fast::makeFixedArray<3> (spec, rechannel, layers, fused);
    case 4:
        return fast::makeFixedArray<4> (spec, rechannel, layers, fused);
    case 6:
        return fast::makeFixedArray<6> (spec, rechannel, layers, fused);
    case 8:
        return fast::makeFixedArray<8> (spec, rechannel, layers, fused);
    case 12:
        return fast::makeFixedArray<12> (spec, rechannel, layers, fused);
    case 16:
        return fast::makeFixedArray<16> (spec, rechannel, layers, fused);
    case 20:
        return fast::makeFixedArray<20> (spec, rechannel, layers, fused);
    case 24:
        return fast::makeFixedArray<24> (spec, rechannel, layers, fused);
    case 32:
        return fast::makeFixedArray<32> (spec, rechannel, layers, fused);
    default:
        return nullptr;
    }
}

} // namespace neural::nam::detail
