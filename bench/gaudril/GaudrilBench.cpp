// The cost of Gaudril's whole block, fed the shared second of noise: the shell, and per sample and channel four
// combs with their soft limiters, two all-passes and the tone pole; with bloom on, one exponential a sample, and
// with void Full two interpolated taps a channel. The counter "core" is the time per block divided by the
// block's duration: the share of one core the pedal takes (64 samples last 1.333 ms at 48 kHz).
#include "bench/ProcessorFeed.h"
#include "plugins/gaudril/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double kRate = 48000.0;

/** range(0): 0 the defaults; 1 the dearest settings: bloom 1 with Surge and void Full. */
void gaudrilBlock(benchmark::State& state, int blockSize)
{
    gaudril::GaudrilAudioProcessor pedal;
    pedal.setRateAndBufferSizeDetails(kRate, blockSize);
    pedal.prepareToPlay(kRate, blockSize);
    if (state.range(0) != 0)
    {
        tolvane::bench::setParameter(pedal.apvts, "bloom", 1.0f);
        tolvane::bench::setParameter(pedal.apvts, "touch", 2.0f);
        tolvane::bench::setParameter(pedal.apvts, "void", 2.0f);
    }

    tolvane::bench::NoiseFeed block(blockSize);
    for (int i = 0; i < tolvane::bench::blocksIn(1.0, blockSize); ++i)
        block(pedal); // a second: the tail is full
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
        tolvane::bench::pedalBenchmark("gaudril/48k", block, "defaults", gaudrilBlock)->Arg(0);
        tolvane::bench::pedalBenchmark("gaudril/48k", block, "bloom 1, surge, void full", gaudrilBlock)->Arg(1);
    });
