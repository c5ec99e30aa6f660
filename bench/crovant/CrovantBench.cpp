// The cost of Crovant's whole block: the shell, both slots' engines (always running) and the crossfade. The
// counter "core" is the time per block divided by the block's duration: the share of one core the pedal takes
// (64 samples last 1.333 ms at 48 kHz).
//
// "steady" plays with the setting unchanged. "replay" changes both slots' setting before every measured block,
// so each block starts with both engines replaying their full 15 s history (the worst block; a real setting
// change replays at most once per 30 ms).
#include "bench/ProcessorFeed.h"
#include "plugins/crovant/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

void crovantBlock(benchmark::State& state)
{
    const bool replay = state.range(0) != 0;
    crovant::CrovantAudioProcessor pedal;
    pedal.setRateAndBufferSizeDetails(kRate, kBlock);
    pedal.prepareToPlay(kRate, kBlock);
    tolvane::bench::NoiseFeed feed(kBlock);
    // Fill the history: 16 s of playing.
    for (int i = 0; i < static_cast<int>(kRate) * 16 / kBlock; ++i)
        feed(pedal);

    float sustain = 0.3f;
    for (auto _ : state)
    {
        if (replay)
        {
            state.PauseTiming();
            sustain = sustain > 0.6f ? 0.3f : sustain + 0.01f;
            pedal.slots[0].sustain.store(sustain);
            pedal.slots[1].sustain.store(sustain);
            // Past the 30 ms that a replay waits for.
            for (int i = 0; i < 24; ++i)
                feed(pedal);
            pedal.slots[0].sustain.store(sustain + 0.005f);
            pedal.slots[1].sustain.store(sustain + 0.005f);
            state.ResumeTiming();
        }
        feed(pedal);
        benchmark::DoNotOptimize(feed.output());
    }
    if (replay && pedal.pedal.engines[0].replays() < static_cast<int>(state.iterations()))
        state.SkipWithError("a block did not replay");
    state.SetItemsProcessed(state.iterations() * kBlock);
    tolvane::bench::countCoreShare(state, kBlock, kRate);
}
} // namespace

BENCHMARK(crovantBlock)->Name("crovant/48k/block 64/steady")->Args({0});
BENCHMARK(crovantBlock)->Name("crovant/48k/block 64/both engines replaying 15 s")->Args({1});
