#include "neural/audio/WavFile.h"

#include "neural/audio/ByteSource.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <new>

namespace neural
{
namespace
{
constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
constexpr int kMaxChannels = 64;

std::uint16_t readU16 (const unsigned char* p) { return (std::uint16_t) (p[0] | (p[1] << 8)); }

std::uint32_t readU32 (const unsigned char* p)
{
    return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16)
           | ((std::uint32_t) p[3] << 24);
}

void writeU16 (std::string& s, std::uint16_t v)
{
    s.push_back ((char) (v & 0xFF));
    s.push_back ((char) (v >> 8));
}

void writeU32 (std::string& s, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s.push_back ((char) ((v >> (8 * i)) & 0xFF));
}

float decodeSample (const unsigned char* p, std::uint16_t format, int bits)
{
    if (format == kFormatFloat)
    {
        if (bits == 32)
        {
            float f;
            std::uint32_t u = readU32 (p);
            std::memcpy (&f, &u, 4);
            return f;
        }
        std::uint64_t u = (std::uint64_t) readU32 (p) | ((std::uint64_t) readU32 (p + 4) << 32);
        double d;
        std::memcpy (&d, &u, 8);
        return (float) d;
    }
    switch (bits)
    {
        case 16: return (float) (std::int16_t) readU16 (p) / 32768.0f;
        case 24:
        {
            std::int32_t v = (std::int32_t) ((std::uint32_t) p[0] << 8 | (std::uint32_t) p[1] << 16
                                             | (std::uint32_t) p[2] << 24)
                             >> 8;
            return (float) v / 8388608.0f;
        }
        default: return (float) ((double) (std::int32_t) readU32 (p) / 2147483648.0);
    }
}
} // namespace

std::vector<float> WavData::channel (int index) const
{
    std::vector<float> result;
    if (index < 0 || index >= channels)
        return result;
    const auto n = frames();
    result.resize (n);
    for (std::size_t i = 0; i < n; ++i)
        result[i] = samples[i * (std::size_t) channels + (std::size_t) index];
    return result;
}

namespace
{
using io::ByteSource;
using io::FileSource;
using io::MemorySource;

/** What the chunks of a WAV file say, checked: the sample format and where the samples lie. */
struct Layout
{
    WavHeader header;
    std::uint16_t format = 0;
    int blockAlign = 0;
    std::uint64_t dataOffset = 0;
};

/** Walks the chunk list up to the audio data (never the samples) and takes the format description as stated. */
bool readFields (ByteSource& source, WavFields& fields, std::string& error)
{
    fields = {};
    const std::uint64_t size = source.size();
    unsigned char riff[12];
    if (size < 12 || ! source.read (0, riff, 12) || std::memcmp (riff, "RIFF", 4) != 0
        || std::memcmp (riff + 8, "WAVE", 4) != 0)
    {
        error = "The file is not a WAV file.";
        return false;
    }

    return io::walkChunks (source, 12, false, "WAV", error, [&] (const io::Chunk& chunk)
    {
        const std::uint32_t chunkSize = chunk.size;
        const std::uint64_t available = chunk.available;
        const std::uint64_t body = chunkSize <= available ? chunkSize : available;

        if (std::memcmp (chunk.id, "fmt ", 4) == 0)
        {
            if (chunkSize < 16 || chunkSize > available)
            {
                error = "The WAV file's format description is damaged.";
                return io::ChunkStep::fail;
            }
            unsigned char fmt[40] = {};
            if (! source.read (chunk.bodyOffset, fmt, (std::size_t) std::min<std::uint32_t> (chunkSize, 40)))
            {
                error = "The WAV file could not be read.";
                return io::ChunkStep::fail;
            }
            fields.format = readU16 (fmt);
            fields.channels = readU16 (fmt + 2);
            fields.rate = readU32 (fmt + 4);
            fields.blockAlign = readU16 (fmt + 12);
            fields.bits = readU16 (fmt + 14);
            if (fields.format == kFormatExtensible)
            {
                if (chunkSize < 40)
                {
                    error = "The WAV file's format description is damaged.";
                    return io::ChunkStep::fail;
                }
                // The sub-format GUID begins with the plain format tag.
                fields.format = readU16 (fmt + 24);
            }
            fields.haveFormat = true;
        }
        else if (std::memcmp (chunk.id, "data", 4) == 0)
        {
            fields.dataOffset = chunk.bodyOffset;
            // A truncated final chunk still yields the frames that are there.
            fields.dataBytes = body;
            fields.haveData = true;
            if (fields.haveFormat)
                return io::ChunkStep::stop;
        }
        return io::ChunkStep::next;
    });
}

/** Reads the chunk list up to the audio data (never the samples) and checks the format description. */
bool readLayout (ByteSource& source, Layout& layout, std::string& error)
{
    WavFields fields;
    if (! readFields (source, fields, error))
        return false;
    const bool haveFormat = fields.haveFormat, haveData = fields.haveData;
    const std::uint16_t format = fields.format;
    const int channels = fields.channels, bits = fields.bits, blockAlign = fields.blockAlign;
    const std::uint32_t rate = fields.rate;
    const std::uint64_t dataOffset = fields.dataOffset, dataBytes = fields.dataBytes;

    if (! haveFormat)
    {
        error = "The WAV file has no format description.";
        return false;
    }
    if (format != kFormatPcm && format != kFormatFloat)
    {
        error = "The WAV file uses a sample format that is not supported (only PCM and float are).";
        return false;
    }
    const bool bitsOk = format == kFormatPcm ? (bits == 16 || bits == 24 || bits == 32) : (bits == 32 || bits == 64);
    if (! bitsOk)
    {
        error = "The WAV file's sample size of " + std::to_string (bits) + " bits is not supported.";
        return false;
    }
    if (channels < 1 || channels > kMaxChannels || blockAlign != channels * (bits / 8))
    {
        error = "The WAV file's channel layout is damaged or not supported.";
        return false;
    }
    if (rate == 0 || rate > 1536000)
    {
        error = "The WAV file's sample rate is not valid.";
        return false;
    }
    if (! haveData)
    {
        error = "The WAV file has no audio data.";
        return false;
    }

    layout.format = format;
    layout.blockAlign = blockAlign;
    layout.dataOffset = dataOffset;
    layout.header.sampleRate = (double) rate;
    layout.header.channels = channels;
    layout.header.bitsPerSample = bits;
    layout.header.isFloat = format == kFormatFloat;
    layout.header.frames = dataBytes / (std::uint64_t) blockAlign;
    return true;
}

/** Reads the samples the layout points at, after the frame count passed `maxFrames`: memory is taken for the
    accepted frames only, and the file is read in pieces. */
bool readSamples (ByteSource& source, const Layout& layout, WavData& out, std::string& error, std::size_t maxFrames)
{
    const std::uint64_t frames = layout.header.frames;
    if (frames == 0)
    {
        error = "The WAV file holds no audio.";
        return false;
    }
    if (frames > maxFrames)
    {
        error = "The WAV file is too long.";
        return false;
    }

    const auto channels = (std::size_t) layout.header.channels;
    const int bits = layout.header.bitsPerSample;
    const auto bytesPerSample = (std::size_t) (bits / 8);
    try
    {
        out.samples.resize ((std::size_t) frames * channels);
        // Whole frames per piece, about 64 KiB.
        const std::size_t framesPerPiece = std::max<std::size_t> (1, 65536 / (std::size_t) layout.blockAlign);
        std::vector<unsigned char> piece (framesPerPiece * (std::size_t) layout.blockAlign);
        std::size_t next = 0;
        for (std::uint64_t frame = 0; frame < frames; frame += framesPerPiece)
        {
            const auto count = (std::size_t) std::min<std::uint64_t> (framesPerPiece, frames - frame);
            const std::size_t bytes = count * (std::size_t) layout.blockAlign;
            if (! source.read (layout.dataOffset + frame * (std::uint64_t) layout.blockAlign, piece.data(), bytes))
            {
                out = {};
                error = "The WAV file could not be read.";
                return false;
            }
            for (std::size_t i = 0; i < count * channels; ++i)
                out.samples[next++] = decodeSample (piece.data() + i * bytesPerSample, layout.format, bits);
        }
    }
    catch (const std::bad_alloc&)
    {
        out = {};
        error = "The WAV file is too large to read.";
        return false;
    }
    out.sampleRate = layout.header.sampleRate;
    out.channels = layout.header.channels;
    error.clear();
    return true;
}
} // namespace

bool readWavFromMemory (const void* data, std::size_t size, WavData& out, std::string& error, std::size_t maxFrames)
{
    out = {};
    MemorySource source (data, size);
    Layout layout;
    return readLayout (source, layout, error) && readSamples (source, layout, out, error, maxFrames);
}

bool readWavFields (const std::filesystem::path& file, WavFields& fields, std::string& error)
{
    fields = {};
    FileSource source;
    if (! source.open (file, error))
        return false;
    return readWavFields (source, fields, error);
}

bool readWavFields (io::ByteSource& source, WavFields& fields, std::string& error)
{
    fields = {};
    if (! readFields (source, fields, error))
        return false;
    error.clear();
    return true;
}

bool readWavHeader (const std::filesystem::path& file, WavHeader& header, std::string& error)
{
    header = {};
    FileSource source;
    Layout layout;
    if (! source.open (file, error) || ! readLayout (source, layout, error))
        return false;
    header = layout.header;
    error.clear();
    return true;
}

bool readWav (const std::filesystem::path& file, WavData& out, std::string& error, std::size_t maxFrames)
{
    out = {};
    FileSource source;
    Layout layout;
    return source.open (file, error) && readLayout (source, layout, error)
           && readSamples (source, layout, out, error, maxFrames);
}

bool writeWavFloat32 (const std::filesystem::path& file, const float* interleaved, std::size_t frames, int channels,
                      double sampleRate, std::string& error)
{
    if (channels < 1 || channels > kMaxChannels || ! (sampleRate > 0) || ! std::isfinite (sampleRate)
        || (frames > 0 && interleaved == nullptr))
    {
        error = "The audio to write is not valid.";
        return false;
    }
    const std::uint64_t dataBytes = (std::uint64_t) frames * (std::uint64_t) channels * 4;
    if (dataBytes > std::numeric_limits<std::uint32_t>::max() - 64)
    {
        error = "The audio is too long for a WAV file.";
        return false;
    }

    std::string header;
    header += "RIFF";
    writeU32 (header, (std::uint32_t) (4 + 8 + 18 + 8 + 4 + 8 + dataBytes));
    header += "WAVE";
    header += "fmt ";
    writeU32 (header, 18);
    writeU16 (header, kFormatFloat);
    writeU16 (header, (std::uint16_t) channels);
    writeU32 (header, (std::uint32_t) std::lround (sampleRate));
    writeU32 (header, (std::uint32_t) std::lround (sampleRate) * (std::uint32_t) channels * 4);
    writeU16 (header, (std::uint16_t) (channels * 4));
    writeU16 (header, 32);
    writeU16 (header, 0);
    // Float files carry a fact chunk with the frame count.
    header += "fact";
    writeU32 (header, 4);
    writeU32 (header, (std::uint32_t) frames);
    header += "data";
    writeU32 (header, (std::uint32_t) dataBytes);

    std::ofstream stream (file, std::ios::binary | std::ios::trunc);
    if (! stream)
    {
        error = "The WAV file could not be created.";
        return false;
    }
    stream.write (header.data(), (std::streamsize) header.size());
    std::string body;
    body.reserve ((std::size_t) dataBytes);
    for (std::size_t i = 0; i < frames * (std::size_t) channels; ++i)
    {
        std::uint32_t u;
        std::memcpy (&u, &interleaved[i], 4);
        writeU32 (body, u);
    }
    stream.write (body.data(), (std::streamsize) body.size());
    if (! stream)
    {
        error = "The WAV file could not be written.";
        return false;
    }
    error.clear();
    return true;
}

} // namespace neural
