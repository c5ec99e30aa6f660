// The dual rig at its most expensive: "Two players" with rig B's own amp, both cabinets, the picking-hand twin,
// the pickup filter and the automatic performance, at 48 kHz in blocks of 128. The "core" counter is the share
// of one core the rig takes (processing time per second of audio). Also the alignment analysis of two such
// rigs, per call.
#include "amp/engine/dual_rig/DualRig.h"
#include "bench/dual_rig/BenchModels.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using vantrel::DualRig;
using vantrel::VantrelEngine;

constexpr double kRate = 48000.0;

void install(VantrelEngine& engine, VantrelEngine::Stage& stage, std::unique_ptr<vantrel::Model> model)
{
    engine.install(stage, std::move(model), false);
}

/** Passes its input through: for the rig's own share without the models. */
class Wire final : public vantrel::Model
{
public:
    void reset(double, int) override {}
    void process(const float* in, float* out, int numSamples) noexcept override { std::copy_n(in, numSamples, out); }
    const vantrel::ModelInfo& info() const noexcept override { return record; }

private:
    vantrel::ModelInfo record;
};

void twoPlayersWorstCase(benchmark::State& state, bool withModels)
{
    const int block = static_cast<int>(state.range(0));
    auto rig = std::make_unique<DualRig>();
    rig->params.twoPlayers = true;
    rig->params.spread = 0.8f;
    rig->rigBOwnAmp = true;
    rig->player.hand = 6.0f;
    rig->player.pickup = 0.5f;
    rig->player.wanderAmount = 0.5f;
    rig->prepare({kRate, block});
    for (VantrelEngine* engine : {&rig->engineA, &rig->engineB, &rig->twin})
    {
        if (withModels)
        {
            install(*engine, engine->amp, vantrel::bench::makeAmp());
            install(*engine, engine->cabinet, vantrel::bench::makeCabinet());
        }
        else
        {
            install(*engine, engine->amp, std::make_unique<Wire>());
            install(*engine, engine->cabinet, std::make_unique<Wire>());
        }
    }

    std::mt19937 random(1);
    std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
    const std::size_t length = 48000;
    std::vector<float> input(length);
    for (float& v : input)
        v = noise(random);
    std::vector<float> left(static_cast<std::size_t>(block)), right(static_cast<std::size_t>(block));

    // One second to settle: rig B faded in, the twin warm and the hand boost in force.
    std::size_t at = 0;
    const auto next = [&]
    {
        std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(at), block, left.begin());
        std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(at), block, right.begin());
        at = (at + static_cast<std::size_t>(block)) % (length - static_cast<std::size_t>(block));
        rig->pushEngineParams();
        rig->process(left.data(), right.data(), left.data(), right.data(), block);
    };
    for (int i = 0; i < 48000 / block; ++i)
        next();
    if (!rig->twinActive)
        state.SkipWithError("the twin did not start");

    for (auto _ : state)
    {
        next();
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    const double audioSeconds = static_cast<double>(state.iterations()) * block / kRate;
    state.counters["core"] =
        benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** The WaveNet stand-in alone, for comparison with the real engine's figures. */
void standInAlone(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(0));
    vantrel::bench::StandardWaveNetStandIn model;
    model.reset(kRate, block);
    std::vector<float> in(static_cast<std::size_t>(block), 0.1f), out(static_cast<std::size_t>(block));
    for (auto _ : state)
    {
        model.process(in.data(), out.data(), block);
        benchmark::DoNotOptimize(out.data());
    }
    const double audioSeconds = static_cast<double>(state.iterations()) * block / kRate;
    state.counters["core"] =
        benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void alignmentAnalysis(benchmark::State& state)
{
    const auto load = [](const std::string& path)
    {
        vantrel::LoadResult result;
        result.status = vantrel::LoadResult::kBuilt;
        if (path.ends_with(".wav"))
            result.model = vantrel::bench::makeCabinet();
        else
            result.model = vantrel::bench::makeAmp();
        return result;
    };
    const DualRig::ChainPaths a{"a.nam", "a.wav", false, 0};
    const DualRig::ChainPaths b{"b.nam", "b.wav", false, 0};
    const std::vector<float> played; // the synthetic test signal, about 2 s
    for (auto _ : state)
    {
        vantrel::RigAlign r = DualRig::measure(a, b, VantrelEngine::Params{}, kRate, played, 54, load);
        if (!r.valid)
            state.SkipWithError("the analysis failed");
        benchmark::DoNotOptimize(r);
    }
}
} // namespace

BENCHMARK_CAPTURE(twoPlayersWorstCase, dual_rig_two_players_worst_48k, true)->Arg(128);
BENCHMARK_CAPTURE(twoPlayersWorstCase, dual_rig_two_players_without_models_48k, false)->Arg(128);
BENCHMARK(standInAlone)->Name("standard_wavenet_stand_in_48k")->Arg(64)->Arg(128);
BENCHMARK(alignmentAnalysis)->Name("alignment_two_standard_rigs_48k")->Unit(benchmark::kMillisecond);
