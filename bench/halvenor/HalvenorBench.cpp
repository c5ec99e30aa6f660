// The cost of Halvenor's whole block (the shell and the venue engine on the committed bank) at 48 kHz, blocks of 64,
// 128 and 256. The counter "core" is the time per block divided by the block's duration: the share of one core the
// pedal takes.
//
// "the dive, applause and a buzz": attendance 0 at THE DIVE (every bar noise of the venue scheduled, the tank at
// its longest decay there), a phrase played until 35 s so that its applause starts at about 36.5 s, and the exit
// sign's first buzz from 37.5 s; the measured blocks run while both sound (a fixed count of blocks, 1.2 s).
// "the dive, playing": the same venue with the shared noise played throughout.
#include "bench/ProcessorFeed.h"
#include "plugins/halvenor/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double kRate = 48000.0;

void setParam(halvenor::HalvenorAudioProcessor& p, const char* id, float plain)
{
    auto* parameter = p.apvts.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
}

void prepare(halvenor::HalvenorAudioProcessor& pedal, int blockSize)
{
    pedal.setRateAndBufferSizeDetails(kRate, blockSize);
    pedal.prepareToPlay(kRate, blockSize);
    setParam(pedal, "attendance", 0.0f);
    setParam(pedal, "tipped", 0.3f);
    setParam(pedal, "clap", 1.0f);
}

void applauseAndBuzz(benchmark::State& state, int blockSize)
{
    halvenor::HalvenorAudioProcessor pedal;
    prepare(pedal, blockSize);
    tolvane::bench::NoiseFeed feed(blockSize);
    juce::AudioBuffer<float> quiet(2, blockSize);
    juce::MidiBuffer midi;
    const auto silentBlock = [&]
    {
        quiet.clear();
        pedal.processBlock(quiet, midi);
    };
    for (int i = 0; i < static_cast<int>(35.0 * kRate / blockSize); ++i)
        feed(pedal);
    for (int i = 0; i < static_cast<int>(2.6 * kRate / blockSize); ++i)
        silentBlock();
    if (!pedal.engine().applausePlaying() || pedal.readings().signPos.load() < 0)
        state.SkipWithError("the applause and the buzz are not both sounding");
    tolvane::bench::BlockTimer timer(state, blockSize, kRate);
    for (auto _ : state)
    {
        timer([&] { silentBlock(); });
        benchmark::DoNotOptimize(quiet.getReadPointer(0));
    }
    timer.report();
}

void playing(benchmark::State& state, int blockSize)
{
    halvenor::HalvenorAudioProcessor pedal;
    prepare(pedal, blockSize);
    tolvane::bench::NoiseFeed feed(blockSize);
    for (int i = 0; i < static_cast<int>(2.0 * kRate / blockSize); ++i)
        feed(pedal);
    tolvane::bench::BlockTimer timer(state, blockSize, kRate);
    for (auto _ : state)
    {
        timer([&] { feed(pedal); });
        benchmark::DoNotOptimize(feed.output());
    }
    timer.report();
}
} // namespace

[[maybe_unused]] const bool registered = tolvane::bench::eachPlayedBlock(
    [](int block)
    {
        // 1.2 s of blocks: while the applause lasts.
        tolvane::bench::pedalBenchmark("halvenor/48k", block, "the dive, applause and a buzz", applauseAndBuzz,
                                       900 * 64 / block);
        tolvane::bench::pedalBenchmark("halvenor/48k", block, "the dive, playing", playing);
    });
