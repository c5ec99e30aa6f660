// Cost of the pitch tracker on the audio thread.
//
// BM_Feed: one second of audio fed in blocks of 128 while a steady 660 Hz tone with harmonics sounds, so every hop
// runs both analysers (the decimated estimate lies above 180 Hz) and refines at the full rate. The time per
// iteration is the cost per second of audio.
// BM_WorstBlock: the slowest single block of that stream (a block that ends a hop), mean and worst over 50 seconds.
// BM_Hop: one analysis hop on rings already holding a tone, for a low, a middle and a high note: the cost of the
// hop that ends a block (both analysers and the refinement, or the decimated analyser alone below 180 Hz).

#include "neural/audio/Denormals.h"
#include "tuner/Tuner.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

namespace
{
constexpr int kBlock = 128;

/** One second of a steady tone with four harmonics; a whole number of cycles, so it loops without a click. */
std::vector<float> toneSecond (double rate, double hz)
{
    std::vector<float> x ((std::size_t) rate);
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const double t = (double) i / rate;
        double v = 0.0;
        for (int h = 1; h <= 4; ++h)
            v += std::sin (2.0 * std::numbers::pi * hz * h * t + 0.7 * h) / h;
        x[i] = (float) (0.25 * v);
    }
    return x;
}

void BM_Feed (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    const auto x = toneSecond (rate, 660.0);
    tolvane::tuner::Tuner tuner;
    tuner.prepare (rate);
    neural::ScopedFlushDenormals flush;
    tuner.feed (x.data(), (int) x.size()); // settle into tracking

    for (auto _ : state)
    {
        for (std::size_t pos = 0; pos + kBlock <= x.size(); pos += kBlock)
            tuner.feed (x.data() + pos, kBlock);
        benchmark::ClobberMemory();
    }
    if (!tuner.snapshot().valid)
        state.SkipWithError ("the tone was not tracked");
    state.counters["x_realtime"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK (BM_Feed)->Arg (44100)->Arg (48000)->Arg (96000)->ArgName ("rate")->Unit (benchmark::kMillisecond);

// The slowest 128-sample block of each second of BM_Feed's stream (a block that ends a hop), timed one by one: the
// hop's cost as the audio thread meets it, caches shared with the front end.
void BM_WorstBlock (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    const auto x = toneSecond (rate, 660.0);
    tolvane::tuner::Tuner tuner;
    tuner.prepare (rate);
    neural::ScopedFlushDenormals flush;
    tuner.feed (x.data(), (int) x.size());

    double worst = 0.0;
    for (auto _ : state)
    {
        double slowest = 0.0;
        for (std::size_t pos = 0; pos + kBlock <= x.size(); pos += kBlock)
        {
            const auto start = std::chrono::steady_clock::now();
            tuner.feed (x.data() + pos, kBlock);
            const auto end = std::chrono::steady_clock::now();
            slowest = std::max (slowest, std::chrono::duration<double> (end - start).count());
        }
        state.SetIterationTime (slowest);
        worst = std::max (worst, slowest);
    }
    state.counters["worst_us"] = worst * 1e6;
}
BENCHMARK (BM_WorstBlock)
    ->Arg (44100)
    ->Arg (48000)
    ->Arg (96000)
    ->ArgName ("rate")
    ->UseManualTime()
    ->Iterations (50)
    ->Unit (benchmark::kMicrosecond);

void BM_Hop (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    const auto hz = (double) state.range (1);
    const auto x = toneSecond (rate, hz);
    tolvane::tuner::Tuner tuner;
    tuner.prepare (rate);
    neural::ScopedFlushDenormals flush;
    tuner.feed (x.data(), (int) x.size());

    for (auto _ : state)
        tuner.analyse();
    if (!tuner.snapshot().valid)
        state.SkipWithError ("the tone was not tracked");
}
BENCHMARK (BM_Hop)
    ->ArgsProduct ({ { 44100, 48000, 96000 }, { 41, 660, 1320 } })
    ->ArgNames ({ "rate", "hz" })
    ->Unit (benchmark::kMicrosecond);

} // namespace
