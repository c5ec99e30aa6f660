// The cost of Tinsmor's whole block, fed the shared second of noise: the shell, the chorus (up to nine modulated taps
// in the split modes), the rooms voice (eight-line tank) and, during a preset jump, both choruses and both rooms. The
// counter "core" is the time per block divided by the block's duration: the share of one core the pedal takes (64
// samples last 1.333 ms at 48 kHz).
#include "bench/ProcessorFeed.h"
#include "plugins/tinsmor/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

void set(tinsmor::TinsmorAudioProcessor& pedal, const char* id, float plain)
{
    tolvane::bench::setParameter(pedal.apvts, id, plain);
}

/** range(0): 1 for "Deep+Wall", Tape, cavern Deep, space 0.7 (else the defaults); range(1): 1 to keep a preset
    jump running (two choruses and two rooms in every block). */
void tinsmorBlock(benchmark::State& state)
{
    tinsmor::TinsmorAudioProcessor pedal;
    pedal.setRateAndBufferSizeDetails(kRate, kBlock);
    pedal.prepareToPlay(kRate, kBlock);
    if (state.range(0) != 0)
    {
        set(pedal, "mode", 8.0f);
        set(pedal, "character", 2.0f);
        set(pedal, "cavern", 2.0f);
        set(pedal, "space", 0.7f);
        set(pedal, "warp", 0.8f);
    }

    tolvane::bench::NoiseFeed block(kBlock);
    for (int i = 0; i < 200; ++i)
        block(pedal); // past the first snap, into the room's steady state

    const bool jumping = state.range(1) != 0;
    for (auto _ : state)
    {
        if (jumping && !pedal.pedal.roomXfading)
        {
            // Keep the old room ringing and the chorus crossfading: a jump whenever the last swap has ended.
            state.PauseTiming();
            pedal.jumpPending.store(true);
            pedal.pedal.params.space = 0.7f;
            state.ResumeTiming();
        }
        block(pedal);
        benchmark::DoNotOptimize(block.output());
    }
    if (jumping && !pedal.pedal.roomXfading)
        state.SkipWithError("no preset jump was running");
    state.SetItemsProcessed(state.iterations() * kBlock);
    tolvane::bench::countCoreShare(state, kBlock, kRate);
}
} // namespace

BENCHMARK(tinsmorBlock)->Name("tinsmor/48k/block 64/defaults")->Args({0, 0});
BENCHMARK(tinsmorBlock)->Name("tinsmor/48k/block 64/deep+wall, tape, cavern deep, space 0.7")->Args({1, 0});
BENCHMARK(tinsmorBlock)->Name("tinsmor/48k/block 64/deep+wall ... during a preset jump")->Args({1, 1});
