#include "neural/audio/AiffFile.h"

#include "neural/audio/ByteSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace neural
{
namespace
{
std::uint16_t readU16Be(const unsigned char* p)
{
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::uint32_t readU32Be(const unsigned char* p)
{
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

/** An 80-bit IEEE extended number (sign, 15-bit exponent, 64-bit mantissa with its integer bit); 0 for one that
    is negative, zero, infinite or not a number. */
double extendedToDouble(const unsigned char* p)
{
    const int exponent = ((p[0] & 0x7F) << 8) | p[1];
    std::uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i)
        mantissa = (mantissa << 8) | p[2 + i];
    if ((p[0] & 0x80) != 0 || exponent == 0 || exponent == 0x7FFF || mantissa == 0)
        return 0.0;
    const double value = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
    return std::isfinite(value) ? value : 0.0;
}

/** Real files hold a handful of chunks; a file of millions of tiny ones is not walked to its end. */
constexpr int kMaxChunks = 10000;
} // namespace

bool readAiffFields(const std::filesystem::path& file, AiffFields& fields, std::string& error)
{
    fields = {};
    io::FileSource source;
    if (!source.open(file, error, "AIFF"))
        return false;
    const std::uint64_t size = source.size();
    unsigned char form[12];
    if (size < 12 || !source.read(0, form, 12) || std::memcmp(form, "FORM", 4) != 0 ||
        (std::memcmp(form + 8, "AIFF", 4) != 0 && std::memcmp(form + 8, "AIFC", 4) != 0))
    {
        error = "The file is not an AIFF file.";
        return false;
    }
    fields.aifc = std::memcmp(form + 8, "AIFC", 4) == 0;

    std::uint64_t pos = 12;
    for (int chunks = 0; pos + 8 <= size; ++chunks)
    {
        if (chunks == kMaxChunks)
        {
            error = "The AIFF file's layout is damaged.";
            return false;
        }
        unsigned char chunk[8];
        if (!source.read(pos, chunk, 8))
        {
            error = "The AIFF file could not be read.";
            return false;
        }
        const std::uint32_t chunkSize = readU32Be(chunk + 4);
        const std::uint64_t available = size - pos - 8;

        if (std::memcmp(chunk, "COMM", 4) == 0)
        {
            if (chunkSize < 18 || chunkSize > available)
            {
                error = "The AIFF file's format description is damaged.";
                return false;
            }
            unsigned char comm[22] = {};
            if (!source.read(pos + 8, comm, std::min<std::size_t>(chunkSize, sizeof comm)))
            {
                error = "The AIFF file could not be read.";
                return false;
            }
            fields.channels = static_cast<std::int16_t>(readU16Be(comm));
            fields.frames = readU32Be(comm + 2);
            fields.bits = static_cast<std::int16_t>(readU16Be(comm + 6));
            fields.rate = extendedToDouble(comm + 8);
            if (chunkSize >= 22)
            {
                std::memcpy(fields.compression, comm + 18, 4);
                fields.compression[4] = 0;
            }
            fields.haveCommon = true;
        }
        else if (std::memcmp(chunk, "SSND", 4) == 0)
        {
            unsigned char head[4];
            if (chunkSize < 8 || available < 8 || !source.read(pos + 8, head, 4))
            {
                error = "The AIFF file's sound data is damaged.";
                return false;
            }
            const std::uint64_t body = std::min<std::uint64_t>(chunkSize, available);
            const std::uint64_t offset = readU32Be(head);
            fields.dataOffset = pos + 16 + offset;
            // A truncated final chunk still yields the frames that are there.
            fields.dataBytes = body >= 8 + offset ? body - 8 - offset : 0;
            fields.haveSound = true;
        }
        if (fields.haveCommon && fields.haveSound)
            break;
        // Chunks are padded to an even size.
        const std::uint64_t advance = 8 + static_cast<std::uint64_t>(chunkSize) + (chunkSize & 1u);
        if (advance > size - pos)
            break;
        pos += advance;
    }
    error.clear();
    return true;
}

} // namespace neural
