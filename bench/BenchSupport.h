#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>

namespace tolvane::bench
{

/** The team's shared reference data (models, test signals), or an empty path when it is not on this machine. */
inline std::filesystem::path testdataDir()
{
    if (const char* overridden = std::getenv ("TOLVANE_TESTDATA"))
        return std::filesystem::is_directory (overridden) ? std::filesystem::path (overridden)
                                                          : std::filesystem::path();
    const std::filesystem::path dir = TOLVANE_TESTDATA_DIR;
    return std::filesystem::is_directory (dir) ? dir : std::filesystem::path();
}

/** A second (48000 samples) of uniform noise within +-0.3, the same on every run: the input of the whole-program
    benchmarks. */
inline std::vector<float> noiseInput()
{
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-0.3f, 0.3f);
    std::vector<float> input (48000);
    for (float& v : input)
        v = noise (random);
    return input;
}

/** The counter "core": the share of one core taken, processing time per second of audio, for a benchmark that
    ran one block of `block` samples at `rate` per iteration. */
inline void countCoreShare (benchmark::State& state, int block, double rate)
{
    const double audioSeconds = static_cast<double> (state.iterations()) * block / rate;
    state.counters["core"] =
        benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace tolvane::bench
