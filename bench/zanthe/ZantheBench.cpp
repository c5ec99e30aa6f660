// The cost of Zanthe's whole block, fed the shared second of noise: the shell, four interpolated taps, eight
// one-pole steps, four saturated line writes and, with the octave on, two crossfading shifters (two reads and
// two sines each) per sample. The counter "core" is the time per block divided by the block's duration: the share
// of one core the pedal takes (64 samples last 1.333 ms at 48 kHz).
#include "bench/ProcessorFeed.h"
#include "plugins/zanthe/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

/** range(0): 1 for Series with the octave up and a darkened, fed-back tone; 0 the defaults (Weave, no octave). */
void zantheBlock(benchmark::State& state)
{
    zanthe::ZantheAudioProcessor pedal;
    pedal.setRateAndBufferSizeDetails(kRate, kBlock);
    pedal.prepareToPlay(kRate, kBlock);
    if (state.range(0) != 0)
    {
        tolvane::bench::setParameter(pedal.apvts, "mode", 2.0f);
        tolvane::bench::setParameter(pedal.apvts, "octave", 2.0f);
        tolvane::bench::setParameter(pedal.apvts, "feedback", 0.8f);
        tolvane::bench::setParameter(pedal.apvts, "filter", 0.3f);
        tolvane::bench::setParameter(pedal.apvts, "undertow", 0.7f);
    }

    tolvane::bench::NoiseFeed block(kBlock);
    for (int i = 0; i < 3000; ++i)
        block(pedal); // four seconds: every line is full
    for (auto _ : state)
    {
        block(pedal);
        benchmark::DoNotOptimize(block.output());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    tolvane::bench::countCoreShare(state, kBlock, kRate);
}
} // namespace

BENCHMARK(zantheBlock)->Name("zanthe/48k/block 64/defaults")->Arg(0);
BENCHMARK(zantheBlock)->Name("zanthe/48k/block 64/series, octave up")->Arg(1);
