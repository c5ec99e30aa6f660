// Cabinet impulse responses: the shared synthetic cabinets and a 2-second response at 96 kHz, played in blocks
// of 64 and 512 at the response's own rate. The "rtf" counter is the real-time factor (audio seconds played per
// second of processing).
#include "bench/BenchSupport.h"
#include "neural/ir/ImpulseResponse.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using neural::ir::ImpulseResponse;

std::unique_ptr<ImpulseResponse> loadShipped (const char* file, std::string& error)
{
    const auto dir = tolvane::bench::testdataDir();
    if (dir.empty())
    {
        error = "shared test data is not on this machine";
        return nullptr;
    }
    return ImpulseResponse::fromFile (dir / "models" / file, error);
}

/** Two seconds of decaying noise at 96 kHz: the longest cabinet at a high rate. */
std::unique_ptr<ImpulseResponse> makeLongest (std::string& error)
{
    const double rate = 96000.0;
    std::mt19937 rng (96);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    std::vector<float> taps ((std::size_t) (2 * rate));
    for (std::size_t k = 0; k < taps.size(); ++k)
        taps[k] = dist (rng) * (float) std::exp (-(double) k / (0.4 * rate));
    return ImpulseResponse::fromSamples (std::move (taps), rate, error);
}

void play (benchmark::State& state, std::unique_ptr<ImpulseResponse> ir, const std::string& error)
{
    if (ir == nullptr)
    {
        state.SkipWithError (error.c_str());
        return;
    }
    const int block = (int) state.range (0);
    ir->reset (ir->sampleRate(), block);

    std::mt19937 rng (1);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    std::vector<float> in ((std::size_t) block), out ((std::size_t) block);
    for (auto& s : in)
        s = dist (rng);

    for (auto _ : state)
    {
        ir->process (in.data(), out.data(), block);
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
    }
    const double audioSeconds = (double) state.iterations() * block / ir->sampleRate();
    state.counters["rtf"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    state.counters["partition"] = ir->partitionSize();
}

void shipped (benchmark::State& state, const char* file)
{
    std::string error;
    auto ir = loadShipped (file, error);
    play (state, std::move (ir), error);
}

void longest (benchmark::State& state)
{
    std::string error;
    auto ir = makeLongest (error);
    play (state, std::move (ir), error);
}
} // namespace

BENCHMARK_CAPTURE (shipped, cab_44k1_pcm16, "synthetic_cab_44k1_pcm16.wav")->Arg (64)->Arg (512);
BENCHMARK_CAPTURE (shipped, cab_48k_pcm24, "synthetic_cab_48k_pcm24.wav")->Arg (64)->Arg (512);
BENCHMARK_CAPTURE (shipped, cab_96k_f32, "synthetic_cab_96k_f32.wav")->Arg (64)->Arg (512);
BENCHMARK (longest)->Name ("two_seconds_96k")->Arg (64)->Arg (512);
