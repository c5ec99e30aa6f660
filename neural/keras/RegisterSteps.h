#pragma once

#include "neural/keras/LayersT.h"
#include "neural/keras/LstmRegisters.h"

/** The Keras twins' register steps, shared by LayersT.cpp (the AVX2 steps) and LayersWide.cpp (the AVX-512 steps,
    a unit of their own so that its compile flags are its own: the scheduling pass that shortens their chains
    lengthens the AVX2 ones). */
namespace neural::keras::kernels::detail
{
namespace reg = neural::keras::registers;

/** s sigmoid (2 z) as (s (n + d)) / 2d for tanh z = n / d: s multiplied in beside the reciprocal estimate, so
    the product is ready when the quotient is (two cycles before sigmoidOfHalfOf's result times s). */
template <class Tanh, class V>
[[gnu::always_inline]] inline V scaledSigmoidOfHalfOf(V s, V z) noexcept
{
    const reg::TanhParts<V> p = Tanh::of(z);
    return Tanh::Isa::halfQuotient(reg::fma(p.factor, p.numerator, p.denominator) * s, p.denominator);
}

/** The activations and the cell and hidden updates of one step in the spread layout of PackedGates ([i | o1]
    [f | o2] [g | o3], 12 units in 16 lanes), shorter than the general ones by what the cell update waits for: f
    comes out multiplied by c(t-1), and the padded lanes are not cleared (their inputs are o values, so their cell
    holds o1 o3 + o2 <= 2 and their output some finite value: neither is read for the units, and the caller
    clears them where the state leaves the registers). */
template <class Tanh, class LastTanh, class Layout, class Sums, class V>
[[gnu::always_inline]] inline void spreadStep(const Sums& sums, V& c, V& h) noexcept
{
    static_assert(Layout::spreadRest && Layout::vectors == 3 && Layout::groups == 1);
    constexpr int units = Layout::rest;
    const auto inUnits = Layout::template perLane<reg::IntOf<V>>([](int l) { return l < units ? -1 : 0; });
    // c(t-1) in the lanes of f, 1 in those of o2 (which pass through unchanged).
    const V cOrOne = (V)(((reg::IntOf<V>)c & inUnits) | ((reg::IntOf<V>)reg::splatOf<V>(1.0f) & ~inUnits));
    V a[3];
    a[1] = scaledSigmoidOfHalfOf<Tanh>(cOrOne, sums.sum(1));
    a[0] = Layout::template activate<Tanh, 0>(sums.sum(0));
    a[2] = Layout::template activate<Tanh, 2>(sums.sum(2));
    c = reg::fma(a[0], a[2], a[1]);
    h = reg::scaledTanhOf<LastTanh>(Layout::template gather<3, 0>(a), c);
}

/** `frames` steps of an LSTM of H units with its state in registers, instructions Isa, S partial sums per gate
    vector: x holds In finite inputs per frame, `out` receives each frame's hidden state (kRegisterStateFloats
    floats a frame). FromRegisters: h(t-1) reaches every lane by a shuffle of the register that holds it, not by a
    broadcast load of the frame just stored (on cores where a load from a store still in flight waits several
    cycles longer than a shuffle, which is most of them now; measured 4 to 10 % faster on both widths). */
template <class V, class Isa, int In, int H, int S, bool FromRegisters>
[[gnu::always_inline]] inline void registerSteps(const float* weights,
                                                 const float* bias,
                                                 const RegisterLstmState& s,
                                                 const float* x,
                                                 int frames,
                                                 float* out) noexcept
{
    using Layout = reg::PackedGates<V, H>;
    using Tanh = reg::KerasTanh<Isa>;
    // The gates keep Estrin's scheme: the three activations run side by side and the factored form's additions
    // and longer instruction count cost them more than its shorter chain saves (measured slower). tanh c runs
    // alone, on a chain nothing else fills. On 16-float vectors every factor is an addition to t: two of them as
    // multiply-adds measured no faster there.
    using LastTanh = reg::FactoredKerasTanh<Isa, (reg::lanesOf<V> == 16 ? 0 : 2)>;
    constexpr int lanes = reg::lanesOf<V>;
    constexpr int groups = Layout::groups;
    constexpr int columns = Layout::columns;
    static_assert(groups * lanes <= kRegisterStateFloats && columns <= kRegisterLstmColumns);
    /** All bits set in the lanes of the units (of the last vector of state; the others are whole). */
    const auto units =
        Layout::template perLane<reg::IntOf<V>>([](int l) { return (groups - 1) * lanes + l < H ? -1 : 0; });
    V h[groups], c[groups];
    for (int g = 0; g < groups; ++g)
    {
        h[g] = reg::load<V>(s.hidden + g * lanes);
        c[g] = reg::load<V>(s.cell + g * lanes);
    }
    const float* previous = s.hidden; // h(t-1) in memory
    for (int t = 0; t < frames; ++t)
    {
        reg::GateSums<V, columns, S> sums(bias);
        // x(t) is known before the step starts: these products wait for nothing.
        for (int i = 0; i < In; ++i)
            sums.addRow(weights + i * columns, reg::splatOf<V>(x[t * In + i]));
        if constexpr (FromRegisters)
            sums.template addRows<H>(weights + In * columns, h);
        else
            sums.template addRowsFromMemory<H>(weights + In * columns, previous);
        float* frame = out + (std::ptrdiff_t)t * kRegisterStateFloats;
        if constexpr (Layout::spreadRest)
        {
            spreadStep<Tanh, LastTanh, Layout>(sums, c[0], h[0]);
            reg::store(frame, (V)((reg::IntOf<V>)h[0] & units));
        }
        else
        {
            // The activations in the order the cell updates wait for them: f, i, g, then the vectors of o only.
            V a[Layout::vectors];
            Layout::template activate<Tanh, Layout::withUrgency(0)>(sums, a);
            Layout::template activate<Tanh, Layout::withUrgency(1)>(sums, a);
            Layout::template activate<Tanh, Layout::withUrgency(2)>(sums, a);
            Layout::template activate<Tanh, Layout::withUrgency(3)>(sums, a);
            Layout::template updateCells<Tanh>(a, c);
            Layout::template updateHidden<LastTanh>(a, c, h);
            for (int g = 0; g < groups; ++g)
                reg::store(frame + g * lanes, h[g]);
        }
        for (int k = groups * lanes; k < kRegisterStateFloats; k += lanes)
            reg::store(frame + k, V{});
        previous = frame;
    }
    for (int g = 0; g < groups; ++g)
    {
        // The spread layout leaves values in the padded lanes (see spreadStep); the state kept holds zeros there.
        const auto kept = g == groups - 1 ? units : ~reg::IntOf<V>{};
        reg::store(s.hidden + g * lanes, (V)((reg::IntOf<V>)h[g] & kept));
        reg::store(s.cell + g * lanes, (V)((reg::IntOf<V>)c[g] & kept));
    }
}

/** Sizes whose gates fill 16-float vectors better than 8-float ones, which take them on AVX-512 (12 units: three
    vectors a row, not six, and no shuffles to bring a half group's gates into line with the state; 8 units: two,
    [i | f] and [g | o]). Whether 16-float work pays depends on the core (some lower their clock under it), so the
    layer still times this form against the baseline when its weights are set (pickWideOnce). */
template <int H>
inline constexpr bool kWideVectorSteps = H == 12 || H == 8;

#if NEURAL_KERAS_AVX512_PATH
/** The AVX-512 steps of lstmRegisterSteps (LayersWide.cpp), compiled for the sizes it is. */
template <int In, int H>
NEURAL_KERAS_AVX512 void wideSteps(const RegisterLstmState& s, const float* x, int frames, float* out) noexcept;
#endif
} // namespace neural::keras::kernels::detail
