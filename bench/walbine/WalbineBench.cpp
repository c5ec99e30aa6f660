// The cost of Walbine's whole block, fed the shared second of noise: the shell, the chorus voices (one to three
// sines and an interpolated read per voice and sample, a pan pair per two voices), and with the flood on the eight
// trail taps (a sine and a read each), the wash feedback and the diffuser. The counter "core" is the time per block
// divided by the block's duration: the share of one core the pedal takes (64 samples last 1.333 ms at 48 kHz).
#include "bench/ProcessorFeed.h"
#include "plugins/walbine/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double kRate = 48000.0;

/** range(0): 1 for the dearest settings: six voices, Swirl, Tape, flood on, breathing; 2 the same with Tri (an
    arc sine per voice) and BBD (four poles and the compander's power); 0 the defaults. */
void walbineBlock(benchmark::State& state, int blockSize)
{
    walbine::WalbineAudioProcessor pedal;
    pedal.setRateAndBufferSizeDetails(kRate, blockSize);
    pedal.prepareToPlay(kRate, blockSize);
    if (state.range(0) != 0)
    {
        const bool tri = state.range(0) == 2;
        tolvane::bench::setParameter(pedal.apvts, "voices", 2.0f);
        tolvane::bench::setParameter(pedal.apvts, "shape", tri ? 1.0f : 2.0f);
        tolvane::bench::setParameter(pedal.apvts, "character", tri ? 1.0f : 2.0f);
        tolvane::bench::setParameter(pedal.apvts, "flood", 1.0f);
        tolvane::bench::setParameter(pedal.apvts, "breath", 0.9f);
        tolvane::bench::setParameter(pedal.apvts, "tone", 0.7f);
    }

    tolvane::bench::NoiseFeed block(blockSize);
    for (int i = 0; i < tolvane::bench::blocksIn(4.0, blockSize); ++i)
        block(pedal); // four seconds: the flood is up and every trail tap runs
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
        tolvane::bench::pedalBenchmark("walbine/48k", block, "defaults", walbineBlock)->Arg(0);
        tolvane::bench::pedalBenchmark("walbine/48k", block, "6 voices, swirl, tape, flood", walbineBlock)->Arg(1);
        tolvane::bench::pedalBenchmark("walbine/48k", block, "6 voices, tri, bbd, flood", walbineBlock)->Arg(2);
    });
