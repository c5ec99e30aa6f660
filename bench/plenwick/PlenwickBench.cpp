// The cost of Plenwick per block (64, 128 and 256 samples) at 48 kHz, with the crowd engaged: a player busy enough to
// keep the phrase open, all 24 clappers on the clap recording, the cheer bed, and the roar network at full feedback.
// The counter "core" is the share of one core taken. The whole processor runs on the committed bank (and, in one case,
// a roar sample); the engine alone runs on test-made tones of the banks' lengths, as the cost does not depend on what
// they hold.
#include "bench/BenchSupport.h"
#include "plugins/plenwick/PlenwickEngine.h"
#include "plugins/plenwick/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{

std::vector<float> tone(double hz, int length)
{
    std::vector<float> x(static_cast<size_t>(length));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.3f * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / 48000.0));
    return x;
}

/** range(0): adulation in per cent; range(1): feedback in per cent. */
void plenwickBlock(benchmark::State& state, int blockSize)
{
    constexpr double kRate = 48000.0;
    static const auto cheer = tone(600.0, 576000), clap = tone(1500.0, 172799), murmur = tone(300.0, 386400);
    tolvane::plenwick::PlenwickEngine engine;
    engine.views.cheer = {cheer.data(), static_cast<int>(cheer.size()), 48000.0f};
    engine.views.clap = {clap.data(), static_cast<int>(clap.size()), 48000.0f};
    engine.views.murmur = {murmur.data(), static_cast<int>(murmur.size()), 48000.0f};
    engine.params = {static_cast<float>(state.range(0)) / 100.0f, 0.5f, 0.5f,
                     static_cast<float>(state.range(1)) / 100.0f, true};
    engine.prepare(kRate, blockSize);

    // A player: a 220 Hz tone with a fresh attack every half second, over two seconds.
    std::vector<float> input(static_cast<size_t>(2.0 * kRate));
    for (size_t i = 0; i < input.size(); ++i)
    {
        const double t = static_cast<double>(i) / kRate;
        input[i] = (std::fmod(t, 0.5) < 0.03 ? 0.12f : 0.02f) *
                   static_cast<float>(std::sin(2.0 * std::numbers::pi * 220.0 * t));
    }
    std::vector<float> left(blockSize), right(blockSize);
    // Warm up until the crowd is engaged.
    size_t offset = 0;
    for (int i = 0; i < tolvane::bench::blocksIn(2.0, blockSize); ++i, offset = (offset + blockSize) % input.size())
        engine.process(input.data() + offset, input.data() + offset, left.data(), right.data(), blockSize);
    tolvane::bench::BlockTimer timer(state, blockSize, kRate);
    for (auto _ : state)
    {
        timer([&]
              { engine.process(input.data() + offset, input.data() + offset, left.data(), right.data(), blockSize); });
        offset = (offset + blockSize) % input.size();
        benchmark::DoNotOptimize(left.data());
    }
    timer.report();
}

/** The same player through the whole processor's `processBlock` (shell, engine on the real bank); range(0): 1 with
    a roar sample of the player's own. */
void plenwickProcessorBlock(benchmark::State& state, int blockSize)
{
    constexpr double kRate = 48000.0;
    plenwick::PlenwickAudioProcessor pedal;
    pedal.setRateAndBufferSizeDetails(kRate, blockSize);
    pedal.prepareToPlay(kRate, blockSize);
    for (const auto& [id, value] : {std::pair{"adulation", 0.7f}, std::pair{"heckle", 0.5f}, std::pair{"encore", 0.5f},
                                    std::pair{"feedback", 1.0f}})
    {
        auto* parameter = pedal.apvts.getParameter(id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    }
    if (state.range(0) != 0)
    {
        const auto roar = tone(90.0, 144000);
        pedal.adoptRoarBuffer(roar.data(), static_cast<int>(roar.size()), 24000.0, "roar");
    }

    std::vector<float> input(static_cast<size_t>(2.0 * kRate));
    for (size_t i = 0; i < input.size(); ++i)
    {
        const double t = static_cast<double>(i) / kRate;
        input[i] = (std::fmod(t, 0.5) < 0.03 ? 0.12f : 0.02f) *
                   static_cast<float>(std::sin(2.0 * std::numbers::pi * 220.0 * t));
    }
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    size_t offset = 0;
    const auto play = [&]
    {
        buffer.copyFrom(0, 0, input.data() + offset, blockSize);
        buffer.copyFrom(1, 0, input.data() + offset, blockSize);
        offset = (offset + blockSize) % input.size();
        pedal.processBlock(buffer, midi);
    };
    for (int i = 0; i < tolvane::bench::blocksIn(2.0, blockSize); ++i)
        play(); // until the crowd is engaged
    tolvane::bench::BlockTimer timer(state, blockSize, kRate);
    for (auto _ : state)
    {
        timer([&] { play(); });
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    if (!(pedal.readings().crowdLevel.load() > 0.0f))
        state.SkipWithError("the crowd was not engaged");
    timer.report();
}

} // namespace

[[maybe_unused]] const bool registered = tolvane::bench::eachPlayedBlock(
    [](int block)
    {
        tolvane::bench::pedalBenchmark("plenwick/processBlock/48k", block, "crowd engaged, feedback 1",
                                       plenwickProcessorBlock)
            ->Args({0});
        tolvane::bench::pedalBenchmark("plenwick/processBlock/48k", block, "... with a roar sample",
                                       plenwickProcessorBlock)
            ->Args({1});
        tolvane::bench::pedalBenchmark("plenwick/48k", block, "crowd engaged, feedback 1", plenwickBlock)
            ->Args({70, 100});
        tolvane::bench::pedalBenchmark("plenwick/48k", block, "crowd engaged, feedback 0", plenwickBlock)
            ->Args({70, 0});
        tolvane::bench::pedalBenchmark("plenwick/48k", block, "no crowd, feedback 0", plenwickBlock)->Args({0, 0});
    });
