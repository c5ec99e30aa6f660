// The cost of Merlisk's whole block, fed the shared second of noise: the shell and the engine, whose two voice
// sets each run two 80-band banks at about 16 kHz (four banks in all, the second player's running whether heard or
// not; until CHARACTER first moves each set's character bank rests, as it would only repeat its reference bank),
// the second player's delay reads and vibrato, and the voices' treatments. The counter "core" is the time per
// block divided by the block's duration: the share of one core the pedal takes (64 samples last 1.333 ms at 48 kHz).
#include "bench/ProcessorFeed.h"
#include "plugins/merlisk/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double kRate = 48000.0;

/** range(0): 0 the defaults (stereo); 1 the second player on at full presence, Vint, both octaves up and down;
    2 the character knob swept every block (the character banks redesigned in place); 3 Mono, which tracks the
    root and weighs every band by the root's harmonics on every bank step. */
void merliskBlock(benchmark::State& state, int blockSize)
{
    merlisk::MerliskAudioProcessor pedal;
    pedal.setRateAndBufferSizeDetails(kRate, blockSize);
    pedal.prepareToPlay(kRate, blockSize);
    if (state.range(0) == 1)
    {
        tolvane::bench::setParameter(pedal.apvts, "second", 1.0f);
        tolvane::bench::setParameter(pedal.apvts, "player", 1.0f);
        tolvane::bench::setParameter(pedal.apvts, "engine", 2.0f);
        tolvane::bench::setParameter(pedal.apvts, "down", 1.0f);
        tolvane::bench::setParameter(pedal.apvts, "up", 1.0f);
        tolvane::bench::setParameter(pedal.apvts, "character", 0.6f);
    }
    if (state.range(0) == 3)
    {
        tolvane::bench::setParameter(pedal.apvts, "engine", 1.0f);
        tolvane::bench::setParameter(pedal.apvts, "second", 1.0f);
    }
    tolvane::bench::NoiseFeed block(blockSize);
    for (int i = 0; i < tolvane::bench::blocksIn(1.0, blockSize); ++i)
        block(pedal);
    int step = 0;
    tolvane::bench::BlockTimer timer(state, blockSize, kRate);
    for (auto _ : state)
    {
        if (state.range(0) == 2)
            tolvane::bench::setParameter(pedal.apvts, "character", static_cast<float>(step++ % 100) / 99.0f);
        timer([&] { block(pedal); });
        benchmark::DoNotOptimize(block.output());
    }
    timer.report();
}
} // namespace

[[maybe_unused]] const bool registered = tolvane::bench::eachPlayedBlock(
    [](int block)
    {
        tolvane::bench::pedalBenchmark("merlisk/48k", block, "defaults", merliskBlock)->Arg(0);
        tolvane::bench::pedalBenchmark("merlisk/48k", block, "second player, vint, all octaves", merliskBlock)->Arg(1);
        tolvane::bench::pedalBenchmark("merlisk/48k", block, "character sweep", merliskBlock)->Arg(2);
        tolvane::bench::pedalBenchmark("merlisk/48k", block, "mono, second player", merliskBlock)->Arg(3);
    });
