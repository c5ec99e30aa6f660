// What the neural amp model runner costs on top of its network: BossWN-standard (trained at 48 kHz, fast tanh as
// the amp plays it) raw, in the runner at a 48 kHz host, and in the runner at a 44.1 kHz host (resampled to 48 kHz
// and back), host blocks of 64, one thread. The counter "rtf" is audio seconds per processing second: host seconds
// for the runner, network seconds for the raw network, so a second of either is a second of the network's work.
// At 44.1 kHz the network is handed blocks of 69 and 70 samples (64 host samples at 48 kHz); the raw network is
// also measured on those, so the resampling's own share can be told apart from the network's.

#include "bench/BenchSupport.h"

#include "amp/engine/runner/VantrelNam.h"
#include "neural/nam/Dsp.h"
#include "neural/nam/ModelBuilder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace
{
constexpr int block = 64;

std::unique_ptr<neural::nam::Dsp> loadStandard()
{
    const auto dir = tolvane::bench::testdataDir();
    if (dir.empty())
        return nullptr;
    return neural::nam::loadModel(dir / "models" / "BossWN-standard.nam", {true});
}

/** One second of a deterministic guitar-like signal (a chord of sines with a little noise) at `rate`. */
std::vector<float> source(double rate)
{
    std::vector<float> x(static_cast<std::size_t>(rate));
    std::uint32_t seed = 1;
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        const double t = static_cast<double>(i) / rate;
        x[i] = static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * 110.0 * t) +
                                  0.2 * std::sin(2.0 * std::numbers::pi * 165.0 * t) +
                                  0.01 * (static_cast<double>(seed >> 8) / 16777216.0 - 0.5));
    }
    return x;
}

/** The network alone at 48 kHz, prepared for blocks of up to range(0) and run on blocks of range(1) and range(2)
    samples in turn. */
void rawNetwork(benchmark::State& state)
{
    const int maxBlock = static_cast<int>(state.range(0));
    const int blocks[] = {static_cast<int>(state.range(1)), static_cast<int>(state.range(2))};
    auto dsp = loadStandard();
    if (dsp == nullptr)
    {
        state.SkipWithError("shared test data is not on this machine");
        return;
    }
    constexpr double rate = 48000.0;
    dsp->reset(rate, maxBlock);
    const auto x = source(rate);
    std::vector<float> out(static_cast<std::size_t>(maxBlock));
    float* outputs[] = {out.data()};
    std::size_t position = 0;
    double frames = 0.0;
    int turn = 0;
    for (auto _ : state)
    {
        const int n = blocks[turn];
        turn ^= 1;
        if (position + static_cast<std::size_t>(n) > x.size())
            position = 0;
        const float* inputs[] = {x.data() + position};
        dsp->process(inputs, outputs, n);
        benchmark::DoNotOptimize(out[0]);
        position += static_cast<std::size_t>(n);
        frames += n;
    }
    state.counters["rtf"] = benchmark::Counter(frames / rate, benchmark::Counter::kIsRate);
}

void runner(benchmark::State& state, double hostRate)
{
    auto dsp = loadStandard();
    if (dsp == nullptr)
    {
        state.SkipWithError("shared test data is not on this machine");
        return;
    }
    vantrel::VantrelNam model(std::move(dsp), vantrel::ModelInfo{});
    model.reset(hostRate, block);
    state.counters["latency"] = model.latencySamples();
    const auto x = source(hostRate);
    std::vector<float> out(block);
    std::size_t position = 0;
    for (auto _ : state)
    {
        if (position + block > x.size())
            position = 0;
        model.process(x.data() + position, out.data(), block);
        benchmark::DoNotOptimize(out[0]);
        position += block;
    }
    state.counters["rtf"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * block / hostRate, benchmark::Counter::kIsRate);
}

/** The resampling alone, with nothing in between: what the runner adds at a 44.1 kHz host besides the network. */
void resamplingAlone(benchmark::State& state)
{
    constexpr double hostRate = 44100.0;
    vantrel::StreamResampler resampler(48000.0);
    resampler.Reset(hostRate, block);
    auto x = source(hostRate);
    std::vector<float> out(block);
    float* outputs[] = {out.data()};
    std::size_t position = 0;
    for (auto _ : state)
    {
        if (position + block > x.size())
            position = 0;
        float* inputs[] = {x.data() + position};
        resampler.ProcessBlock(inputs, outputs, block,
                               [](float** in, float** o, int n) { std::copy_n(in[0], n, o[0]); });
        benchmark::DoNotOptimize(out[0]);
        position += block;
    }
    state.counters["rtf"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * block / hostRate, benchmark::Counter::kIsRate);
}

BENCHMARK(rawNetwork)->Name("BossWN-standard/raw network/blocks 64")->Args({block, block, block})->MinTime(2.0);
// The runner at 44.1 kHz prepares the network for ceil(48000 / 44100 * 64) + 8 = 78 samples.
BENCHMARK(rawNetwork)->Name("BossWN-standard/raw network/blocks 69 and 70")->Args({78, 69, 70})->MinTime(2.0);
BENCHMARK_CAPTURE(runner, host48k, 48000.0)->Name("BossWN-standard/runner/host 48000")->MinTime(2.0);
BENCHMARK_CAPTURE(runner, host44k, 44100.0)->Name("BossWN-standard/runner/host 44100 (resampled)")->MinTime(2.0);
BENCHMARK(resamplingAlone)->Name("resampling alone/host 44100, render 48000")->MinTime(2.0);

} // namespace
