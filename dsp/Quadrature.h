#pragma once

#include <array>
#include <cstddef>
#include <immintrin.h>

namespace tolvane::dsp
{

/** The 90-degree network: two chains of four second-order all-pass sections, y = a (x + y2) - x2, run side by
    side in the lanes of four floats, the first chain in lane 0 and the second in lane 1. The spare lanes have
    a = 0 and are fed 0, so they stay at 0. A section's input is the output of the section before it, so its input
    history is that section's output history: only the first section keeps inputs of its own. A caller that runs a
    span copies the network into a local first, so that its states stay in registers. */
struct QuadratureNetwork
{
    using Lanes = float __attribute__((vector_size(16)));

    std::array<Lanes, 4> a{}, y1{}, y2{};
    Lanes x1{}, x2{};

    QuadratureNetwork() = default;
    /** The two chains' coefficients, first section first. */
    QuadratureNetwork(const std::array<float, 4>& first, const std::array<float, 4>& second) noexcept
    {
        for (std::size_t k = 0; k < 4; ++k)
            a[k] = Lanes{first[k], second[k], 0.0f, 0.0f};
    }

    /** One sample through both chains: `x` holds each chain's input in its lane, the result each chain's output. */
    Lanes tick(Lanes x) noexcept
    {
        Lanes twoBefore = x2;
        x2 = x1;
        x1 = x;
        for (std::size_t k = 0; k < 4; ++k)
        {
            // The product fused with the subtraction, as each chain's section always took it.
            const Lanes y = Lanes(_mm_fmsub_ps(__m128(a[k]), __m128(x + y2[k]), __m128(twoBefore)));
            twoBefore = y2[k];
            y2[k] = y1[k];
            y1[k] = y;
            x = y;
        }
        return x;
    }

    void clear() noexcept
    {
        y1 = y2 = {};
        x1 = x2 = Lanes{};
    }
};

} // namespace tolvane::dsp
