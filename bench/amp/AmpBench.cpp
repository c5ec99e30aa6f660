// The whole amp beside its engine: Vantrel's processBlock with the standard WaveNet capture and the synthetic
// cabinet (48 kHz, blocks of 128, stereo, default settings, engaged), and the same two models played alone, one
// after the other on a mono block. The "core" counter is the share of one core taken (processing time per
// second of audio); the difference between the two is the cost of the program's own path around the models.
// The "paced" forms leave a block's length between blocks, as an audio callback is called, and time only the
// blocks (wall clock; the counters also give the median block): "wait" 1 sleeps, 2 walks 4 MB of other memory,
// 3 spins touching nothing. In the running program a block comes after such a gap, and costs more than in a
// tight loop.
#include "amp/engine/loading/ModelLoading.h"
#include "amp/processor/VantrelPlugin.h"
#include "bench/ProcessorFeed.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;
constexpr const char* kAmpFile = "BossWN-standard.nam";
constexpr const char* kCabinetFile = "synthetic_cab_48k_pcm24.wav";

/** One iteration: a block, then (range 0 above 0) the gap an audio callback leaves, the block alone timed. */
class Pacing
{
public:
    explicit Pacing(const benchmark::State& state) : wait(static_cast<int>(state.range(0)))
    {
        if (wait > 0)
            times.reserve(static_cast<std::size_t>(state.max_iterations));
    }

    template <class Block>
    void run(benchmark::State& state, Block&& block)
    {
        if (wait == 0)
        {
            block();
            return;
        }
        const auto start = Clock::now();
        block();
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(took);
        times.push_back(took);
        const auto length = std::chrono::microseconds(static_cast<long>(kBlock * 1.0e6 / kRate));
        if (wait == 1)
        {
            std::this_thread::sleep_for(length);
            return;
        }
        float sink = 0.0f;
        for (const auto until = Clock::now() + length; Clock::now() < until;)
            if (wait == 2)
                for (std::size_t i = 0; i < other.size(); i += 16) // a float of each cache line
                    sink += (other[i] += 1.0f);
        benchmark::DoNotOptimize(sink);
    }

    void report(benchmark::State& state)
    {
        if (times.empty())
            return;
        std::nth_element(times.begin(), times.begin() + static_cast<long>(times.size() / 2), times.end());
        state.counters["median_us"] = times[times.size() / 2] * 1.0e6;
    }

private:
    using Clock = std::chrono::steady_clock;
    int wait;
    std::vector<double> times;
    std::vector<float> other = std::vector<float>(wait == 2 ? std::size_t(1) << 20 : 0);
};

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
    if (auto* engaged = amp->parameterTree().getParameter("engaged"))
        engaged->setValueNotifyingHost(1.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    amp->prepareToPlay(kRate, kBlock);

    tolvane::bench::NoiseFeed feed(kBlock);
    const auto next = [&] { feed(*amp); };
    for (int i = 0; i < static_cast<int>(kRate) / kBlock; ++i) // a second to settle
        next();
    if (!amp->slotHasModel(vantrel::AmpA) || !amp->slotHasModel(vantrel::CabinetA))
        state.SkipWithError("the amp is not playing both models");

    Pacing pacing(state);
    for (auto _ : state)
        pacing.run(state,
                   [&]
                   {
                       next();
                       benchmark::DoNotOptimize(feed.output());
                       benchmark::ClobberMemory();
                   });
    tolvane::bench::countCoreShare(state, kBlock, kRate);
    pacing.report(state);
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
    Pacing pacing(state);
    for (auto _ : state)
        pacing.run(state,
                   [&]
                   {
                       next();
                       benchmark::DoNotOptimize(out.data());
                       benchmark::ClobberMemory();
                   });
    tolvane::bench::countCoreShare(state, kBlock, kRate);
    pacing.report(state);
}
} // namespace

BENCHMARK(wholeAmp)->Name("amp_whole_standard_cab_48k_128")->Arg(0)->MinTime(1.0);
BENCHMARK(modelsAlone)->Name("amp_models_alone_standard_cab_48k_128")->Arg(0)->MinTime(1.0);
BENCHMARK(wholeAmp)
    ->Name("amp_whole_standard_cab_48k_128_paced")
    ->ArgName("wait")
    ->DenseRange(1, 3)
    ->UseManualTime()
    ->Iterations(3000);
BENCHMARK(modelsAlone)
    ->Name("amp_models_alone_standard_cab_48k_128_paced")
    ->ArgName("wait")
    ->DenseRange(1, 3)
    ->UseManualTime()
    ->Iterations(3000);
