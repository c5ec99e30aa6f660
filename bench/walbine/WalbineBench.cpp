// The cost of Walbine's whole block, fed the shared second of noise: the shell, the chorus voices (a sine, a
// sine-and-cosine pan and an interpolated read per voice and sample), and with the flood on the eight trail taps,
// the wash feedback and the diffuser. The counter "core" is the time per block divided by the block's duration:
// the share of one core the pedal takes (64 samples last 1.333 ms at 48 kHz).
#include "bench/ProcessorFeed.h"
#include "plugins/walbine/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

/** range(0): 1 for the dearest settings: six voices, Swirl, Tape, flood on, breathing (else the defaults). */
void walbineBlock(benchmark::State& state)
{
    walbine::WalbineAudioProcessor pedal;
    pedal.setRateAndBufferSizeDetails(kRate, kBlock);
    pedal.prepareToPlay(kRate, kBlock);
    if (state.range(0) != 0)
    {
        tolvane::bench::setParameter(pedal.apvts, "voices", 2.0f);
        tolvane::bench::setParameter(pedal.apvts, "shape", 2.0f);
        tolvane::bench::setParameter(pedal.apvts, "character", 2.0f);
        tolvane::bench::setParameter(pedal.apvts, "flood", 1.0f);
        tolvane::bench::setParameter(pedal.apvts, "breath", 0.9f);
        tolvane::bench::setParameter(pedal.apvts, "tone", 0.7f);
    }

    tolvane::bench::NoiseFeed block(kBlock);
    for (int i = 0; i < 3000; ++i)
        block(pedal); // four seconds: the flood is up and every trail tap runs
    for (auto _ : state)
    {
        block(pedal);
        benchmark::DoNotOptimize(block.output());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    tolvane::bench::countCoreShare(state, kBlock, kRate);
}
} // namespace

BENCHMARK(walbineBlock)->Name("walbine/48k/block 64/defaults")->Arg(0);
BENCHMARK(walbineBlock)->Name("walbine/48k/block 64/6 voices, swirl, tape, flood")->Arg(1);
