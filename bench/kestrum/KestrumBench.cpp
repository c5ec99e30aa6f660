// The cost of Kestrum's whole block, fed the shared second of noise on both channels: eight fragments playing
// at once (a short clock, long fragments, every tick), each through a four-point read, with the wear filter at
// full amount (wow and flutter, drop-outs, saturation) and the loudness match of route self above half mix.
// The counter "core" is the time per block divided by the block's duration: the share of one core the pedal
// takes (64 samples last 1.333 ms at 48 kHz).
#include "bench/ProcessorFeed.h"
#include "plugins/kestrum/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double kRate = 48000.0;

void kestrumBlock(benchmark::State& state, int blockSize)
{
    kestrum::KestrumAudioProcessor pedal;
    pedal.setRateAndBufferSizeDetails(kRate, blockSize);
    pedal.prepareToPlay(kRate, blockSize);
    tolvane::bench::setParameter(pedal.apvts, "density", 1.0f);
    tolvane::bench::setParameter(pedal.apvts, "clock", 0.0f);
    tolvane::bench::setParameter(pedal.apvts, "length", 1.0f);
    tolvane::bench::setParameter(pedal.apvts, "wear", 1.0f);
    tolvane::bench::setParameter(pedal.apvts, "route", 2.0f);
    tolvane::bench::setParameter(pedal.apvts, "mix", 0.75f);
    tolvane::bench::setParameter(pedal.apvts, "tempo", 240.0f);

    tolvane::bench::NoiseFeed block(blockSize);
    for (int i = 0; i < tolvane::bench::blocksIn(4.0, blockSize); ++i)
        block(pedal); // four seconds: past the first second and eight ticks, so all eight voices play
    int active = 0;
    for (const auto& v : pedal.engine().voices())
        active += v.active ? 1 : 0;
    if (active != kestrum::KestrumEngine::kVoices)
    {
        state.SkipWithError("not all eight voices are playing");
        return;
    }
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
    { tolvane::bench::pedalBenchmark("kestrum/48k", block, "eight voices, wear 1, route self", kestrumBlock); });
