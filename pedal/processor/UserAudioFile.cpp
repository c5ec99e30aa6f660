#include "pedal/processor/UserAudioFile.h"

#include "framework/text/RegularFile.h"
#include "neural/audio/AiffFile.h"
#include "neural/audio/ByteSource.h"
#include "neural/audio/WavFile.h"

#include <sys/stat.h>

#include <cmath>
#include <cstring>

namespace tolvane::pedal
{
namespace
{
enum class Kind
{
    unknown,
    wav,
    aiff,
    flac,
    ogg,
    mp3
};

/** The bytes an ID3v2 tag in front of an MP3 stream takes, 0 when there is none. */
std::uint64_t id3Length(const unsigned char* p, std::size_t n)
{
    if (n < 10 || std::memcmp(p, "ID3", 3) != 0 || ((p[6] | p[7] | p[8] | p[9]) & 0x80) != 0)
        return 0;
    const std::uint64_t size =
        (std::uint64_t{p[6]} << 21) | (std::uint64_t{p[7]} << 14) | (std::uint64_t{p[8]} << 7) | p[9];
    return 10 + size + ((p[5] & 0x10) != 0 ? 10 : 0);
}

/** The rate and channels of an MPEG audio frame header at `p`; false when it is none. */
bool mpegFrame(const unsigned char* p, double& rate, int& channels)
{
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return false;
    const int version = (p[1] >> 3) & 3; // 0: 2.5, 1: reserved, 2: 2, 3: 1
    const int layer = (p[1] >> 1) & 3;
    const int bitrate = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
    if (version == 1 || layer == 0 || bitrate == 15 || rateIndex == 3)
        return false;
    static constexpr double kRates[3] = {44100.0, 48000.0, 32000.0};
    rate = kRates[rateIndex] / (version == 3 ? 1.0 : version == 2 ? 2.0 : 4.0);
    channels = (p[3] >> 6) == 3 ? 1 : 2;
    return true;
}

Kind kindOf(const unsigned char* p, std::size_t n)
{
    if (n >= 12 && std::memcmp(p, "RIFF", 4) == 0 && std::memcmp(p + 8, "WAVE", 4) == 0)
        return Kind::wav;
    if (n >= 12 && std::memcmp(p, "FORM", 4) == 0 &&
        (std::memcmp(p + 8, "AIFF", 4) == 0 || std::memcmp(p + 8, "AIFC", 4) == 0))
        return Kind::aiff;
    if (n >= 4 && std::memcmp(p, "fLaC", 4) == 0)
        return Kind::flac;
    if (n >= 4 && std::memcmp(p, "OggS", 4) == 0)
        return Kind::ogg;
    double rate = 0.0;
    int channels = 0;
    if (id3Length(p, n) > 0 || (n >= 4 && mpegFrame(p, rate, channels)))
        return Kind::mp3;
    return Kind::unknown;
}

juce::String kindName(Kind kind)
{
    switch (kind)
    {
    case Kind::wav:
        return "WAV";
    case Kind::aiff:
        return "AIFF";
    case Kind::flac:
        return "FLAC";
    case Kind::ogg:
        return "Ogg Vorbis";
    case Kind::mp3:
        return "MP3";
    case Kind::unknown:
        break;
    }
    return {};
}

const juce::String kNotAudio = "That file could not be read as audio.";
const juce::String kDamaged = "That file's layout is damaged.";

/** A rate in kilohertz as the player reads it: "8", "768", "11.025". */
juce::String kiloHertz(double hz)
{
    return juce::String(hz / 1000.0).trimCharactersAtEnd("0").trimCharactersAtEnd(".");
}

/** The judgement every kind shares: channels and rate. Empty when they pass. */
juce::String judgeChannelsAndRate(const UserAudioHeader& h, const UserAudioLimits& limits)
{
    if (h.channels < 1)
        return "That file states no channels.";
    if (h.channels > kMaxUserAudioChannels)
        return "That file has " + juce::String(h.channels) + " channels; files of 1 to " +
               juce::String(kMaxUserAudioChannels) + " channels are read.";
    const bool noRate = !(h.sampleRate > 0.0) || !std::isfinite(h.sampleRate);
    if (noRate ? limits.lowestRate > 0.0 : h.sampleRate < limits.lowestRate || h.sampleRate > limits.highestRate)
        return limits.lowestRate > 0.0 ? "That file's sample rate is outside " + kiloHertz(limits.lowestRate) + " to " +
                                             kiloHertz(limits.highestRate) + " kHz."
                                       : "That file's sample rate is above " + kiloHertz(limits.highestRate) + " kHz.";
    return {};
}

/** PCM of 8 to 32 bits in whole bytes, or 32-bit float: what JUCE's WAV and AIFF readers decode. */
juce::String judgeSampleSize(int bits, bool isFloat)
{
    if (isFloat ? bits == 32 : (bits == 8 || bits == 16 || bits == 24 || bits == 32))
        return {};
    return "That file's samples are " + juce::String(bits) + (isFloat ? "-bit float" : "-bit") +
           "; 8, 16, 24 and 32-bit files (float only as 32) are read.";
}

juce::String readWav(neural::io::ByteSource& source, UserAudioHeader& h)
{
    neural::WavFields f;
    std::string error;
    if (!neural::readWavFields(source, f, error))
        return kNotAudio;
    if (!f.haveFormat || !f.haveData)
        return kDamaged;
    if (f.format != 1 && f.format != 3)
        return "That file holds compressed audio; only plain (PCM or float) WAV files are read.";
    h.isFloat = f.format == 3;
    h.bits = f.bits;
    h.channels = f.channels;
    h.sampleRate = static_cast<double>(f.rate);
    if (auto sizeProblem = judgeSampleSize(h.bits, h.isFloat); sizeProblem.isNotEmpty())
        return sizeProblem;
    if (h.channels >= 1 && h.channels <= kMaxUserAudioChannels && f.blockAlign != h.channels * (h.bits / 8))
        return kDamaged;
    if (h.channels >= 1 && h.channels <= kMaxUserAudioChannels)
        h.frames = f.dataBytes / static_cast<std::uint64_t>(f.blockAlign);
    return {};
}

juce::String readAiff(neural::io::ByteSource& source, UserAudioHeader& h)
{
    neural::AiffFields f;
    std::string error;
    if (!neural::readAiffFields(source, f, error))
        return kNotAudio;
    if (!f.haveCommon || !f.haveSound)
        return kDamaged;
    const std::string compression = f.compression;
    h.isFloat = compression == "fl32" || compression == "FL32";
    if (!h.isFloat && compression != "NONE" && compression != "twos" && compression != "sowt")
        return "That file holds compressed audio; only plain (PCM or float) AIFF files are read.";
    h.bits = f.bits;
    h.channels = f.channels;
    // JUCE's reader takes the whole hertz of the stated rate.
    h.sampleRate = std::floor(f.rate);
    if (auto sizeProblem = judgeSampleSize(h.bits, h.isFloat); sizeProblem.isNotEmpty())
        return sizeProblem;
    if (h.channels >= 1 && h.channels <= kMaxUserAudioChannels)
        h.frames =
            std::min<std::uint64_t>(f.frames, f.dataBytes / static_cast<std::uint64_t>(h.channels * (h.bits / 8)));
    return {};
}

/** FLAC's stream information block, which a FLAC stream must begin with. */
juce::String readFlac(neural::io::ByteSource& source, UserAudioHeader& h)
{
    unsigned char b[42];
    if (!source.read(0, b, sizeof b) || (b[4] & 0x7F) != 0 || ((b[5] << 16) | (b[6] << 8) | b[7]) < 34)
        return kDamaged;
    h.sampleRate = static_cast<double>((b[18] << 12) | (b[19] << 4) | (b[20] >> 4));
    h.channels = ((b[20] >> 1) & 7) + 1;
    h.bits = (((b[20] & 1) << 4) | (b[21] >> 4)) + 1;
    h.frames = (static_cast<std::uint64_t>(b[21] & 0x0F) << 32) | (std::uint64_t{b[22]} << 24) |
               (std::uint64_t{b[23]} << 16) | (std::uint64_t{b[24]} << 8) | b[25];
    return {};
}

/** The Vorbis identification header in the first page of an Ogg stream. */
juce::String readOgg(neural::io::ByteSource& source, UserAudioHeader& h)
{
    unsigned char page[27];
    if (!source.read(0, page, sizeof page) || page[4] != 0)
        return kDamaged;
    const std::uint64_t packet = 27 + std::uint64_t{page[26]};
    unsigned char id[16];
    if (!source.read(packet, id, sizeof id))
        return kDamaged;
    if (std::memcmp(id, "\x01vorbis", 7) != 0)
        return "That file holds Ogg audio other than Vorbis, which is not read.";
    h.channels = id[11];
    h.sampleRate = static_cast<double>(id[12] | (id[13] << 8) | (id[14] << 16) | (std::uint32_t{id[15]} << 24));
    return {};
}

/** The first MPEG audio frame header, after an ID3v2 tag when there is one. */
juce::String readMp3(neural::io::ByteSource& source, UserAudioHeader& h)
{
    unsigned char tag[10] = {};
    const std::uint64_t start = source.read(0, tag, sizeof tag) ? id3Length(tag, sizeof tag) : 0;
    // A stream may begin with a little padding before its first frame.
    unsigned char window[4096];
    const auto n = static_cast<std::size_t>(
        std::min<std::uint64_t>(sizeof window, source.size() > start ? source.size() - start : 0));
    if (n < 4 || !source.read(start, window, n))
        return kDamaged;
    for (std::size_t i = 0; i + 4 <= n; ++i)
        if (mpegFrame(window + i, h.sampleRate, h.channels))
            return {};
    return kDamaged;
}
/** JUCE's reader reads the very file our checks read: the same open descriptor, up to the length it had when it
    was judged. Opening the path again would let a file swapped in between the check and the read reach JUCE's
    parser unjudged. */
class CheckedFileStream final : public juce::InputStream
{
public:
    explicit CheckedFileStream(std::unique_ptr<neural::io::FileSource> checked) : source(std::move(checked)) {}

    juce::int64 getTotalLength() override { return static_cast<juce::int64>(source->size()); }
    bool isExhausted() override { return position >= source->size(); }
    juce::int64 getPosition() override { return static_cast<juce::int64>(position); }

    bool setPosition(juce::int64 newPosition) override
    {
        position = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max<juce::int64>(0, newPosition)),
                                           source->size());
        return true;
    }

    int read(void* destination, int maxBytes) override
    {
        if (maxBytes <= 0 || position >= source->size())
            return 0;
        const auto count = static_cast<std::size_t>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(maxBytes), source->size() - position));
        if (!source->read(position, destination, count))
            return 0;
        position += count;
        return static_cast<int>(count);
    }

private:
    std::unique_ptr<neural::io::FileSource> source;
    std::uint64_t position = 0;
};
} // namespace

UserAudioFile openUserAudioFile(const juce::File& file, const UserAudioLimits& limits)
{
    UserAudioFile out;
    const std::filesystem::path path = file.getFullPathName().toStdString();
    struct stat status
    {
    };
    if (path.empty() || ::stat(path.c_str(), &status) != 0)
    {
        out.missing = true;
        out.problem = "That file could not be found.";
        return out;
    }
    if (!S_ISREG(status.st_mode))
    {
        out.missing = true;
        out.problem = "That is not a regular file.";
        return out;
    }

    auto opened = std::make_unique<neural::io::FileSource>();
    neural::io::FileSource& source = *opened;
    std::string error;
    unsigned char first[12] = {};
    if (!source.open(path, error, "audio"))
    {
        out.problem = kNotAudio;
        return out;
    }
    const auto got = static_cast<std::size_t>(std::min<std::uint64_t>(source.size(), sizeof first));
    const Kind kind = source.read(0, first, got) ? kindOf(first, got) : Kind::unknown;

    UserAudioHeader& h = out.header;
    h.kind = kindName(kind);
    std::unique_ptr<juce::AudioFormat> format;
    switch (kind)
    {
    case Kind::wav:
        out.problem = readWav(source, h);
        format = std::make_unique<juce::WavAudioFormat>();
        break;
    case Kind::aiff:
        out.problem = readAiff(source, h);
        format = std::make_unique<juce::AiffAudioFormat>();
        break;
    case Kind::flac:
        out.problem = readFlac(source, h);
        format = std::make_unique<juce::FlacAudioFormat>();
        break;
    case Kind::ogg:
        out.problem = readOgg(source, h);
        format = std::make_unique<juce::OggVorbisAudioFormat>();
        break;
    case Kind::mp3:
        out.problem = readMp3(source, h);
        format = std::make_unique<juce::MP3AudioFormat>();
        break;
    case Kind::unknown:
        out.problem = kNotAudio;
        break;
    }
    if (out.problem.isEmpty())
        out.problem = judgeChannelsAndRate(h, limits);
    if (out.problem.isNotEmpty())
        return out;

    // Only now does JUCE see the file, and only the reader of its kind; its reading must agree with ours.
    std::unique_ptr<juce::AudioFormatReader> reader(
        format->createReaderFor(new CheckedFileStream(std::move(opened)), true));
    const bool exact = kind == Kind::wav || kind == Kind::aiff || kind == Kind::flac;
    if (reader == nullptr || static_cast<int>(reader->numChannels) != h.channels ||
        (h.sampleRate > 0.0 && std::abs(reader->sampleRate - h.sampleRate) >= 1.0) ||
        (exact && static_cast<int>(reader->bitsPerSample) != h.bits) ||
        ((kind == Kind::wav || kind == Kind::aiff) && reader->usesFloatingPointData != h.isFloat))
    {
        out.problem = reader == nullptr ? kNotAudio : kDamaged;
        return out;
    }
    if (kind == Kind::ogg || kind == Kind::mp3 || (kind == Kind::flac && h.frames == 0))
        h.frames = static_cast<std::uint64_t>(std::max<juce::int64>(0, reader->lengthInSamples));
    if (kind == Kind::ogg || kind == Kind::mp3)
        h.bits = static_cast<int>(reader->bitsPerSample);
    out.reader = std::move(reader);
    return out;
}

} // namespace tolvane::pedal
