#pragma once

// Signals and reference computations shared by the impulse-response suites.

#include "neural/ir/ImpulseResponse.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace neural::ir::test
{

inline std::vector<float> noise (std::size_t n, std::uint32_t seed, float amplitude = 0.5f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> v (n);
    for (auto& s : v)
        s = dist (rng);
    return v;
}

/** A cabinet-like response: noise under an exponential decay. */
inline std::vector<float> decayingTaps (std::size_t n, double decaySamples, std::uint32_t seed)
{
    auto taps = noise (n, seed);
    for (std::size_t k = 0; k < n; ++k)
        taps[k] *= (float) std::exp (-(double) k / decaySamples);
    return taps;
}

/** y[n] = gain * sum_k h[k] x[n - k], in double. */
inline double directSample (const std::vector<float>& h, const std::vector<float>& x, std::size_t n, double gain)
{
    double sum = 0.0;
    const std::size_t kEnd = std::min (h.size(), n + 1);
    for (std::size_t k = 0; k < kEnd; ++k)
        sum += (double) h[k] * (double) x[n - k];
    return gain * sum;
}

inline std::vector<float> directConvolution (const std::vector<float>& h, const std::vector<float>& x, double gain)
{
    std::vector<float> y (x.size());
    for (std::size_t n = 0; n < x.size(); ++n)
        y[n] = (float) directSample (h, x, n, gain);
    return y;
}

/** Feeds `x` through `ir` in blocks following `pattern` (repeated), out of place. */
inline std::vector<float> render (ImpulseResponse& ir, const std::vector<float>& x, const std::vector<int>& pattern)
{
    std::vector<float> y (x.size());
    std::size_t pos = 0;
    for (std::size_t i = 0; pos < x.size(); ++i)
    {
        const int n = (int) std::min<std::size_t> ((std::size_t) pattern[i % pattern.size()], x.size() - pos);
        ir.process (x.data() + pos, y.data() + pos, n);
        pos += (std::size_t) n;
    }
    return y;
}

inline float maxAbsDiff (const std::vector<float>& a, const std::vector<float>& b)
{
    float worst = 0.0f;
    for (std::size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        worst = std::max (worst, std::abs (a[i] - b[i]));
    return worst;
}

} // namespace neural::ir::test
