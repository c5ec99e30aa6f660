#pragma once

#include "neural/keras/Kernels.h"
#include "neural/keras/Layers.h"
#include "neural/keras/ModelError.h"
#include "neural/keras/Weights.h"

#include <algorithm>
#include <array>
#include <string>

namespace neural::keras
{

/** Compile-time twin of LstmLayer: sizes are template arguments, storage is inline, the loops unroll. Gives
    bit-for-bit the output of LstmLayer with the same weights.

    The gates are laid out by groups of 8 units, [i f g o] of 8 lanes each, so the cell update reads whole
    vectors with no padding; a last group of up to 4 units is packed into two vectors ([i f], [g o]), so
    12 units take 48 gate values, not 64.

    Threading: setWeights() may throw (message or worker thread); reset() and forward() allocate nothing and
    never throw (the audio thread). */
template <int In, int H>
class LstmLayerT
{
public:
    static_assert(In >= 1 && H >= 1);
    static constexpr int inSize = In;
    static constexpr int outSize = H;

    /** Copies the weights; throws ModelError when their sizes are not In and H. */
    void setWeights(const LstmWeights& w)
    {
        if (w.in != In || w.hidden != H || w.kernel.size() != (std::size_t)(In * 4 * H) ||
            w.recurrent.size() != (std::size_t)(H * 4 * H) || w.bias.size() != (std::size_t)(4 * H))
            throw ModelError("the LSTM weights do not fit a " + std::to_string(In) + "-input, " + std::to_string(H) +
                             "-unit layer");
        std::vector<float> arranged, arrangedBias;
        arrangeLstmWeights(w, kColumns, column, arranged, arrangedBias);
        std::copy(arranged.begin(), arranged.end(), weights.begin());
        std::copy(arrangedBias.begin(), arrangedBias.end(), bias.begin());
        reset();
    }

    void reset() noexcept
    {
        inputAndHidden.fill(0.0f);
        cell.fill(0.0f);
    }

    /** One step from In values; the new hidden state is outputs(). */
    void forward(const float* in) noexcept
    {
        std::copy(in, in + In, inputAndHidden.begin());
#if NEURAL_KERAS_AVX2
        if constexpr (kColumns <= kRegisterColumns)
        {
            // Few enough gates to stay in registers from the products to the cell update.
            constexpr int vectors = kColumns / kLanes;
            __m256 g[vectors];
            kernels::gemvTanhRegisters<vectors>(inputAndHidden.data(), weights.data(), bias.data(), In + H, g);
            float* hidden = inputAndHidden.data() + In;
            for (int group = 0; group < kFullGroups; ++group)
                _mm256_storeu_ps(hidden + group * kLanes,
                                 kernels::lstmCell8(g[4 * group], g[4 * group + 1], g[4 * group + 2], g[4 * group + 3],
                                                    cell.data() + group * kLanes));
            if constexpr (kRest > 0)
            {
                constexpr int last = kFullGroups * 4;
                float* h = hidden + kFullGroups * kLanes;
                float* c = cell.data() + kFullGroups * kLanes;
                if constexpr (kPackedRest)
                    _mm256_storeu_ps(h, kernels::lstmCellPacked(g[last], g[last + 1], c)); // lanes past H: unused
                else
                    _mm256_storeu_ps(h, kernels::lstmCell8(g[last], g[last + 1], g[last + 2], g[last + 3], c));
            }
            return;
        }
#endif
        kernels::gemv(inputAndHidden.data(), weights.data(), bias.data(), gates.data(), kernels::Size<In + H>{},
                      kernels::Size<kColumns>{});
        kernels::tanhInPlace(gates.data(), kernels::Size<kColumns>{});
        float* hidden = inputAndHidden.data() + In;
        for (int g = 0; g < kFullGroups; ++g)
        {
            const float* group = gates.data() + g * kGroupColumns;
            kernels::lstmCellUpdate(group, group + kLanes, group + 2 * kLanes, group + 3 * kLanes,
                                    cell.data() + g * kLanes, hidden + g * kLanes, kernels::Size<kLanes>{});
        }
        if constexpr (kRest > 0)
        {
            const float* group = gates.data() + kFullGroups * kGroupColumns;
            float* c = cell.data() + kFullGroups * kLanes;
            float* h = hidden + kFullGroups * kLanes;
            if constexpr (kPackedRest)
                kernels::lstmCellUpdatePacked(group, c, h, kRest);
            else
                kernels::lstmCellUpdate(group, group + kLanes, group + 2 * kLanes, group + 3 * kLanes, c, h,
                                        kernels::Size<kLanes>{}); // writes up to 8 values: see inputAndHidden
        }
    }

    const float* outputs() const noexcept
    {
        return inputAndHidden.data() + In;
    }

private:
    static constexpr int kLanes = kernels::kLanes;
    static constexpr int kGroupColumns = 4 * kLanes;
    static constexpr int kFullGroups = H / kLanes;
    static constexpr int kRest = H % kLanes;
    static constexpr bool kPackedRest = kRest > 0 && kRest <= kLanes / 2;
    static constexpr int kColumns = kFullGroups * kGroupColumns + (kRest == 0    ? 0
                                                                   : kPackedRest ? 2 * kLanes
                                                                                 : kGroupColumns);
    /** Up to this many gate values (6 vectors, twice for the two accumulator chains) stay in registers. */
    static constexpr int kRegisterColumns = 6 * kLanes;

    /** Where gate `gate` (0 i, 1 f, 2 g, 3 o) of unit `unit` sits among the kColumns gate values. */
    static constexpr int column(int gate, int unit) noexcept
    {
        const int group = unit / kLanes;
        const int lane = unit % kLanes;
        if (group < kFullGroups || !kPackedRest)
            return group * kGroupColumns + gate * kLanes + lane;
        return kFullGroups * kGroupColumns + gate * (kLanes / 2) + lane;
    }

    alignas(32) std::array<float, (In + H) * kColumns> weights{};
    alignas(32) std::array<float, kColumns> bias{};
    alignas(32) std::array<float, kColumns> gates{};
    // The input, the hidden state, and room for a last group's full vector of 8 (beyond the rows read; the
    // packed group's spare lanes are written there and never read).
    alignas(32) std::array<float, In + H + kLanes> inputAndHidden{};
    alignas(32) std::array<float, (kFullGroups + (kRest > 0 ? 1 : 0)) * kLanes> cell{};
};

/** Compile-time twin of DenseLayer (bit-for-bit the same output). */
template <int In, int Out>
class DenseLayerT
{
public:
    static_assert(In >= 1 && Out >= 1);
    static constexpr int inSize = In;
    static constexpr int outSize = Out;

    /** Copies the weights; throws ModelError when their sizes are not In and Out. */
    void setWeights(const DenseWeights& w)
    {
        if (w.in != In || w.out != Out || w.kernel.size() != rows.size() || w.bias.size() != bias.size())
            throw ModelError("the dense weights do not fit a " + std::to_string(In) + "-to-" + std::to_string(Out) +
                             " layer");
        for (int i = 0; i < In; ++i)
            for (int o = 0; o < Out; ++o)
                rows[(std::size_t)(o * In + i)] = w.kernel[(std::size_t)(i * Out + o)];
        std::copy(w.bias.begin(), w.bias.end(), bias.begin());
    }

    void forward(const float* in, float* out) const noexcept
    {
        kernels::dense(in, out, rows.data(), bias.data(), kernels::Size<In>{}, kernels::Size<Out>{});
    }

private:
    alignas(32) std::array<float, In * Out> rows{};
    std::array<float, Out> bias{};
};

} // namespace neural::keras
