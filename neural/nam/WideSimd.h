#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <cstdint>
#include <cstring>

/** Vector helpers for 8- and 16-float vectors, for kernels compiled twice: once for the baseline (AVX2) and once
    for CPUs with AVX-512, chosen at run time. Code for 16-float vectors only runs inside functions compiled for
    AVX-512 (see NEURAL_NAM_AVX512). Simd.h gives the 8-float forms plain names. */
namespace neural::nam::wide
{

using V8 = float __attribute__ ((vector_size (32)));
using I8 = std::int32_t __attribute__ ((vector_size (32)));
using V16 = float __attribute__ ((vector_size (64)));
using I16 = std::int32_t __attribute__ ((vector_size (64)));

template <class V>
struct Traits;
template <>
struct Traits<V8>
{
    using Int = I8;
    static constexpr int lanes = 8;
};
template <>
struct Traits<V16>
{
    using Int = I16;
    static constexpr int lanes = 16;
};

template <class V>
inline V load (const float* p) noexcept
{
    V v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

template <class V>
inline void store (float* p, V v) noexcept
{
    std::memcpy (p, &v, sizeof (v));
}

template <class V>
V splat (float x) noexcept;

template <>
inline V8 splat<V8> (float x) noexcept
{
    return V8{x, x, x, x, x, x, x, x};
}

#if defined(__x86_64__) && defined(__GNUC__)
template <>
__attribute__ ((target ("avx512f"))) inline V16 splat<V16> (float x) noexcept
{
    return (V16)_mm512_set1_ps (x);
}
#else
template <>
inline V16 splat<V16> (float x) noexcept
{
    return V16{x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x};
}
#endif

template <class V>
inline V abs (V x) noexcept
{
    using I = typename Traits<V>::Int;
    return (V)((I)x & 0x7fffffff);
}

template <class V>
inline V min (V a, V b) noexcept
{
    return a < b ? a : b;
}

template <class V>
inline V max (V a, V b) noexcept
{
    return a > b ? a : b;
}

template <class V>
inline V exp (V x) noexcept
{
    using I = typename Traits<V>::Int;
    const V hi = splat<V> (88.7228391f), lo = splat<V> (-87.3365448f);
    const auto overflow = x > hi;
    const auto underflow = x < lo;
    x = min (max (x, lo), hi);
    const V fx = __builtin_convertvector(
        __builtin_convertvector(x * 1.44269504088896341f + (V)((I)splat<V> (0.5f) | ((I)x & (std::int32_t)0x80000000)),
                                I),
        V);
    V r = x - fx * 0.693359375f;
    r = r - fx * -2.12194440e-4f;
    const V r2 = r * r;
    V p = splat<V> (1.9875691500e-4f);
    p = p * r + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;
    const V e = p * r2 + r + 1.0f;
    const I n = __builtin_convertvector(fx, I);
    const I n1 = n >> 1;
    const I n2 = n - n1;
    V result = e * (V)((n1 + 127) << 23) * (V)((n2 + 127) << 23);
    result = overflow ? splat<V> (__builtin_inff()) : result;
    return underflow ? V{} : result;
}

template <class V>
inline V tanh (V x) noexcept
{
    using I = typename Traits<V>::Int;
    const V ax = abs (x);
    const V z = x * x;
    V p = splat<V> (-5.70498872745e-3f);
    p = p * z + 2.06390887954e-2f;
    p = p * z - 5.37397155531e-2f;
    p = p * z + 1.33314422036e-1f;
    p = p * z - 3.33332819422e-1f;
    const V small = p * z * x + x;
    const V e = exp (min (ax * 2.0f, splat<V> (88.0f)));
    V large = 1.0f - 2.0f / (e + 1.0f);
    large = (V)((I)large | ((I)x & (std::int32_t)0x80000000));
    return ax < 0.625f ? small : large;
}

template <class V>
inline V sigmoid (V x) noexcept
{
    return 1.0f / (1.0f + exp (-x));
}

/** The numerator and denominator of the fast tanh approximation (same constants as simd::fastTanh). */
template <class V>
inline void fastTanhParts (V x, V& num, V& den) noexcept
{
    const V ax = abs (x);
    const V x2 = x * x;
    num = x * (2.45550750702956f + 2.45550750702956f * ax + (0.893229853513558f + 0.821226666969744f * ax) * x2);
    den = 2.44506634652299f + (2.44506634652299f + x2) * abs (x + 0.814642734961073f * x * ax);
}

/** The same approximation as the numerator over x and the denominator, in few steps that wait on each other:
    the numerator's polynomial in |x| split in two halves, and |x + c x |x|| as |x| + c x^2 (both terms have the
    sign of x). A few ulp from fastTanhParts. */
template <class V>
inline void fastTanhFactors (V x, V& numOverX, V& den) noexcept
{
    const V ax = abs (x);
    const V x2 = x * x;
    numOverX = (0.821226666969744f * ax + 0.893229853513558f) * x2 + (2.45550750702956f * ax + 2.45550750702956f);
    den = (x2 + 2.44506634652299f) * (0.814642734961073f * x2 + ax) + 2.44506634652299f;
}

} // namespace neural::nam::wide

#if defined(__x86_64__) && defined(__GNUC__)
#define NEURAL_NAM_HAS_AVX512_PATH 1
/** Compiles a function for AVX-512 CPUs (called only after avx512Available() said yes). */
#define NEURAL_NAM_AVX512 __attribute__ ((target ("avx512f,avx512vl,avx512bw,avx512dq")))
#else
#define NEURAL_NAM_HAS_AVX512_PATH 0
#define NEURAL_NAM_AVX512
#endif

namespace neural::nam::wide
{

/** True when this CPU (and its operating system) run the AVX-512 instructions NEURAL_NAM_AVX512 compiles for; the
    engines' own switches (avx512Available here, the Keras engine's wideVectorsAvailable) start from this. */
inline bool cpuRunsAvx512() noexcept
{
#if NEURAL_NAM_HAS_AVX512_PATH
    static const bool runs = __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl") &&
                             __builtin_cpu_supports ("avx512bw") && __builtin_cpu_supports ("avx512dq");
    return runs;
#else
    return false;
#endif
}

/** True when this CPU (and its operating system) run AVX-512 and the wide kernels have not been switched off. */
bool avx512Available() noexcept;

/** Switches the AVX-512 kernels off (or back on where available) for networks prepared afterwards; for tests and
    measurements of the baseline kernels. */
void allowAvx512 (bool allowed) noexcept;

} // namespace neural::nam::wide
