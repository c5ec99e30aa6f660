// Cost of the native-rate conversion per 512-sample host block, a 48 kHz model in a 44.1 kHz and a 96 kHz host,
// with an identity callback (the model's own cost is left out). "Container" is the bare Lanczos conversion;
// "StreamResampler" adds the anti-alias filter (165 taps at 96 kHz before the 48 kHz render rate).

#include "neural/resample/ResamplingContainer.h"

#if TOLVANE_HAVE_STREAM_RESAMPLER
#include "amp/engine/resampling/StreamResampler.h"
#endif

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int kBlock = 512;
constexpr double kRenderRate = 48000.0;

std::vector<float> testBlock()
{
    std::vector<float> x(kBlock);
    for (int i = 0; i < kBlock; ++i)
        x[(std::size_t)i] = 0.5f * (float)std::sin(0.031 * i);
    return x;
}

void BM_Container(benchmark::State& state)
{
    const auto hostRate = (double)state.range(0);
    neural::resample::ResamplingContainer container(kRenderRate);
    container.reset(hostRate, kBlock);
    auto x = testBlock();
    std::vector<float> y(kBlock);
    auto identity = [](const float* in, float* out, int n) { std::copy(in, in + n, out); };
    for (auto _ : state)
    {
        container.process(x.data(), y.data(), kBlock, identity);
        benchmark::DoNotOptimize(y.data());
    }
    state.counters["x_realtime"] =
        benchmark::Counter((double)state.iterations() * kBlock / hostRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Container)->Arg(44100)->Arg(96000)->ArgName("host");

#if TOLVANE_HAVE_STREAM_RESAMPLER
void BM_StreamResampler(benchmark::State& state)
{
    const auto hostRate = (double)state.range(0);
    vantrel::StreamResampler resampler(kRenderRate);
    resampler.Reset(hostRate, kBlock);
    auto x = testBlock();
    std::vector<float> y(kBlock);
    float* in[] = {x.data()};
    float* out[] = {y.data()};
    const vantrel::StreamResampler::Callback identity = [](float** i, float** o, int n)
    { std::copy(i[0], i[0] + n, o[0]); };
    for (auto _ : state)
    {
        resampler.ProcessBlock(in, out, kBlock, identity);
        benchmark::DoNotOptimize(y.data());
    }
    state.counters["x_realtime"] =
        benchmark::Counter((double)state.iterations() * kBlock / hostRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StreamResampler)->Arg(44100)->Arg(96000)->ArgName("host");
#endif

} // namespace
