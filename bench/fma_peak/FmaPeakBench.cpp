// The core's single-precision multiply-add peak, so that engine figures can be stated as a share of it: many
// independent chains of fused multiply-adds on 8-float (AVX2) and 16-float (AVX-512) registers. The counter
// "fma" is multiply-adds per second (one lane of one instruction counts one). A single dependent chain gives the
// clock: "ghz" assumes the 4-cycle multiply-add latency of the Skylake to Ice Lake cores (a guide elsewhere); a chain
// of integer additions (one cycle each) gives it without that assumption.
#include <benchmark/benchmark.h>

#include <immintrin.h>

namespace
{
constexpr long kRounds = 4096;

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define FMA_PEAK_AVX512 __attribute__((target("avx512f")))
#define FMA_PEAK_HAS_AVX512 1
#else
#define FMA_PEAK_HAS_AVX512 0
#endif

// Twelve independent chains written out in assembly, so the compiler can neither keep them in memory nor fold
// them: each round is twelve multiply-adds, four cycles of latency apart per chain.
#define FMA_PEAK_ROUND(op)                                                                                             \
    asm volatile(                                                                                                      \
        op " %[b], %[a], %[x0]\n\t" op " %[b], %[a], %[x1]\n\t" op " %[b], %[a], %[x2]\n\t" op                         \
           " %[b], %[a], %[x3]\n\t" op " %[b], %[a], %[x4]\n\t" op " %[b], %[a], %[x5]\n\t" op                         \
           " %[b], %[a], %[x6]\n\t" op " %[b], %[a], %[x7]\n\t" op " %[b], %[a], %[x8]\n\t" op                         \
           " %[b], %[a], %[x9]\n\t" op " %[b], %[a], %[x10]\n\t" op " %[b], %[a], %[x11]"                              \
        : [x0] "+v"(x0), [x1] "+v"(x1), [x2] "+v"(x2), [x3] "+v"(x3), [x4] "+v"(x4), [x5] "+v"(x5),        \
          [x6] "+v"(x6), [x7] "+v"(x7), [x8] "+v"(x8), [x9] "+v"(x9), [x10] "+v"(x10), [x11] "+v"(x11)     \
        : [a] "v"(a), [b] "v"(b))

/** Twelve chains of multiply-adds on registers of type V (GCC's vector types, 8 or 16 floats); returns the
    multiply-adds done. Inlined into each width's own entry, which is compiled for that width. */
template <typename V>
__attribute__((always_inline)) inline long chains(float seed)
{
    constexpr long lanes = sizeof(V) / sizeof(float);
    // Twelve named registers (an array would live in memory, a store and a load between rounds).
    V x0 = V{} + seed, x1 = x0, x2 = x0, x3 = x0, x4 = x0, x5 = x0, x6 = x0, x7 = x0, x8 = x0, x9 = x0, x10 = x0,
      x11 = x0;
    const V a = V{} + 0.999f, b = V{} + 1e-4f;
    for (long r = 0; r < kRounds; ++r)
        FMA_PEAK_ROUND("vfmadd213ps");
    const V sum = ((x0 + x1) + (x2 + x3)) + ((x4 + x5) + (x6 + x7)) + ((x8 + x9) + (x10 + x11));
    benchmark::DoNotOptimize(sum);
    return kRounds * 12 * lanes;
}

using Floats8 = float __attribute__((vector_size(32)));
using Floats16 = float __attribute__((vector_size(64)));

__attribute__((noinline)) long chains256(float seed)
{
    return chains<Floats8>(seed);
}

/** One chain: each multiply-add waits for the one before. Returns the multiply-adds done (instructions). */
__attribute__((noinline)) long oneChain(float seed)
{
    __m256 x = _mm256_set1_ps(seed);
    const __m256 a = _mm256_set1_ps(0.999f), b = _mm256_set1_ps(1e-4f);
    for (long r = 0; r < kRounds; ++r)
        asm volatile("vfmadd213ps %[b], %[a], %[x]\n\tvfmadd213ps %[b], %[a], %[x]\n\t"
                     "vfmadd213ps %[b], %[a], %[x]\n\tvfmadd213ps %[b], %[a], %[x]"
                     : [x] "+v"(x)
                     : [a] "v"(a), [b] "v"(b));
    // One lane handed on, not the register: DoNotOptimize(x) takes x's address, and the compiler then kept x in
    // memory, a store and a load inside every round of the chain.
    float lane = _mm256_cvtss_f32(x);
    benchmark::DoNotOptimize(lane);
    return kRounds * 4;
}

#if FMA_PEAK_HAS_AVX512
FMA_PEAK_AVX512 __attribute__((noinline)) long chains512(float seed)
{
    return chains<Floats16>(seed);
}
#endif

void fmaPeak256(benchmark::State& state)
{
    long done = 0;
    for (auto _ : state)
        done += chains256(1.0f);
    state.counters["fma"] = benchmark::Counter(static_cast<double>(done), benchmark::Counter::kIsRate);
}

void fmaPeak512(benchmark::State& state)
{
#if FMA_PEAK_HAS_AVX512
    if (!__builtin_cpu_supports("avx512f"))
    {
        state.SkipWithError("this CPU has no AVX-512");
        return;
    }
    long done = 0;
    for (auto _ : state)
        done += chains512(1.0f);
    state.counters["fma"] = benchmark::Counter(static_cast<double>(done), benchmark::Counter::kIsRate);
#else
    state.SkipWithError("no AVX-512 path in this build");
#endif
}

void clockFromChain(benchmark::State& state)
{
    long done = 0;
    for (auto _ : state)
        done += oneChain(1.0f);
    // One dependent multiply-add per 4 cycles.
    state.counters["ghz"] = benchmark::Counter(static_cast<double>(done) * 4.0 * 1e-9, benchmark::Counter::kIsRate);
}

/** One chain of integer additions, each waiting one cycle for the one before on every x86 core: the clock without
    assuming the multiply-add's latency (where both clocks agree, that latency is 4 cycles). Returns the additions
    done. */
__attribute__((noinline)) long oneAdditionChain()
{
    long x = 0;
    for (long r = 0; r < kRounds; ++r)
        asm volatile("add $1, %[x]\n\tadd $1, %[x]\n\tadd $1, %[x]\n\tadd $1, %[x]" : [x] "+r"(x));
    benchmark::DoNotOptimize(x);
    return kRounds * 4;
}

void clockFromAdditions(benchmark::State& state)
{
    long done = 0;
    for (auto _ : state)
        done += oneAdditionChain();
    state.counters["ghz"] = benchmark::Counter(static_cast<double>(done) * 1e-9, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK(fmaPeak256)->Name("fma_peak_avx2_8x12_chains");
BENCHMARK(fmaPeak512)->Name("fma_peak_avx512_16x12_chains");
BENCHMARK(clockFromChain)->Name("fma_latency_chain_clock");
BENCHMARK(clockFromAdditions)->Name("integer_add_chain_clock");
