#include "neural/audio/WavFile.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>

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

bool readWavFromMemory (const void* data, std::size_t size, WavData& out, std::string& error, std::size_t maxFrames)
{
    out = {};
    const auto* bytes = static_cast<const unsigned char*> (data);
    if (bytes == nullptr || size < 12 || std::memcmp (bytes, "RIFF", 4) != 0 || std::memcmp (bytes + 8, "WAVE", 4) != 0)
    {
        error = "The file is not a WAV file.";
        return false;
    }

    bool haveFormat = false;
    std::uint16_t format = 0;
    int channels = 0, bits = 0, blockAlign = 0;
    std::uint32_t rate = 0;
    const unsigned char* sampleData = nullptr;
    std::size_t sampleBytes = 0;

    std::size_t pos = 12;
    while (pos + 8 <= size)
    {
        const unsigned char* chunk = bytes + pos;
        const std::uint32_t chunkSize = readU32 (chunk + 4);
        const std::size_t available = size - pos - 8;
        const std::size_t body = chunkSize <= available ? chunkSize : available;

        if (std::memcmp (chunk, "fmt ", 4) == 0)
        {
            if (chunkSize < 16 || chunkSize > available)
            {
                error = "The WAV file's format description is damaged.";
                return false;
            }
            format = readU16 (chunk + 8);
            channels = readU16 (chunk + 10);
            rate = readU32 (chunk + 12);
            blockAlign = readU16 (chunk + 20);
            bits = readU16 (chunk + 22);
            if (format == kFormatExtensible)
            {
                if (chunkSize < 40)
                {
                    error = "The WAV file's format description is damaged.";
                    return false;
                }
                // The sub-format GUID begins with the plain format tag.
                format = readU16 (chunk + 8 + 24);
            }
            haveFormat = true;
        }
        else if (std::memcmp (chunk, "data", 4) == 0)
        {
            sampleData = chunk + 8;
            // A truncated final chunk still yields the frames that are there.
            sampleBytes = body;
            if (haveFormat)
                break;
        }
        // Chunks are padded to an even size.
        const std::size_t advance = 8 + (std::size_t) chunkSize + (chunkSize & 1u);
        if (advance > size - pos)
            break;
        pos += advance;
    }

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
    if (sampleData == nullptr)
    {
        error = "The WAV file has no audio data.";
        return false;
    }

    const std::size_t frames = sampleBytes / (std::size_t) blockAlign;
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

    out.sampleRate = (double) rate;
    out.channels = channels;
    out.samples.resize (frames * (std::size_t) channels);
    const int bytesPerSample = bits / 8;
    for (std::size_t i = 0; i < out.samples.size(); ++i)
        out.samples[i] = decodeSample (sampleData + i * (std::size_t) bytesPerSample, format, bits);
    error.clear();
    return true;
}

bool readWav (const std::filesystem::path& file, WavData& out, std::string& error, std::size_t maxFrames)
{
    out = {};
    std::ifstream stream (file, std::ios::binary);
    if (! stream)
    {
        error = "The WAV file could not be opened.";
        return false;
    }
    stream.seekg (0, std::ios::end);
    const auto end = stream.tellg();
    if (end < 0)
    {
        error = "The WAV file could not be read.";
        return false;
    }
    // Header and chunk overhead on top of the largest accepted audio payload.
    const std::size_t perFrame = (std::size_t) kMaxChannels * 8;
    const std::size_t limit = maxFrames > (std::numeric_limits<std::size_t>::max() >> 21) / perFrame
                                  ? std::numeric_limits<std::size_t>::max()
                                  : maxFrames * perFrame + (1u << 20);
    const auto size = (std::size_t) end;
    if (size > limit)
    {
        error = "The WAV file is too long.";
        return false;
    }
    std::vector<char> bytes (size);
    stream.seekg (0);
    if (size > 0 && ! stream.read (bytes.data(), (std::streamsize) size))
    {
        error = "The WAV file could not be read.";
        return false;
    }
    return readWavFromMemory (bytes.data(), bytes.size(), out, error, maxFrames);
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
