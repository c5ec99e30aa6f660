#include "amp/library/Library.h"
#include "framework/text/EnvironmentVariable.h"

#include "amp/engine/loading/Loudness.h"
#include "amp/engine/loading/ModelLoading.h"
#include "amp/library/LibraryFiles.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <unordered_set>

namespace vantrel
{

namespace fs = std::filesystem;

namespace
{

constexpr int kSidecarVersion = 3;

/** A sidecar the scan can use: version 3, a format, and not a model file that merely carries a sidecar's name. */
bool isUsableSidecar(const nlohmann::json& sidecar)
{
    return sidecar.is_object() && detail::jsonInt(sidecar, "version", 0) == kSidecarVersion &&
           !detail::jsonString(sidecar, "format").empty() && !detail::looksLikeModel(sidecar);
}

LibraryEntry entryFromSidecar(const std::string& name, const nlohmann::json& sidecar)
{
    using namespace detail;
    LibraryEntry entry;
    entry.name = name;
    entry.format = jsonString(sidecar, "format");
    entry.embeddedName = jsonString(sidecar, "embeddedName");
    entry.trainedSampleRate = jsonDouble(sidecar, "trainedSampleRate", -1.0);
    entry.hasLoudness = jsonBool(sidecar, "hasLoudness");
    entry.loudnessDb = jsonDouble(sidecar, "loudnessDb", 0.0);
    entry.loudnessMeasured = jsonBool(sidecar, "loudnessMeasured");
    entry.sizeBytes = jsonUnsigned(sidecar, "sizeBytes");
    entry.importedAt = jsonInt(sidecar, "importedAt");
    entry.gearMake = jsonString(sidecar, "gearMake");
    entry.gearModel = jsonString(sidecar, "gearModel");
    entry.gearType = jsonString(sidecar, "gearType");
    entry.toneType = jsonString(sidecar, "toneType");
    return entry;
}

std::int64_t wholeSeconds(std::int64_t nanoseconds)
{
    // Floor division: a time before 1970 still rounds towards the earlier second.
    const auto seconds = nanoseconds / 1000000000;
    return nanoseconds % 1000000000 < 0 ? seconds - 1 : seconds;
}

} // namespace

fs::path vantrelLibraryRoot()
{
    const auto overridden = tolvane::environmentVariable("TOLVANE_VANTREL_LIBRARY");
    juce::File folder;
    if (overridden && !overridden->empty())
        // Resolved the way the framework resolves every path ("~" is the home folder); a relative value is
        // taken from the working folder rather than tripping JUCE's absolute-path check.
        folder = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(overridden->c_str()));
    else
        folder = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                     .getChildFile("Tolvane")
                     .getChildFile("Vantrel")
                     .getChildFile("Captures");
    return fs::path(folder.getFullPathName().toStdString());
}

LoadResult loadLibraryModel(const fs::path& file)
{
    // Exactly what the amp does before it plays a file, so the library lists what the slots will load.
    return loadModelForPlaying(file);
}

Library::Library(fs::path libraryRoot, ModelLoader modelLoader)
    : root(std::move(libraryRoot)), loader(std::move(modelLoader))
{
}

LoadResult Library::load(const fs::path& file) const
{
    return loader ? loader(file) : loadLibraryModel(file);
}

bool Library::isSafeName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos;
}

std::string Library::lowerExt(const fs::path& path)
{
    return detail::lowerAscii(detail::splitExtension(path.filename().string()).second);
}

fs::path Library::sidecarPath(const fs::path& modelPath)
{
    auto sidecar = modelPath;
    sidecar += ".json";
    return sidecar;
}

bool Library::holdsFile(const std::string& name) const
{
    if (!isSafeName(name))
        return false;
    const auto facts = detail::examine(root / name);
    return facts && facts->regular;
}

juce::String Library::resolve(const std::string& name) const
{
    if (!holdsFile(name))
        return {};
    return juce::String::fromUTF8((root / name).c_str());
}

LibraryEntry Library::entryFrom(const std::string& name, const ModelInfo& info, const fs::path& modelPath)
{
    LibraryEntry entry;
    entry.name = name;
    entry.format = info.format;
    entry.embeddedName = info.embeddedName;
    entry.trainedSampleRate = info.trainedSampleRate;
    entry.hasLoudness = info.hasLoudness;
    entry.loudnessDb = info.loudnessDb;
    entry.loudnessMeasured = info.loudnessMeasured;
    entry.gearMake = info.gearMake;
    entry.gearModel = info.gearModel;
    entry.gearType = info.gearType;
    entry.toneType = info.toneType;
    const auto facts = detail::examine(modelPath);
    entry.sizeBytes = facts ? facts->size : 0;
    return entry;
}

void Library::writeSidecar(const LibraryEntry& entry) const
{
    if (!isSafeName(entry.name))
        return;
    const auto path = sidecarPath(root / entry.name);
    // A model file (an AIDA-X or Proteus JSON) may carry the name this sidecar would get; it is never replaced.
    ++readCount->sidecarReads;
    if (const auto existing = detail::readJsonFile(path, nullptr, tolvane::kModelFileNesting);
        existing && detail::looksLikeModel(*existing))
        return;
    const nlohmann::json sidecar = {
        {"version", kSidecarVersion},
        {"name", entry.name},
        {"format", entry.format},
        {"embeddedName", entry.embeddedName},
        {"trainedSampleRate", entry.trainedSampleRate},
        {"hasLoudness", entry.hasLoudness},
        {"loudnessDb", entry.loudnessDb},
        {"loudnessMeasured", entry.loudnessMeasured},
        {"sizeBytes", entry.sizeBytes},
        {"importedAt", entry.importedAt},
        {"gearMake", entry.gearMake},
        {"gearModel", entry.gearModel},
        {"gearType", entry.gearType},
        {"toneType", entry.toneType},
    };
    const auto text = detail::compactJson(sidecar);
    tolvane::replaceFileAtomically(path, text.data(), text.size());
}

std::vector<LibraryEntry> Library::entries() const
{
    return listing().entries;
}

Library::Listing Library::listing() const
{
    Listing listed;
    std::error_code error;
    // No folder: nothing listed and nothing read, as before the first write into it.
    if (!fs::is_directory(root, error))
        return listed;
    listed.state = readState();
    listed.entries = scan(listed.state);
    return listed;
}

std::vector<LibraryEntry> Library::scan(const nlohmann::json& state) const
{
    std::vector<LibraryEntry> result;
    std::error_code error;
    if (!fs::is_directory(root, error))
        return result;

    struct Candidate
    {
        std::string name;
        detail::FileFacts facts;
    };
    std::vector<Candidate> models;
    std::vector<Candidate> sidecarNamed;
    ++readCount->folderScans;
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error))
    {
        auto name = it->path().filename().string();
        // Hidden files (the state file and its companions among them) and files of other kinds never count.
        if (name.empty() || name.front() == '.' || !detail::isModelExtension(lowerExt(name)))
            continue;
        const auto facts = detail::examine(it->path());
        if (!facts || !facts->regular)
            continue;
        (detail::isSidecarName(name) ? sidecarNamed : models).push_back({std::move(name), *facts});
    }

    std::unordered_set<std::string> knownSidecars;
    const auto take = [&](const Candidate& model)
    {
        const auto path = root / model.name;
        const auto sidecar = sidecarPath(path);
        std::optional<detail::FileFacts> sidecarFacts;
        // The file where the sidecar goes may be a model file (an AIDA-X "Amp.nam.json"): read with the models' limit.
        ++readCount->sidecarReads;
        if (const auto json = detail::readJsonFile(sidecar, &sidecarFacts, tolvane::kModelFileNesting);
            json && isUsableSidecar(*json))
        {
            knownSidecars.insert(sidecar.filename().string());
            if (sidecarFacts && sidecarFacts->modifiedNs && model.facts.modifiedNs &&
                *sidecarFacts->modifiedNs >= *model.facts.modifiedNs)
            {
                result.push_back(entryFromSidecar(model.name, *json));
                return;
            }
        }
        auto loaded = load(path);
        if (loaded.status != LoadResult::kBuilt || loaded.model == nullptr)
            return;
        auto entry = entryFrom(model.name, loaded.model->info(), path);
        entry.importedAt = model.facts.modifiedNs ? wholeSeconds(*model.facts.modifiedNs) : 0;
        writeSidecar(entry);
        result.push_back(std::move(entry));
    };

    for (const auto& model : models)
        take(model);
    // A file named like a sidecar is a sidecar unless it holds a model (an AIDA-X or Proteus file called
    // "Amp.nam.json"). Sidecars already read above are not read again.
    for (const auto& candidate : sidecarNamed)
    {
        if (knownSidecars.count(candidate.name) != 0)
            continue;
        ++readCount->sidecarReads;
        if (const auto json = detail::readJsonFile(root / candidate.name, nullptr, tolvane::kModelFileNesting);
            json && detail::looksLikeModel(*json))
            take(candidate);
    }

    for (auto& entry : result)
    {
        const auto it = state.find(entry.name);
        if (it == state.end() || !it->is_object())
            continue;
        entry.pack = detail::percentDecode(detail::jsonString(*it, "pack"));
        entry.favorite = detail::jsonBool(*it, "favorite");
        entry.lastLoadedAt = detail::jsonInt(*it, "lastLoadedAt");
        if (const auto source = it->find("source"); source != it->end())
            entry.source = sourceFrom(*source);
    }

    std::sort(result.begin(), result.end(),
              [](const LibraryEntry& a, const LibraryEntry& b)
              { return detail::lessIgnoringAsciiCase(a.name, b.name); });
    return result;
}

std::vector<LibraryEntry> Library::filtered(bool amps) const
{
    return ofKind(entries(), amps);
}

std::vector<LibraryEntry> Library::ofKind(std::vector<LibraryEntry> listed, bool amps)
{
    std::erase_if(listed, [amps](const LibraryEntry& entry) { return (entry.format == "IR") == amps; });
    return listed;
}

} // namespace vantrel
