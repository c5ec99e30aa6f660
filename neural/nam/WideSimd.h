#pragma once

#include "framework/text/EnvironmentVariable.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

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

/** How networks prepared from now on pick their vector width where the CPU offers both. */
enum class Width
{
    /** Each network times both forms of its own kernels when it is prepared and keeps the faster: whether 16-float
        vectors pay depends on the core (some run 512-bit multiply-adds no faster than two 256-bit ones, at a lower
        clock) and on the kernel (long recurrences wait on their chains, not on their instruction count). */
    fastest,
    /** The AVX-512 kernels wherever the CPU runs them (tests of that path). */
    wide,
    /** The 8-float baseline kernels, as a CPU without AVX-512 runs them (tests and measurements). */
    base
};

/** The process's one width choice (shared by the NAM and Keras engines). */
inline std::atomic<Width>& widthChoice() noexcept
{
    static std::atomic<Width> choice{Width::fastest};
    return choice;
}

inline void chooseWidth (Width width) noexcept
{
    widthChoice().store (width, std::memory_order_relaxed);
}

inline Width chosenWidth() noexcept
{
    return widthChoice().load (std::memory_order_relaxed);
}

/** chooseWidth (Width::wide) when allowed, else chooseWidth (Width::base). */
inline void allowAvx512 (bool allowed) noexcept
{
    chooseWidth (allowed ? Width::wide : Width::base);
}

/** True when this CPU (and its operating system) run AVX-512 and the wide kernels have not been switched off
    (Width::base, or NEURAL_NAM_NO_AVX512 in the environment, for measurements). */
inline bool avx512Available() noexcept
{
#if NEURAL_NAM_HAS_AVX512_PATH
    static const bool cpu = cpuRunsAvx512() && !tolvane::environmentVariable ("NEURAL_NAM_NO_AVX512");
    return cpu && chosenWidth() != Width::base;
#else
    return false;
#endif
}

/** For a kernel that can run either way on this CPU: true to run it on AVX-512. With Width::fastest, runs
    `runWide` and `runBase` (each a short stretch of the kernel's own work) alternately a few times and answers
    whether the wide form's best time beat the baseline's. Off the audio thread; the runs may leave state that
    the caller clears. */
template <class RunWide, class RunBase>
bool pickWide (RunWide&& runWide, RunBase&& runBase)
{
    if (!avx512Available())
        return false;
    if (chosenWidth() == Width::wide)
        return true;
    using Clock = std::chrono::steady_clock;
    const auto timeOf = [] (auto& run)
    {
        const auto start = Clock::now();
        run();
        return Clock::now() - start;
    };
    runWide(); // first touches of the weights and code
    runBase();
    auto bestWide = Clock::duration::max(), bestBase = Clock::duration::max();
    for (int round = 0; round < 5; ++round)
    {
        bestWide = std::min (bestWide, timeOf (runWide));
        bestBase = std::min (bestBase, timeOf (runBase));
    }
    return bestWide < bestBase;
}

/** The answers of pickWideOnce, one per kind of kernel, for the whole process. */
struct WidthAnswers
{
    std::mutex lock;
    std::map<std::string, bool> answers;
};

inline WidthAnswers& widthAnswers()
{
    static WidthAnswers answers;
    return answers;
}

/** pickWide, timed once per kind of kernel for the process: the first network of a kind (named by `kind`, for
    example its type and sizes) times both forms, later ones take its answer, so a model loaded again renders
    the same samples. Off the audio thread (takes a lock). */
template <class RunWide, class RunBase>
bool pickWideOnce (const std::string& kind, RunWide&& runWide, RunBase&& runBase)
{
    if (chosenWidth() != Width::fastest || !avx512Available())
        return pickWide (runWide, runBase);
    WidthAnswers& known = widthAnswers();
    const std::lock_guard<std::mutex> hold (known.lock);
    const auto found = known.answers.find (kind);
    if (found != known.answers.end())
        return found->second;
    const bool answer = pickWide (runWide, runBase);
    known.answers.emplace (kind, answer);
    return answer;
}

} // namespace neural::nam::wide
