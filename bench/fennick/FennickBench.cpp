// The cost of Fennick's whole block: the shell and the six voices, each with its two shifter taps (four while it
// crossfades), an exp2 for its pitch and its tone split, in SYNC, fed notes of 80 ms every 100 ms so that each
// one draws a new scatter and every voice crossfades for 45 of those 100 ms. The counter "core" is the time per
// block divided by the block's duration: the share of one core the pedal takes (64 samples last 1.333 ms at
// 48 kHz).
#include "bench/ProcessorFeed.h"
#include "plugins/fennick/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;

/** Notes of 80 ms at 220 Hz every 100 ms, one second of them, played round. */
std::vector<float> notes()
{
    std::vector<float> x(48000, 0.0f);
    for (std::size_t i = 0; i < x.size(); ++i)
        if (i % 4800 < 3840)
            x[i] =
                0.6f * static_cast<float>(std::sin(2.0 * 3.141592653589793 * 220.0 * static_cast<double>(i) / kRate));
    return x;
}

/** range(0): the time mode (1 SYNC, 0 FREE); range(1): the blend (2 WIDE, 0 DRY+WET). */
void fennickBlock(benchmark::State& state, int blockSize)
{
    fennick::FennickAudioProcessor pedal;
    pedal.setRateAndBufferSizeDetails(kRate, blockSize);
    pedal.prepareToPlay(kRate, blockSize);
    tolvane::bench::setParameter(pedal.apvts, "time", static_cast<float>(state.range(0)));
    tolvane::bench::setParameter(pedal.apvts, "blend", static_cast<float>(state.range(1)));
    tolvane::bench::setParameter(pedal.apvts, "detune", 0.8f);
    tolvane::bench::setParameter(pedal.apvts, "orbit", 0.8f);

    const auto input = notes();
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    std::size_t at = 0;
    const auto play = [&]
    {
        buffer.copyFrom(0, 0, input.data() + at, blockSize);
        buffer.copyFrom(1, 0, input.data() + at, blockSize);
        at = (at + blockSize) % (input.size() - blockSize);
        pedal.processBlock(buffer, midi);
    };
    for (int i = 0; i < tolvane::bench::blocksIn(3.0, blockSize); ++i)
        play(); // three seconds: the slow envelope has risen and every note draws
    const auto drawsBefore = pedal.readings().draws.load();
    tolvane::bench::BlockTimer timer(state, blockSize, kRate);
    for (auto _ : state)
    {
        timer([&] { play(); });
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    state.counters["draws"] = static_cast<double>(pedal.readings().draws.load() - drawsBefore);
    timer.report();
}
} // namespace

[[maybe_unused]] const bool registered = tolvane::bench::eachPlayedBlock(
    [](int block)
    {
        tolvane::bench::pedalBenchmark("fennick/48k", block, "SYNC, notes every 100 ms", fennickBlock)->Args({1, 0});
        tolvane::bench::pedalBenchmark("fennick/48k", block, "FREE, WIDE, notes every 100 ms", fennickBlock)
            ->Args({0, 2});
    });
