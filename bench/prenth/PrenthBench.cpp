// The cost of Prenth's whole block, fed the shared second of noise on both channels: both grain voices (four
// windowed cubic reads and two pitch ratios a sample), the feedback tap, the quadrature pair and the mix, once
// with the wear model left out (PURE) and once at its heavy amount with magic regenerating (BRKN).
// The counter "core" is the time per block divided by the block's duration: the share of one core the pedal
// takes (64 samples last 1.333 ms at 48 kHz).
#include "bench/ProcessorFeed.h"
#include "plugins/prenth/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double kRate = 48000.0;

void prenthBlock(benchmark::State& state, int blockSize, float voice, float magic)
{
    prenth::PrenthAudioProcessor pedal;
    pedal.setRateAndBufferSizeDetails(kRate, blockSize);
    pedal.prepareToPlay(kRate, blockSize);
    tolvane::bench::setParameter(pedal.apvts, "voice", voice);
    tolvane::bench::setParameter(pedal.apvts, "magic", magic);
    tolvane::bench::setParameter(pedal.apvts, "warp", 1.0f);
    tolvane::bench::setParameter(pedal.apvts, "second", 1.0f);
    tolvane::bench::setParameter(pedal.apvts, "range", 1.0f);
    tolvane::bench::setParameter(pedal.apvts, "mix", 0.7f);

    tolvane::bench::NoiseFeed block(blockSize);
    for (int i = 0; i < tolvane::bench::blocksIn(1.0, blockSize); ++i)
        block(pedal); // one second: the rings full, the glides and the wear values settled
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
        tolvane::bench::pedalBenchmark("prenth/48k", block, "stereo, PURE",
                                       [](benchmark::State& state, int size) { prenthBlock(state, size, 0.0f, 0.0f); });
        tolvane::bench::pedalBenchmark("prenth/48k", block, "stereo, BRKN, magic",
                                       [](benchmark::State& state, int size) { prenthBlock(state, size, 2.0f, 1.0f); });
    });
