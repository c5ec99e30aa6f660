#include "framework/text/RegularFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tolvane
{

std::optional<std::string> readRegularFile(const std::filesystem::path& path, struct stat* status, std::size_t maxBytes)
{
    // Without O_NONBLOCK, opening a named pipe waits until something writes into it: forever, in a scan.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info = {};
    if (::fstat(fd, &info) != 0)
    {
        ::close(fd);
        return std::nullopt;
    }
    if (status != nullptr)
        *status = info;
    if (!S_ISREG(info.st_mode) || info.st_size < 0 || static_cast<std::uintmax_t>(info.st_size) > maxBytes)
    {
        ::close(fd);
        return std::nullopt;
    }

    // The stated size only decides whether to try; the text grows with what is read (a file may grow or shrink
    // while it is read, and the cap holds either way).
    std::string text;
    constexpr std::size_t kStep = 65536;
    bool ok = true;
    for (;;)
    {
        const auto before = text.size();
        // One byte past the cap is enough to tell a file that is too large.
        const auto left = maxBytes - before;
        const auto room = left >= kStep ? kStep : left + 1;
        text.resize(before + room);
        const auto got = ::read(fd, text.data() + before, room);
        if (got < 0 && errno == EINTR)
        {
            text.resize(before);
            continue;
        }
        text.resize(before + static_cast<std::size_t>(got > 0 ? got : 0));
        if (got < 0 || text.size() > maxBytes)
            ok = false;
        if (got <= 0 || !ok)
            break;
    }
    ::close(fd);
    if (!ok)
        return std::nullopt;
    text.shrink_to_fit();
    return text;
}

bool isRegularFile(const std::filesystem::path& path)
{
    struct stat info = {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace tolvane
