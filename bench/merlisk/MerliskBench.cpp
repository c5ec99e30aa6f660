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
constexpr int kBlock = 64;

/** range(0): 0 the defaults (stereo); 1 the second player on at full presence, Vint, both octaves up and down;
    2 the character knob swept every block (the character banks redesigned in place); 3 Mono, which tracks the
    root and weighs every band by the root's harmonics on every bank step. */
void merliskBlock(benchmark::State& state)
{
    merlisk::MerliskAudioProcessor pedal;
    pedal.setRateAndBufferSizeDetails(kRate, kBlock);
    pedal.prepareToPlay(kRate, kBlock);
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
    tolvane::bench::NoiseFeed block(kBlock);
    for (int i = 0; i < 750; ++i)
        block(pedal);
    int step = 0;
    for (auto _ : state)
    {
        if (state.range(0) == 2)
            pedal.apvts.getParameter("character")->setValue(static_cast<float>(step++ % 100) / 99.0f);
        block(pedal);
        benchmark::DoNotOptimize(block.output());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    tolvane::bench::countCoreShare(state, kBlock, kRate);
}
} // namespace

BENCHMARK(merliskBlock)->Name("merlisk/48k/block 64/defaults")->Arg(0);
BENCHMARK(merliskBlock)->Name("merlisk/48k/block 64/second player, vint, all octaves")->Arg(1);
BENCHMARK(merliskBlock)->Name("merlisk/48k/block 64/character sweep")->Arg(2);
BENCHMARK(merliskBlock)->Name("merlisk/48k/block 64/mono, second player")->Arg(3);
