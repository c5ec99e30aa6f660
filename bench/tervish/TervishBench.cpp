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

/** range(0): 0 the defaults; 1 the dearest settings: age 1 (saturation, dropouts, crackle), frozen in Swell. */
void tervishBlock(benchmark::State& state, int blockSize)
{
    tervish::TervishAudioProcessor pedal;
    pedal.setRateAndBufferSizeDetails(kRate, blockSize);
    pedal.prepareToPlay(kRate, blockSize);
    if (state.range(0) != 0)
    {
        tolvane::bench::setParameter(pedal.apvts, "age", 1.0f);
        tolvane::bench::setParameter(pedal.apvts, "repeats", 0.9f);
        tolvane::bench::setParameter(pedal.apvts, "tone", 0.8f);
        tolvane::bench::setParameter(pedal.apvts, "hold", 2.0f);
    }

    tolvane::bench::NoiseFeed block(blockSize);
    for (int i = 0; i < tolvane::bench::blocksIn(2.0, blockSize); ++i)
        block(pedal); // two seconds: the loop is full
    if (state.range(0) != 0)
        tolvane::bench::setParameter(pedal.apvts, "freeze", 1.0f);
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
        tolvane::bench::pedalBenchmark("tervish/48k", block, "defaults", tervishBlock)->Arg(0);
        tolvane::bench::pedalBenchmark("tervish/48k", block, "age 1, frozen swell", tervishBlock)->Arg(1);
    });
