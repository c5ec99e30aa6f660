// The library scan over a folder of 2000 models whose sidecars are current: one directory listing, two stats and
// one small JSON read per model, plus the state file. No model is loaded (the loader fails the run if asked).
//
// The scan touches no JUCE code, so no message manager is needed here.
#include "amp/library/Library.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{

namespace fs = std::filesystem;

constexpr int kModels = 2000;

struct BenchLibrary
{
    fs::path folder;
    std::atomic<int> loads{0};
    vantrel::Library library;

    BenchLibrary()
        : folder(fs::temp_directory_path() / ("vantrel-library-bench-" + std::to_string(::getpid())) / "Captures"),
          library(folder,
                  [this](const fs::path&)
                  {
                      loads.fetch_add(1);
                      return vantrel::LoadResult{};
                  })
    {
        fs::create_directories(folder);
        const std::string weights(4096, '0');
        nlohmann::json state = nlohmann::json::object();
        for (int i = 0; i < kModels; ++i)
        {
            const bool cabinet = i % 5 == 0;
            const auto name = (cabinet ? "Cab " : "Amp ") + std::to_string(i) + (cabinet ? ".wav" : ".nam");
            std::ofstream(folder / name, std::ios::binary) << weights;
            vantrel::LibraryEntry entry;
            entry.name = name;
            entry.format = cabinet ? "IR" : "NAM";
            entry.embeddedName = "Model number " + std::to_string(i);
            entry.trainedSampleRate = 48000.0;
            entry.hasLoudness = !cabinet;
            entry.loudnessDb = -17.5;
            entry.sizeBytes = weights.size();
            entry.importedAt = 1700000000 + i;
            entry.gearMake = "Maker";
            entry.gearModel = "Model";
            entry.gearType = "amp_cab";
            entry.toneType = "crunch";
            library.writeSidecar(entry);
            // One model in ten has state: a pack, a favourite, a load time and a source.
            if (i % 10 == 0)
                state[name] = {{"pack", "Pack%20" + std::to_string(i / 100)},
                               {"favorite", true},
                               {"lastLoadedAt", 1700000000 + i},
                               {"source", {{"service", "tone3000"}, {"toneId", i}, {"modelId", i * 3}}}};
        }
        library.writeState(state);
    }

    ~BenchLibrary()
    {
        std::error_code ignored;
        fs::remove_all(folder.parent_path(), ignored);
    }
};

void BM_ScanWithCurrentSidecars(benchmark::State& state)
{
    BenchLibrary bench;
    std::size_t listed = 0;
    for (auto _ : state)
    {
        auto entries = bench.library.entries();
        listed = entries.size();
        benchmark::DoNotOptimize(entries);
    }
    if (bench.loads.load() != 0 || listed != kModels)
        state.SkipWithError("the scan loaded models or missed some");
    state.counters["models"] = static_cast<double>(listed);
    state.SetItemsProcessed(state.iterations() * kModels);
}
BENCHMARK(BM_ScanWithCurrentSidecars)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
