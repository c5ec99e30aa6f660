#include "amp/library/WriteRefusal.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace vantrel
{

bool refusesWrites(const std::filesystem::path& folder)
{
    // A folder not made yet is made inside the nearest one that exists: that one decides.
    auto existing = folder;
    std::error_code error;
    while (!std::filesystem::exists(std::filesystem::symlink_status(existing, error)) && existing.has_relative_path() &&
           existing.has_parent_path() && existing.parent_path() != existing)
        existing = existing.parent_path();

    static std::atomic<unsigned> counter{0};
    const auto probe =
        existing / (".vantrel-write-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
    {
        ::close(fd);
        ::unlink(probe.c_str());
        return false;
    }
    const int code = errno;
    return code == EACCES || code == EPERM || code == EROFS || code == ENOTDIR;
}

std::string cannotWriteLibrary(const std::filesystem::path& folder)
{
    return "Vantrel cannot write to the library folder " + folder.string() + ".";
}

std::string cannotWriteFolder(const std::filesystem::path& folder)
{
    return "Vantrel cannot write to the folder " + folder.string() + ".";
}

std::string libraryWriteFailure(const std::filesystem::path& folder, std::string otherwise)
{
    return refusesWrites(folder) ? cannotWriteLibrary(folder) : std::move(otherwise);
}

std::string folderWriteFailure(const std::filesystem::path& folder, std::string otherwise)
{
    return refusesWrites(folder) ? cannotWriteFolder(folder) : std::move(otherwise);
}

} // namespace vantrel
