#include "amp/engine/resampling/AntiAliasFir.h"

#include <algorithm>
#include <cmath>

#if defined(__AVX2__) && defined(__FMA__)
#include <immintrin.h>
#define VANTREL_FIR_AVX2 1
#endif

namespace vantrel
{
namespace
{
constexpr double kTargetAttenuationDb = 105.0;
constexpr double kMaxRippleDb = 0.001;
/** Kaiser's window shape for 105 dB: 0.1102 * (105 - 8.7). */
constexpr double kKaiserBeta = 10.61226;
/** Kaiser's length estimate for 105 dB: (105 - 8) / (2.285 * transition width in radians). */
constexpr double kLengthNumerator = 97.0;
constexpr double kLengthDivisor = 2.285;
/** The pass edge sits this far below the stop edge, and never above the audible band's 20 kHz. */
constexpr double kTransitionHz = 2050.0;
constexpr double kAudibleTopHz = 20000.0;
constexpr int kMeasurePoints = 2049;

/** Zeroth-order modified Bessel function of the first kind, by its power series. */
double besselI0(double x)
{
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k <= 63; ++k)
    {
        const double q = x / (2.0 * k);
        term *= q * q;
        sum += term;
        if (term < 1e-17 * sum)
            break;
    }
    return sum;
}
} // namespace

void AntiAliasFir::design(double sampleRate, double outputRate)
{
    rate = sampleRate;
    stopEdge = 0.5 * outputRate;
    // Below a 4100 Hz stop edge the usual transition would put the pass edge at or under 0 Hz, where no length
    // meets the targets and the search would grind through every length up to the limit: the band then takes
    // half the stop edge.
    passEdge = std::min(stopEdge - std::min(kTransitionHz, 0.5 * stopEdge), kAudibleTopHz);

    const double transition = 2.0 * M_PI * (stopEdge - passEdge) / rate;
    int n = ((int)std::ceil(kLengthNumerator / (kLengthDivisor * transition)) + 1) | 1;
    for (;;)
    {
        build(n, kKaiserBeta);
        measure();
        const bool goodEnough = stopbandAttenuationDb >= kTargetAttenuationDb && passbandRippleDb <= kMaxRippleDb;
        if (goodEnough || n > maxDesignLength)
            break;
        n += 2;
    }
    history.assign(2 * taps.size(), 0.0f);
    position = 0;
}

void AntiAliasFir::clear()
{
    taps.clear();
    history.clear();
    position = 0;
}

void AntiAliasFir::build(int n, double beta)
{
    const double cutoff = 0.5 * (passEdge + stopEdge) / rate; // cycles per sample
    const int half = (n - 1) / 2;
    const double windowNorm = besselI0(beta);
    std::vector<double> ideal((std::size_t)n);
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double l = (double)(i - half);
        const double h = i == half ? 2.0 * cutoff : std::sin(2.0 * M_PI * cutoff * l) / (M_PI * l);
        const double r = half > 0 ? l / (double)half : 0.0;
        const double w = besselI0(beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / windowNorm;
        ideal[(std::size_t)i] = h * w;
        sum += h * w;
    }
    taps.resize((std::size_t)n);
    for (int i = 0; i < n; ++i)
        taps[(std::size_t)i] = (float)(ideal[(std::size_t)i] / sum);
}

void AntiAliasFir::measure()
{
    const int half = ((int)taps.size() - 1) / 2;
    // A(f) = taps[M] + 2 sum_k taps[M - k] cos(2 pi f k / rate); the cosines by the Chebyshev recurrence.
    auto response = [this, half](double f)
    {
        const double theta = 2.0 * M_PI * f / rate;
        const double twoCos = 2.0 * std::cos(theta);
        double previous = 1.0;            // cos(0 * theta)
        double current = std::cos(theta); // cos(1 * theta)
        double sum = taps[(std::size_t)half];
        for (int k = 1; k <= half; ++k)
        {
            sum += 2.0 * (double)taps[(std::size_t)(half - k)] * current;
            const double next = twoCos * current - previous;
            previous = current;
            current = next;
        }
        return sum;
    };

    double stopPeak = 0.0;
    for (int i = 0; i < kMeasurePoints; ++i)
    {
        const double f = stopEdge + (0.5 * rate - stopEdge) * (double)i / (double)(kMeasurePoints - 1);
        stopPeak = std::max(stopPeak, std::abs(response(f)));
    }
    double ripple = 0.0;
    for (int i = 0; i < kMeasurePoints; ++i)
    {
        const double f = passEdge * (double)i / (double)(kMeasurePoints - 1);
        ripple = std::max(ripple, std::abs(20.0 * std::log10(std::max(std::abs(response(f)), 1e-30))));
    }
    stopbandAttenuationDb = -20.0 * std::log10(std::max(stopPeak, 1e-30));
    passbandRippleDb = ripple;
}

namespace
{
/** sum_k taps[k] * window[k] for symmetric taps: the pairs around the middle share one multiplication. */
float symmetricDot(const float* taps, const float* window, int length, int half) noexcept
{
    int k = 0;
#if VANTREL_FIR_AVX2
    const __m256i reverse = _mm256_set_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256 sum = _mm256_setzero_ps();
    for (; k + 8 <= half; k += 8)
    {
        const __m256 mirrored = _mm256_permutevar8x32_ps(_mm256_loadu_ps(window + length - 8 - k), reverse);
        sum = _mm256_fmadd_ps(_mm256_loadu_ps(taps + k), _mm256_add_ps(_mm256_loadu_ps(window + k), mirrored), sum);
    }
    const __m128 quarter = _mm_add_ps(_mm256_castps256_ps128(sum), _mm256_extractf128_ps(sum, 1));
    const __m128 pair = _mm_add_ps(quarter, _mm_movehl_ps(quarter, quarter));
    float total = _mm_cvtss_f32(_mm_add_ss(pair, _mm_movehdup_ps(pair)));
#else
    float total = 0.0f;
#endif
    for (; k < half; ++k)
        total = std::fma(taps[k], window[k] + window[length - 1 - k], total);
    return std::fma(taps[half], window[half], total);
}
} // namespace

void AntiAliasFir::process(float* samples, int n) noexcept
{
    const int length = (int)taps.size();
    if (length == 0 || n <= 0)
        return;
    const int half = (length - 1) / 2;
    const float* h = taps.data();
    for (int i = 0; i < n; ++i)
    {
        const float x = std::isfinite(samples[i]) ? samples[i] : 0.0f;
        history[(std::size_t)position] = x;
        history[(std::size_t)(position + length)] = x;
        // The newest `length` inputs, oldest first; the taps are symmetric, so they pair up around the middle.
        const float* window = history.data() + position + 1;
        samples[i] = symmetricDot(h, window, length, half);
        position = position + 1 == length ? 0 : position + 1;
    }
}

} // namespace vantrel
