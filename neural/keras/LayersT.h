#pragma once

#include "neural/keras/Kernels.h"
#include "neural/keras/Layers.h"
#include "neural/keras/ModelError.h"
#include "neural/keras/Weights.h"
#include "neural/nam/WideSimd.h"

#include <algorithm>
#include <array>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace neural::keras
{
namespace kernels
{
/** True when this CPU runs AVX-512 and the AVX-512 kernels have not been switched off (allowWideVectors, the
    NAM engine's width choice, or NEURAL_KERAS_NO_AVX512 in the environment): register twins built then may use
    its instructions and registers, when their own timing finds them faster (neural::nam::wide::pickWide). */
bool wideVectorsAvailable() noexcept;

/** Twins built afterwards run the AVX-512 kernels wherever the CPU has them (true) or the baseline ones (false);
    for tests and measurements. The same switch as the NAM engine's (neural::nam::wide::allowAvx512);
    neural::nam::wide::chooseWidth (Width::fastest) goes back to timing both. */
void allowWideVectors(bool allowed) noexcept;

/** Floats of state an LstmRegisterLayerT keeps, and hands on per frame: the hidden values, then zeros. */
inline constexpr int kRegisterStateFloats = 16;

/** Gate columns an LstmRegisterLayerT keeps room for (16 units: 4 x 16; the layout takes at most that). */
inline constexpr int kRegisterLstmColumns = 64;

/** Copies an LSTM's weights (H units, `w.in` inputs) into the layout of the register steps: `weights` gets
    w.in + H rows of gate columns one after the other, `bias` the gate columns (at most kRegisterLstmColumns
    each). Compiled for H 8 and 12. */
template <int H>
void arrangeRegisterLstm(const LstmWeights& w, float* weights, float* bias);

/** The same for the 16-float steps some sizes take on AVX-512 (12 units: one vector per gate, [i] [f] [g] [o],
    each padded to 16 units; 8 units: [i | f] [g | o]); nothing for the others (their AVX-512 steps use the layout
    above). */
template <int H>
void arrangeWideRegisterLstm(const LstmWeights& w, float* weights, float* bias);

/** The weights and state of an LstmRegisterLayerT, for its compiled steps. */
struct RegisterLstmState
{
    const float* weights; // In + H rows (see arrangeRegisterLstm)
    const float* bias;
    const float* wideWeights; // the same in the layout of arrangeWideRegisterLstm
    const float* wideBias;
    float* hidden; // kRegisterStateFloats
    float* cell;   // kRegisterStateFloats
    bool wide;     // AVX-512 instructions
};

/** `frames` LSTM steps with the state in registers: `x` holds In finite inputs per frame, `out` receives each
    frame's hidden state (kRegisterStateFloats floats a frame). Compiled for the sizes the builders make twins
    of: In 1 or 2 with H 8, In 1 to 3 with H 12. */
template <int In, int H>
void lstmRegisterSteps(const RegisterLstmState& state, const float* x, int frames, float* out) noexcept;

/** y[t] = bias + the dot product of `row` (kRegisterStateFloats floats, 0 past the units) with frame t's hidden
    state in `hidden` (kRegisterStateFloats floats a frame), for `frames` frames; a frame's output does not
    depend on the others in the call. */
void denseFirstOutputs(const float* hidden, const float* row, float bias, float* y, int frames) noexcept;

} // namespace kernels

/** Compile-time twin of LstmLayer for up to 16 units, its state in registers over whole blocks (steps(), see
    neural/keras/LstmRegisters.h). Within rounding of LstmLayer with the same weights (a few 1e-7 per step): the
    quotients of the activations come from the reciprocal estimate and one Newton step, and the products are
    summed in another order.

    The gates lie packed in 8-float vectors, [i] [f] [g] [o] per 8 units and [i | f] [g | o] for a last 4 (12
    units take 48 columns, not 64), the rows of the kernel then the recurrent kernel's; the i, f and o columns
    are halved, as for LstmLayer. On AVX-512 CPUs the 8- and 12-unit steps may take 16-float vectors in a layout
    of their own (arrangeWideRegisterLstm), when timing them against the baseline when the weights are set finds
    them faster.

    Threading: setWeights() may throw (message or worker thread); reset(), forward() and steps() allocate
    nothing and never throw (the audio thread). */
template <int In, int H>
class LstmRegisterLayerT
{
public:
    static_assert(In >= 1 && H >= 1 && H <= 16);
    static constexpr int inSize = In;
    static constexpr int outSize = H;
    /** Floats per frame of steps()'s output. */
    static constexpr int frameFloats = kernels::kRegisterStateFloats;

    /** Copies the weights; throws ModelError when their sizes are not In and H. */
    void setWeights(const LstmWeights& w)
    {
        checkLstmWeights(w, In, H);
        weights.fill(0.0f);
        bias.fill(0.0f);
        kernels::arrangeRegisterLstm<H>(w, weights.data(), bias.data());
        wideWeights.fill(0.0f);
        wideBias.fill(0.0f);
        kernels::arrangeWideRegisterLstm<H>(w, wideWeights.data(), wideBias.data());
        wide = kernels::wideVectorsAvailable() && neural::nam::wide::pickWideOnce(
                                                      "keras lstm " + std::to_string(In) + " in " + std::to_string(H),
                                                      [this] { timingSteps(true); }, [this] { timingSteps(false); });
        reset();
    }

    void reset() noexcept
    {
        hidden.fill(0.0f);
        cell.fill(0.0f);
    }

    /** One step from In finite values; the new hidden state is outputs(). */
    void forward(const float* in) noexcept
    {
        steps(in, 1, hidden.data());
    }

    const float* outputs() const noexcept
    {
        return hidden.data();
    }

    /** `frames` steps: `x` holds In finite values per frame, `out` receives each frame's hidden state
        (frameFloats floats a frame: H values, then zeros). The same outputs as forward() frame by frame. */
    void steps(const float* x, int frames, float* out) noexcept
    {
        kernels::lstmRegisterSteps<In, H>(
            {weights.data(), bias.data(), wideWeights.data(), wideBias.data(), hidden.data(), cell.data(), wide}, x,
            frames, out);
    }

private:
    static constexpr int kColumns = kernels::kRegisterLstmColumns;

    /** A stretch of steps on silence with the given kernels, for the width choice (leaves state to clear). */
    void timingSteps(bool wideKernels)
    {
        constexpr int frames = 1024;
        std::vector<float> x(static_cast<std::size_t>(In * frames), 0.0f);
        std::vector<float> out(static_cast<std::size_t>(frameFloats * frames));
        wide = wideKernels;
        steps(x.data(), frames, out.data());
    }

    alignas(64) std::array<float, (In + H) * kColumns> weights{};
    alignas(64) std::array<float, kColumns> bias{};
    alignas(64) std::array<float, (In + H) * kColumns> wideWeights{};
    alignas(64) std::array<float, kColumns> wideBias{};
    alignas(64) std::array<float, frameFloats> hidden{};
    alignas(64) std::array<float, frameFloats> cell{};
    bool wide = false;
};

/** Compile-time twin of LstmLayer for more than 16 units: sizes are template arguments, storage is inline, the
    loops unroll. Gives bit-for-bit the output of LstmLayer with the same weights.

    The gates are laid out by groups of 8 units, [i f g o] of 8 lanes each, so the cell update reads whole
    vectors with no padding; a last group of up to 4 units is packed into two vectors ([i f], [g o]). One pass
    over the rows computes the gates of every group whose pre-activations fit in registers together; larger
    layers take one pass per group, so a group's activations and cell update overlap the next group's
    products. The weights are stored pass by pass, each pass's rows contiguous. The hidden state is
    double-buffered: a step reads one buffer and writes the other.

    Threading: setWeights() may throw (message or worker thread); reset() and forward() allocate nothing and
    never throw (the audio thread). */
template <int In, int H>
class LstmGroupLayerT
{
public:
    static_assert(In >= 1 && H >= 1);
    static constexpr int inSize = In;
    static constexpr int outSize = H;

    /** Copies the weights; throws ModelError when their sizes are not In and H. */
    void setWeights(const LstmWeights& w)
    {
        checkLstmWeights(w, In, H);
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

    template <int Group, int C0, int V>
    void updateGroup(const __m256 (&g)[V], float* next) noexcept
    {
        constexpr int v = (groupColumn(Group) - C0) / kLanes;
        // Aligned loads and stores: the generic tuning splits unaligned 32-byte ones, which stalls the next step.
        float* c = cell.data() + Group * kLanes;
        __m256 state = _mm256_load_ps(c);
        if constexpr (isPacked(Group))
            _mm256_store_ps(next + Group * kLanes,
                            kernels::lstmCellPacked(g[v], g[v + 1], state)); // lanes past H: unused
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

/** The compile-time twin of LstmLayer for In inputs and H units. */
template <int In, int H>
using LstmLayerT = std::conditional_t<(H <= 16), LstmRegisterLayerT<In, H>, LstmGroupLayerT<In, H>>;

/** Compile-time twin of DenseLayer (bit-for-bit the same output from forward()). */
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

    /** The first output for each of `frames` inputs as LstmRegisterLayerT::steps() gives them
        (kernels::kRegisterStateFloats floats a frame, 0 past In); within rounding of forward(). */
    void firstOutputs(const float* in, int frames, float* y) const noexcept
    {
        kernels::denseFirstOutputs(in, firstRow.data(), bias[0], y, frames);
    }

private:
    alignas(32) std::array<float, In * Out> rows{};
    std::array<float, Out> bias{};
    alignas(32) std::array<float, std::max(kernels::padded(In), kernels::kRegisterStateFloats)> firstRow{}; // 0 past In
};

} // namespace neural::keras
