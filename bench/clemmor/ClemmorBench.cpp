// The cost of Clemmor's whole block with the loop full and panicking: per sample the chorus sweep's two sines,
// the pitch heads' two, the crusher, the follower and two echo taps, and while a panic event runs the output
// shift's four more. Regret 0.95 keeps the loop full; panick 1 starts an event at every draw, so most blocks run
// the shift. The counter "core" is the share of one core the pedal takes (64 samples last 1.333 ms at 48 kHz).
#include "bench/ProcessorFeed.h"
#include "plugins/clemmor/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double kRate = 48000.0;

void clemmorBlock(benchmark::State& state, int blockSize)
{
    clemmor::ClemmorAudioProcessor pedal;
    pedal.setRateAndBufferSizeDetails(kRate, blockSize);
    pedal.prepareToPlay(kRate, blockSize);
    for (const auto& [id, value] : {std::pair{"regret", 0.95f}, std::pair{"panick", 1.0f}})
        pedal.apvts.getParameter(id)->setValueNotifyingHost(value);
    tolvane::bench::NoiseFeed feed(blockSize);
    // Past the first draw (one second in), so the panic shift is running.
    for (int i = 0; i < 48000 * 2 / blockSize; ++i)
        feed(pedal);
    tolvane::bench::BlockTimer timer(state, blockSize, kRate);
    for (auto _ : state)
    {
        timer([&] { feed(pedal); });
        benchmark::DoNotOptimize(feed.output());
    }
    timer.report();
}
} // namespace

[[maybe_unused]] const bool registered = tolvane::bench::eachPlayedBlock(
    [](int block)
    { tolvane::bench::pedalBenchmark("clemmor/48k", block, "stereo/regret 0.95/panick 1", clemmorBlock); });
