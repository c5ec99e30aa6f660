#pragma once

#include "amp/engine/core/Model.h"
#include "amp/library/ImportResult.h"
#include "amp/library/LibraryEntry.h"
#include "framework/platform/SafeFiles.h"

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vantrel
{

/** The library folder: the value of TOLVANE_VANTREL_LIBRARY when it is set and not empty (an absolute path, a
    leading "~" standing for the home folder), otherwise the application-data folder, then "Tolvane", "Vantrel"
    and "Captures". Only computes the path; the folder is made by the first write into it. Any thread. */
std::filesystem::path vantrelLibraryRoot();

/** Reads one model file for the library and completes its loudness: a built model (status 0) or a sentence.
    The library calls it for new, changed or broken files during a scan and for every import. */
using ModelLoader = std::function<LoadResult(const std::filesystem::path&)>;

/** The loader a `Library` uses when it was given none: the amp's own reading of a file (`loadModelUnmeasured`,
    then `detail::ensureLoudness` for a model that carries no loudness). */
LoadResult loadLibraryModel(const std::filesystem::path& file);

/** The player's model library: one folder of model files, a JSON sidecar beside each, the state file
    ".library.json" and the pictures in ".tone_pictures".

    A small value type that holds only the folder's path (and the model loader). Every operation works on the
    files afresh at each call; there is no cache. Message thread; copies handed to background jobs are used
    there only to compute paths and to test whether a picture exists. */
class Library
{
public:
    using Source = LibraryEntry::Source;

    /** How often the library read its files: scans of the folder, reads of sidecars (and of files named like
        one) and reads of the state file. Copies of a library share one count. */
    struct Reads
    {
        std::atomic<int> folderScans{0}, sidecarReads{0}, stateReads{0};
    };

    /** A library over `root`; `loader` reads model files (empty: `loadLibraryModel`). */
    explicit Library(std::filesystem::path root, ModelLoader loader = {});

    /** The reads this library and its copies made so far. */
    const Reads& reads() const { return *readCount; }

    /** The library folder. */
    std::filesystem::path root;

    //==================================================================================================================
    // Folder, entries and sidecars

    /** Scans the folder: one entry per model file (sidecars read, or models loaded and sidecars written for new,
        changed or broken files), with the state merged in, sorted by name ignoring ASCII case. Empty when the
        folder does not exist. */
    std::vector<LibraryEntry> entries() const;

    /** What one look at the library found: `entries()` and the state file's "entries" object merged into them. */
    struct Listing
    {
        std::vector<LibraryEntry> entries;
        nlohmann::json state = nlohmann::json::object();
    };

    /** `entries()` together with the state it merged in: one scan of the folder, one read of the state file. */
    Listing listing() const;

    /** The entries of one kind, in `entries()` order: amp models (`amps` true: every format other than "IR") or
        cabinets ("IR"). */
    std::vector<LibraryEntry> filtered(bool amps) const;

    /** The members of `listed` of one kind, in their order, as `filtered` picks them. */
    static std::vector<LibraryEntry> ofKind(std::vector<LibraryEntry> listed, bool amps);

    /** Full path of the library file `name`, or "" when the name is unsafe or no regular file (a link to one
        counts) of that name lies in the folder. */
    juce::String resolve(const std::string& name) const;

    /** False for "", "." and "..", and for names holding a slash or a backslash: a name that passes names a
        file directly inside the library folder. */
    static bool isSafeName(const std::string& name);

    /** The path's extension with its dot, ASCII letters lowered; "" when there is none and for a name that
        starts with its only dot. */
    static std::string lowerExt(const std::filesystem::path& path);

    /** The model's sidecar: its path text followed by ".json". */
    static std::filesystem::path sidecarPath(const std::filesystem::path& modelPath);

    /** An entry named `name` from a loaded model's information and the size of the file at `modelPath`;
        `importedAt` 0 (the caller sets it). */
    static LibraryEntry
    entryFrom(const std::string& name, const ModelInfo& info, const std::filesystem::path& modelPath);

    /** Writes the sidecar of the library file `entry.name` (`tolvane::replaceFileAtomically`). Never replaces a model
        file that happens to carry the sidecar's name. Failures are silent. */
    void writeSidecar(const LibraryEntry& entry) const;

    //==================================================================================================================
    // State file, sources and pictures

    /** The state file, ".library.json" in the library folder. */
    std::filesystem::path statePath() const;

    /** The "entries" object of the state file; an empty object when the file is missing, unreadable, broken or
        holds no "entries" object. */
    nlohmann::json readState() const;

    /** Replaces the state file with {"entries": entries, "version": 1} (`tolvane::replaceFileAtomically`). A state
        file that cannot be understood is first moved aside to ".library.json.broken-<unix time>". True when the
        new file is in place. A read-modify-write holds `lockState()` from the read to this write. */
    bool writeState(const nlohmann::json& entries) const;

    /** The advisory lock of the state file (".library.json.lock"), shared with every program using the folder.
        Every change of the state below takes it; never take it twice in one thread. */
    tolvane::FileLock lockState() const;

    /** Records now as the entry's last load into a slot. Does nothing for a name that does not resolve. */
    void markLoaded(const std::string& name) const;

    /** `markLoaded`, then the library as it stands afterwards, its state taken from the mark's own read and
        write rather than read again (read afresh when the name does not resolve). */
    Listing markLoadedAndList(const std::string& name) const;

    /** Marks or unmarks the entry as a favourite. Does nothing for a name that does not resolve. False when the
        state file could not be written (the mark is then not kept). */
    bool setFavorite(const std::string& name, bool on) const;

    /** The entry's stored source; empty when the state holds none. */
    Source source(const std::string& name) const;

    /** The source of member `name` in a state's "entries" object; empty when it holds none. */
    static Source sourceIn(const nlohmann::json& state, const std::string& name);

    /** Reads a "source" object; missing keys take their defaults, a value that is no object gives an empty
        source. */
    static Source sourceFrom(const nlohmann::json& value);

    /** Stores `source` as the entry's source, replacing the old one whole. Does nothing for a name that does not
        resolve. */
    void setSource(const std::string& name, const Source& source) const;

    /** The first name, in byte order, of a library model whose source has this service and model identifier
        and whose file is still there; "" when there is none. */
    std::string findSource(const std::string& service, std::int64_t modelId) const;

    /** Path of a tone's picture: ".tone_pictures/<toneId>.jpg" in the library folder. Computes the path only. */
    std::filesystem::path picturePath(std::int64_t toneId) const;

    /** Stores a tone's picture bytes as they are (through a temporary sibling); true when the file is in place.
        False without writing anything for no bytes or a tone identifier not above 0. */
    bool setPicture(std::int64_t toneId, const void* bytes, std::size_t length) const;

    /** Removes the model `name` from the library: its sidecar, then its file (a link is removed as the link,
        never its target), then, once the file is gone, its state member and the tone's picture when no other
        member has that tone. When the file is still there afterwards (no permission) the state member and the
        picture stay, so the listed model keeps its favourite, pack and source. Nothing for an unsafe name.
        True when no file of that name is left in the folder. */
    bool remove(const std::string& name) const;

    //==================================================================================================================
    // Import

    /** Imports one model file: loads it, copies it into the folder under a free name (never overwriting), writes
        its sidecar and records `pack` when it is not empty. The source is only read. */
    ImportResult import(const std::filesystem::path& source, const std::string& pack) const;

    /** `import` of several files, each with its pack (may be ""), as one batch: free names come from one listing
        of the folder, and the packs go into the state file in one write. One result per file, in order. */
    std::vector<ImportResult>
    importAll(const std::vector<std::pair<std::filesystem::path, std::string>>& files) const;

    /** Reads a model file with the library's loader (`loadLibraryModel` when it was given none). Any thread. */
    LoadResult load(const std::filesystem::path& file) const;

private:
    bool holdsFile(const std::string& name) const;

    /** Sets one key of the state member `name` and writes the state back, under the state's lock; nothing for a
        name that does not resolve. False when the state had to be written and could not be. */
    bool setMemberKey(const std::string& name, const char* key, nlohmann::json value) const;

    /** `setMemberKey` for several members in one read and one write of the state. */
    bool setMemberKeys(const char* key, std::vector<std::pair<std::string, nlohmann::json>> values,
                       nlohmann::json* written = nullptr) const;

    /** `readState`; `sound` tells whether a state file that this program understands was there. */
    nlohmann::json readState(bool& sound) const;

    /** `writeState`, skipping the look for a broken file when `sound` says the file was just read and understood
        under the lock held. */
    bool writeState(const nlohmann::json& entries, bool sound) const;

    /** The scan of `entries()`, with `state` merged in. */
    std::vector<LibraryEntry> scan(const nlohmann::json& state) const;

    ModelLoader loader;
    std::shared_ptr<Reads> readCount = std::make_shared<Reads>();
};

} // namespace vantrel
