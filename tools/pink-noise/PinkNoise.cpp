#include "tools/pink-noise/PinkNoise.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace pinknoise
{
namespace
{
/** SplitMix64: a small generator whose output is fixed by its definition, unlike the standard
    library's distributions, whose values may differ between library versions. */
class Random
{
public:
    explicit Random(std::uint64_t seed) : state(seed) {}

    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

    /** Uniform in (0, 1]: never 0, so its logarithm is finite. */
    double uniform() { return (static_cast<double>(next() >> 11) + 1.0) * 0x1.0p-53; }

    /** A pair of independent standard Gaussian values (Box-Muller). */
    std::complex<double> gaussianPair()
    {
        const double radius = std::sqrt(-2.0 * std::log(uniform()));
        const double angle = 2.0 * std::numbers::pi * uniform();
        return {radius * std::cos(angle), radius * std::sin(angle)};
    }

private:
    std::uint64_t state;
};

std::size_t smallestFactor(std::size_t n)
{
    for (std::size_t p = 2; p * p <= n; ++p)
        if (n % p == 0)
            return p;
    return n;
}

/** Mixed-radix decimation in time: `out` gets the transform of the n values in[0], in[stride], ...
    `unit` holds the N-th roots of unity of the outermost transform; `step` = N / n. */
void transformInto(const std::complex<double>* in,
                   std::complex<double>* out,
                   std::size_t n,
                   std::size_t stride,
                   const std::vector<std::complex<double>>& unit,
                   std::size_t step)
{
    if (n == 1)
    {
        out[0] = in[0];
        return;
    }
    const std::size_t p = smallestFactor(n);
    const std::size_t m = n / p;
    for (std::size_t r = 0; r < p; ++r)
        transformInto(in + r * stride, out + r * m, m, stride * p, unit, step * p);

    const std::vector<std::complex<double>> parts(out, out + n);
    for (std::size_t k = 0; k < n; ++k)
    {
        const std::size_t kk = k % m;
        std::complex<double> sum = parts[kk];
        for (std::size_t r = 1; r < p; ++r)
            sum += unit[(r * k % n) * step] * parts[r * m + kk];
        out[k] = sum;
    }
}
} // namespace

std::vector<std::complex<double>> transform(const std::vector<std::complex<double>>& x, bool inverse)
{
    const std::size_t n = x.size();
    std::vector<std::complex<double>> out(n);
    if (n == 0)
        return out;
    std::vector<std::complex<double>> unit(n);
    const double sign = inverse ? 1.0 : -1.0;
    for (std::size_t j = 0; j < n; ++j)
    {
        const double angle = 2.0 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(n);
        unit[j] = {std::cos(angle), sign * std::sin(angle)};
    }
    transformInto(x.data(), out.data(), n, 1, unit, 1);
    return out;
}

std::vector<std::int32_t> generate(std::uint64_t seed)
{
    // One-hertz lines (the signal is one second long): power 1/f gives 3 dB less per octave.
    Random random(seed);
    std::vector<std::complex<double>> lines(kLength);
    for (int hz = kLowestHz; hz <= kHighestHz; ++hz)
        lines[static_cast<std::size_t>(hz)] = random.gaussianPair() / std::sqrt(static_cast<double>(hz));

    // Lines on positive frequencies only: the real part of the inverse is the real signal.
    const auto complexSignal = transform(lines, true);
    std::vector<double> signal(kLength);
    double sumOfSquares = 0.0;
    for (int i = 0; i < kLength; ++i)
    {
        signal[i] = complexSignal[i].real();
        sumOfSquares += signal[i] * signal[i];
    }

    const double scale = kRms / std::sqrt(sumOfSquares / kLength) * kFullScale;
    std::vector<std::int32_t> values(kLength);
    for (int i = 0; i < kLength; ++i)
    {
        const double v = std::nearbyint(signal[i] * scale);
        values[i] = static_cast<std::int32_t>(std::clamp(v, -kFullScale, kFullScale - 1.0));
    }
    return values;
}

Levels levelsOf(const std::vector<std::int32_t>& values)
{
    Levels levels;
    if (values.empty())
        return levels;
    double sumOfSquares = 0.0;
    for (const std::int32_t v : values)
    {
        const double x = v / kFullScale;
        sumOfSquares += x * x;
        levels.peak = std::max(levels.peak, std::abs(x));
    }
    levels.rms = std::sqrt(sumOfSquares / static_cast<double>(values.size()));
    return levels;
}

bool meetsFigures(const Levels& levels)
{
    return std::abs(levels.rms - kRms) < kRmsTolerance && std::abs(levels.peak - kPeak) < kPeakTolerance;
}

std::uint64_t findSeed(std::uint64_t limit)
{
    for (std::uint64_t seed = 1; seed < limit; ++seed)
        if (meetsFigures(levelsOf(generate(seed))))
            return seed;
    return 0;
}

Spectrum spectrumOf(const std::vector<std::int32_t>& values)
{
    std::vector<std::complex<double>> x(values.begin(), values.end());
    const auto lines = transform(x, false);
    const std::size_t n = lines.size();
    const auto power = [&](std::size_t k) { return std::norm(lines[k]); };

    // Bin k is k * 48000 / n Hz; for the one-second signal that is k Hz.
    const auto binOf = [&](double hz) { return static_cast<std::size_t>(std::llround(hz * n / 48000.0)); };
    Spectrum spectrum;
    double inside = 0.0, outside = 0.0;
    for (std::size_t k = 1; k < n / 2; ++k)
    {
        const double hz = k * 48000.0 / n;
        (hz >= kLowestHz && hz <= kHighestHz ? inside : outside) += power(k);
    }
    outside += power(0) + (n % 2 == 0 ? power(n / 2) : 0.0);
    spectrum.outsideDb = 10.0 * std::log10(std::max(outside, 1e-300) / inside);

    double first = 0.0;
    for (double low = kLowestHz; low < kHighestHz; low *= 2.0)
    {
        double band = 0.0;
        for (std::size_t k = binOf(low); k < std::min(binOf(2.0 * low), binOf(kHighestHz) + 1); ++k)
            band += power(k);
        if (spectrum.octaveDb.empty())
            first = band;
        spectrum.octaveDb.push_back(10.0 * std::log10(band / first));
    }
    return spectrum;
}

} // namespace pinknoise
