// The cost of Tervish's whole block, fed the shared second of noise: the shell, and per sample the six sines of
// the heads' wow, drift and flutter, two cubic reads, the wear band, the write limiter's two tanh (four when the
// tape is worn) and the tone stage. The counter "core" is the time per block divided by the block's duration:
// the share of one core the pedal takes (64 samples last 1.333 ms at 48 kHz).
#include "bench/ProcessorFeed.h"
#include "plugins/tervish/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

/** range(0): 0 the defaults; 1 the dearest settings: age 1 (saturation, dropouts, crackle), frozen in Swell. */
void tervishBlock(benchmark::State& state)
{
    tervish::TervishAudioProcessor pedal;
    pedal.setRateAndBufferSizeDetails(kRate, kBlock);
    pedal.prepareToPlay(kRate, kBlock);
    if (state.range(0) != 0)
    {
        tolvane::bench::setParameter(pedal.apvts, "age", 1.0f);
        tolvane::bench::setParameter(pedal.apvts, "repeats", 0.9f);
        tolvane::bench::setParameter(pedal.apvts, "tone", 0.8f);
        tolvane::bench::setParameter(pedal.apvts, "hold", 2.0f);
    }

    tolvane::bench::NoiseFeed block(kBlock);
    for (int i = 0; i < 1500; ++i)
        block(pedal); // two seconds: the loop is full
    if (state.range(0) != 0)
        tolvane::bench::setParameter(pedal.apvts, "freeze", 1.0f);
    for (auto _ : state)
    {
        block(pedal);
        benchmark::DoNotOptimize(block.output());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    tolvane::bench::countCoreShare(state, kBlock, kRate);
}
} // namespace

BENCHMARK(tervishBlock)->Name("tervish/48k/block 64/defaults")->Arg(0);
BENCHMARK(tervishBlock)->Name("tervish/48k/block 64/age 1, frozen swell")->Arg(1);
