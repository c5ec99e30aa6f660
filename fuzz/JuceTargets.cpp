// The amp's own files and blocks that reach it from outside: the library's state file and sidecars, zip packs the
// player imports, the user presets file and the saved state a host hands back.

#include "fuzz/Targets.h"

#include "amp/engine/loading/ModelLoading.h"
#include "amp/library/Import.h"
#include "amp/library/Library.h"
#include "amp/processor/PresetStore.h"
#include "amp/processor/VantrelPlugin.h"
#include "tests/amp/processor/VantrelProcessorProbe.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace tolvane::fuzz
{
namespace
{
namespace fs = std::filesystem;

/** A small playable model for the library to hold: a one-tap linear network. */
constexpr const char* kLinearModel =
    R"({"version":"0.5.4","architecture":"Linear","config":{"receptive_field":2,"bias":false},"weights":[0.5,0.25]})";

void writeText(const fs::path& file, const std::string& text)
{
    detail::writeBytes(file, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

/** The library's model reader without the loudness measurement, which renders a long signal through every model
    and would only slow the fuzzer down: the readers themselves are the model targets' business. */
vantrel::LoadResult readModel(const fs::path& file)
{
    return vantrel::loadModelUnmeasured(file);
}

} // namespace

int fuzzLibrary(const std::uint8_t* data, std::size_t size)
{
    const fs::path root = detail::scratchFolder() / "library" / "Captures";
    detail::emptyFolder(root);

    const auto* bytes = reinterpret_cast<const char*>(data);
    const auto* zero = static_cast<const char*>(std::memchr(bytes, 0, size));
    const std::size_t stateSize = zero != nullptr ? static_cast<std::size_t>(zero - bytes) : size;

    writeText(root / "Amp.nam", kLinearModel);
    detail::writeBytes(root / ".library.json", data, stateSize);
    if (zero != nullptr)
        detail::writeBytes(root / "Amp.nam.json", data + stateSize + 1, size - stateSize - 1);

    const vantrel::Library library(root, &readModel);
    (void) library.entries();
    (void) library.readState();
    (void) library.source("Amp.nam");
    (void) library.findSource("tone3000", 1);
    library.setFavorite("Amp.nam", true);
    library.markLoaded("Amp.nam");
    (void) library.entries();
    return 0;
}

int fuzzZip(const std::uint8_t* data, std::size_t size)
{
    const fs::path folder = detail::scratchFolder() / "zip";
    detail::emptyFolder(folder);
    const fs::path archive = folder / "Pack.zip";
    detail::writeBytes(archive, data, size);

    // Limits smaller than the program's keep a zip bomb from spending the fuzzer's time on writing the disk full;
    // the limits are checked on the bytes written, so they are exercised just the same.
    vantrel::detail::ZipLimits limits;
    limits.entryBytes = 4u << 20;
    limits.unpackedBytes = 16u << 20;
    const vantrel::Library library(folder / "Captures", &readModel);
    (void) vantrel::detail::importFiles(library, {archive}, limits);
    return 0;
}

int fuzzPresets(const std::uint8_t* data, std::size_t size)
{
    const fs::path folder = detail::scratchFolder() / "presets";
    detail::emptyFolder(folder);
    const fs::path file = folder / "Presets.xml";
    detail::writeBytes(file, data, size);

    vantrel::PresetStore store(juce::File(file.string()));
    store.reload();
    if (!store.presets.empty())
    {
        (void) vantrel::statesMatch(store.presets.front().state, store.presets.back().state);
        (void) store.find(store.presets.front().name);
    }
    (void) store.write();
    store.reload();
    return 0;
}

namespace
{
/** One processor for the whole run, over a library of its own: building one costs far more than restoring a
    state. Each input is restored over the same baseline, the state of a fresh processor. */
struct StateHarness
{
    juce::ScopedJuceInitialiser_GUI juce;
    fs::path folder = detail::scratchFolder() / "state";
    std::unique_ptr<vantrel::VantrelProcessor> processor;
    juce::MemoryBlock baseline;

    StateHarness()
    {
        detail::emptyFolder(folder / "Captures");
        writeText(folder / "Captures" / "Amp.nam", kLinearModel);
        ::setenv("TOLVANE_VANTREL_LIBRARY", (folder / "Captures").c_str(), 1);
        ::setenv("TOLVANE_VANTREL_PRESETS", (folder / "Presets.xml").c_str(), 1);
        processor = std::make_unique<vantrel::VantrelProcessor>();
        vantrel::VantrelProcessorProbe::library(*processor) =
            vantrel::Library(processor->modelLibrary().root, &readModel);
        processor->getStateInformation(baseline);
    }
};
} // namespace

int fuzzState(const std::uint8_t* data, std::size_t size)
{
    static StateHarness harness;
    auto& processor = *harness.processor;
    processor.setStateInformation(harness.baseline.getData(), static_cast<int>(harness.baseline.getSize()));
    if (size > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return 0;
    processor.setStateInformation(data, static_cast<int>(size));
    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    return 0;
}

std::vector<Target> juceTargets()
{
    return {{"library", fuzzLibrary}, {"zip", fuzzZip}, {"presets", fuzzPresets}, {"state", fuzzState}, {"pictures", fuzzPictures}};
}

} // namespace tolvane::fuzz
