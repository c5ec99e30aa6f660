#pragma once

#include "neural/keras/Kernels.h"
#include "neural/keras/Layers.h"
#include "neural/keras/ModelError.h"
#include "neural/keras/Weights.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

namespace neural::keras
{

/** Compile-time twin of LstmLayer: sizes are template arguments, storage is inline, the loops unroll. Gives
    bit-for-bit the output of LstmLayer with the same weights.

    The gates are laid out by groups of 8 units, [i f g o] of 8 lanes each, so the cell update reads whole
    vectors with no padding; a last group of up to 4 units is packed into two vectors ([i f], [g o]), so
    12 units take 48 gate values, not 64. One pass over the rows computes the gates of every group whose
    pre-activations fit in registers together (all of them up to 12 units); larger layers take one pass per
    group, so a group's activations and cell update overlap the next group's products. The weights are stored
    pass by pass, each pass's rows contiguous. The hidden state is double-buffered: a step reads one buffer and
    writes the other.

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
        for (int first = 0; first < kGroups; first += kGroupsPerPass)
        {
            const int c0 = groupColumn(first);
            const int width = passEnd(first) - c0;
            for (int r = 0; r < kRows; ++r)
                for (int k = 0; k < width; ++k)
                    weights[(std::size_t)(kRows * c0 + r * width + k)] =
                        arranged[(std::size_t)(r * kColumns + c0 + k)];
        }
        std::copy(arrangedBias.begin(), arrangedBias.end(), bias.begin());
        reset();
    }

    void reset() noexcept
    {
        hidden.fill(0.0f);
        cell.fill(0.0f);
        front = 0;
    }

    /** One step from In values; the new hidden state is outputs(). */
    void forward(const float* in) noexcept
    {
        const float* h = hidden.data() + front * kStateSize;
        float* next = hidden.data() + (front ^ 1) * kStateSize;
#if NEURAL_KERAS_AVX2
        if constexpr (kGroupsPerPass == kGroups)
            passes<0>(in, h, next);
        else
            groupPasses(in, h, next);
#else
        alignas(32) float inputAndHidden[kRows];
        std::copy(in, in + In, inputAndHidden);
        std::copy(h, h + H, inputAndHidden + In);
        for (int first = 0; first < kGroups; first += kGroupsPerPass)
        {
            const int c0 = groupColumn(first);
            const int width = passEnd(first) - c0;
            kernels::gemv(inputAndHidden, weights.data() + kRows * c0, bias.data() + c0, gates.data() + c0,
                          kernels::Size<kRows>{}, width);
        }
        kernels::tanhInPlace(gates.data(), kernels::Size<kColumns>{});
        for (int g = 0; g < kGroups; ++g)
        {
            const float* group = gates.data() + groupColumn(g);
            float* c = cell.data() + g * kLanes;
            if (isPacked(g))
                kernels::lstmCellUpdatePacked(group, c, next + g * kLanes, kRest);
            else
                kernels::lstmCellUpdate(group, group + kLanes, group + 2 * kLanes, group + 3 * kLanes, c,
                                        next + g * kLanes, kernels::Size<kLanes>{});
        }
#endif
        front ^= 1;
    }

    const float* outputs() const noexcept
    {
        return hidden.data() + front * kStateSize;
    }

#if NEURAL_KERAS_AVX2
    /** Vectors of 8 hidden values that run() hands on. */
    static constexpr int stateVectors = kernels::padded(H) / kernels::kLanes;

    /** True when the gates of a step fit in registers together (up to 12 units), so run() can keep the state
        there. */
    static constexpr bool keepsStateInRegisters() noexcept
    {
        return kGroupsPerPass == kGroups;
    }

    /** `frames` steps with the hidden and cell state in registers all along (only when
        keepsStateInRegisters()): before step i, `input (i, x)` writes the step's In inputs to x; after it,
        `visit (i, h)` gets the new hidden state as stateVectors vectors (lanes past H hold finite values of no
        meaning). The same outputs as forward() step by step. */
    template <typename Input, typename Visit>
    [[gnu::always_inline]] void run(int frames, Input&& input, Visit&& visit) noexcept
    {
        static_assert(keepsStateInRegisters());
        const float* stateIn = hidden.data() + front * kStateSize;
        __m256 h[kGroups], c[kGroups];
        for (int g = 0; g < kGroups; ++g)
        {
            h[g] = _mm256_load_ps(stateIn + g * kLanes);
            c[g] = _mm256_load_ps(cell.data() + g * kLanes);
        }
        for (int i = 0; i < frames; ++i)
        {
            float x[In];
            input(i, x);
            stepInRegisters(x, h, c);
            visit(i, std::as_const(h));
        }
        float* stateOut = hidden.data() + front * kStateSize;
        for (int g = 0; g < kGroups; ++g)
        {
            _mm256_store_ps(stateOut + g * kLanes, h[g]);
            _mm256_store_ps(cell.data() + g * kLanes, c[g]);
        }
    }
#endif

private:
    static constexpr int kLanes = kernels::kLanes;
    static constexpr int kRows = In + H;
    static constexpr int kGroupColumns = 4 * kLanes;
    static constexpr int kFullGroups = H / kLanes;
    static constexpr int kRest = H % kLanes;
    static constexpr bool kPackedRest = kRest > 0 && kRest <= kLanes / 2;
    static constexpr int kGroups = kFullGroups + (kRest > 0 ? 1 : 0);
    static constexpr int kColumns = kFullGroups * kGroupColumns + (kRest == 0    ? 0
                                                                   : kPackedRest ? 2 * kLanes
                                                                                 : kGroupColumns);
    /** Up to this many gate values (6 vectors, twice for the two accumulator chains) stay in registers. */
    static constexpr int kRegisterColumns = 6 * kLanes;
    static constexpr int kGroupsPerPass = kColumns <= kRegisterColumns ? kGroups : 1;
    /** Floats per hidden-state buffer: whole vectors, as the cell updates store them. */
    static constexpr int kStateSize = kGroups * kLanes;

    static constexpr bool isPacked(int group) noexcept
    {
        return kPackedRest && group == kFullGroups;
    }

    /** The first of the kColumns gate columns of group `group`. */
    static constexpr int groupColumn(int group) noexcept
    {
        return group * kGroupColumns;
    }

    /** One past the last gate column of the pass that starts with group `first`. */
    static constexpr int passEnd(int first) noexcept
    {
        const int last = std::min(first + kGroupsPerPass, kGroups) - 1;
        return groupColumn(last) + (isPacked(last) ? 2 * kLanes : kGroupColumns);
    }

    /** Where gate `gate` (0 i, 1 f, 2 g, 3 o) of unit `unit` sits among the kColumns gate values. */
    static constexpr int column(int gate, int unit) noexcept
    {
        const int group = unit / kLanes;
        const int lane = unit % kLanes;
        if (!isPacked(group))
            return group * kGroupColumns + gate * kLanes + lane;
        return kFullGroups * kGroupColumns + gate * (kLanes / 2) + lane;
    }

#if NEURAL_KERAS_AVX2
    /** The passes from group `First` on: products, activations and cell updates, kept in registers. */
    template <int First>
    void passes(const float* in, const float* h, float* next) noexcept
    {
        constexpr int end = std::min(First + kGroupsPerPass, kGroups);
        constexpr int c0 = groupColumn(First);
        constexpr int vectors = (passEnd(First) - c0) / kLanes;
        __m256 g[vectors];
        kernels::lstmGateSums<kRows, vectors>(stored(in, h), weights.data() + kRows * c0, bias.data() + c0, g);
        for (int k = 0; k < vectors; ++k)
            g[k] = kernels::tanh8(g[k]);
        [&]<int... k>(std::integer_sequence<int, k...>)
        {
            (updateGroup<First + k, c0>(g, next), ...);
        }(std::make_integer_sequence<int, end - First>{});
        if constexpr (end < kGroups)
            passes<end>(in, h, next);
    }

    /** One pass per full group, as a loop (unrolled, the passes would share row values through the stack),
        then the rest. */
    void groupPasses(const float* in, const float* h, float* next) noexcept
    {
#pragma GCC unroll 1
        for (int group = 0; group < kFullGroups; ++group)
        {
            __m256 g[4];
            const int c0 = groupColumn(group);
            kernels::lstmGateSums<kRows, 4>(stored(in, h), weights.data() + kRows * c0, bias.data() + c0, g);
            for (int k = 0; k < 4; ++k)
                g[k] = kernels::tanh8(g[k]);
            float* c = cell.data() + group * kLanes;
            __m256 state = _mm256_load_ps(c);
            _mm256_store_ps(next + group * kLanes, kernels::lstmCell8(g[0], g[1], g[2], g[3], state));
            _mm256_store_ps(c, state);
        }
        if constexpr (kRest > 0)
            passes<kFullGroups>(in, h, next);
    }

    /** The row values of a step from the inputs and a stored hidden state. */
    static auto stored(const float* in, const float* h) noexcept
    {
        return [in, h]<int R>(std::integral_constant<int, R>) { return kernels::lstmRowValue<In, R>(in, h); };
    }

    /** One step with the hidden and cell state in registers (layers whose gates fit in one pass): the same
        operations as forward(). */
    [[gnu::always_inline]] void stepInRegisters(const float* in, __m256 (&h)[kGroups], __m256 (&c)[kGroups]) const noexcept
    {
        constexpr int vectors = kColumns / kLanes;
        __m256 g[vectors];
        kernels::lstmGateSums<kRows, vectors>([in, &h]<int R>(std::integral_constant<int, R>)
                                              { return kernels::lstmRowValue<In, R>(in, h); },
                                              weights.data(), bias.data(), g);
        for (int k = 0; k < vectors; ++k)
            g[k] = kernels::tanh8(g[k]);
        for (int group = 0; group < kGroups; ++group)
        {
            const int v = groupColumn(group) / kLanes;
            h[group] = isPacked(group) ? kernels::lstmCellPacked(g[v], g[v + 1], c[group])
                                       : kernels::lstmCell8(g[v], g[v + 1], g[v + 2], g[v + 3], c[group]);
        }
    }

    template <int Group, int C0, int V>
    void updateGroup(const __m256 (&g)[V], float* next) noexcept
    {
        constexpr int v = (groupColumn(Group) - C0) / kLanes;
        // Aligned loads and stores: the generic tuning splits unaligned 32-byte ones, which stalls the next step.
        float* c = cell.data() + Group * kLanes;
        __m256 state = _mm256_load_ps(c);
        if constexpr (isPacked(Group))
            _mm256_store_ps(next + Group * kLanes, kernels::lstmCellPacked(g[v], g[v + 1], state)); // lanes past H: unused
        else
            _mm256_store_ps(next + Group * kLanes, kernels::lstmCell8(g[v], g[v + 1], g[v + 2], g[v + 3], state));
        _mm256_store_ps(c, state);
    }
#else
    alignas(32) std::array<float, kColumns> gates{};
#endif

    alignas(32) std::array<float, kRows * kColumns> weights{};
    alignas(32) std::array<float, kColumns> bias{};
    // Two hidden-state buffers of whole vectors (a packed group's spare lanes are written and never read).
    alignas(32) std::array<float, 2 * kStateSize> hidden{};
    alignas(32) std::array<float, kStateSize> cell{};
    int front = 0;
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
        std::copy_n(rows.begin(), In, firstRow.begin());
    }

    void forward(const float* in, float* out) const noexcept
    {
        kernels::dense(in, out, rows.data(), bias.data(), kernels::Size<In>{}, kernels::Size<Out>{});
    }

#if NEURAL_KERAS_AVX2
    /** The first output of forward() from the input held in vectors of 8 (lanes past In: any finite value),
        the same value. */
    float forwardFirst(const __m256 (&in)[kernels::padded(In) / kernels::kLanes]) const noexcept
    {
        return bias[0] + kernels::dot(in, firstRow.data());
    }
#endif

private:
    alignas(32) std::array<float, In * Out> rows{};
    std::array<float, Out> bias{};
    alignas(32) std::array<float, kernels::padded(In)> firstRow{}; // zero past In
};

} // namespace neural::keras
