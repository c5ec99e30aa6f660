// Real-time factors of the AIDA-X and Proteus networks: audio seconds per second of processing, one thread,
// blocks of 64 samples (the counter "x_realtime"). Reference figures (RTNeural, -O2, this machine): AIDA-X
// LSTM-12 78x, Proteus-layout LSTM-8 103x at 44.1 kHz.

#include "neural/keras/Network.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>

namespace
{
using namespace neural::keras;
using nlohmann::json;

constexpr int kBlock = 64;

// BENCH_WIDTH=wide or =base fixes the vector width; by default each network times both (as players get).
const bool widthFromEnvironment = []
{
    if (const char* width = std::getenv("BENCH_WIDTH"))
        neural::nam::wide::chooseWidth(std::string(width) == "wide"   ? neural::nam::wide::Width::wide
                                       : std::string(width) == "base" ? neural::nam::wide::Width::base
                                                                      : neural::nam::wide::Width::fastest);
    return true;
}();

json randomMatrix(int rows, int cols, std::mt19937& rng, float scale)
{
    std::uniform_real_distribution<float> dist(-scale, scale);
    json m = json::array();
    for (int r = 0; r < rows; ++r)
    {
        json row = json::array();
        for (int c = 0; c < cols; ++c)
            row.push_back(dist(rng));
        m.push_back(row);
    }
    return m;
}

/** A Proteus-layout state_dict with random weights: there is no freely licensed Proteus LSTM-40 file. */
json torchStateDict(int inputs, int hidden)
{
    std::mt19937 rng(40);
    return {{"rec.weight_ih_l0", randomMatrix(4 * hidden, inputs, rng, 0.5f)},
            {"rec.weight_hh_l0", randomMatrix(4 * hidden, hidden, rng, 0.15f)},
            {"rec.bias_ih_l0", randomMatrix(1, 4 * hidden, rng, 0.2f)[0]},
            {"rec.bias_hh_l0", randomMatrix(1, 4 * hidden, rng, 0.2f)[0]},
            {"lin.weight", randomMatrix(1, hidden, rng, 0.3f)},
            {"lin.bias", {0.01}}};
}

/** An AIDA-X-shaped LSTM-12 + dense-1 document with random weights, for machines without the test data. */
json aidaLstm12()
{
    std::mt19937 rng(12);
    return {{"in_shape", {nullptr, nullptr, 1}},
            {"layers",
             {{{"type", "lstm"},
               {"activation", ""},
               {"shape", {nullptr, nullptr, 12}},
               {"weights",
                {randomMatrix(1, 48, rng, 0.5f), randomMatrix(12, 48, rng, 0.3f), randomMatrix(1, 48, rng, 0.2f)[0]}}},
              {{"type", "dense"},
               {"activation", ""},
               {"shape", {nullptr, nullptr, 1}},
               {"weights", {randomMatrix(12, 1, rng, 0.5f), {0.0}}}}}}};
}

json readModel(const char* name, json fallback)
{
    const auto dir = tolvane::bench::testdataDir();
    if (dir.empty())
        return fallback;
    std::ifstream in(dir / "models" / name);
    return json::parse(in);
}

/** Runs blocks of kBlock frames through forwardBlock() (the way a player runs a model), or one forward() call
    per sample when `perSample`. Extra inputs (knobs) sit at 0.5. */
void runNetwork(benchmark::State& state, Network& network, double rate, bool perSample = false)
{
    const int inputs = network.inputSize();
    std::vector<float> frames((std::size_t)(kBlock * inputs), 0.5f);
    for (int i = 0; i < kBlock; ++i)
        frames[(std::size_t)(i * inputs)] = 0.4f * (float)std::sin(0.05 * i);
    std::vector<float> output(kBlock);
    network.reset();
    for (auto _ : state)
    {
        if (perSample)
            for (int i = 0; i < kBlock; ++i)
                output[(std::size_t)i] = network.forward(frames.data() + i * inputs);
        else
            network.forwardBlock(frames.data(), output.data(), kBlock);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    const auto samples = (double)state.iterations() * kBlock;
    state.counters["x_realtime"] = benchmark::Counter(samples / rate, benchmark::Counter::kIsRate);
    state.SetItemsProcessed((int64_t)samples);
}

void aidaTw40(benchmark::State& state, NetworkForm form, bool perSample = false)
{
    auto network = parseKerasNetwork(readModel("tw40_blues_deluxe_deerinkstudios.json", aidaLstm12()), form);
    runNetwork(state, *network, 48000.0, perSample);
}

void proteusLstm40(benchmark::State& state, NetworkForm form)
{
    auto network = buildTorchLstmNetwork(torchStateDict((int)state.range(0), 40), (int)state.range(0), 40, form);
    runNetwork(state, *network, 44100.0);
}

void proteusLayoutLstm8(benchmark::State& state, NetworkForm form)
{
    const json document = readModel("lstm8_ts9_pytorch.json", json{{"state_dict", torchStateDict(1, 8)}});
    auto network = buildTorchLstmNetwork(document.at("state_dict"), 1, 8, form);
    runNetwork(state, *network, 44100.0);
}

void BM_AidaLstm12_Fixed(benchmark::State& state)
{
    aidaTw40(state, NetworkForm::fastest);
}
void BM_AidaLstm12_FixedAvx2Only(benchmark::State& state)
{
    // The baseline kernels, as a CPU without AVX-512 runs them.
    kernels::allowWideVectors(false);
    aidaTw40(state, NetworkForm::fastest);
    neural::nam::wide::chooseWidth(neural::nam::wide::Width::fastest);
}
void BM_AidaLstm12_FixedPerSample(benchmark::State& state)
{
    aidaTw40(state, NetworkForm::fastest, true);
}
void BM_AidaLstm12_RunTime(benchmark::State& state)
{
    aidaTw40(state, NetworkForm::runTime);
}
void BM_ProteusLstm40_Fixed(benchmark::State& state)
{
    proteusLstm40(state, NetworkForm::fastest);
}
void BM_ProteusLstm40_RunTime(benchmark::State& state)
{
    proteusLstm40(state, NetworkForm::runTime);
}
void BM_ProteusLayoutLstm8_Fixed(benchmark::State& state)
{
    proteusLayoutLstm8(state, NetworkForm::fastest);
}
void BM_ProteusLayoutLstm8_RunTime(benchmark::State& state)
{
    proteusLayoutLstm8(state, NetworkForm::runTime);
}

BENCHMARK(BM_AidaLstm12_Fixed);
BENCHMARK(BM_AidaLstm12_FixedAvx2Only);
BENCHMARK(BM_AidaLstm12_FixedPerSample);
BENCHMARK(BM_AidaLstm12_RunTime);
BENCHMARK(BM_ProteusLstm40_Fixed)->Arg(1)->Arg(2)->ArgName("inputs");
BENCHMARK(BM_ProteusLstm40_RunTime)->Arg(1)->ArgName("inputs");
BENCHMARK(BM_ProteusLayoutLstm8_Fixed);
BENCHMARK(BM_ProteusLayoutLstm8_RunTime);

} // namespace
