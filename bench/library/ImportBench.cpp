// Importing the largest pack an archive may be: a zip of 2000 small models, unpacked, copied into an empty library
// folder under free names, a sidecar each and their pack recorded in the state file. The models are not read (a
// stand-in reader answers at once), so the figure is the library's own bookkeeping and file work.
#include "amp/library/Import.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

namespace
{

namespace fs = std::filesystem;

constexpr int kModels = 2000;

class SilentModel final : public vantrel::Model
{
public:
    SilentModel() { record.format = "NAM"; }
    void reset(double, int) override {}
    void process(const float*, float* out, int count) noexcept override { std::fill(out, out + count, 0.0f); }
    const vantrel::ModelInfo& info() const noexcept override { return record; }

private:
    vantrel::ModelInfo record;
};

vantrel::LoadResult readInstantly(const fs::path&)
{
    vantrel::LoadResult result;
    result.status = vantrel::LoadResult::kBuilt;
    result.model = std::make_unique<SilentModel>();
    return result;
}

void BM_ImportPackOf2000(benchmark::State& state)
{
    const auto base = fs::temp_directory_path() / ("vantrel-import-bench-" + std::to_string(::getpid()));
    const auto zip = base / "Big Pack.zip";
    fs::create_directories(base);
    {
        juce::ZipFile::Builder builder;
        const std::string model = R"({"architecture":"Linear","weights":[0.5],"metadata":{}})";
        for (int i = 0; i < kModels; ++i)
            builder.addEntry(new juce::MemoryInputStream(model.data(), model.size(), true), 0,
                             "Pack/Amp " + juce::String(i) + ".nam", juce::Time());
        juce::FileOutputStream out(juce::File(zip.string()));
        builder.writeToStream(out, nullptr);
    }

    std::size_t imported = 0;
    int round = 0;
    for (auto _ : state)
    {
        const vantrel::Library library(base / ("round" + std::to_string(++round)) / "Captures", &readInstantly);
        const auto batch = vantrel::detail::importFiles(library, {zip}, {});
        imported = batch.imported.size();
        state.PauseTiming();
        std::error_code ignored;
        fs::remove_all(library.root.parent_path(), ignored);
        state.ResumeTiming();
    }
    std::error_code ignored;
    fs::remove_all(base, ignored);
    if (imported != kModels)
        state.SkipWithError("the pack did not come in whole");
    state.SetItemsProcessed(state.iterations() * kModels);
}
BENCHMARK(BM_ImportPackOf2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
