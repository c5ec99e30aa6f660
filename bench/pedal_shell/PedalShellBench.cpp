// The cost of the single-effect shell itself: one host block through the test pedal's copy engine, with the
// scrub, the chunking and the safety limiter at work (the input is loud enough to be limited throughout). Beside
// the real-time factor, "core" is the mean block's share of its period and "worst" the slowest block's.
#include "bench/BenchSupport.h"
#include "tests/pedal/TestPedal.h"

#include <benchmark/benchmark.h>
#include <cmath>

namespace
{
constexpr double kRate = 48000.0;

/** range(0): host block; range(1): prepared block; range(2): output channels. */
void shellBlock(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(0));
    const int prepared = static_cast<int>(state.range(1));
    const int outputs = static_cast<int>(state.range(2));

    auto pedal = tolvane::test::CopyPedal::standalone();
    juce::AudioProcessor::BusesLayout layout;
    const auto buses = outputs == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    layout.inputBuses.add(buses); // a mono output takes a mono input
    layout.outputBuses.add(buses);
    pedal->setBusesLayout(layout);
    pedal->prepare(kRate, prepared);

    // A 1.5-peak tone: every block is limited, so the limiter's gain path runs on every sample.
    juce::AudioBuffer<float> source(2, block);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < block; ++i)
            source.setSample(channel, i, 1.5f * std::sin(0.0575f * static_cast<float>(i + 13 * channel)));
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;

    tolvane::bench::BlockTimer timer(state, block, kRate);
    for (auto _ : state)
    {
        buffer.makeCopyOf(source, true);
        timer([&] { pedal->processBlock(buffer, midi); });
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    if (pedal->limiter.hits() == 0)
        state.SkipWithError("the limiter never worked");
    timer.report();
    // Real-time factor: how many times faster than the audio it renders.
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(block) / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(shellBlock)->Name("pedal_shell/48k/stereo/block 64")->Args({64, 64, 2});
BENCHMARK(shellBlock)->Name("pedal_shell/48k/stereo/block 128")->Args({128, 128, 2});
BENCHMARK(shellBlock)->Name("pedal_shell/48k/stereo/block 256")->Args({256, 256, 2});
BENCHMARK(shellBlock)->Name("pedal_shell/48k/stereo/block 256, prepared 64 (4 chunks)")->Args({256, 64, 2});
BENCHMARK(shellBlock)->Name("pedal_shell/48k/mono out/block 64")->Args({64, 64, 1});
