// The cost of Quasmel's whole block, fed the shared second of noise on both channels: the shell and the delay
// at its defaults, and at its heaviest (four taps, the rise filters, ASH's fast hold, the dry burn on both
// sides and full smoke). The counter "core" is the time per block divided by the block's duration: the share
// of one core the pedal takes (64 samples last 1.333 ms at 48 kHz).
#include "bench/ProcessorFeed.h"
#include "plugins/quasmel/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double kRate = 48000.0;

/** range(0): 0 the defaults, 1 the worst case. */
void quasmelBlock(benchmark::State& state, int blockSize)
{
    quasmel::QuasmelAudioProcessor pedal;
    pedal.setRateAndBufferSizeDetails(kRate, blockSize);
    pedal.prepareToPlay(kRate, blockSize);
    if (state.range(0) == 1)
    {
        tolvane::bench::setParameter(pedal.apvts, "bed", 2.0f);
        tolvane::bench::setParameter(pedal.apvts, "shift", 2.0f);
        tolvane::bench::setParameter(pedal.apvts, "weight", 2.0f);
        tolvane::bench::setParameter(pedal.apvts, "dryburn", 1.0f);
        tolvane::bench::setParameter(pedal.apvts, "wash", 1.0f);
    }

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
        tolvane::bench::pedalBenchmark("quasmel/48k", block, "defaults", quasmelBlock)->Args({0});
        tolvane::bench::pedalBenchmark("quasmel/48k", block, "1 X 4, RISE, ASH, dry burn, smoke 1", quasmelBlock)
            ->Args({1});
    });
