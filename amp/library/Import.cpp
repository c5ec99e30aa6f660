#include "amp/library/Import.h"

#include "amp/library/LibraryFiles.h"
#include "framework/text/Utf8.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <string_view>
#include <system_error>

namespace vantrel
{

namespace fs = std::filesystem;

namespace
{

constexpr int kMaxNumberedName = 9999;
constexpr int kCopyBufferBytes = 16384;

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

/** Copies `source` to `target`, which must not exist yet: the copy never overwrites, even when another process
    takes the same name at the same moment. A partial copy is removed. */
bool copyNew(const fs::path& source, const fs::path& target)
{
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0)
    {
        ::close(in);
        return false;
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
        for (ssize_t done = 0; ok && done < got;)
        {
            const auto put = ::write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            ok = put > 0;
            done += put > 0 ? put : 0;
        }
        if (!ok)
            break;
    }
    ::close(in);
    ok = ::close(out) == 0 && ok;
    if (!ok)
        ::unlink(target.c_str());
    return ok;
}

/** The name's leaf: the text after its last slash or backslash, "capture" when that is empty or a dot name. */
std::string leafName(const std::string& name)
{
    const auto slash = name.find_last_of("/\\");
    auto leaf = slash == std::string::npos ? name : name.substr(slash + 1);
    return leaf.empty() || leaf == "." || leaf == ".." ? "capture" : leaf;
}

bool startsWithZipSignature(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::array<char, 4> head{};
    return in.read(head.data(), head.size()) && head == std::array<char, 4>{'P', 'K', '\x03', '\x04'};
}

} // namespace

ImportResult Library::import(const fs::path& source, const std::string& pack) const
{
    std::error_code error;
    fs::create_directories(root, error);
    if (!fs::is_directory(root, error))
        return failed(kLibraryNotCreated);
    const auto facts = detail::examine(source);
    if (!facts || !facts->regular)
        return failed(kFileGone);

    auto loaded = load(source);
    if (loaded.status != LoadResult::kBuilt || loaded.model == nullptr)
        return failed(loaded.message.empty() ? kUnreadable : loaded.message);

    // A name is taken by anything already there, and also when the library would read the file as something
    // else: the state file, the picture folder or a sidecar, or when a model file sits where its sidecar goes.
    const auto taken = [this](const std::string& candidate)
    {
        std::error_code ignored;
        if (fs::exists(fs::symlink_status(root / candidate, ignored)) || detail::isReservedName(candidate) ||
            detail::isSidecarName(candidate))
            return true;
        const auto sidecar = detail::readJsonFile(sidecarPath(root / candidate));
        return sidecar && detail::looksLikeModel(*sidecar);
    };
    const auto wanted = leafName(source.filename().string());
    auto chosen = wanted;
    if (taken(chosen))
    {
        const auto [stem, extension] = detail::splitExtension(wanted);
        chosen = wanted + ".copy";
        for (int n = 2; n <= kMaxNumberedName; ++n)
        {
            auto numbered = stem + " (" + std::to_string(n) + ")" + extension;
            if (!taken(numbered))
            {
                chosen = std::move(numbered);
                break;
            }
        }
    }

    const auto copy = root / chosen;
    if (!copyNew(source, copy))
        return failed(kCopyFailed);

    auto entry = entryFrom(chosen, loaded.model->info(), copy);
    entry.importedAt = detail::unixNow();
    writeSidecar(entry);
    if (!pack.empty())
        setMemberKey(chosen, "pack", pack);
    return {true, chosen, {}};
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
        auto out = std::make_unique<juce::FileOutputStream>(target, kCopyBufferBytes);
        if (in == nullptr || out->failedToOpen())
        {
            out.reset();
            target.deleteFile();
            result.error = kZipNotUnpacked;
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
            if (!out->write(buffer.data(), static_cast<std::size_t>(got)))
            {
                writeFailed = true;
                break;
            }
        }
        out->flush();
        writeFailed = writeFailed || out->getStatus().failed();
        out.reset();
        if (writeFailed || tooLarge)
        {
            target.deleteFile();
            if (writeFailed || unpacked + written > limits.unpackedBytes)
            {
                result.error = writeFailed ? kZipNotUnpacked : kZipTooLarge;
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

    for (const auto& file : files)
    {
        const auto fileName = file.filename().string();
        const auto facts = examine(file);
        if (!facts || !facts->regular)
        {
            batch.errors.push_back(several ? fileName + ": " + kFileGone : kFileGone);
            continue;
        }
        if (!startsWithZipSignature(file))
        {
            const auto result = library.import(file, {});
            if (result.ok)
                batch.imported.push_back(result.name);
            else
                batch.errors.push_back(several ? fileName + ": " + result.error : result.error);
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
        const auto pack = splitExtension(fileName).first;
        for (const auto& unpacked : unzipped.files)
        {
            const auto result = library.import(unpacked, pack);
            if (result.ok)
                batch.imported.push_back(result.name);
            else
                batch.errors.push_back(unpacked.filename().string() + ": " + result.error);
        }
        std::error_code ignored;
        fs::remove_all(scratch, ignored);
    }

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
