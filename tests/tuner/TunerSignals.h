#pragma once

#include "tuner/Tuner.h"

#include <cmath>
#include <cstddef>
#include <numbers>
#include <random>
#include <vector>

namespace tolvane::tuner::test
{

inline double noteToHz (double note)
{
    return 440.0 * std::exp2 ((note - 69.0) / 12.0);
}

enum class Timbre
{
    sine,
    /** Harmonics 1 to 8, falling as 1/h, higher ones decaying faster, like a plucked string. */
    pluck,
    /** The same with the second harmonic louder than the fundamental. */
    pluckStrongSecond
};

inline const char* timbreName (Timbre t)
{
    return t == Timbre::sine ? "sine" : t == Timbre::pluck ? "pluck" : "pluck-2nd";
}

/** `onset` seconds of silence, then `seconds` of a tone at `hz` peaking near `peak`. Plucked tones start with a
    2 ms attack and random harmonic phases (fixed by `seed`). */
inline std::vector<float> makeTone (Timbre timbre, double hz, double rate, double onset, double seconds,
                                    unsigned seed = 1, double peak = 0.5)
{
    const auto start = (std::size_t) std::llround (onset * rate);
    std::vector<float> x (start + (std::size_t) std::llround (seconds * rate), 0.0f);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> phaseDist (0.0, 2.0 * std::numbers::pi);

    const int harmonics = timbre == Timbre::sine ? 1 : 8;
    double amplitude[8] {}, decay[8] {}, phase[8] {};
    double sum = 0.0;
    for (int h = 1; h <= harmonics; ++h)
    {
        amplitude[h - 1] = hz * h < 0.45 * rate ? 1.0 / h : 0.0;
        decay[h - 1] = timbre == Timbre::sine ? 0.0 : 1.0 + 0.5 * h; // per second
        phase[h - 1] = timbre == Timbre::sine ? 0.0 : phaseDist (rng);
    }
    if (timbre == Timbre::pluckStrongSecond)
        amplitude[1] = 1.6;
    for (int h = 0; h < harmonics; ++h)
        sum += amplitude[h];

    const double attack = timbre == Timbre::sine ? 0.0 : 0.002;
    for (std::size_t i = start; i < x.size(); ++i)
    {
        const double t = (double) (i - start) / rate;
        double v = 0.0;
        for (int h = 0; h < harmonics; ++h)
            if (amplitude[h] > 0.0)
                v += amplitude[h] * std::exp (-decay[h] * t)
                     * std::sin (2.0 * std::numbers::pi * hz * (h + 1) * t + phase[h]);
        const double envelope = attack > 0.0 && t < attack ? t / attack : 1.0;
        x[i] = (float) (peak * envelope * v / sum);
    }
    return x;
}

inline double rmsOf (const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to && i < x.size(); ++i)
        sum += (double) x[i] * x[i];
    return to > from ? std::sqrt (sum / (double) (to - from)) : 0.0;
}

/** Adds white Gaussian noise of the given RMS level. */
inline void addNoise (std::vector<float>& x, double rms, unsigned seed)
{
    std::mt19937 rng (seed);
    std::normal_distribution<double> noise (0.0, rms);
    for (auto& s : x)
        s = (float) (s + noise (rng));
}

/** One published hop, with the time (seconds of input) at which it was analysed. */
struct HopReading
{
    double seconds = 0.0;
    Tuner::Reading reading;
};

/** Feeds `x` in blocks (each shorter than a hop) and collects every hop's reading. */
inline std::vector<HopReading> feedAndCollect (Tuner& tuner, const std::vector<float>& x, int block = 128)
{
    const auto sizes = tuner.sizes();
    const double secondsPerHop = 256.0 * sizes.decimation / sizes.sampleRate;
    std::vector<HopReading> hops;
    std::int64_t lastHop = tuner.snapshot().hop;
    for (std::size_t pos = 0; pos < x.size(); pos += (std::size_t) block)
    {
        const int n = (int) std::min<std::size_t> ((std::size_t) block, x.size() - pos);
        tuner.feed (x.data() + pos, n);
        const auto r = tuner.snapshot();
        if (r.hop != lastHop)
        {
            hops.push_back ({ (double) r.hop * secondsPerHop, r });
            lastHop = r.hop;
        }
    }
    return hops;
}

} // namespace tolvane::tuner::test
