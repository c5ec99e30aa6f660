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

/** range(0): the voice mode (0 "1", 1 "2", 2 "Uni"); range(1): the direction (0 Above, 1 Both, 2 Below). */
void morvaskBlock(benchmark::State& state, int blockSize)
{
    morvask::MorvaskAudioProcessor pedal;
    pedal.setRateAndBufferSizeDetails(kRate, blockSize);
    pedal.prepareToPlay(kRate, blockSize);
    tolvane::bench::setParameter(pedal.apvts, "voice", static_cast<float>(state.range(0)));
    tolvane::bench::setParameter(pedal.apvts, "dir", static_cast<float>(state.range(1)));

    tolvane::bench::NoiseFeed block(blockSize);
    for (int i = 0; i < tolvane::bench::blocksIn(1.5, blockSize); ++i)
        block(pedal); // past the mix's glide, the ring filled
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
        tolvane::bench::pedalBenchmark("morvask/48k", block, "defaults (2, Both: three voices)", morvaskBlock)
            ->Args({1, 1});
        tolvane::bench::pedalBenchmark("morvask/48k", block, "1, Above", morvaskBlock)->Args({0, 0});
        tolvane::bench::pedalBenchmark("morvask/48k", block, "Uni, Both", morvaskBlock)->Args({2, 1});
    });
