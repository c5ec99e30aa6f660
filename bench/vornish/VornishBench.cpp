// The cost of Vornish's whole block: the shell's guards and, for every sample, the meter's one comparison and
// multiply-add (its square root is taken once a block). The counter "core" is the time per block divided by the
// block's duration: the share of one core the pedal takes (64 samples last 1.333 ms at 48 kHz).
#include "bench/ProcessorFeed.h"
#include "plugins/vornish/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

void vornishBlock(benchmark::State& state)
{
    vornish::VornishAudioProcessor pedal;
    pedal.setRateAndBufferSizeDetails(kRate, kBlock);
    pedal.prepareToPlay(kRate, kBlock);
    tolvane::bench::NoiseFeed feed(kBlock);
    for (int i = 0; i < 100; ++i)
        feed(pedal);
    for (auto _ : state)
    {
        feed(pedal);
        benchmark::DoNotOptimize(feed.output());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    tolvane::bench::countCoreShare(state, kBlock, kRate);
}
} // namespace

BENCHMARK(vornishBlock)->Name("vornish/48k/block 64/stereo");
