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

/** range(0): 1 for Series with the octave up and a darkened, fed-back tone; 0 the defaults (Weave, no octave). */
void zantheBlock(benchmark::State& state, int blockSize)
{
    zanthe::ZantheAudioProcessor pedal;
    pedal.setRateAndBufferSizeDetails(kRate, blockSize);
    pedal.prepareToPlay(kRate, blockSize);
    if (state.range(0) != 0)
    {
        tolvane::bench::setParameter(pedal.apvts, "mode", 2.0f);
        tolvane::bench::setParameter(pedal.apvts, "octave", 2.0f);
        tolvane::bench::setParameter(pedal.apvts, "feedback", 0.8f);
        tolvane::bench::setParameter(pedal.apvts, "filter", 0.3f);
        tolvane::bench::setParameter(pedal.apvts, "undertow", 0.7f);
    }

    tolvane::bench::NoiseFeed block(blockSize);
    for (int i = 0; i < tolvane::bench::blocksIn(4.0, blockSize); ++i)
        block(pedal); // four seconds: every line is full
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
        tolvane::bench::pedalBenchmark("zanthe/48k", block, "defaults", zantheBlock)->Arg(0);
        tolvane::bench::pedalBenchmark("zanthe/48k", block, "series, octave up", zantheBlock)->Arg(1);
    });
