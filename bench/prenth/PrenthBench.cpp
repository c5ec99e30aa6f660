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
constexpr int kBlock = 64;

void prenthBlock(benchmark::State& state, float voice, float magic)
{
    prenth::PrenthAudioProcessor pedal;
    pedal.setRateAndBufferSizeDetails(kRate, kBlock);
    pedal.prepareToPlay(kRate, kBlock);
    tolvane::bench::setParameter(pedal.apvts, "voice", voice);
    tolvane::bench::setParameter(pedal.apvts, "magic", magic);
    tolvane::bench::setParameter(pedal.apvts, "warp", 1.0f);
    tolvane::bench::setParameter(pedal.apvts, "second", 1.0f);
    tolvane::bench::setParameter(pedal.apvts, "range", 1.0f);
    tolvane::bench::setParameter(pedal.apvts, "mix", 0.7f);

    tolvane::bench::NoiseFeed block(kBlock);
    for (int i = 0; i < 750; ++i)
        block(pedal); // one second: the rings full, the glides and the wear values settled
    for (auto _ : state)
    {
        block(pedal);
        benchmark::DoNotOptimize(block.output());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    tolvane::bench::countCoreShare(state, kBlock, kRate);
}
} // namespace

BENCHMARK_CAPTURE(prenthBlock, pure, 0.0f, 0.0f)->Name("prenth/48k/block 64/stereo, PURE");
BENCHMARK_CAPTURE(prenthBlock, broken_magic, 2.0f, 1.0f)->Name("prenth/48k/block 64/stereo, BRKN, magic");
