// The cost of Distrow per stereo block of 64 at 48 kHz on the factory "Distrow" sound: the whole processor fed
// the shared second of noise, the engine alone as the processor runs it (the circuits solved and the filters
// designed again before every block, then the block), and that per-block coefficient update alone, so its share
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
constexpr int kBlock = 64;

void prepareFactory(distrow::DistrowEngine& engine)
{
    engine.params = {0.47f, 0.5f, 0.63f, 0.36f, 0.41f, 0.74f, 0, 0, 1, 1, 48000.0f};
    engine.prepare(kRate, kBlock);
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

void distrowBlock(benchmark::State& state)
{
    static const std::vector<float> input = playing();
    distrow::DistrowEngine engine;
    prepareFactory(engine);
    std::vector<float> left(kBlock), right(kBlock);
    size_t offset = 0;
    for (auto _ : state)
    {
        engine.updateCoeffs();
        engine.process(input.data() + offset, input.data() + offset, left.data(), right.data(), kBlock);
        offset = (offset + kBlock) % (input.size() - kBlock);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    tolvane::bench::countCoreShare(state, kBlock, kRate);
}

void distrowCoefficients(benchmark::State& state)
{
    distrow::DistrowEngine engine;
    prepareFactory(engine);
    for (auto _ : state)
    {
        engine.updateCoeffs();
        benchmark::DoNotOptimize(engine.designs);
    }
    tolvane::bench::countCoreShare(state, kBlock, kRate);
}

void distrowProcessBlock(benchmark::State& state)
{
    distrow::DistrowAudioProcessor pedal;
    pedal.setRateAndBufferSizeDetails(kRate, kBlock);
    pedal.prepareToPlay(kRate, kBlock);
    pedal.setCurrentProgram(0);
    tolvane::bench::NoiseFeed block(kBlock);
    for (int i = 0; i < 100; ++i)
        block(pedal); // past the trim's ramp and the tight glide
    for (auto _ : state)
    {
        block(pedal);
        benchmark::DoNotOptimize(block.output());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    tolvane::bench::countCoreShare(state, kBlock, kRate);
}

} // namespace

BENCHMARK(distrowProcessBlock)->Name("distrow/48k/block 64/processBlock, stereo, factory Distrow");
BENCHMARK(distrowBlock)->Name("distrow/48k/block 64/engine alone");
BENCHMARK(distrowCoefficients)->Name("distrow/48k/block 64/updateCoeffs alone");
