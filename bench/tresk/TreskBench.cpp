// The cost of Tresk's whole block at 48 kHz, blocks of 64, 128 and 256, fed plucked notes four times a second: the
// shell, both pitch trackers' analyses, the calls with the herd (up to six voices), the reverb, and, for an animal
// whose recording is missing, the synthetic voice layer in its place. The counter "core" is the time per block divided
// by the block's duration: the share of one core the pedal takes.
#include "bench/BenchSupport.h"
#include "plugins/tresk/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;

void set(tresk::TreskAudioProcessor& pedal, const char* id, float plain)
{
    auto* parameter = pedal.apvts.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
}

/** range(0): 1 to empty the chosen animal's slot (the synthetic layer sings); range(1): the space. */
void treskBlock(benchmark::State& state, int blockSize)
{
    tresk::TreskAudioProcessor pedal;
    pedal.setRateAndBufferSizeDetails(kRate, blockSize);
    pedal.prepareToPlay(kRate, blockSize);
    set(pedal, "animal", 1.0f); // the horse: the longest sustained model
    set(pedal, "herd", 1.0f);
    set(pedal, "space", static_cast<float>(state.range(1)));
    if (state.range(0) != 0)
        pedal.loadSlot(1, nullptr, 0);

    // Two seconds of notes, a plucked A3 every 250 ms, looped.
    std::vector<float> notes(static_cast<std::size_t>(2.0 * kRate));
    for (std::size_t i = 0; i < notes.size(); ++i)
    {
        const double t = std::fmod(static_cast<double>(i) / kRate, 0.25);
        notes[i] = static_cast<float>(0.5 * std::exp(-t / 0.3) *
                                      std::sin(2.0 * std::numbers::pi * 220.0 * static_cast<double>(i) / kRate));
    }
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    std::size_t at = 0;
    const auto block = [&]
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom(c, 0, notes.data() + at, blockSize);
        at = (at + blockSize) % notes.size();
        pedal.processBlock(buffer, midi);
    };
    for (int i = 0; i < tolvane::bench::blocksIn(2.0, blockSize); ++i)
        block(); // into the steady state of the notes and the space

    tolvane::bench::BlockTimer timer(state, blockSize, kRate);
    for (auto _ : state)
    {
        timer([&] { block(); });
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    timer.report();
}
} // namespace

[[maybe_unused]] const bool registered = tolvane::bench::eachPlayedBlock(
    [](int block)
    {
        tolvane::bench::pedalBenchmark("tresk/48k", block, "herd, reverb, slot empty (synthetic layer)", treskBlock)
            ->Args({1, 1});
        tolvane::bench::pedalBenchmark("tresk/48k", block, "herd, reverb, recorded calls", treskBlock)->Args({0, 1});
        tolvane::bench::pedalBenchmark("tresk/48k", block, "herd, delay, recorded calls", treskBlock)->Args({0, 2});
    });
