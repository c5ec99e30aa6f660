#include "framework/platform/SafeFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <mutex>
#include <random>
#include <set>
#include <system_error>

namespace tolvane
{

namespace fs = std::filesystem;

namespace
{

constexpr int kNameAttempts = 100;
constexpr std::size_t kSuffixLength = 12;

/** A random suffix of 12 letters and digits for a temporary file's name. */
std::string randomSuffix()
{
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator{std::random_device{}() ^
                                           static_cast<std::uint64_t>(
                                               std::chrono::steady_clock::now().time_since_epoch().count())};
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof(kAlphabet)) - 2);
    std::string suffix(kSuffixLength, 'x');
    for (auto& c : suffix)
        c = kAlphabet[pick(generator)];
    return suffix;
}

/** When this program started (the framework is loaded with it). */
const std::time_t kProgramStart = std::time(nullptr);

/** How much older than this program a temporary must be before it counts as left behind: a writer holds its
    temporary for the moments of one write, and another program writing into the same folder just as this one
    starts must not lose its copy. */
constexpr std::time_t kLeftBehindMargin = 10;

/** Whether `name` is one of the temporary names `replaceFileAtomically` makes: ".<name>.tmp-<12 letters or
    digits>". */
bool isTemporaryName(const std::string& name)
{
    static constexpr char kMarker[] = ".tmp-";
    const std::size_t marker = sizeof(kMarker) - 1;
    if (name.size() < 1 + marker + kSuffixLength || name.front() != '.')
        return false;
    const auto suffix = name.size() - kSuffixLength;
    if (name.compare(suffix - marker, marker, kMarker) != 0)
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(suffix), name.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

/** Removes the temporaries a killed writer left in `folder`: regular files of our temporary naming last written
    well before this program started, so no writer (this program or another sharing the folder) is still at
    work on them. Newer ones are left alone. A folder is swept once per run: nothing left behind later can be
    older than this program. */
void sweepLeftBehind(const fs::path& folder)
{
    static std::mutex lock;
    static std::set<std::string> swept;
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (!swept.insert(folder.lexically_normal().string()).second)
            return;
    }
    std::error_code error;
    for (fs::directory_iterator item(folder, error), end; !error && item != end; item.increment(error))
    {
        const auto path = item->path();
        if (!isTemporaryName(path.filename().string()))
            continue;
        struct stat info = {};
        // lstat: a link of that name is nobody's temporary, and is never followed.
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            info.st_mtime < kProgramStart - kLeftBehindMargin)
            ::unlink(path.c_str());
    }
}

} // namespace

bool writeAll(int fd, const char* bytes, std::size_t length)
{
    while (length > 0)
    {
        const auto put = ::write(fd, bytes, length);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        bytes += put;
        length -= static_cast<std::size_t>(put);
    }
    return true;
}

bool replaceFileAtomically(const fs::path& target, const void* bytes, std::size_t length, mode_t mode)
{
    if (target.filename().empty() || (bytes == nullptr && length > 0))
        return false;
    const auto folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::error_code error;
    fs::create_directories(folder, error);
    if (!fs::is_directory(folder, error))
        return false;

    // A name of our own, created exclusively: nobody else writes into it, and no link planted under a
    // predictable name is followed.
    // The target's name, shortened so that the temporary name stays within the file system's limit.
    const auto stem = target.filename().string().substr(0, 160);
    fs::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt)
    {
        // Hidden, so that folder scans pass it over.
        std::string name = stem.front() == '.' ? std::string() : std::string(1, '.');
        name.append(stem).append(".tmp-").append(randomSuffix());
        temporary = folder / name;
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;

    bool ok = writeAll(fd, static_cast<const char*>(bytes), length);
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    // A rename within the folder: the target is either the old file or the whole new one.
    if (ok && ::rename(temporary.c_str(), target.c_str()) == 0)
    {
        sweepLeftBehind(folder);
        return true;
    }
    ::unlink(temporary.c_str());
    return false;
}

bool replaceFileAtomically(const juce::File& target, const juce::String& text, int fileMode)
{
    const char* utf8 = text.toRawUTF8();
    const auto mode = fileMode == kDefaultFileMode ? mode_t(0644) : static_cast<mode_t>(fileMode);
    return replaceFileAtomically(fs::path(target.getFullPathName().toStdString()), utf8,
                                 text.getNumBytesAsUTF8(), mode);
}

fs::path FileLock::lockPathFor(const fs::path& target)
{
    auto lock = target;
    lock += ".lock";
    return lock;
}

int openLockFile(const fs::path& path, mode_t mode, struct stat* info)
{
    const int opened = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, mode);
    if (opened < 0)
        return -1;
    struct stat status = {};
    if (::fstat(opened, &status) != 0 || !S_ISREG(status.st_mode))
    {
        ::close(opened);
        return -1;
    }
    if (info != nullptr)
        *info = status;
    return opened;
}

FileLock::FileLock(const fs::path& target)
{
    const auto path = lockPathFor(target);
    std::error_code error;
    if (!path.parent_path().empty())
        fs::create_directories(path.parent_path(), error);
    const int opened = openLockFile(path, 0644);
    if (opened < 0)
        return;

    // A blocking wait: the kernel wakes a waiter as soon as the holder lets go, so two programs changing the
    // file over and over take turns. A holder keeps the lock only for one read-modify-write.
    for (;;)
    {
        if (::flock(opened, LOCK_EX) == 0)
        {
            fd = opened;
            return;
        }
        if (errno != EINTR)
            break;
    }
    ::close(opened);
}

FileLock::~FileLock()
{
    if (fd < 0)
        return;
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

juce::File moveAsideBroken(const juce::File& file)
{
    const auto base = file.getFileName() + ".broken-" + juce::String(juce::Time::currentTimeMillis() / 1000);

    // Never over an earlier copy (moveFileTo would delete it): a second one within the second gets a number.
    auto aside = file.getSiblingFile(base);
    for (int n = 2; aside.exists() && n < 100; ++n)
        aside = file.getSiblingFile(base + "-" + juce::String(n));

    if (aside.exists() || !file.moveFileTo(aside))
        return {};
    return aside;
}

} // namespace tolvane
