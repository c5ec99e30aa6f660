// The cost of Stennor's block callback, stereo, block 128, as the audio thread meets it.
//
// held tone: a steady 660 Hz tone with harmonics, muted, tracked but never locked (it lies an octave above the
//            top string of E Standard), so every hop runs both analysers and the refinement. One iteration is one
//            second of audio.
// bell:      an E2 held in tune until the string locks and the bell starts (untimed), then 0.8 s of blocks timed
//            while the bell rings over the muted guitar and the tracker keeps analysing.
// The counter "core" is the share of one core the callback takes: CPU time per second of audio, which Google
// Benchmark prints as a time ("4.5ms" is 4.5 ms per second of audio, 0.45 % of one core).
#include "plugins/stennor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{
constexpr int kBlock = 128;

/** One second of a tone with four harmonics; a whole number of cycles, so it loops without a click. */
std::vector<float> toneSecond(double rate, double hz, int harmonics)
{
    std::vector<float> x(static_cast<std::size_t>(rate));
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const double t = static_cast<double>(i) / rate;
        double v = 0.0;
        for (int h = 1; h <= harmonics; ++h)
            v += std::sin(2.0 * std::numbers::pi * hz * h * t + 0.7 * h) / h;
        x[i] = static_cast<float>(0.25 * v);
    }
    return x;
}

struct Rig
{
    explicit Rig(double rate) : buffer(2, kBlock)
    {
        processor.setRateAndBufferSizeDetails(rate, kBlock);
        processor.prepareToPlay(rate, kBlock);
    }

    /** Runs the block of `source` that starts at `pos` (wrapping) and returns the next position. */
    std::size_t block(const std::vector<float>& source, std::size_t pos)
    {
        if (pos + kBlock > source.size())
            pos = 0;
        for (int channel = 0; channel < 2; ++channel)
            buffer.copyFrom(channel, 0, source.data() + pos, kBlock);
        processor.processBlock(buffer, midi);
        return pos + kBlock;
    }

    stennor::StennorAudioProcessor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

void coreShare(benchmark::State& state, double audioSecondsPerIteration)
{
    state.counters["core"] = benchmark::Counter(
        audioSecondsPerIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void heldTone(benchmark::State& state)
{
    const auto rate = static_cast<double>(state.range(0));
    Rig rig(rate);
    const auto tone = toneSecond(rate, 660.0, 4);
    const int blocks = static_cast<int>(rate) / kBlock;
    std::size_t pos = 0;
    for (int i = 0; i < blocks; ++i)
        pos = rig.block(tone, pos); // into tracking
    for (auto _ : state)
    {
        for (int i = 0; i < blocks; ++i)
            pos = rig.block(tone, pos);
        benchmark::DoNotOptimize(rig.buffer.getReadPointer(0));
    }
    const auto reading = rig.processor.tracker.snapshot();
    if (!reading.valid || reading.lockCount != 0)
        state.SkipWithError("the tone was not held unlocked");
    coreShare(state, blocks * kBlock / rate);
}

void bell(benchmark::State& state)
{
    const auto rate = static_cast<double>(state.range(0));
    Rig rig(rate);
    const auto tone = toneSecond(rate, 440.0 * std::exp2((40 - 69) / 12.0), 1);
    const int blocks = static_cast<int>(0.8 * rate) / kBlock; // within the bell's 0.9 s
    for (auto _ : state)
    {
        state.PauseTiming();
        rig.processor.prepareToPlay(rate, kBlock);
        std::size_t pos = 0;
        for (int i = 0; i < 8 * blocks && rig.processor.bellSamplesLeft() == 0; ++i)
            pos = rig.block(tone, pos);
        if (rig.processor.bellSamplesLeft() == 0)
        {
            state.SkipWithError("the string never locked");
            break;
        }
        state.ResumeTiming();
        for (int i = 0; i < blocks; ++i)
            pos = rig.block(tone, pos);
        benchmark::DoNotOptimize(rig.buffer.getReadPointer(0));
    }
    coreShare(state, blocks * kBlock / rate);
}

} // namespace

BENCHMARK(heldTone)
    ->Name("stennor/held tone/stereo/block 128")
    ->Arg(48000)
    ->Arg(96000)
    ->ArgName("rate")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(bell)
    ->Name("stennor/bell/stereo/block 128")
    ->Arg(48000)
    ->Arg(96000)
    ->ArgName("rate")
    ->Unit(benchmark::kMillisecond);
