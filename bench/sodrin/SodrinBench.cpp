// The cost of Sodrin's whole block: the shell, the engine (two amp chains around the four-times oversampled
// core) and, with "IR", the zero-latency partitioned convolver. The counter "core" is the time per block divided
// by the block's duration: the share of one core the pedal takes (64 samples last 1.333 ms at 48 kHz).
#include "bench/ProcessorFeed.h"
#include "plugins/sodrin/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <cmath>

namespace
{
/** A 200 ms cabinet-like response (decaying noise through a gentle low-pass), written once. */
juce::File cabinetResponse()
{
    static const juce::File file = []
    {
        const juce::File f =
            juce::File::getSpecialLocation(juce::File::tempDirectory)
                .getChildFile("sodrin-bench-" + juce::String(juce::Time::currentTimeMillis()) + ".wav");
        juce::AudioBuffer<float> ir(2, 9600);
        juce::Random random(7);
        for (int c = 0; c < 2; ++c)
        {
            float lp = 0.0f;
            for (int i = 0; i < ir.getNumSamples(); ++i)
            {
                lp += (random.nextFloat() * 2.0f - 1.0f - lp) * 0.3f;
                ir.setSample(c, i, lp * std::exp(-float(i) / 1200.0f));
            }
        }
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::FileOutputStream(f), 48000.0, 2, 24, {}, 0));
        writer->writeFromAudioSampleBuffer(ir, 0, ir.getNumSamples());
        return f;
    }();
    // Removed when the program ends (a plain unlink, which needs nothing of JUCE still running).
    static const struct Remover
    {
        ~Remover() { file.deleteFile(); }
    } remover;
    return file;
}

/** range(0): rate; range(1): dbl; range(2): dblmode; range(3): 1 for the user cabinet. */
void sodrinBlock(benchmark::State& state, int blockSize)
{
    const double rate = double(state.range(0));
    sodrin::SodrinAudioProcessor pedal;
    if (state.range(3) != 0 && pedal.tryLoadIR(cabinetResponse()).isNotEmpty())
    {
        state.SkipWithError("the response did not load");
        return;
    }
    pedal.setRateAndBufferSizeDetails(rate, blockSize);
    pedal.prepareToPlay(rate, blockSize);
    const auto set = [&](const char* id, float plain)
    {
        auto* parameter = pedal.apvts.getParameter(id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
    };
    set("dbl", float(state.range(1)));
    set("dblmode", float(state.range(2)));
    if (state.range(3) != 0)
        set("cab", 3.0f);

    // A guitar-like input: a decaying 110 Hz tone with its harmonics, repeated.
    juce::AudioBuffer<float> source(2, 64 * 64);
    for (int i = 0; i < source.getNumSamples(); ++i)
    {
        const double t = i / rate;
        const float s = float(
            0.3 * std::exp(-3.0 * t) *
            (std::sin(2 * M_PI * 110 * t) + 0.5 * std::sin(2 * M_PI * 220 * t) + 0.25 * std::sin(2 * M_PI * 330 * t)));
        source.setSample(0, i, s);
        source.setSample(1, i, s);
    }
    tolvane::bench::BufferFeed feed(std::move(source), blockSize);
    tolvane::bench::BlockTimer timer(state, blockSize, rate);
    for (auto _ : state)
    {
        timer([&] { feed(pedal); });
        benchmark::DoNotOptimize(feed.output());
    }
    if (state.range(3) != 0 && !pedal.userCabinetHeard())
        state.SkipWithError("the user cabinet was not heard");
    timer.report();
}
} // namespace

[[maybe_unused]] const bool registered = tolvane::bench::eachPlayedBlock(
    [](int block)
    {
        tolvane::bench::pedalBenchmark("sodrin/48k", block, "doubler off", sodrinBlock)->Args({48000, 0, 0, 0});
        tolvane::bench::pedalBenchmark("sodrin/48k", block, "detune tight", sodrinBlock)->Args({48000, 1, 0, 0});
        tolvane::bench::pedalBenchmark("sodrin/48k", block, "classic tight", sodrinBlock)->Args({48000, 1, 1, 0});
        tolvane::bench::pedalBenchmark("sodrin/48k", block, "adt tight", sodrinBlock)->Args({48000, 1, 2, 0});
        tolvane::bench::pedalBenchmark("sodrin/48k", block, "doubler off, IR 200 ms", sodrinBlock)
            ->Args({48000, 0, 0, 1});
        tolvane::bench::pedalBenchmark("sodrin/96k", block, "doubler off", sodrinBlock)->Args({96000, 0, 0, 0});
        tolvane::bench::pedalBenchmark("sodrin/192k", block, "doubler off", sodrinBlock)->Args({192000, 0, 0, 0});
    });
