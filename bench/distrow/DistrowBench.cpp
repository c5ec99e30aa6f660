// The cost of Distrow per stereo block (64, 128 and 256 samples) at 48 kHz on the factory "Distrow" sound: the whole
// processor fed the shared second of noise, the engine alone as the processor runs it (the circuits solved and the
// filters designed again before every block, then the block), and that per-block coefficient update alone, so its share
// of the whole can be read off. The counter "core" is the share of one core.
#include "bench/ProcessorFeed.h"
#include "plugins/distrow/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{

constexpr double kRate = 48000.0;

void prepareFactory(distrow::DistrowEngine& engine, int blockSize)
{
    engine.params = {0.47f, 0.5f, 0.63f, 0.36f, 0.41f, 0.74f, 0, 0, 1, 1};
    engine.prepare(kRate, blockSize);
}

/** A chord-like test input: two tones a fifth apart, at a playing level. */
std::vector<float> playing()
{
    std::vector<float> x(static_cast<size_t>(kRate));
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = static_cast<double>(i) / kRate;
        x[i] = 0.15f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 110.0 * t) +
                                          std::sin(2.0 * std::numbers::pi * 164.8 * t));
    }
    return x;
}

void distrowBlock(benchmark::State& state, int blockSize)
{
    static const std::vector<float> input = playing();
    distrow::DistrowEngine engine;
    prepareFactory(engine, blockSize);
    std::vector<float> left(blockSize), right(blockSize);
    size_t offset = 0;
    tolvane::bench::BlockTimer timer(state, blockSize, kRate);
    for (auto _ : state)
    {
        timer(
            [&]
            {
                engine.updateCoeffs();
                engine.process(input.data() + offset, input.data() + offset, left.data(), right.data(), blockSize);
            });
        offset = (offset + blockSize) % (input.size() - blockSize);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    timer.report();
}

void distrowCoefficients(benchmark::State& state, int blockSize)
{
    distrow::DistrowEngine engine;
    prepareFactory(engine, blockSize);
    tolvane::bench::BlockTimer timer(state, blockSize, kRate);
    for (auto _ : state)
    {
        timer([&] { engine.updateCoeffs(); });
        benchmark::DoNotOptimize(engine.designs);
    }
    timer.report();
}

void distrowProcessBlock(benchmark::State& state, int blockSize)
{
    distrow::DistrowAudioProcessor pedal;
    pedal.setRateAndBufferSizeDetails(kRate, blockSize);
    pedal.prepareToPlay(kRate, blockSize);
    pedal.setCurrentProgram(0);
    tolvane::bench::NoiseFeed block(blockSize);
    for (int i = 0; i < tolvane::bench::blocksIn(0.15, blockSize); ++i)
        block(pedal); // past the trim's ramp and the tight glide
    tolvane::bench::BlockTimer timer(state, blockSize, kRate);
    for (auto _ : state)
    {
        timer([&] { block(pedal); });
        benchmark::DoNotOptimize(block.output());
    }
    timer.report();
}

} // namespace

[[maybe_unused]] const bool registered = tolvane::bench::eachPlayedBlock(
    [](int block)
    {
        tolvane::bench::pedalBenchmark("distrow/48k", block, "processBlock, stereo, factory Distrow",
                                       distrowProcessBlock);
        tolvane::bench::pedalBenchmark("distrow/48k", block, "engine alone", distrowBlock);
        tolvane::bench::pedalBenchmark("distrow/48k", block, "updateCoeffs alone", distrowCoefficients);
    });
