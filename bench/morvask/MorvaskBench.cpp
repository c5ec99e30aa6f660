// The cost of Morvask's whole block, fed the shared second of noise on both channels: the shell and the
// harmonizer at its defaults (three voices: a fifth up, a fifth down and the octave up), and the single-voice
// and unison forms for comparison. The counter "core" is the time per block divided by the block's duration:
// the share of one core the pedal takes (64 samples last 1.333 ms at 48 kHz).
#include "bench/ProcessorFeed.h"
#include "plugins/morvask/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

/** range(0): the voice mode (0 "1", 1 "2", 2 "Uni"); range(1): the direction (0 Above, 1 Both, 2 Below). */
void morvaskBlock(benchmark::State& state)
{
    morvask::MorvaskAudioProcessor pedal;
    pedal.setRateAndBufferSizeDetails(kRate, kBlock);
    pedal.prepareToPlay(kRate, kBlock);
    tolvane::bench::setParameter(pedal.apvts, "voice", static_cast<float>(state.range(0)));
    tolvane::bench::setParameter(pedal.apvts, "dir", static_cast<float>(state.range(1)));

    tolvane::bench::NoiseFeed block(kBlock);
    for (int i = 0; i < 1000; ++i)
        block(pedal); // past the mix's glide, the ring filled
    for (auto _ : state)
    {
        block(pedal);
        benchmark::DoNotOptimize(block.output());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    tolvane::bench::countCoreShare(state, kBlock, kRate);
}
} // namespace

BENCHMARK(morvaskBlock)->Name("morvask/48k/block 64/defaults (2, Both: three voices)")->Args({1, 1});
BENCHMARK(morvaskBlock)->Name("morvask/48k/block 64/1, Above")->Args({0, 0});
BENCHMARK(morvaskBlock)->Name("morvask/48k/block 64/Uni, Both")->Args({2, 1});
