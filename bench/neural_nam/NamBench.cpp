// Real-time factor of every NAM model in the shared test data at 48 kHz: exact and fast tanh, blocks of 64 and
// 512, one thread. The counter "rtf" is audio seconds per processing second.

#include "bench/BenchSupport.h"

#include "neural/nam/Dsp.h"
#include "neural/nam/ModelBuilder.h"
#include "neural/nam/Slimmable.h"
#include "neural/nam/WideSimd.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

std::unique_ptr<neural::nam::Dsp> buildWithTanh (const std::filesystem::path& file, bool fast)
{
    return neural::nam::loadModel (file, {fast});
}

void runModel (benchmark::State& state, std::shared_ptr<neural::nam::Dsp> dsp, int block, bool slim0)
{
    if (slim0)
        if (auto* s = dynamic_cast<neural::nam::SlimmableModel*> (dsp.get()))
            s->setSlimmableSize (0.0);
    dsp->reset (rate, block);

    // A deterministic guitar-like input (a chord of sines with a little noise), made before timing starts.
    constexpr std::size_t inputLength = 48000;
    std::vector<float> source (inputLength);
    std::uint32_t seed = 1;
    for (std::size_t i = 0; i < inputLength; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        const double t = (double)i / rate;
        source[i] = (float)(0.3 * std::sin (2.0 * M_PI * 110.0 * t) + 0.2 * std::sin (2.0 * M_PI * 165.0 * t) +
                            0.01 * ((double)(seed >> 8) / 16777216.0 - 0.5));
    }
    std::vector<std::vector<float>> outs ((std::size_t)dsp->numOutputChannels(),
                                          std::vector<float> ((std::size_t)block));
    std::vector<float*> outPtrs;
    for (auto& o : outs)
        outPtrs.push_back (o.data());
    std::vector<const float*> ins ((std::size_t)dsp->numInputChannels());
    std::vector<float> knobs ((std::size_t)block, 0.0f);
    std::size_t position = 0;
    for (auto _ : state)
    {
        if (position + (std::size_t)block > inputLength)
            position = 0;
        ins[0] = source.data() + position;
        for (std::size_t c = 1; c < ins.size(); ++c)
            ins[c] = knobs.data();
        dsp->process (ins.data(), outPtrs.data(), block);
        benchmark::DoNotOptimize (outPtrs[0][0]);
        position += (std::size_t)block;
    }
    const double frames = (double)state.iterations() * block;
    state.counters["rtf"] = benchmark::Counter (frames / rate, benchmark::Counter::kIsRate);
}

struct Registrar
{
    Registrar()
    {
        // BENCH_WIDTH=wide or =base fixes the vector width; by default each network times both (as players get).
        if (const char* width = std::getenv ("BENCH_WIDTH"))
            neural::nam::wide::chooseWidth (std::string (width) == "wide"   ? neural::nam::wide::Width::wide
                                            : std::string (width) == "base" ? neural::nam::wide::Width::base
                                                                            : neural::nam::wide::Width::fastest);
        const auto dir = tolvane::bench::testdataDir();
        if (dir.empty())
            return;
        std::vector<std::filesystem::path> models;
        for (const auto& entry : std::filesystem::directory_iterator (dir / "models"))
            if (entry.path().extension() == ".nam")
                models.push_back (entry.path());
        std::sort (models.begin(), models.end());
        for (const bool fast : {false, true})
            for (const auto& file : models)
            {
                std::shared_ptr<neural::nam::Dsp> dsp;
                try
                {
                    dsp = buildWithTanh (file, fast);
                }
                catch (const std::exception&)
                {
                    continue;
                }
                const bool slimmable = dynamic_cast<neural::nam::SlimmableModel*> (dsp.get()) != nullptr;
                for (const bool slim0 : {false, true})
                {
                    if (slim0 && !slimmable)
                        continue;
                    for (const int block : {64, 512})
                    {
                        std::shared_ptr<neural::nam::Dsp> instance = dsp;
                        if (slim0 || block != 64)
                            instance = buildWithTanh (file, fast);
                        const std::string name = file.stem().string() + (slim0 ? ".slim0" : "") +
                                                 (fast ? "/fast" : "/exact") + "/block:" + std::to_string (block);
                        benchmark::RegisterBenchmark (name.c_str(), [instance, block, slim0] (benchmark::State& s)
                                                      { runModel (s, instance, block, slim0); })
                            ->Unit (benchmark::kMillisecond)
                            ->MinTime (0.5);
                    }
                }
            }
    }
} registrar;
} // namespace
