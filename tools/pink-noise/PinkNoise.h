#pragma once

#include <complex>
#include <cstdint>
#include <vector>

/** The loudness reference signal: one second of pink noise at 48 kHz, band-limited to 50 Hz .. 20 kHz,
    Gaussian in amplitude, scaled to an RMS of 0.1785 with a peak of 0.712, stored as signed 24-bit values.

    The signal is made once from `kSeed` and committed as data; every model loudness the amp measures
    depends on it, so neither the seed nor the way the noise is made may ever change. */
namespace pinknoise
{

/** Samples in the signal: one second at 48 kHz. */
inline constexpr int kLength = 48000;

/** Lowest and highest frequency with energy, in Hz (both included). */
inline constexpr int kLowestHz = 50;
inline constexpr int kHighestHz = 20000;

/** The level figures the signal is held to, as full-scale ratios, and the tolerance of each (the
    figures are stated to four and three significant digits). */
inline constexpr double kRms = 0.1785;
inline constexpr double kRmsTolerance = 0.00005;
inline constexpr double kPeak = 0.712;
inline constexpr double kPeakTolerance = 0.0005;

/** Full scale of a signed 24-bit sample: value / kFullScale is the float sample. */
inline constexpr double kFullScale = 8388608.0;

/** The seed of the committed signal: the first seed from 1 whose noise has the peak above once scaled
    to the RMS above (see `findSeed`). */
inline constexpr std::uint64_t kSeed = 322;

/** The signal for `seed`: Gaussian spectral lines with power falling 3 dB per octave on every whole
    hertz from kLowestHz to kHighestHz, turned into one second of samples by an inverse transform (so the
    noise is steady over the whole second and wraps around seamlessly), scaled to kRms and rounded to
    24-bit values. The same seed gives the same values on every IEEE-754 machine. */
std::vector<std::int32_t> generate(std::uint64_t seed);

/** RMS and peak of 24-bit values, as full-scale ratios. */
struct Levels
{
    double rms = 0.0;
    double peak = 0.0;
};

Levels levelsOf(const std::vector<std::int32_t>& values);

/** True when the levels round to the stated figures. */
bool meetsFigures(const Levels& levels);

/** The first seed from 1 whose signal meets the figures; 0 when none below `limit` does. */
std::uint64_t findSeed(std::uint64_t limit);

/** The discrete Fourier transform of `x` (any length whose prime factors are small), forward or inverse
    (unscaled). */
std::vector<std::complex<double>> transform(const std::vector<std::complex<double>>& x, bool inverse);

/** Signal power per octave band from 50 Hz upwards (50-100, 100-200, ... up to the band holding 20 kHz), in
    dB relative to the first band, and the share of power outside 50 Hz .. 20 kHz, in dB. */
struct Spectrum
{
    std::vector<double> octaveDb;
    double outsideDb = 0.0;
};

Spectrum spectrumOf(const std::vector<std::int32_t>& values);

} // namespace pinknoise
