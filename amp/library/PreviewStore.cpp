#include "amp/library/PreviewStore.h"

#include "amp/library/Library.h"

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <system_error>

namespace vantrel
{

namespace fs = std::filesystem;

namespace
{

constexpr int kMaxPreviewFolders = 99999;
constexpr std::int64_t kStrayAgeSeconds = 86400;

enum class Liveness
{
    alive,
    gone,
    unmarked
};

/** Whether the instance folder `entry` belongs to a running instance. The entry itself and its marker are
    examined without following links: a link is never taken for an instance. */
Liveness livenessOf(const fs::path& entry)
{
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(entry, error)))
        return Liveness::unmarked;
    const auto marker = entry / ".alive";
    if (!fs::is_regular_file(fs::symlink_status(marker, error)))
        return Liveness::unmarked;
    const int fd = ::open(marker.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return Liveness::unmarked;
    Liveness liveness = Liveness::alive;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
    {
        ::flock(fd, LOCK_UN);
        liveness = Liveness::gone;
    }
    ::close(fd);
    return liveness;
}

} // namespace

PreviewStore::PreviewStore() : PreviewStore(vantrelLibraryRoot().parent_path()) {}

PreviewStore::PreviewStore(fs::path parent) : root(std::move(parent))
{
    dir = base() / juce::Uuid().toString().toStdString();
}

PreviewStore::~PreviewStore()
{
    release();
}

fs::path PreviewStore::base() const
{
    return root / "t3k_preview";
}

void PreviewStore::sweep() const
{
    const auto shared = base();
    std::error_code error;
    if (!fs::is_directory(shared, error))
        return;
    const auto now = std::chrono::system_clock::now();
    for (fs::directory_iterator it(shared, error), end; !error && it != end; it.increment(error))
    {
        const auto entry = it->path();
        if (entry == dir)
            continue;
        std::error_code ignored;
        switch (livenessOf(entry))
        {
        case Liveness::alive:
            break;
        case Liveness::gone:
            fs::remove_all(entry, ignored);
            break;
        case Liveness::unmarked:
        {
            // The entry's own time: a link's, not its target's.
            struct stat info = {};
            if (::lstat(entry.c_str(), &info) != 0)
                break;
            const auto age = std::chrono::duration_cast<std::chrono::seconds>(
                                 now - std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec))
                                 .count();
            // remove_all removes a link itself, never what it points to.
            if (age >= kStrayAgeSeconds)
                fs::remove_all(entry, ignored);
            break;
        }
        }
    }
}

void PreviewStore::claim()
{
    if (lockFd != -1)
        return;
    std::error_code error;
    fs::create_directories(dir, error);
    const int fd = ::open((dir / ".alive").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        ::close(fd);
        return;
    }
    lockFd = fd;
}

fs::path PreviewStore::slotDir(Slot slot) const
{
    return dir / std::to_string(static_cast<int>(slot));
}

fs::path PreviewStore::newPreviewFolder(Slot slot)
{
    const auto slotFolder = slotDir(slot);
    std::error_code error;
    fs::create_directories(slotFolder, error);
    if (!fs::is_directory(slotFolder, error))
        return {};
    for (int n = 1; n <= kMaxPreviewFolders; ++n)
    {
        const auto candidate = slotFolder / std::to_string(n);
        const auto status = fs::symlink_status(candidate, error);
        if (status.type() != fs::file_type::not_found && status.type() != fs::file_type::none)
            continue;
        return fs::create_directory(candidate, error) ? candidate : fs::path();
    }
    return {};
}

void PreviewStore::prune(Slot slot, const fs::path& keep) const
{
    const auto slotFolder = slotDir(slot);
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(slotFolder, error)))
        return;
    const auto keepDir = keep.empty() ? fs::path() : keep.parent_path();
    for (fs::directory_iterator it(slotFolder, error), end; !error && it != end; it.increment(error))
    {
        std::error_code ignored;
        if (keepDir.empty() || it->path() != keepDir)
            fs::remove_all(it->path(), ignored);
    }
    if (keep.empty())
        fs::remove_all(slotFolder, error);
}

void PreviewStore::release()
{
    if (lockFd == -1)
        return;
    ::flock(lockFd, LOCK_UN);
    ::close(lockFd);
    lockFd = -1;
}

void PreviewStore::close()
{
    release();
    std::error_code error;
    fs::remove_all(dir, error);
    // Removes the shared parent only when no other instance has anything in it.
    fs::remove(base(), error);
}

} // namespace vantrel
