// The cost of Brollen's whole block, fed the shared second of noise: the shell, and per sample the capture, the
// envelope, and at the dearest settings sixteen grains with two interpolated reads each (main and octave), two
// soft clips and the tide's swell. The counter "core" is the time per block divided by the block's duration:
// the share of one core the pedal takes (64 samples last 1.333 ms at 48 kHz).
#include "bench/ProcessorFeed.h"
#include "plugins/brollen/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double kRate = 48000.0;

/** range(0): 0 the defaults, idle (the dry path and the capture); 1 frozen with sustain 1 (16 grains), shimmer
    1, width Vast and motion Tide. */
void brollenBlock(benchmark::State& state, int blockSize)
{
    brollen::BrollenAudioProcessor pedal;
    pedal.setRateAndBufferSizeDetails(kRate, blockSize);
    pedal.prepareToPlay(kRate, blockSize);
    tolvane::bench::NoiseFeed block(blockSize);
    for (int i = 0; i < tolvane::bench::blocksIn(1.0, blockSize); ++i)
        block(pedal); // a second: the ring is full
    if (state.range(0) != 0)
    {
        tolvane::bench::setParameter(pedal.apvts, "sustain", 1.0f);
        tolvane::bench::setParameter(pedal.apvts, "shimmer", 1.0f);
        tolvane::bench::setParameter(pedal.apvts, "width", 2.0f);
        tolvane::bench::setParameter(pedal.apvts, "motion", 2.0f);
        tolvane::bench::setParameter(pedal.apvts, "freeze", 1.0f);
        for (int i = 0; i < tolvane::bench::blocksIn(1.0, blockSize); ++i)
            block(pedal); // a second frozen: the pad has risen and the slots are full
    }
    tolvane::bench::BlockTimer timer(state, blockSize, kRate);
    for (auto _ : state)
    {
        timer([&] { block(pedal); });
        benchmark::DoNotOptimize(block.output());
    }
    state.counters["grains"] = pedal.engine().activeGrains();
    timer.report();
}
} // namespace

[[maybe_unused]] const bool registered = tolvane::bench::eachPlayedBlock(
    [](int block)
    {
        tolvane::bench::pedalBenchmark("brollen/48k", block, "defaults, idle", brollenBlock)->Arg(0);
        tolvane::bench::pedalBenchmark("brollen/48k", block, "frozen, sustain 1, shimmer 1, vast, tide", brollenBlock)
            ->Arg(1);
    });
