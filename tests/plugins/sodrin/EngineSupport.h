#pragma once

#include "plugins/sodrin/SodrinEngine.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace tolvane::test
{

/** An engine prepared at `rate` with `params` (the record is set before `prepare`, so the warm-up runs with it). */
inline std::unique_ptr<sodrin::SodrinEngine> preparedEngine(const sodrin::SodrinEngine::Params& params,
                                                            float rate = 48000.0f)
{
    auto engine = std::make_unique<sodrin::SodrinEngine>();
    engine->params = params;
    engine->prepare(rate, 64);
    return engine;
}

/** Both outputs of one run. */
struct Stereo
{
    std::vector<float> left, right;
};

/** Renders `inL`/`inR` in blocks of `block` samples, updating the coefficients before each block as the
    processor does. */
inline Stereo
render(sodrin::SodrinEngine& engine, const std::vector<float>& inL, const std::vector<float>& inR, int block = 64)
{
    Stereo out{std::vector<float>(inL.size()), std::vector<float>(inL.size())};
    for (std::size_t start = 0; start < inL.size(); start += static_cast<std::size_t>(block))
    {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), inL.size() - start));
        engine.updateCoeffs();
        engine.process(inL.data() + start, inR.data() + start, out.left.data() + start, out.right.data() + start, n);
    }
    return out;
}

/** Uniform noise in −amplitude..amplitude from a fixed seed. */
inline std::vector<float> noise(std::size_t n, float amplitude, std::uint32_t seed = 12345u)
{
    std::vector<float> out(n);
    for (float& s : out)
    {
        seed = seed * 1664525u + 1013904223u;
        s = amplitude * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
    return out;
}

inline std::vector<float> sine(std::size_t n, double frequency, double rate, float amplitude)
{
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * frequency * i / rate));
    return out;
}

/** The complex response of a biquad at f Hz. */
inline std::complex<double> response(const sodrin::Biquad& bq, double f, double rate)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / rate);
    const std::complex<double> z2 = z1 * z1;
    return (double(bq.b0) + double(bq.b1) * z1 + double(bq.b2) * z2) / (1.0 + double(bq.a1) * z1 + double(bq.a2) * z2);
}

/** Power spectrum (|X|²) of a Blackman-Harris-windowed signal; the length must be a power of two. */
inline std::vector<double> powerSpectrum(const std::vector<float>& x)
{
    const std::size_t n = x.size();
    std::vector<std::complex<double>> a(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        const double t = 2.0 * std::numbers::pi * i / n;
        const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
        a[i] = x[i] * w;
    }
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1)
    {
        const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi / len);
        for (std::size_t i = 0; i < n; i += len)
        {
            std::complex<double> w = 1.0;
            for (std::size_t k = 0; k < len / 2; ++k, w *= step)
            {
                const auto u = a[i + k];
                const auto v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
    std::vector<double> power(n / 2 + 1);
    for (std::size_t k = 0; k <= n / 2; ++k)
        power[k] = std::norm(a[k]);
    return power;
}

} // namespace tolvane::test
