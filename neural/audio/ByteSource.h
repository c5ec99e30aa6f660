#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

/** The byte sources the audio file readers share: a file's header is read at given offsets, never as a whole. */
namespace neural::io
{
/** Where the bytes of an audio file come from: memory, or an open regular file read in pieces. */
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const noexcept = 0;
    /** Reads exactly `count` bytes at `offset`; false when they are not all there. */
    virtual bool read (std::uint64_t offset, void* into, std::size_t count) = 0;
};

class MemorySource final : public ByteSource
{
public:
    MemorySource (const void* data, std::size_t length) : bytes (static_cast<const unsigned char*> (data)), length (length) {}

    std::uint64_t size() const noexcept override { return bytes == nullptr ? 0 : length; }

    bool read (std::uint64_t offset, void* into, std::size_t count) override
    {
        if (offset > size() || count > size() - offset)
            return false;
        std::memcpy (into, bytes + offset, count);
        return true;
    }

private:
    const unsigned char* bytes;
    std::size_t length;
};

/** A regular file, opened without waiting (a named pipe is refused at once, never waited on). */
class FileSource final : public ByteSource
{
public:
    ~FileSource() override
    {
        if (fd >= 0)
            ::close (fd);
    }

    /** Opens `file`; false with a sentence (naming the file as `kind`, "The WAV file ...") when it cannot be
        opened or is anything but a regular file. */
    bool open (const std::filesystem::path& file, std::string& error, const std::string& kind = "WAV")
    {
        fd = ::open (file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
        {
            error = "The " + kind + " file could not be opened.";
            return false;
        }
        struct stat info = {};
        if (::fstat (fd, &info) != 0)
        {
            error = "The " + kind + " file could not be read.";
            return false;
        }
        if (! S_ISREG (info.st_mode))
        {
            error = "The " + kind + " file is not a regular file (a folder, a pipe or a device), so it is not read.";
            return false;
        }
        length = info.st_size > 0 ? (std::uint64_t) info.st_size : 0;
        return true;
    }

    std::uint64_t size() const noexcept override { return length; }

    bool read (std::uint64_t offset, void* into, std::size_t count) override
    {
        if (offset > length || count > length - offset)
            return false;
        auto* out = static_cast<char*> (into);
        while (count > 0)
        {
            const auto got = ::pread (fd, out, count, (off_t) offset);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            out += got;
            offset += (std::uint64_t) got;
            count -= (std::size_t) got;
        }
        return true;
    }

private:
    int fd = -1;
    std::uint64_t length = 0;
};

} // namespace neural::io
