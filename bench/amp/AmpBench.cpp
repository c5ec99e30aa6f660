// The whole amp beside its engine: Vantrel's processBlock with the standard WaveNet capture and the synthetic
// cabinet (48 kHz, blocks of 128, stereo, default settings, engaged), and the same two models played alone, one
// after the other on a mono block. The "core" counter is the share of one core taken (processing time per
// second of audio); the difference between the two is the cost of the program's own path around the models.
#include "amp/engine/loading/ModelLoading.h"
#include "amp/processor/VantrelPlugin.h"
#include "bench/ProcessorFeed.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;
constexpr const char* kAmpFile = "BossWN-standard.nam";
constexpr const char* kCabinetFile = "synthetic_cab_48k_pcm24.wav";

void wholeAmp(benchmark::State& state)
{
    const auto data = tolvane::bench::testdataDir();
    if (data.empty())
    {
        state.SkipWithError("the shared test models are not on this machine");
        return;
    }
    auto amp = std::make_unique<vantrel::VantrelProcessor>();
    amp->setPlayConfigDetails(2, 2, kRate, kBlock);
    amp->prepareToPlay(kRate, kBlock);
    const auto file = [&](const char* name) { return juce::File(juce::String((data / "models" / name).string())); };
    if (!amp->load(file(kAmpFile), vantrel::AmpA) || !amp->load(file(kCabinetFile), vantrel::CabinetA))
    {
        state.SkipWithError("the models did not load");
        return;
    }
    amp->syncRight();
    if (auto* engaged = amp->parameters.getParameter("engaged"))
        engaged->setValueNotifyingHost(1.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    amp->prepareToPlay(kRate, kBlock);

    tolvane::bench::NoiseFeed feed(kBlock);
    const auto next = [&] { feed(*amp); };
    for (int i = 0; i < static_cast<int>(kRate) / kBlock; ++i) // a second to settle
        next();
    if (!amp->slotHasModel(vantrel::AmpA) || !amp->slotHasModel(vantrel::CabinetA))
        state.SkipWithError("the amp is not playing both models");

    for (auto _ : state)
    {
        next();
        benchmark::DoNotOptimize(feed.output());
        benchmark::ClobberMemory();
    }
    tolvane::bench::countCoreShare(state, kBlock, kRate);
}

void modelsAlone(benchmark::State& state)
{
    const auto data = tolvane::bench::testdataDir();
    if (data.empty())
    {
        state.SkipWithError("the shared test models are not on this machine");
        return;
    }
    auto ampModel = vantrel::loadModelUnmeasured(data / "models" / kAmpFile).model;
    auto cabinet = vantrel::loadModelUnmeasured(data / "models" / kCabinetFile).model;
    if (ampModel == nullptr || cabinet == nullptr)
    {
        state.SkipWithError("the models did not load");
        return;
    }
    ampModel->reset(kRate, kBlock);
    cabinet->reset(kRate, kBlock);
    const juce::ScopedNoDenormals noDenormals; // as the processor's block does

    const std::vector<float> input = tolvane::bench::noiseInput();
    std::vector<float> middle(kBlock), out(kBlock);
    std::size_t at = 0;
    const auto next = [&]
    {
        ampModel->process(input.data() + at, middle.data(), kBlock);
        cabinet->process(middle.data(), out.data(), kBlock);
        at = (at + kBlock) % (input.size() - kBlock);
    };
    for (int i = 0; i < static_cast<int>(kRate) / kBlock; ++i)
        next();
    for (auto _ : state)
    {
        next();
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    tolvane::bench::countCoreShare(state, kBlock, kRate);
}
} // namespace

BENCHMARK(wholeAmp)->Name("amp_whole_standard_cab_48k_128")->MinTime(1.0);
BENCHMARK(modelsAlone)->Name("amp_models_alone_standard_cab_48k_128")->MinTime(1.0);
