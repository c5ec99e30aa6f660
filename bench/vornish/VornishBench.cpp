// The cost of Vornish's whole block: the shell's guards and, for every sample, the meter's one comparison and
// multiply-add (its square root is taken once a block). The counter "core" is the time per block divided by the
// block's duration: the share of one core the pedal takes (64 samples last 1.333 ms at 48 kHz).
#include "bench/ProcessorFeed.h"
#include "plugins/vornish/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double kRate = 48000.0;

void vornishBlock(benchmark::State& state, int blockSize)
{
    vornish::VornishAudioProcessor pedal;
    pedal.setRateAndBufferSizeDetails(kRate, blockSize);
    pedal.prepareToPlay(kRate, blockSize);
    tolvane::bench::NoiseFeed feed(blockSize);
    for (int i = 0; i < tolvane::bench::blocksIn(0.15, blockSize); ++i)
        feed(pedal);
    tolvane::bench::BlockTimer timer(state, blockSize, kRate);
    for (auto _ : state)
    {
        timer([&] { feed(pedal); });
        benchmark::DoNotOptimize(feed.output());
    }
    timer.report();
}
} // namespace

[[maybe_unused]] const bool registered = tolvane::bench::eachPlayedBlock(
    [](int block) { tolvane::bench::pedalBenchmark("vornish/48k", block, "stereo", vornishBlock); });
