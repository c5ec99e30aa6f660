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

void set(tinsmor::TinsmorAudioProcessor& pedal, const char* id, float plain)
{
    tolvane::bench::setParameter(pedal.apvts, id, plain);
}

/** range(0): 1 for "Deep+Wall", Tape, cavern Deep, space 0.7 (else the defaults); range(1): 1 to keep a preset
    jump running (two choruses and two rooms in every block). */
void tinsmorBlock(benchmark::State& state, int blockSize)
{
    tinsmor::TinsmorAudioProcessor pedal;
    pedal.setRateAndBufferSizeDetails(kRate, blockSize);
    pedal.prepareToPlay(kRate, blockSize);
    if (state.range(0) != 0)
    {
        set(pedal, "mode", 8.0f);
        set(pedal, "character", 2.0f);
        set(pedal, "cavern", 2.0f);
        set(pedal, "space", 0.7f);
        set(pedal, "warp", 0.8f);
    }

    tolvane::bench::NoiseFeed block(blockSize);
    for (int i = 0; i < tolvane::bench::blocksIn(0.3, blockSize); ++i)
        block(pedal); // past the first snap, into the room's steady state

    const bool jumping = state.range(1) != 0;
    tolvane::bench::BlockTimer timer(state, blockSize, kRate);
    for (auto _ : state)
    {
        if (jumping && !pedal.engine().roomXfading)
        {
            // Keep the old room ringing and the chorus crossfading: a jump whenever the last swap has ended.
            state.PauseTiming();
            pedal.jumpPending.store(true);
            state.ResumeTiming();
        }
        timer([&] { block(pedal); });
        benchmark::DoNotOptimize(block.output());
    }
    if (jumping && !pedal.engine().roomXfading)
        state.SkipWithError("no preset jump was running");
    timer.report();
}
} // namespace

[[maybe_unused]] const bool registered = tolvane::bench::eachPlayedBlock(
    [](int block)
    {
        tolvane::bench::pedalBenchmark("tinsmor/48k", block, "defaults", tinsmorBlock)->Args({0, 0});
        tolvane::bench::pedalBenchmark("tinsmor/48k", block, "deep+wall, tape, cavern deep, space 0.7", tinsmorBlock)
            ->Args({1, 0});
        tolvane::bench::pedalBenchmark("tinsmor/48k", block, "deep+wall ... during a preset jump", tinsmorBlock)
            ->Args({1, 1});
    });
