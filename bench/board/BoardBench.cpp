// The whole board at 48 kHz in blocks of 128: the worst case of eight engaged pedals around the amp playing
// "Two players" with rig B's own amp and both cabinets (the models of ../shared/testdata/models), the same with the
// tuner sheet open, and the board with every pedal asleep and the amp off. The "core" counter is the share of one
// core the board takes (processing time per second of audio).
#include "bench/ProcessorFeed.h"
#include "board/BoardProcessor.h"
#include "tests/amp/processor/VantrelProcessorProbe.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;

enum class Scene
{
    worst,
    tunerOpen,
    asleep
};

void setPlain(juce::AudioProcessorValueTreeState& tree, const char* id, float value)
{
    if (auto* p = tree.getParameter(id))
        p->setValueNotifyingHost(p->convertTo0to1(value));
}

/** Loads the four slots; false when a model is missing. */
bool loadModels(vantrel::VantrelProcessor& amp, const std::filesystem::path& models)
{
    const auto file = [&](const char* name) { return juce::File(juce::String((models / name).string())); };
    return amp.load(file("BossWN-standard.nam"), vantrel::AmpA) &&
           amp.load(file("synthetic_cab_48k_pcm24.wav"), vantrel::CabinetA) &&
           amp.load(file("wavenet_a1_standard.nam"), vantrel::AmpB) &&
           amp.load(file("synthetic_cab_48k_pcm24.wav"), vantrel::CabinetB);
}

void wholeBoard(benchmark::State& state, Scene scene)
{
    auto b = std::make_unique<board::BoardProcessor>();
    b->setPlayConfigDetails(2, 2, kRate, kBlock);
    b->prepareToPlay(kRate, kBlock);

    if (scene != Scene::asleep)
    {
        const auto data = tolvane::bench::testdataDir();
        if (data.empty() || !loadModels(*b->amp, data / "models"))
        {
            state.SkipWithError("the shared test models are not on this machine");
            return;
        }
        b->amp->syncRight();
        auto& amp = b->amp->parameterTree();
        setPlain(amp, "second", 2.0f);
        setPlain(amp, "spread", 0.8f);
        setPlain(amp, "hand", 6.0f);
        setPlain(amp, "pickup", 0.5f);
        setPlain(amp, "auto", 0.5f);
        setPlain(amp, "engaged", 1.0f);
        for (const auto& pedal : board::kPedals)
            setPlain(b->parameters, (juce::String(pedal.id) + "_on").toRawUTF8(), 1.0f);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
        b->prepareToPlay(kRate, kBlock);
        if (scene == Scene::tunerOpen)
        {
            b->tunerResetRequest.fetch_add(1);
            b->tunerActive.store(true);
        }
    }

    tolvane::bench::NoiseFeed feed(kBlock);
    const auto next = [&] { feed(*b); };

    // Settle: the amp's rig B and twin fade in; bypassed pedals ring out and fall asleep.
    for (int i = 0; i < static_cast<int>(3 * kRate) / kBlock; ++i)
        next();
    if (scene != Scene::asleep && (!b->amp->slotHasModel(vantrel::AmpA) || !b->amp->slotHasModel(vantrel::AmpB) ||
                                   !vantrel::VantrelProcessorProbe::rig(*b->amp).twinActive))
        state.SkipWithError("the amp is not playing both rigs and the twin");
    if (scene == Scene::asleep)
        for (const auto& sw : b->switches)
            if (!sw.asleep)
                state.SkipWithError("a bypassed pedal did not fall asleep");

    for (auto _ : state)
    {
        next();
        benchmark::DoNotOptimize(feed.output());
        benchmark::ClobberMemory();
    }
    tolvane::bench::countCoreShare(state, kBlock, kRate);
}
} // namespace

BENCHMARK_CAPTURE(wholeBoard, board_worst_case_48k_128, Scene::worst);
BENCHMARK_CAPTURE(wholeBoard, board_worst_case_tuner_open_48k_128, Scene::tunerOpen);
BENCHMARK_CAPTURE(wholeBoard, board_every_pedal_asleep_48k_128, Scene::asleep);
