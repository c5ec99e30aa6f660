// The cost of Halvenor's whole block (the shell and the venue engine on the committed bank) at 48 kHz, block 64.
// The counter "core" is the time per block divided by the block's duration: the share of one core the pedal
// takes.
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
constexpr int kBlock = 64;

void setParam(halvenor::HalvenorAudioProcessor& p, const char* id, float plain)
{
    auto* parameter = p.apvts.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
}

void prepare(halvenor::HalvenorAudioProcessor& pedal)
{
    pedal.setRateAndBufferSizeDetails(kRate, kBlock);
    pedal.prepareToPlay(kRate, kBlock);
    setParam(pedal, "attendance", 0.0f);
    setParam(pedal, "tipped", 0.3f);
    setParam(pedal, "clap", 1.0f);
}

void applauseAndBuzz(benchmark::State& state)
{
    halvenor::HalvenorAudioProcessor pedal;
    prepare(pedal);
    tolvane::bench::NoiseFeed feed(kBlock);
    juce::AudioBuffer<float> quiet(2, kBlock);
    juce::MidiBuffer midi;
    const auto silentBlock = [&]
    {
        quiet.clear();
        pedal.processBlock(quiet, midi);
    };
    for (int i = 0; i < static_cast<int>(35.0 * kRate / kBlock); ++i)
        feed(pedal);
    for (int i = 0; i < static_cast<int>(2.6 * kRate / kBlock); ++i)
        silentBlock();
    if (!pedal.engine.applausePlaying() || pedal.engine.signPos.load() < 0)
        state.SkipWithError("the applause and the buzz are not both sounding");
    for (auto _ : state)
    {
        silentBlock();
        benchmark::DoNotOptimize(quiet.getReadPointer(0));
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    tolvane::bench::countCoreShare(state, kBlock, kRate);
}

void playing(benchmark::State& state)
{
    halvenor::HalvenorAudioProcessor pedal;
    prepare(pedal);
    tolvane::bench::NoiseFeed feed(kBlock);
    for (int i = 0; i < static_cast<int>(2.0 * kRate / kBlock); ++i)
        feed(pedal);
    for (auto _ : state)
    {
        feed(pedal);
        benchmark::DoNotOptimize(feed.output());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    tolvane::bench::countCoreShare(state, kBlock, kRate);
}
} // namespace

BENCHMARK(applauseAndBuzz)->Name("halvenor/48k/block 64/the dive, applause and a buzz")->Iterations(900);
BENCHMARK(playing)->Name("halvenor/48k/block 64/the dive, playing");
