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

bool readCommon(io::ByteSource& source, const io::Chunk& chunk, AiffFields& fields, std::string& error)
{
    if (chunk.size < 18 || chunk.size > chunk.available)
    {
        error = "The AIFF file's format description is damaged.";
        return false;
    }
    unsigned char comm[22] = {};
    if (!source.read(chunk.bodyOffset, comm, std::min<std::size_t>(chunk.size, sizeof comm)))
    {
        error = "The AIFF file could not be read.";
        return false;
    }
    fields.channels = static_cast<std::int16_t>(readU16Be(comm));
    fields.frames = readU32Be(comm + 2);
    fields.bits = static_cast<std::int16_t>(readU16Be(comm + 6));
    fields.rate = extendedToDouble(comm + 8);
    if (chunk.size >= 22)
    {
        std::memcpy(fields.compression, comm + 18, 4);
        fields.compression[4] = 0;
    }
    fields.haveCommon = true;
    return true;
}

bool readSound(io::ByteSource& source, const io::Chunk& chunk, AiffFields& fields, std::string& error)
{
    unsigned char head[4];
    if (chunk.size < 8 || chunk.available < 8 || !source.read(chunk.bodyOffset, head, 4))
    {
        error = "The AIFF file's sound data is damaged.";
        return false;
    }
    const std::uint64_t body = std::min<std::uint64_t>(chunk.size, chunk.available);
    const std::uint64_t offset = readU32Be(head);
    fields.dataOffset = chunk.bodyOffset + 8 + offset;
    // A truncated final chunk still yields the frames that are there.
    fields.dataBytes = body >= 8 + offset ? body - 8 - offset : 0;
    fields.haveSound = true;
    return true;
}
} // namespace

bool readAiffFields(const std::filesystem::path& file, AiffFields& fields, std::string& error)
{
    fields = {};
    io::FileSource source;
    if (!source.open(file, error, "AIFF"))
        return false;
    return readAiffFields(source, fields, error);
}

bool readAiffFields(io::ByteSource& source, AiffFields& fields, std::string& error)
{
    fields = {};
    const std::uint64_t size = source.size();
    unsigned char form[12];
    if (size < 12 || !source.read(0, form, 12) || std::memcmp(form, "FORM", 4) != 0 ||
        (std::memcmp(form + 8, "AIFF", 4) != 0 && std::memcmp(form + 8, "AIFC", 4) != 0))
    {
        error = "The file is not an AIFF file.";
        return false;
    }
    fields.aifc = std::memcmp(form + 8, "AIFC", 4) == 0;

    const bool walked =
        io::walkChunks(source, 12, true, "AIFF", error,
                       [&](const io::Chunk& chunk)
                       {
                           if (std::memcmp(chunk.id, "COMM", 4) == 0)
                           {
                               if (!readCommon(source, chunk, fields, error))
                                   return io::ChunkStep::fail;
                           }
                           else if (std::memcmp(chunk.id, "SSND", 4) == 0)
                           {
                               if (!readSound(source, chunk, fields, error))
                                   return io::ChunkStep::fail;
                           }
                           return fields.haveCommon && fields.haveSound ? io::ChunkStep::stop : io::ChunkStep::next;
                       });
    if (!walked)
        return false;
    error.clear();
    return true;
}

} // namespace neural
