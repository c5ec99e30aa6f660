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

/** What a chunk visitor tells the walk: go on to the next chunk, stop here (done), or fail (the visitor set the
    error). */
enum class ChunkStep
{
    next,
    stop,
    fail
};

/** One chunk header as the walk found it. */
struct Chunk
{
    /** The four-letter chunk id. */
    const unsigned char* id;
    /** The size the header states. */
    std::uint32_t size;
    /** Where the chunk's body begins. */
    std::uint64_t bodyOffset;
    /** The bytes the file holds from there on. */
    std::uint64_t available;
};

/** Real files hold a handful of chunks; a file of millions of tiny ones is not walked to its end. */
inline constexpr int kMaxChunks = 10000;

/** Walks the chunk list of a RIFF (little-endian sizes) or IFF (big-endian sizes) file from `pos`, calling
    `visit(const Chunk&)` for every chunk header the file holds whole; chunks are padded to an even size, and a
    chunk reaching past the end of the file ends the walk. False with a sentence naming the file as `kind` when a
    header cannot be read or there are more than kMaxChunks chunks, and when the visitor fails. */
template <typename Visit>
bool walkChunks (ByteSource& source, std::uint64_t pos, bool bigEndian, const std::string& kind, std::string& error,
                 Visit&& visit)
{
    const std::uint64_t size = source.size();
    for (int chunks = 0; pos + 8 <= size; ++chunks)
    {
        if (chunks == kMaxChunks)
        {
            error = "The " + kind + " file's layout is damaged.";
            return false;
        }
        unsigned char header[8];
        if (! source.read (pos, header, 8))
        {
            error = "The " + kind + " file could not be read.";
            return false;
        }
        const unsigned char* p = header + 4;
        const std::uint32_t chunkSize =
            bigEndian ? ((std::uint32_t) p[0] << 24) | ((std::uint32_t) p[1] << 16) | ((std::uint32_t) p[2] << 8) | p[3]
                      : ((std::uint32_t) p[3] << 24) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[1] << 8) | p[0];
        const ChunkStep step = visit (Chunk { header, chunkSize, pos + 8, size - pos - 8 });
        if (step == ChunkStep::fail)
            return false;
        if (step == ChunkStep::stop)
            break;
        const std::uint64_t advance = 8 + (std::uint64_t) chunkSize + (chunkSize & 1u);
        if (advance > size - pos)
            break;
        pos += advance;
    }
    return true;
}

} // namespace neural::io
