// The cost of Frastel's whole block, fed the shared second of noise: the shell, the engine and the trim. Each mode
// runs with each colour voice at full colour (the voice's every stage working), Tape (the most per-sample work of
// the three characters) and the Swirl shape (three LFO sines per chorus voice). The counter "core" is the time per
// block divided by the block's duration: the share of one core the pedal takes (64 samples last 1.333 ms at 48 kHz).
#include "bench/ProcessorFeed.h"
#include "plugins/frastel/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double kRate = 48000.0;

void set(frastel::FrastelAudioProcessor& pedal, const char* id, float plain)
{
    auto* parameter = pedal.apvts.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
}

/** range(0): mode (0 Chorus, 1 Rotary, 2 Flange); range(1): colour voice (0 Braid, 1 Detune, 2 Halo); range(2): shape
    (0 Sine, 2 Swirl). */
void frastelBlock(benchmark::State& state, int blockSize)
{
    frastel::FrastelAudioProcessor pedal;
    pedal.setRateAndBufferSizeDetails(kRate, blockSize);
    pedal.prepareToPlay(kRate, blockSize);
    set(pedal, "mode", static_cast<float>(state.range(0)));
    set(pedal, "colorvoice", static_cast<float>(state.range(1)));
    set(pedal, "color", 1.0f);
    set(pedal, "character", 2.0f);
    set(pedal, "shape", static_cast<float>(state.range(2)));
    set(pedal, "width", 1.0f);
    set(pedal, "tone", 0.7f);
    set(pedal, "trim", -1.0f);

    tolvane::bench::NoiseFeed block(blockSize);
    for (int i = 0; i < tolvane::bench::blocksIn(0.6, blockSize); ++i)
        block(pedal); // the colour and the trim settled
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
        tolvane::bench::pedalBenchmark("frastel/48k", block, "chorus, braid", frastelBlock)->Args({0, 0, 2});
        tolvane::bench::pedalBenchmark("frastel/48k", block, "chorus, detune", frastelBlock)->Args({0, 1, 2});
        tolvane::bench::pedalBenchmark("frastel/48k", block, "chorus, halo", frastelBlock)->Args({0, 2, 2});
        tolvane::bench::pedalBenchmark("frastel/48k", block, "rotary, braid", frastelBlock)->Args({1, 0, 2});
        tolvane::bench::pedalBenchmark("frastel/48k", block, "rotary, detune", frastelBlock)->Args({1, 1, 2});
        tolvane::bench::pedalBenchmark("frastel/48k", block, "rotary, halo", frastelBlock)->Args({1, 2, 2});
        tolvane::bench::pedalBenchmark("frastel/48k", block, "flange, braid", frastelBlock)->Args({2, 0, 2});
        tolvane::bench::pedalBenchmark("frastel/48k", block, "flange, detune", frastelBlock)->Args({2, 1, 2});
        tolvane::bench::pedalBenchmark("frastel/48k", block, "flange, halo", frastelBlock)->Args({2, 2, 2});
        tolvane::bench::pedalBenchmark("frastel/48k", block, "chorus, braid, sine", frastelBlock)->Args({0, 0, 0});
    });
