// The cost of Crovant's whole block: the shell, both slots' engines (always running) and the crossfade. The
// counter "core" is the time per block divided by the block's duration: the share of one core the pedal takes
// (64 samples last 1.333 ms at 48 kHz).
//
// "steady" plays with the setting unchanged. "replay" changes both slots' setting before every measured block,
// so each measured block starts both engines' replay of their full 15 s history; the replay is worked through a
// slice per block over the next 20 ms, so the measured block carries its first slice. "knob turned" moves both
// slots' sustain a little before every block, as a player turning the knob does: the engines replay once per
// 30 ms, so the mean is the cost averaged over the turn and "worst" is the dearest block of the turn.
//
// "both engines' replay of 15 s at once" does what "replay" does with each replay worked through whole in the
// block that asks for it: the replay's whole cost, both detectors of both engines, in one block of 64. That form
// is for comparison only (a player never runs it; the tests compare the spread replay's landing with it), so it
// is no played mode of the table: it reports "periods", the block's time over its period, and no "worst".
#include "bench/ProcessorFeed.h"
#include "plugins/crovant/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double kRate = 48000.0;

void crovantBlock(benchmark::State& state, int blockSize)
{
    const bool atOnce = state.range(0) == 3;
    const bool replay = state.range(0) == 1 || atOnce;
    const bool turning = state.range(0) == 2;
    crovant::CrovantAudioProcessor pedal;
    pedal.setReplayAtOnce(atOnce);
    pedal.setRateAndBufferSizeDetails(kRate, blockSize);
    pedal.prepareToPlay(kRate, blockSize);
    tolvane::bench::NoiseFeed feed(blockSize);
    // Fill the history: 16 s of playing.
    for (int i = 0; i < static_cast<int>(kRate) * 16 / blockSize; ++i)
        feed(pedal);

    float sustain = 0.3f;
    float turn = 0.002f;
    const auto replays = [&] { return pedal.engine().engines[0].replays() + pedal.engine().engines[1].replays(); };
    const int replaysBefore = replays();
    tolvane::bench::BlockTimer timer(state, blockSize, kRate);
    for (auto _ : state)
    {
        if (replay)
        {
            state.PauseTiming();
            sustain = sustain > 0.6f ? 0.3f : sustain + 0.01f;
            pedal.slots[0].sustain.store(sustain);
            pedal.slots[1].sustain.store(sustain);
            // This change's replay lands, then 30 ms pass, so the measured block's change starts a replay.
            const auto busy = [&]
            {
                for (const auto& engine : pedal.engine().engines)
                    if (engine.replayIsPending() || engine.replayIsRunning())
                        return true;
                return false;
            };
            feed(pedal);
            for (int i = 0; i < tolvane::bench::blocksIn(0.1, blockSize) && busy(); ++i)
                feed(pedal);
            for (int i = 0; i < tolvane::bench::blocksIn(0.032, blockSize); ++i)
                feed(pedal);
            pedal.slots[0].sustain.store(sustain + 0.005f);
            pedal.slots[1].sustain.store(sustain + 0.005f);
            state.ResumeTiming();
        }
        if (turning)
        {
            // Up and down between 0.3 and 0.6, a step on every block.
            if (sustain + turn > 0.6f || sustain + turn < 0.3f)
                turn = -turn;
            sustain += turn;
            pedal.slots[0].sustain.store(sustain);
            pedal.slots[1].sustain.store(sustain);
        }
        timer([&] { feed(pedal); });
        benchmark::DoNotOptimize(feed.output());
    }
    // A replay the last blocks started finishes within 20 ms.
    for (int i = 0; i < tolvane::bench::blocksIn(0.021, blockSize); ++i)
        feed(pedal);
    if (replay && pedal.engine().engines[0].replays() < static_cast<int>(state.iterations()))
        state.SkipWithError("a block did not replay");
    if (turning && (pedal.engine().engines[0].replays() == 0 || pedal.engine().engines[1].replays() == 0))
        state.SkipWithError("turning the knob did not replay");
    // Replays per iteration, both slots together: about 2 x 30 ms / the block's length when the knob turns, and 4
    // in "replay", whose untimed blocks between its two changes replay too.
    state.counters["replays"] =
        static_cast<double>(replays() - replaysBefore) / static_cast<double>(state.iterations());
    if (atOnce)
    {
        // One-off cost, not a played block: the mean only, and no "worst", so the table leaves it out.
        timer.report();
        state.counters["periods"] = state.counters["core"];
        state.counters.erase("core");
        state.counters.erase("worst");
    }
    else
        timer.report();
}
} // namespace

[[maybe_unused]] const bool registered = tolvane::bench::eachPlayedBlock(
    [](int block)
    {
        tolvane::bench::pedalBenchmark("crovant/48k", block, "steady", crovantBlock)->Args({0});
        tolvane::bench::pedalBenchmark("crovant/48k", block, "both engines replaying 15 s", crovantBlock)->Args({1});
        tolvane::bench::pedalBenchmark("crovant/48k", block, "knob turned, both slots", crovantBlock)->Args({2});
    });

[[maybe_unused]] const bool comparison =
    (tolvane::bench::pedalBenchmark("crovant/48k", 64, "both engines' replay of 15 s at once", crovantBlock)
         ->Args({3}),
     true);
