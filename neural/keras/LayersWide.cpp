#include "neural/keras/RegisterSteps.h"

#if NEURAL_KERAS_AVX512_PATH
namespace neural::keras::kernels::detail
{
/** Partial sums per gate vector of the 16-float steps. 12 units: three, chains of four multiply-adds (16 cycles),
    which still end inside the 18 cycles the two multipliers take for the step's 36 (the products set the pace,
    not the chains), one addition fewer than with four (measured 1.5 to 2.5 % faster). */
template <int H>
inline constexpr int kWidePartialSums = H == 12 ? 3 : 4;

// AVX-512: 32 vector registers, room for up to four partial sums per gate vector (kWidePartialSums for the 16-float
// steps), the one-instruction clamp and the 14-bit reciprocal estimate.
template <int In, int H>
NEURAL_KERAS_AVX512 __attribute__((flatten)) void
wideSteps(const RegisterLstmState& s, const float* x, int frames, float* out) noexcept
{
    if constexpr (kWideVectorSteps<H>)
        registerSteps<reg::V16, reg::Isa<true>, In, H, kWidePartialSums<H>, true>(s.wideWeights, s.wideBias, s, x,
                                                                                  frames, out);
    else
        registerSteps<reg::V8, reg::Isa<true>, In, H, 4, true>(s.weights, s.bias, s, x, frames, out);
}

// The sizes lstmRegisterSteps is compiled for.
template void wideSteps<1, 8>(const RegisterLstmState&, const float*, int, float*) noexcept;
template void wideSteps<2, 8>(const RegisterLstmState&, const float*, int, float*) noexcept;
template void wideSteps<1, 12>(const RegisterLstmState&, const float*, int, float*) noexcept;
template void wideSteps<2, 12>(const RegisterLstmState&, const float*, int, float*) noexcept;
template void wideSteps<3, 12>(const RegisterLstmState&, const float*, int, float*) noexcept;
} // namespace neural::keras::kernels::detail
#endif
