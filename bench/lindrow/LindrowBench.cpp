// The cost of Lindrow's whole block at 48 kHz, blocks of 64, 128 and 256, stereo. Two heavy cases: Gap with all three
// voices playing Palin passes through the Tape tank, and Flow with its two readers and the loudness trackers on the
// Inhale ring. The counter "core" is the time per block divided by the block's duration: the share of one
// core the pedal takes (64 samples last 1.333 ms at 48 kHz).
#include "bench/ProcessorFeed.h"
#include "plugins/lindrow/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;

/** Plays short phrases with short gaps until three voices sound at once (a new answer releases the others,
    so the last three phrases come quickly one after another). */
void fillVoices(lindrow::LindrowAudioProcessor& pedal, int blockSize)
{
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    long long t = 0;
    auto blockOf = [&](bool playing)
    {
        for (int i = 0; i < blockSize; ++i, ++t)
        {
            const float x =
                playing ? 0.3f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 220.0 * t / kRate)) : 0.0f;
            buffer.setSample(0, i, x);
            buffer.setSample(1, i, x);
        }
        pedal.processBlock(buffer, midi);
    };
    for (int phrase = 0; phrase < 6; ++phrase)
    {
        for (int b = 0; b < tolvane::bench::blocksIn(0.4, blockSize); ++b)
            blockOf(true);
        for (int b = 0; b < tolvane::bench::blocksIn(0.2, blockSize); ++b)
            blockOf(false);
    }
}

/** range(0): 0 Gap with Palin and Tape, 1 Flow with Inhale. */
void lindrowBlock(benchmark::State& state, int blockSize)
{
    lindrow::LindrowAudioProcessor pedal;
    pedal.setRateAndBufferSizeDetails(kRate, blockSize);
    pedal.prepareToPlay(kRate, blockSize);
    const bool flow = state.range(0) == 1;
    tolvane::bench::setParameter(pedal.apvts, "mix", 0.75f);
    tolvane::bench::setParameter(pedal.apvts, "space", 0.8f);
    tolvane::bench::setParameter(pedal.apvts, "swell", 0.6f);
    tolvane::bench::setParameter(pedal.apvts, "answer", 1.0f);
    tolvane::bench::setParameter(pedal.apvts, "listen", 1.0f);
    tolvane::bench::setParameter(pedal.apvts, "echo", 2.0f);
    tolvane::bench::setParameter(pedal.apvts, "speed", 1.0f);
    tolvane::bench::setParameter(pedal.apvts, "mode", flow ? 1.0f : 0.0f);
    tolvane::bench::setParameter(pedal.apvts, "tail", flow ? 1.0f : 0.0f);
    fillVoices(pedal, blockSize);
    if (!flow)
    {
        // The worst case of Gap: all three voices playing at once and for the whole run (in use an answer
        // releases the others, which then fade within 80 ms).
        int start = 1000;
        for (auto& v : pedal.voicesForBench())
        {
            v.active = true;
            v.released = false;
            v.start = start += 150000;
            v.length = 150000;
            v.duration = 1'000'000'000;
            v.rate = 0.5f;
            v.echoGain = 1.0f;
            v.releaseGain = 1.0f;
        }
    }
    int playing = 0;
    for (const auto& v : pedal.engine().voices)
        playing += v.active ? 1 : 0;
    state.counters["voices"] = playing;

    tolvane::bench::NoiseFeed block(blockSize);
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
        tolvane::bench::pedalBenchmark("lindrow/48k", block, "Gap, voices, Palin, Tape", lindrowBlock)->Args({0});
        tolvane::bench::pedalBenchmark("lindrow/48k", block, "Flow, Inhale", lindrowBlock)->Args({1});
    });
