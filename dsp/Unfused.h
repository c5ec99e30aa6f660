#pragma once

#include "dsp/Lanes.h"

#include <immintrin.h>

namespace tolvane::dsp
{

/** `x` as it is, kept in its register so that the compiler cannot fuse the operation that made it with the one that
    takes it: a product that has to round on its own before it is added stays a separate rounding, whatever the
    code around it lets the compiler contract. A float or a vector of floats. Costs no instruction where a register
    holds the whole value (a vector of eight floats needs AVX); elsewhere the value passes through memory. */
template <class Value>
[[gnu::always_inline]] inline Value unfused(Value x) noexcept
{
#if defined(__AVX__)
    asm("" : "+x"(x));
#else
    if constexpr (sizeof(Value) <= 16)
        asm("" : "+x"(x));
    else
        asm("" : "+m"(x));
#endif
    return x;
}

/** a b + c rounded once, whatever the compiler would have made of the expression: `unfused`'s other half, for code
    whose floats must not depend on the compiler's choice. A float, or four or eight lanes. */
[[gnu::always_inline]] inline float fused(float a, float b, float c) noexcept
{
    return __builtin_fmaf(a, b, c);
}

[[gnu::always_inline]] inline Floats4 fused(Floats4 a, Floats4 b, Floats4 c) noexcept
{
    return _mm_fmadd_ps(a, b, c);
}

[[gnu::always_inline]] inline Floats8 fused(Floats8 a, Floats8 b, Floats8 c) noexcept
{
    return _mm256_fmadd_ps(a, b, c);
}

} // namespace tolvane::dsp
