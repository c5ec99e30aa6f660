#include "amp/library/Import.h"

#include "amp/library/LibraryFiles.h"
#include "amp/library/WriteRefusal.h"
#include "framework/platform/SafeFiles.h"
#include "framework/text/Utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace vantrel
{

namespace fs = std::filesystem;

namespace
{

constexpr int kMaxNumberedName = 9999;
constexpr int kCopyBufferBytes = 16384;
constexpr int kMaxNameClashes = 100;

const char* const kLibraryNotCreated = "The capture library could not be created.";
const char* const kFileGone = "That file is no longer where it was.";
const char* const kUnreadable = "That file could not be read.";
const char* const kCopyFailed = "The capture could not be copied into the library.";
const char* const kZipTooLarge = "That zip is too large to be a capture pack.";
const char* const kZipUnreadable = "That zip could not be read.";
const char* const kZipNotUnpacked = "The zip could not be unpacked on this computer.";
const char* const kZipEmpty = "There were no captures or cabinets in that zip.";

ImportResult failed(std::string sentence)
{
    return {false, {}, std::move(sentence)};
}

juce::File juceFile(const fs::path& path)
{
    return juce::File(juce::String::fromUTF8(fs::absolute(path).c_str()));
}

enum class Copy
{
    done,
    nameTaken,
    failed
};

/** Copies `source` to `target`, which must not exist yet: the copy never overwrites, even when another process
    takes the same name at the same moment (`Copy::nameTaken`). A partial copy is removed. */
Copy copyNew(const fs::path& source, const fs::path& target)
{
    const int in = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return Copy::failed;
    struct stat info = {};
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(in);
        return Copy::failed;
    }
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0)
    {
        const bool taken = errno == EEXIST;
        ::close(in);
        return taken ? Copy::nameTaken : Copy::failed;
    }
    std::array<char, 65536> buffer;
    bool ok = true;
    for (;;)
    {
        const auto got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            ok = got == 0;
            break;
        }
        ok = tolvane::writeAll(out, buffer.data(), static_cast<std::size_t>(got));
        if (!ok)
            break;
    }
    ::close(in);
    ok = ::close(out) == 0 && ok;
    if (!ok)
        ::unlink(target.c_str());
    return ok ? Copy::done : Copy::failed;
}

/** The names an import may not give a file: everything in the library folder, listed once when the import
    starts, and every name given out since. A name is also taken when the library would read the file as
    something else: the state file, the picture folder or a sidecar, or when a model file sits where its
    sidecar goes. */
class FreeNames
{
public:
    explicit FreeNames(fs::path folder) : root(std::move(folder))
    {
        std::error_code error;
        for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error))
            present.insert(it->path().filename().string());
    }

    /** A free name for the file `wanted`: itself, else "<stem> (<n>)<extension>" for the lowest free n from 2,
        else the name followed by ".copy". */
    std::string choose(const std::string& wanted)
    {
        if (!taken(wanted))
            return wanted;
        const auto [stem, extension] = detail::splitExtension(wanted);
        // Numbers below the last one given for this name are known to be taken: a pack of many files of one
        // name costs one look-up each, not one per earlier copy.
        int& next = nextNumber[wanted];
        for (next = std::max(next, 2); next <= kMaxNumberedName; ++next)
        {
            auto numbered = stem + " (" + std::to_string(next) + ")" + extension;
            if (!taken(numbered))
                return numbered;
        }
        return wanted + ".copy";
    }

    /** Marks `name` as taken. */
    void take(const std::string& name) { present.insert(name); }

private:
    bool taken(const std::string& candidate) const
    {
        if (present.count(candidate) != 0 || detail::isReservedName(candidate) || detail::isSidecarName(candidate))
            return true;
        const auto sidecarName = candidate + ".json";
        if (present.count(sidecarName) == 0)
            return false;
        const auto sidecar = detail::readJsonFile(root / sidecarName, nullptr, tolvane::kModelFileNesting);
        return sidecar && detail::looksLikeModel(*sidecar);
    }

    fs::path root;
    std::unordered_set<std::string> present;
    std::unordered_map<std::string, int> nextNumber;
};

/** The name's leaf: the text after its last slash or backslash, "capture" when that is empty or a dot name. */
std::string leafName(const std::string& name)
{
    const auto slash = name.find_last_of("/\\");
    auto leaf = slash == std::string::npos ? name : name.substr(slash + 1);
    return leaf.empty() || leaf == "." || leaf == ".." ? "capture" : leaf;
}

bool startsWithZipSignature(const fs::path& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info = {};
    std::array<char, 4> head{};
    const bool read = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                      ::read(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size());
    ::close(fd);
    return read && head == std::array<char, 4>{'P', 'K', '\x03', '\x04'};
}

} // namespace

ImportResult Library::import(const fs::path& source, const std::string& pack) const
{
    return importAll({{source, pack}}).front();
}

std::vector<ImportResult> Library::importAll(const std::vector<std::pair<fs::path, std::string>>& files) const
{
    std::vector<ImportResult> results;
    results.reserve(files.size());
    std::error_code error;
    fs::create_directories(root, error);
    if (!fs::is_directory(root, error))
    {
        results.assign(files.size(), failed(kLibraryNotCreated));
        return results;
    }

    FreeNames names(root);
    std::vector<std::pair<std::string, nlohmann::json>> packs;
    for (const auto& [source, pack] : files)
    {
        const auto facts = detail::examine(source);
        if (!facts || !facts->regular)
        {
            results.push_back(failed(kFileGone));
            continue;
        }
        auto loaded = load(source);
        if (loaded.status != LoadResult::kBuilt || loaded.model == nullptr)
        {
            results.push_back(failed(loaded.message.empty() ? kUnreadable : loaded.message));
            continue;
        }

        const auto wanted = leafName(source.filename().string());
        std::string chosen;
        auto copied = Copy::nameTaken;
        // Another program importing into the folder at the same moment may take the chosen name first.
        for (int attempt = 0; attempt < kMaxNameClashes && copied == Copy::nameTaken; ++attempt)
        {
            chosen = names.choose(wanted);
            copied = copyNew(source, root / chosen);
            names.take(chosen);
        }
        if (copied != Copy::done)
        {
            results.push_back(failed(libraryWriteFailure(root, kCopyFailed)));
            continue;
        }

        const auto copy = root / chosen;
        auto entry = entryFrom(chosen, loaded.model->info(), copy);
        entry.importedAt = detail::unixNow();
        writeSidecar(entry);
        if (!pack.empty())
            packs.emplace_back(chosen, pack);
        results.push_back({true, chosen, {}});
    }
    // One write of the state for the whole batch, however many files it brought.
    setMemberKeys("pack", std::move(packs));
    return results;
}

namespace detail
{

Unzipped unzip(const fs::path& archive, const fs::path& scratch, const ZipLimits& limits)
{
    Unzipped result;
    const auto facts = examine(archive);
    if ((facts ? facts->size : 0) > limits.archiveBytes)
    {
        result.error = kZipTooLarge;
        return result;
    }
    juce::ZipFile zip(juceFile(archive));
    const int count = zip.getNumEntries();
    if (count < 1 || count > limits.maxEntries)
    {
        result.error = kZipUnreadable;
        return result;
    }
    std::error_code error;
    fs::create_directories(scratch, error);
    if (!fs::is_directory(scratch, error))
    {
        // Nothing was unpacked yet: the folder the pack is unpacked into cannot be made.
        result.error = folderWriteFailure(scratch.parent_path(), kZipNotUnpacked);
        return result;
    }
    const auto scratchFolder = juceFile(scratch);

    std::uint64_t unpacked = 0;
    std::vector<char> buffer(kCopyBufferBytes);
    for (int i = 0; i < count; ++i)
    {
        const auto* entry = zip.getEntry(i);
        if (entry == nullptr)
            continue;
        // JUCE keeps the stored name's bytes as they are; its text functions step past the end of a name that is
        // not valid UTF-8, so such an entry is passed over before anything looks at its name.
        const char* rawName = entry->filename.toRawUTF8();
        if (!tolvane::isValidUtf8(std::string_view(rawName, std::strlen(rawName))))
            continue;
        const auto name = entry->filename.replaceCharacter('\\', '/');
        if (name.endsWithChar('/') || name.startsWith("__MACOSX/") || entry->isSymbolicLink)
            continue;
        const auto leaf = name.fromLastOccurrenceOf("/", false, false);
        if (leaf.isEmpty() || leaf.startsWithChar('.'))
            continue;
        const auto extension = leaf.fromLastOccurrenceOf(".", true, false);
        if (!leaf.containsChar('.') || !isModelExtension(lowerAscii(extension.toStdString())) ||
            entry->uncompressedSize < 0 || static_cast<std::uint64_t>(entry->uncompressedSize) > limits.entryBytes)
            continue;

        auto target = scratchFolder.getChildFile(leaf);
        const auto stem = leaf.upToLastOccurrenceOf(".", false, false);
        for (int n = 2; target.exists() || target.isSymbolicLink(); ++n)
            target = scratchFolder.getChildFile(stem + " " + juce::String(n) + extension);
        if (!target.getParentDirectory().getFullPathName().equalsIgnoreCase(scratchFolder.getFullPathName()))
            continue;

        std::unique_ptr<juce::InputStream> in(zip.createStreamForEntry(i));
        // Scratch copies last only until the import is done: written plainly, without the sync a file stream adds
        // to every file, and never through a link or over a file that appeared meanwhile.
        const int out = in == nullptr ? -1
                                      : ::open(target.getFullPathName().toRawUTF8(),
                                               O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (out < 0)
        {
            // An entry the reader cannot open is an unpacking failure; a file that cannot be made is a write.
            result.error = in == nullptr ? std::string(kZipNotUnpacked) : folderWriteFailure(scratch, kZipNotUnpacked);
            return result;
        }
        // The archive's own sizes are not trusted: what is actually written is counted and capped.
        std::uint64_t written = 0;
        bool tooLarge = false;
        bool writeFailed = false;
        for (;;)
        {
            const int got = in->read(buffer.data(), static_cast<int>(buffer.size()));
            if (got <= 0)
                break;
            written += static_cast<std::uint64_t>(got);
            if (written > limits.entryBytes || unpacked + written > limits.unpackedBytes)
            {
                tooLarge = true;
                break;
            }
            if (!tolvane::writeAll(out, buffer.data(), static_cast<std::size_t>(got)))
            {
                writeFailed = true;
                break;
            }
        }
        writeFailed = ::close(out) != 0 || writeFailed;
        if (writeFailed || tooLarge)
        {
            target.deleteFile();
            if (writeFailed || unpacked + written > limits.unpackedBytes)
            {
                result.error = writeFailed ? folderWriteFailure(scratch, kZipNotUnpacked) : kZipTooLarge;
                return result;
            }
            continue; // an entry larger than an entry may be is passed over
        }
        unpacked += written;
        result.files.push_back(fs::path(target.getFullPathName().toStdString()));
    }
    return result;
}

ImportBatch importFiles(const Library& library, const std::vector<fs::path>& files, const ZipLimits& limits)
{
    ImportBatch batch;
    batch.requested = static_cast<std::int32_t>(files.size());
    const bool several = batch.requested >= 2;
    const auto scratchBase = library.root.parent_path() / "import";

    // Plain model files are imported together, in runs between archives, so that a choice of many files lists
    // the folder once rather than once per file.
    std::vector<std::pair<fs::path, std::string>> plain;
    const auto importPlain = [&]
    {
        if (plain.empty())
            return;
        const auto results = library.importAll(plain);
        for (std::size_t i = 0; i < results.size(); ++i)
        {
            if (results[i].ok)
                batch.imported.push_back(results[i].name);
            else
                batch.errors.push_back(several ? plain[i].first.filename().string() + ": " + results[i].error
                                               : results[i].error);
        }
        plain.clear();
    };

    for (const auto& file : files)
    {
        const auto fileName = file.filename().string();
        const auto facts = examine(file);
        if (!facts || !facts->regular)
        {
            importPlain();
            batch.errors.push_back(several ? fileName + ": " + kFileGone : kFileGone);
            continue;
        }
        if (!startsWithZipSignature(file))
        {
            plain.emplace_back(file, std::string());
            continue;
        }
        importPlain();

        // Nothing of a pack could come in: it is not unpacked only to be refused file by file.
        if (refusesWrites(library.root))
        {
            batch.errors.push_back(fileName + ": " + cannotWriteLibrary(library.root));
            continue;
        }
        const auto scratch = scratchBase / juce::Uuid().toString().toStdString();
        auto unzipped = unzip(file, scratch, limits);
        if (!unzipped.error.empty())
            batch.errors.push_back(fileName + ": " + unzipped.error);
        else if (unzipped.files.empty())
            batch.errors.push_back(fileName + ": " + kZipEmpty);

        std::stable_sort(unzipped.files.begin(), unzipped.files.end(),
                         [](const fs::path& a, const fs::path& b)
                         {
                             return juce::String::fromUTF8(a.filename().c_str())
                                        .compareNatural(juce::String::fromUTF8(b.filename().c_str()), false) < 0;
                         });
        // The whole archive is one import: one listing of the folder and one write of the state file.
        const auto pack = splitExtension(fileName).first;
        std::vector<std::pair<fs::path, std::string>> members;
        members.reserve(unzipped.files.size());
        for (const auto& unpacked : unzipped.files)
            members.emplace_back(unpacked, pack);
        const auto results = library.importAll(members);
        for (std::size_t i = 0; i < results.size(); ++i)
        {
            if (results[i].ok)
                batch.imported.push_back(results[i].name);
            else
                batch.errors.push_back(members[i].first.filename().string() + ": " + results[i].error);
        }
        std::error_code ignored;
        fs::remove_all(scratch, ignored);
    }
    importPlain();

    // Removes the scratch folder only when nothing else (another import under way) is in it.
    std::error_code ignored;
    if (fs::is_directory(fs::symlink_status(scratchBase, ignored)) && fs::is_empty(scratchBase, ignored))
        fs::remove(scratchBase, ignored);
    return batch;
}

} // namespace detail

ImportBatch importFiles(const Library& library, const juce::Array<juce::File>& files)
{
    std::vector<fs::path> paths;
    for (const auto& file : files)
        paths.emplace_back(file.getFullPathName().toStdString());
    return detail::importFiles(library, paths, {});
}

} // namespace vantrel
