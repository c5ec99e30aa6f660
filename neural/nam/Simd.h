#pragma once

#include "neural/audio/Denormals.h"
#include "neural/nam/WideSimd.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE__) || defined(__x86_64__)
#include <immintrin.h>
#endif

/** Eight-float vectors (GCC/Clang vector extensions: AVX registers on x86-64-v3, pairs of SSE or NEON registers
    elsewhere) and the elementwise functions the networks need, accurate and fast forms (the 8-float case of
    WideSimd.h). */
namespace neural::nam::simd
{

constexpr int width = 8;
using Vec = wide::V8;
using IVec = wide::I8;

inline Vec load (const float* p) noexcept { return wide::load<Vec> (p); }
inline void store (float* p, Vec v) noexcept { wide::store (p, v); }
inline Vec splat (float x) noexcept { return wide::splat<Vec> (x); }
inline Vec abs (Vec x) noexcept { return wide::abs (x); }
inline Vec min (Vec a, Vec b) noexcept { return wide::min (a, b); }
inline Vec max (Vec a, Vec b) noexcept { return wide::max (a, b); }

/** e^x, within about 1 ulp for |x| < 87; 0 below -87.3, +inf above 88.7. */
inline Vec exp (Vec x) noexcept { return wide::exp (x); }

/** tanh(x) within a few ulp. */
inline Vec tanh (Vec x) noexcept { return wide::tanh (x); }

/** 1 / (1 + e^-x). */
inline Vec sigmoid (Vec x) noexcept { return wide::sigmoid (x); }

/** The rational tanh approximation that NAM files are rendered with when fast tanh is on (the same constants;
    about 2e-3 from tanh at most). */
inline Vec fastTanh (Vec x) noexcept
{
    Vec num, den;
    wide::fastTanhParts (x, num, den);
    return num / den;
}

inline float fastTanh (float x) noexcept
{
    const float ax = x < 0.0f ? -x : x;
    const float x2 = x * x;
    const float num =
        x * (2.45550750702956f + 2.45550750702956f * ax + (0.893229853513558f + 0.821226666969744f * ax) * x2);
    const float t = x + 0.814642734961073f * x * ax;
    return num / (2.44506634652299f + (2.44506634652299f + x2) * (t < 0.0f ? -t : t));
}

/** 1 / d to about 1 ulp from the hardware estimate and one Newton step (cheaper than a division). */
inline Vec reciprocal (Vec d) noexcept
{
#if defined(__AVX__)
    const Vec r = (Vec)_mm256_rcp_ps ((__m256)d);
    return r * (2.0f - d * r);
#else
    return 1.0f / d;
#endif
}

/** The sigmoid that goes with fastTanh: (fastTanh (x / 2) + 1) / 2. */
inline Vec fastSigmoid (Vec x) noexcept
{
    return 0.5f * (fastTanh (0.5f * x) + 1.0f);
}

using neural::ScopedFlushDenormals;

} // namespace neural::nam::simd
