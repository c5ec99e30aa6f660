#include "neural/resample/LanczosResampler.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#if defined(__AVX2__) && defined(__FMA__)
#include <immintrin.h>
#define NEURAL_RESAMPLE_AVX2 1
#endif

namespace neural::resample
{
namespace
{
constexpr int kRadius = LanczosResampler::kernelRadius;
constexpr int kTaps = 2 * kRadius;
/** An output is ready once more than this many input samples lie beyond its time. */
constexpr int kLookahead = kRadius + 1;
/** Silent samples kept before the first real one, so the first outputs read zeros instead of stale data. */
constexpr int kHistory = kRadius + 2;
/** Kernel table rows per input sample; linear interpolation between rows keeps the weights within about
    3e-8 of the exact kernel. */
constexpr int kTableSteps = 4096;

double lanczos(double u) noexcept
{
    if (u == 0.0)
        return 1.0;
    if (std::abs(u) >= (double)kRadius)
        return 0.0;
    const double pu = M_PI * u;
    return (double)kRadius * std::sin(pu) * std::sin(pu / (double)kRadius) / (pu * pu);
}

/** Row m holds the weights for a read time m / kTableSteps past a sample: tap k (the sample k - 11 places
    from the one at or before the read time) weighs L(f + 11 - k). */
struct KernelTable
{
    std::array<float, (kTableSteps + 1) * kTaps> rows{};

    KernelTable()
    {
        for (int m = 0; m <= kTableSteps; ++m)
        {
            const double f = (double)m / (double)kTableSteps;
            for (int k = 0; k < kTaps; ++k)
                rows[(std::size_t)(m * kTaps + k)] = (float)lanczos(f + (double)(kRadius - 1 - k));
        }
    }
};

const float* kernelTable()
{
    static const auto table = std::make_unique<KernelTable>();
    return table->rows.data();
}
} // namespace

int LanczosResampler::inputsNeeded(int outputIndex, double step) noexcept
{
    return (int)std::floor((double)kLookahead + (double)outputIndex * step) + 1;
}

void LanczosResampler::prepare(double step, int maxPush)
{
    increment = step > 0.0 && std::isfinite(step) ? step : 1.0;
    maxPush = std::max(1, maxPush);
    // Room for one push on top of the samples still needed: the lookahead, one output's step and the taps.
    const auto stepRoom = (std::size_t)std::ceil(increment);
    buffer.assign((std::size_t)maxPush * 2 + stepRoom + (std::size_t)(4 * kTaps + kHistory), 0.0f);
    table = kernelTable();
    reset();
}

void LanczosResampler::reset() noexcept
{
    std::fill(buffer.begin(), buffer.end(), 0.0f);
    filled = std::min(kHistory, (int)buffer.size());
    outputTime = (double)kHistory;
}

void LanczosResampler::makeRoom(int count) noexcept
{
    const int capacity = (int)buffer.size();
    if (filled + count <= capacity)
        return;
    // The next output reads from floor(outputTime - 1) - 11 on; one more sample is kept as margin. Going down by a
    // large ratio, the next output's time can lie beyond every sample held: then all of them go.
    const int firstNeeded = std::clamp((int)std::floor(outputTime - 1.0) - kRadius, 0, filled);
    if (firstNeeded > 0)
    {
        std::memmove(buffer.data(), buffer.data() + firstNeeded, (std::size_t)(filled - firstNeeded) * sizeof(float));
        filled -= firstNeeded;
        outputTime -= (double)firstNeeded;
    }
}

void LanczosResampler::push(const float* input, int count) noexcept
{
    if (count <= 0 || buffer.empty())
        return;
    makeRoom(count);
    count = std::min(count, (int)buffer.size() - filled);
    float* dest = buffer.data() + filled;
    for (int i = 0; i < count; ++i)
        dest[i] = std::isfinite(input[i]) ? input[i] : 0.0f;
    filled += count;
}

void LanczosResampler::pushSilence(int count) noexcept
{
    if (count <= 0 || buffer.empty())
        return;
    makeRoom(count);
    count = std::min(count, (int)buffer.size() - filled);
    std::fill_n(buffer.data() + filled, count, 0.0f);
    filled += count;
}

int LanczosResampler::available() const noexcept
{
    const double ahead = (double)filled - outputTime - (double)kLookahead;
    return ahead > 0.0 ? (int)std::ceil(ahead / increment) : 0;
}

float LanczosResampler::interpolate(double time) const noexcept
{
    // Times are never negative here, so truncation is the floor (std::floor would be a library call).
    const auto base = (std::int64_t)time;
    const double position = (time - (double)base) * (double)kTableSteps;
    const auto row = (std::int64_t)position;
    const auto fraction = (float)(position - (double)row);
    const float* w0 = table + row * kTaps;
    const float* w1 = w0 + kTaps;
    const float* x = buffer.data() + (base - (kRadius - 1));
#if NEURAL_RESAMPLE_AVX2
    // The 24 taps as three vectors of 8; the weights interpolated between the two table rows.
    const __m256 f = _mm256_set1_ps(fraction);
    __m256 sum = _mm256_setzero_ps();
    for (int k = 0; k < kTaps; k += 8)
    {
        const __m256 a = _mm256_loadu_ps(w0 + k);
        const __m256 w = _mm256_fmadd_ps(f, _mm256_sub_ps(_mm256_loadu_ps(w1 + k), a), a);
        sum = _mm256_fmadd_ps(_mm256_loadu_ps(x + k), w, sum);
    }
    const __m128 quarter = _mm_add_ps(_mm256_castps256_ps128(sum), _mm256_extractf128_ps(sum, 1));
    const __m128 pair = _mm_add_ps(quarter, _mm_movehl_ps(quarter, quarter));
    return _mm_cvtss_f32(_mm_add_ss(pair, _mm_movehdup_ps(pair)));
#else
    float sum = 0.0f;
    for (int k = 0; k < kTaps; ++k)
        sum = std::fma(x[k], std::fma(fraction, w1[k] - w0[k], w0[k]), sum);
    return sum;
#endif
}

int LanczosResampler::pull(float* output, int maxCount) noexcept
{
    int produced = 0;
    while (produced < maxCount && (double)filled - outputTime > (double)kLookahead)
    {
        output[produced++] = interpolate(outputTime - 1.0);
        outputTime += increment;
    }
    return produced;
}

int LanczosResampler::skip(int maxCount) noexcept
{
    int skipped = 0;
    while (skipped < maxCount && (double)filled - outputTime > (double)kLookahead)
    {
        outputTime += increment;
        ++skipped;
    }
    return skipped;
}

} // namespace neural::resample
