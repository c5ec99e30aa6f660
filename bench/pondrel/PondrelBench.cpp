// The cost of Pondrel's whole block at 48 kHz in blocks of 64, 128 and 256: the shell, both band meters and the bank of
// fourteen filters, steady and while a ramp recomputes the coefficients every 32 samples; and, on its own, one
// re-design (the least-squares solve and the level match) as a changed slot causes it. The counter "core" is
// the time per block divided by the block's duration: the share of one core the pedal takes.
#include "bench/ProcessorFeed.h"
#include "plugins/pondrel/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <cmath>

namespace
{
constexpr double kRate = 48000.0;

/** range(0): 1 keeps the bank ramping (each finished ramp starts one to the far end). */
void pondrelBlock(benchmark::State& state, int blockSize)
{
    const bool ramping = state.range(0) != 0;
    pondrel::PondrelAudioProcessor pedal;
    pedal.setRateAndBufferSizeDetails(kRate, blockSize);
    pedal.prepareToPlay(kRate, blockSize);

    // A guitar-like input: a decaying 110 Hz tone with its harmonics, repeated.
    juce::AudioBuffer<float> source(2, 64 * 64);
    for (int i = 0; i < source.getNumSamples(); ++i)
    {
        const double t = i / kRate;
        const auto s = static_cast<float>(0.3 * std::exp(-3.0 * t) *
                                          (std::sin(2 * M_PI * 110 * t) + 0.5 * std::sin(2 * M_PI * 220 * t)));
        source.setSample(0, i, s);
        source.setSample(1, i, s);
    }
    tolvane::bench::BufferFeed feed(std::move(source), blockSize);
    juce::AudioBuffer<float> silence(2, blockSize);
    silence.clear();
    juce::MidiBuffer midi;
    double far = 12.0;
    for (int i = 0; i < tolvane::bench::blocksIn(0.15, blockSize); ++i) // the Rhythm slot designed and ramped in
    {
        pedal.processBlock(silence, midi);
    }
    tolvane::bench::BlockTimer timer(state, blockSize, kRate);
    for (auto _ : state)
    {
        if (ramping && !pedal.engine().ramping)
        {
            far = -far;
            pedal.rampBandsForBench(far);
        }
        timer([&] { feed(pedal); });
        benchmark::DoNotOptimize(feed.output());
    }
    timer.report();
}

/** One re-design: `Engine::retarget` with a curve that differs from the last one (solve and level match). */
void pondrelRedesign(benchmark::State& state)
{
    constexpr int kBlock = 64;
    pondrel::Engine engine;
    engine.prepare(kRate, 4096);
    pondrel::Curve curve;
    curve.bands = {-3, -1, 2, 4, 3, 1, -1};
    float nudge = 0.1f;
    for (auto _ : state)
    {
        nudge = -nudge;
        curve.bands[3] = 4.0f + nudge;
        benchmark::DoNotOptimize(engine.retarget(curve, false));
    }
    // As a share of one 64-sample block's time.
    state.counters["block"] = benchmark::Counter(double(state.iterations()) * kBlock / kRate,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(pondrelRedesign)->Name("pondrel/48k/re-design");

[[maybe_unused]] const bool registered = tolvane::bench::eachPlayedBlock(
    [](int block)
    {
        tolvane::bench::pedalBenchmark("pondrel/48k", block, "steady", pondrelBlock)->Arg(0);
        tolvane::bench::pedalBenchmark("pondrel/48k", block, "ramping", pondrelBlock)->Arg(1);
    });
