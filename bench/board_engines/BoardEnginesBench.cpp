// Cost of each board pedal on the audio thread: one stereo block of 128 samples at 48 kHz, with the pedal's default
// knobs and a noise input at about -12 dBFS. The counter x_realtime is how many times faster than real time the
// stage runs (48000 / 128 blocks make a second).
#include "board/engines/engines.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace
{
using namespace quorrel_engines;
constexpr int kBlock = 128;

template <typename Make>
void runStage(benchmark::State& state, Make make)
{
    std::unique_ptr<EngineAdapter> stage = make();
    stage->prepare(48000.0, kBlock);
    stage->reset();
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> d(-0.25f, 0.25f);
    std::vector<float> inL(48000), inR(48000), outL(kBlock), outR(kBlock);
    for (std::size_t i = 0; i < inL.size(); ++i)
    {
        inL[i] = d(rng);
        inR[i] = d(rng);
    }
    std::size_t pos = 0;
    for (auto _ : state)
    {
        stage->process(inL.data() + pos, inR.data() + pos, outL.data(), outR.data(), kBlock);
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
        pos = pos + 2 * kBlock <= inL.size() ? pos + kBlock : 0;
    }
    state.counters["x_realtime"] =
        benchmark::Counter((double)state.iterations() * kBlock / 48000.0, benchmark::Counter::kIsRate);
}

void BM_Pherrin(benchmark::State& s)
{
    runStage(s, [] { return std::make_unique<PherrinAdapter>(0.40f, 0.50f, 0.70f); });
}
void BM_Harnet(benchmark::State& s)
{
    runStage(s, [] { return std::make_unique<GenericAdapter<quorrel::HarnetEngine>>(0.55f, 0.50f, 0.70f); });
}
void BM_Wyndle(benchmark::State& s)
{
    runStage(s, [] { return std::make_unique<GenericAdapter<quorrel::WyndleEngine>>(0.35f, 0.85f, 0.95f); });
}
void BM_Tolsk(benchmark::State& s)
{
    runStage(s, [] { return std::make_unique<GenericAdapter<quorrel::TolskEngine>>(0.30f, 0.60f, 0.40f); });
}
void BM_Grilm(benchmark::State& s)
{
    runStage(s, [] { return std::make_unique<GenericAdapter<quorrel::GrilmEngine>>(0.35f, 0.50f, 0.50f); });
}
void BM_Krosset(benchmark::State& s)
{
    runStage(s, [] { return std::make_unique<GenericAdapter<quorrel::KrossetEngine>>(0.40f, 0.60f, 0.00f); });
}

void BM_Nemble(benchmark::State& s)
{
    runStage(s, [] { return std::make_unique<GenericAdapter<quorrel::NembleEngine>>(0.35f, 0.35f, 0.35f); });
}
void BM_Fessa(benchmark::State& s)
{
    runStage(s, [] { return std::make_unique<GenericAdapter<quorrel::FessaEngine>>(0.50f, 0.50f, 0.15f); });
}

BENCHMARK(BM_Pherrin);
BENCHMARK(BM_Harnet);
BENCHMARK(BM_Wyndle);
BENCHMARK(BM_Tolsk);
BENCHMARK(BM_Grilm);
BENCHMARK(BM_Krosset);
BENCHMARK(BM_Nemble);
BENCHMARK(BM_Fessa);
} // namespace
