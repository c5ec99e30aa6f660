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

/** range(0): the shift mode (0 SINK, 1 LEVEL, 2 RISE). */
void ombrekBlock(benchmark::State& state, int blockSize)
{
    ombrek::OmbrekAudioProcessor pedal;
    pedal.setRateAndBufferSizeDetails(kRate, blockSize);
    pedal.prepareToPlay(kRate, blockSize);
    tolvane::bench::setParameter(pedal.apvts, "fault", 1.0f);
    tolvane::bench::setParameter(pedal.apvts, "fail", 2.0f);
    tolvane::bench::setParameter(pedal.apvts, "mix", 0.75f);
    tolvane::bench::setParameter(pedal.apvts, "shift", static_cast<float>(state.range(0)));

    tolvane::bench::NoiseFeed block(blockSize);
    for (int i = 0; i < tolvane::bench::blocksIn(1.5, blockSize); ++i)
        block(pedal); // past the controls' glide, the line filled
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
        tolvane::bench::pedalBenchmark("ombrek/48k", block, "fault 1, SPLIT, SINK", ombrekBlock)->Args({0});
        tolvane::bench::pedalBenchmark("ombrek/48k", block, "fault 1, SPLIT, LEVEL", ombrekBlock)->Args({1});
        tolvane::bench::pedalBenchmark("ombrek/48k", block, "fault 1, SPLIT, RISE", ombrekBlock)->Args({2});
    });
