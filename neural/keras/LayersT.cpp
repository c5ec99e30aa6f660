#include "neural/keras/LayersT.h"
#include "framework/text/EnvironmentVariable.h"

#include "neural/keras/LstmRegisters.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace neural::keras::kernels
{
namespace
{
namespace reg = neural::keras::registers;

/** The layout of the register steps' gates (8-float vectors, whichever instructions run them). */
template <int H>
using Gates = reg::PackedGates<reg::V8, H>;

/** `frames` steps of an LSTM of H units with its state in registers, instructions Isa, S partial sums per gate
    vector: x holds In finite inputs per frame, `out` receives each frame's hidden state (kRegisterStateFloats
    floats a frame). */
template <class Isa, int In, int H, int S>
[[gnu::always_inline]] inline void
registerSteps(const RegisterLstmState& s, const float* x, int frames, float* out) noexcept
{
    using V = reg::V8;
    using Tanh = reg::KerasTanh<Isa>;
    constexpr int lanes = reg::lanesOf<V>;
    constexpr int groups = Gates<H>::groups;
    constexpr int columns = Gates<H>::columns;
    static_assert(groups * lanes <= kRegisterStateFloats && columns <= kRegisterLstmColumns);
    V h[groups], c[groups];
    for (int g = 0; g < groups; ++g)
    {
        h[g] = reg::load<V>(s.hidden + g * lanes);
        c[g] = reg::load<V>(s.cell + g * lanes);
    }
    const float* previous = s.hidden; // h(t-1) in memory
    for (int t = 0; t < frames; ++t)
    {
        reg::GateSums<V, columns, S> sums(s.bias);
        // x(t) is known before the step starts: these products wait for nothing.
        for (int i = 0; i < In; ++i)
            sums.addRow(s.weights + i * columns, reg::splatOf<V>(x[t * In + i]));
        // h(t-1) from the frame just stored: loads, so the broadcasts take no shuffle port.
        sums.template addRowsFromMemory<H>(s.weights + In * columns, previous);
        // The activations in the order the cell updates wait for them: f, i, g, then the vectors of o values only.
        V a[Gates<H>::vectors];
        Gates<H>::template activate<Tanh, Gates<H>::withUrgency(0)>(sums, a);
        Gates<H>::template activate<Tanh, Gates<H>::withUrgency(1)>(sums, a);
        Gates<H>::template activate<Tanh, Gates<H>::withUrgency(2)>(sums, a);
        Gates<H>::template activate<Tanh, Gates<H>::withUrgency(3)>(sums, a);
        Gates<H>::template updateCells<Tanh>(a, c);
        Gates<H>::template updateHidden<Tanh>(a, c, h);
        float* frame = out + (std::ptrdiff_t)t * kRegisterStateFloats;
        for (int g = 0; g < groups; ++g)
            reg::store(frame + g * lanes, h[g]);
        for (int k = groups * lanes; k < kRegisterStateFloats; k += lanes)
            reg::store(frame + k, V{});
        previous = frame;
    }
    for (int g = 0; g < groups; ++g)
    {
        reg::store(s.hidden + g * lanes, h[g]);
        reg::store(s.cell + g * lanes, c[g]);
    }
}

// AVX2: 16 vector registers, two partial sums per gate vector.
template <int In, int H>
__attribute__((flatten)) void baseSteps(const RegisterLstmState& s, const float* x, int frames, float* out) noexcept
{
    registerSteps<reg::Isa<false>, In, H, 2>(s, x, frames, out);
}

#if NEURAL_KERAS_AVX512_PATH
// AVX-512 on 8-float vectors: 32 vector registers, the one-instruction clamp and the 14-bit reciprocal estimate.
// (16-float vectors halve the instructions, but their multiply-adds lower the core's clock by about a quarter,
// and a step waits on its chain of results as much as on its instruction count: measured no faster.)
template <int In, int H>
NEURAL_KERAS_AVX512 __attribute__((flatten)) void
wideSteps(const RegisterLstmState& s, const float* x, int frames, float* out) noexcept
{
    registerSteps<reg::Isa<true>, In, H, 2>(s, x, frames, out);
}
#endif
} // namespace

bool wideVectorsAvailable() noexcept
{
#if NEURAL_KERAS_AVX512_PATH
    // NEURAL_KERAS_NO_AVX512 in the environment keeps the baseline kernels (for measurements).
    static const bool cpu =
        neural::nam::wide::cpuRunsAvx512() && !tolvane::environmentVariable("NEURAL_KERAS_NO_AVX512");
    return cpu && neural::nam::wide::avx512Available();
#else
    return false;
#endif
}

void allowWideVectors(bool allowed) noexcept
{
    neural::nam::wide::allowAvx512(allowed);
}

template <int H>
void arrangeRegisterLstm(const LstmWeights& w, float* weights, float* bias)
{
    std::vector<float> arranged, arrangedBias;
    arrangeLstmWeights(
        w, Gates<H>::columns, [](int gate, int unit) { return Gates<H>::column(gate, unit); }, arranged, arrangedBias);
    std::copy(arranged.begin(), arranged.end(), weights);
    std::copy(arrangedBias.begin(), arrangedBias.end(), bias);
}

template <int In, int H>
void lstmRegisterSteps(const RegisterLstmState& state, const float* x, int frames, float* out) noexcept
{
#if NEURAL_KERAS_AVX512_PATH
    if (state.wide)
    {
        wideSteps<In, H>(state, x, frames, out);
        return;
    }
#endif
    baseSteps<In, H>(state, x, frames, out);
}

void denseFirstOutputs(const float* hidden, const float* row, float bias, float* y, int frames) noexcept
{
    registers::denseHead<kRegisterStateFloats>(hidden, kRegisterStateFloats, row, bias, y, frames);
}

// The sizes the builders make twins of (see fixedLstmDense in Network.cpp).
template void arrangeRegisterLstm<8>(const LstmWeights&, float*, float*);
template void arrangeRegisterLstm<12>(const LstmWeights&, float*, float*);
template void lstmRegisterSteps<1, 8>(const RegisterLstmState&, const float*, int, float*) noexcept;
template void lstmRegisterSteps<2, 8>(const RegisterLstmState&, const float*, int, float*) noexcept;
template void lstmRegisterSteps<1, 12>(const RegisterLstmState&, const float*, int, float*) noexcept;
template void lstmRegisterSteps<2, 12>(const RegisterLstmState&, const float*, int, float*) noexcept;
template void lstmRegisterSteps<3, 12>(const RegisterLstmState&, const float*, int, float*) noexcept;

} // namespace neural::keras::kernels
