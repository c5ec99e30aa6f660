// The cost of Ombrek's whole block, fed the shared second of noise on both channels: the shell and the delay
// with the fault generators at full amount on separate channels (SPLIT), so both make their own events and
// the feedback path keeps three bands, coarsened and crushed. The counter "core" is the time per block divided
// by the block's duration: the share of one core the pedal takes (64 samples last 1.333 ms at 48 kHz).
#include "bench/ProcessorFeed.h"
#include "plugins/ombrek/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

/** range(0): the shift mode (0 SINK, 1 LEVEL, 2 RISE). */
void ombrekBlock(benchmark::State& state)
{
    ombrek::OmbrekAudioProcessor pedal;
    pedal.setRateAndBufferSizeDetails(kRate, kBlock);
    pedal.prepareToPlay(kRate, kBlock);
    tolvane::bench::setParameter(pedal.apvts, "fault", 1.0f);
    tolvane::bench::setParameter(pedal.apvts, "fail", 2.0f);
    tolvane::bench::setParameter(pedal.apvts, "mix", 0.75f);
    tolvane::bench::setParameter(pedal.apvts, "shift", static_cast<float>(state.range(0)));

    tolvane::bench::NoiseFeed block(kBlock);
    for (int i = 0; i < 1000; ++i)
        block(pedal); // past the controls' glide, the line filled
    for (auto _ : state)
    {
        block(pedal);
        benchmark::DoNotOptimize(block.output());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    tolvane::bench::countCoreShare(state, kBlock, kRate);
}
} // namespace

BENCHMARK(ombrekBlock)->Name("ombrek/48k/block 64/fault 1, SPLIT, SINK")->Args({0});
BENCHMARK(ombrekBlock)->Name("ombrek/48k/block 64/fault 1, SPLIT, LEVEL")->Args({1});
BENCHMARK(ombrekBlock)->Name("ombrek/48k/block 64/fault 1, SPLIT, RISE")->Args({2});
