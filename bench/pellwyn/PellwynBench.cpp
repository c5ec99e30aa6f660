// The cost of Pellwyn's whole block, fed the shared second of noise on both channels: the shell and the tremolo
// with the harmonic path full on (its crossover moves every sample) and the full stereo sweep. The counter
// "core" is the time per block divided by the block's duration: the share of one core the pedal takes (64
// samples last 1.333 ms at 48 kHz).
#include "bench/ProcessorFeed.h"
#include "plugins/pellwyn/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double kRate = 48000.0;

void set(pellwyn::PellwynAudioProcessor& pedal, const char* id, float plain)
{
    tolvane::bench::setParameter(pedal.apvts, id, plain);
}

/** range(0): 1 for the square wave in the gallop rhythm (the edge smoother on), else the sine. */
void pellwynBlock(benchmark::State& state, int blockSize)
{
    pellwyn::PellwynAudioProcessor pedal;
    pedal.setRateAndBufferSizeDetails(kRate, blockSize);
    pedal.prepareToPlay(kRate, blockSize);
    set(pedal, "blend", 1.0f);
    set(pedal, "stereo", 1.0f);
    set(pedal, "depth", 0.8f);
    if (state.range(0) != 0)
    {
        set(pedal, "wave", 2.0f);
        set(pedal, "rhythm", 1.0f);
    }

    tolvane::bench::NoiseFeed block(blockSize);
    for (int i = 0; i < tolvane::bench::blocksIn(0.15, blockSize); ++i)
        block(pedal); // past the controls' glide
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
        tolvane::bench::pedalBenchmark("pellwyn/48k", block, "stereo, blend 1, sweep 1, sine", pellwynBlock)->Args({0});
        tolvane::bench::pedalBenchmark("pellwyn/48k", block, "stereo, blend 1, sweep 1, square gallop", pellwynBlock)
            ->Args({1});
    });
