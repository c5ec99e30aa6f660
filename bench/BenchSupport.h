#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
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

/** The block sizes players run: every pedal benchmark is registered once for each. */
inline constexpr int kPlayedBlocks[] = {64, 128, 256};

/** The number of blocks of `block` samples that lasts at least `seconds` at `rate`: warm-ups that reach the same
    point of the playing whatever the block size. */
inline int blocksIn(double seconds, int block, double rate = 48000.0)
{
    return static_cast<int>(std::ceil(seconds * rate / block - 1e-9));
}

/** Times the blocks of a pedal benchmark one by one, so that a run reports its worst block beside the mean: a
    single slow block is a dropout however cheap the others are. Only what runs inside the timer counts, so work
    done between blocks to set up the next one (a setting change, a preset jump) stays out of both figures.

        tolvane::bench::BlockTimer timer(state, block, kRate);
        for (auto _ : state)
            timer([&] { feed(pedal); });
        timer.report();
*/
class BlockTimer
{
public:
    BlockTimer(benchmark::State& state, int block, double rate)
        : state(state), block(block), period(static_cast<double>(block) / rate)
    {
    }

    /** Runs `play` (one block) and times it. */
    template <typename Play>
    void operator()(Play&& play)
    {
        const auto start = Clock::now();
        play();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        total += seconds;
        worst = std::max(worst, seconds);
        ++blocks;
    }

    /** Sets the counters "core", the mean block's time over the block's period (the share of one core the pedal
        takes), and "worst", the slowest single block's time over its period (above 1 the block missed its
        deadline), and the samples processed. */
    void report() const
    {
        if (blocks == 0)
            return;
        state.counters["core"] = total / (static_cast<double>(blocks) * period);
        state.counters["worst"] = worst / period;
        state.SetItemsProcessed(blocks * block);
    }

private:
    using Clock = std::chrono::steady_clock;

    benchmark::State& state;
    int block;
    double period;
    double total = 0.0;
    double worst = 0.0;
    std::int64_t blocks = 0;
};

/** How long the larger block sizes run (timed time): 0.2 s is tens of seconds of playing for the dearest pedals and
    keeps a run of every pedal at every size within a few minutes. Block 64 runs as long as the command line asks
    (--benchmark_min_time, half a second by default) under the name it always had. */
inline constexpr double kLargerBlockMinTime = 0.2;

/** Registers one pedal benchmark at one block size as "<where>/block <block>/<mode>" (`where` names the pedal
    and the rate, e.g. "crovant/48k"), run for that many blocks when `iterations` is given. `run(state, block)` is
    the benchmark; ranges are set on what this returns, as on `BENCHMARK`. */
template <typename Run>
benchmark::internal::Benchmark* pedalBenchmark(
    const std::string& where, int block, const std::string& mode, Run run, benchmark::IterationCount iterations = 0)
{
    const std::string name = where + "/block " + std::to_string(block) + "/" + mode;
    auto* registered =
        benchmark::RegisterBenchmark(name.c_str(), [run, block](benchmark::State& state) { run(state, block); });
    if (iterations > 0)
        return registered->Iterations(iterations);
    return block == kPlayedBlocks[0] ? registered : registered->MinTime(kLargerBlockMinTime);
}

/** Calls `add(block)` for each of `kPlayedBlocks` (registering the benchmarks of one size), once, when the
    program starts: `[[maybe_unused]] const bool registered = eachPlayedBlock([](int block) { ... });` */
template <typename Add>
bool eachPlayedBlock(Add&& add)
{
    for (const int block : kPlayedBlocks)
        add(block);
    return true;
}

} // namespace tolvane::bench
