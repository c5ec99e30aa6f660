#include "neural/keras/LayersT.h"
#include "framework/text/EnvironmentVariable.h"

#include "neural/keras/RegisterSteps.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace neural::keras::kernels
{
namespace
{
namespace reg = neural::keras::registers;
using detail::kWideVectorSteps;
using detail::registerSteps;

/** The layout of the register steps' gates in V vectors. */
template <class V, int H>
using Gates = reg::PackedGates<V, H>;

// AVX2: 16 vector registers, two partial sums per gate vector (all that fit beside the state).
template <int In, int H>
__attribute__((flatten)) void baseSteps(const RegisterLstmState& s, const float* x, int frames, float* out) noexcept
{
    registerSteps<reg::V8, reg::Isa<false>, In, H, 2, true>(s.weights, s.bias, s, x, frames, out);
}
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

namespace
{
/** The weights in the layout of PackedGates<V, H>. */
template <class V, int H>
void arrangeFor(const LstmWeights& w, float* weights, float* bias)
{
    std::vector<float> arranged, arrangedBias;
    arrangeLstmWeights(
        w, Gates<V, H>::columns, [](int gate, int unit) { return Gates<V, H>::column(gate, unit); }, arranged,
        arrangedBias);
    std::copy(arranged.begin(), arranged.end(), weights);
    std::copy(arrangedBias.begin(), arrangedBias.end(), bias);
}
} // namespace

template <int H>
void arrangeRegisterLstm(const LstmWeights& w, float* weights, float* bias)
{
    arrangeFor<reg::V8, H>(w, weights, bias);
}

template <int H>
void arrangeWideRegisterLstm(const LstmWeights& w, float* weights, float* bias)
{
    if constexpr (kWideVectorSteps<H>)
        arrangeFor<reg::V16, H>(w, weights, bias);
}

template <int In, int H>
void lstmRegisterSteps(const RegisterLstmState& state, const float* x, int frames, float* out) noexcept
{
#if NEURAL_KERAS_AVX512_PATH
    if (state.wide)
    {
        detail::wideSteps<In, H>(state, x, frames, out);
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
template void arrangeWideRegisterLstm<8>(const LstmWeights&, float*, float*);
template void arrangeWideRegisterLstm<12>(const LstmWeights&, float*, float*);
template void lstmRegisterSteps<1, 8>(const RegisterLstmState&, const float*, int, float*) noexcept;
template void lstmRegisterSteps<2, 8>(const RegisterLstmState&, const float*, int, float*) noexcept;
template void lstmRegisterSteps<1, 12>(const RegisterLstmState&, const float*, int, float*) noexcept;
template void lstmRegisterSteps<2, 12>(const RegisterLstmState&, const float*, int, float*) noexcept;
template void lstmRegisterSteps<3, 12>(const RegisterLstmState&, const float*, int, float*) noexcept;

} // namespace neural::keras::kernels
