// The checked door for a player's audio files: real recordings of every kind open and read as written; crafted
// headers (frames too large for JUCE's readers, compressed or odd formats, wild rates, no file at all) are refused
// from the header with one sentence before JUCE's reader is made.
#include "pedal/processor/UserAudioFile.h"
#include "tests/support/FileTraps.h"
#include "tests/support/TestData.h"

#include <sys/stat.h>

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace
{
using tolvane::pedal::openUserAudioFile;
using tolvane::pedal::UserAudioLimits;

constexpr int kFrames = 4800;

float sample(int channel, int i)
{
    return 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * (220.0 + 110.0 * channel) * i / 48000.0));
}

/** Writes `kFrames` frames of one sine per channel with JUCE's writer of `format`. */
juce::File writeWith(juce::AudioFormat& format, const juce::String& name, int channels, int bits)
{
    const juce::File file(juce::String((tolvane::test::temporaryFolder() / name.toStdString()).string()));
    juce::AudioBuffer<float> buffer(channels, kFrames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < kFrames; ++i)
            buffer.setSample(c, i, sample(c, i));
    std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(
        new juce::FileOutputStream(file), 48000.0, static_cast<unsigned int>(channels), bits, {}, 0));
    EXPECT_NE(writer, nullptr) << name;
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer(buffer, 0, kFrames);
    return file;
}

/** A 32-bit integer PCM WAV or AIFF, which JUCE's writers do not make (its WAV writer makes 32 bits float). */
juce::File writeInt32(const juce::String& name, int channels, bool aiff)
{
    const auto dataBytes = static_cast<std::uint32_t>(kFrames * channels * 4);
    std::string bytes = aiff ? tolvane::test::aiffHeader(channels, kFrames, 32, 48000, dataBytes)
                             : tolvane::test::wavHeader(1, channels, 48000, 32, dataBytes);
    for (int i = 0; i < kFrames; ++i)
        for (int c = 0; c < channels; ++c)
        {
            const auto v = static_cast<std::uint32_t>(static_cast<std::int32_t>(sample(c, i) * 2147483647.0));
            for (int b = 0; b < 4; ++b)
                bytes.push_back(static_cast<char>((v >> (8 * (aiff ? 3 - b : b))) & 0xFF));
        }
    const auto path = tolvane::test::temporaryFolder() / name.toStdString();
    std::ofstream(path, std::ios::binary) << bytes;
    return juce::File(juce::String(path.string()));
}

juce::File writeBytes(const std::string& name, const std::string& bytes)
{
    const auto path = tolvane::test::temporaryFolder() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return juce::File(juce::String(path.string()));
}

TEST(UserAudioFile, RealRecordingsOfEveryKindOpenAndReadAsWritten)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    struct Case
    {
        juce::File file;
        const char* kind;
        int channels;
        int bits;
        bool isFloat;
        float tolerance;
    };
    const Case cases[] = {
        {writeWith(wav, "mono16.wav", 1, 16), "WAV", 1, 16, false, 1e-4f},
        {writeWith(wav, "stereo24.wav", 2, 24), "WAV", 2, 24, false, 1e-6f},
        {writeWith(wav, "stereo32f.wav", 2, 32), "WAV", 2, 32, true, 0.0f},
        {writeInt32("stereo32.wav", 2, false), "WAV", 2, 32, false, 1e-6f},
        {writeWith(aiff, "mono16.aiff", 1, 16), "AIFF", 1, 16, false, 1e-4f},
        {writeWith(aiff, "stereo24.aif", 2, 24), "AIFF", 2, 24, false, 1e-6f},
        {writeInt32("stereo32.aiff", 2, true), "AIFF", 2, 32, false, 1e-6f},
        {writeWith(flac, "stereo16.flac", 2, 16), "FLAC", 2, 16, false, 1e-4f},
        {writeWith(flac, "mono24.flac", 1, 24), "FLAC", 1, 24, false, 1e-6f},
        {writeWith(ogg, "stereo.ogg", 2, 16), "Ogg Vorbis", 2, 16, false, 0.05f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file.getFileName());
        const auto opened = openUserAudioFile(c.file);
        ASSERT_NE(opened.reader, nullptr) << opened.problem;
        EXPECT_TRUE(opened.problem.isEmpty());
        EXPECT_EQ(opened.header.kind, c.kind);
        EXPECT_EQ(opened.header.channels, c.channels);
        EXPECT_EQ(opened.header.bits, c.bits);
        EXPECT_EQ(opened.header.isFloat, c.isFloat);
        EXPECT_EQ(opened.header.sampleRate, 48000.0);
        if (c.kind != juce::String("Ogg Vorbis"))
            EXPECT_EQ(opened.header.frames, static_cast<std::uint64_t>(kFrames));
        else
            EXPECT_NEAR(static_cast<double>(opened.header.frames), kFrames, 1024.0);

        juce::AudioBuffer<float> read(c.channels, kFrames);
        ASSERT_TRUE(opened.reader->read(&read, 0, kFrames, 0, true, c.channels > 1));
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 1000; i < 2000; ++i)
                ASSERT_NEAR(read.getSample(ch, i), sample(ch, i), c.tolerance) << ch << ", " << i;
    }
}

// The reader reads the file that was judged, not whatever the path names later: a player's file replaced on disk
// (a sync tool rewriting it, a crafted file swapped in) after it was opened changes nothing the pedal reads.
TEST(UserAudioFile, TheReaderReadsTheFileThatWasJudged)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    for (const juce::File& file : {writeWith(wav, "judged.wav", 2, 24), writeWith(aiff, "judged.aiff", 2, 16),
                                   writeWith(flac, "judged.flac", 2, 16)})
    {
        SCOPED_TRACE(file.getFileName());
        const auto opened = openUserAudioFile(file);
        ASSERT_NE(opened.reader, nullptr) << opened.problem;
        const juce::File other = writeBytes("other.bin", std::string(64, 'x'));
        ASSERT_TRUE(other.moveFileTo(file));

        juce::AudioBuffer<float> read(2, kFrames);
        ASSERT_TRUE(opened.reader->read(&read, 0, kFrames, 0, true, true));
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < kFrames; i += 97)
                ASSERT_NEAR(read.getSample(ch, i), sample(ch, i), 1e-4f) << ch << ", " << i;
    }
}

TEST(UserAudioFile, AnMp3StreamOpensAfterItsTag)
{
    // JUCE writes no MP3: forty silent MPEG-1 layer III frames (128 kbit/s, 44.1 kHz, mono) behind an empty ID3v2 tag.
    std::string bytes = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0};
    for (int f = 0; f < 40; ++f)
    {
        std::string frame(417, '\0');
        frame[0] = static_cast<char>(0xFF);
        frame[1] = static_cast<char>(0xFB);
        frame[2] = static_cast<char>(0x90);
        frame[3] = static_cast<char>(0xC4);
        bytes += frame;
    }
    const auto opened = openUserAudioFile(writeBytes("silence.mp3", bytes));
    ASSERT_NE(opened.reader, nullptr) << opened.problem;
    EXPECT_EQ(opened.header.kind, "MP3");
    EXPECT_EQ(opened.header.channels, 1);
    EXPECT_EQ(opened.header.sampleRate, 44100.0);
    EXPECT_GT(opened.header.frames, 0u);
    juce::AudioBuffer<float> read(1, 1152);
    ASSERT_TRUE(opened.reader->read(&read, 0, 1152, 0, true, false));
    EXPECT_EQ(read.getMagnitude(0, 1152), 0.0f);
}

TEST(UserAudioFile, CraftedHeadersAreRefusedFromTheHeaderInOneSentence)
{
    const auto folder = tolvane::test::temporaryFolder() / "crafted";
    std::filesystem::create_directories(folder);
    const auto huge = tolvane::test::writeHugeFrameFiles(folder);
    const auto file = [](const std::filesystem::path& p) { return juce::File(juce::String(p.string())); };

    std::string badBlock = tolvane::test::wavHeader(1, 2, 48000, 16, 64) + std::string(64, '\0');
    badBlock[32] = 3; // the block size of 2 channels of 16 bits is 4
    const juce::String wavCompressed =
        "That file holds compressed audio; only plain (PCM or float) WAV files are read.";
    const juce::String notAudio = "That file could not be read as audio.";
    const juce::String damaged = "That file's layout is damaged.";
    // The first page of an Ogg stream whose identification packet names `codec`, with `channels` at 48 kHz.
    const auto oggPage = [](const std::string& codec, int channels)
    {
        std::string page = std::string("OggS") + std::string(22, '\0') + '\x01' + '\x1e' + codec;
        page += std::string(4, '\0') + static_cast<char>(channels) + std::string("\x80\xbb\0\0", 4);
        return page + std::string(64, '\0');
    };
    const auto fifo = folder / "pipe.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    struct Case
    {
        juce::File file;
        juce::String problem;
        bool missing = false;
        UserAudioLimits limits = {};
    };
    const Case cases[] = {
        {file(huge[0]), "That file has 3000 channels; files of 1 to 64 channels are read."},
        {file(huge[1]), "That file has 2000 channels; files of 1 to 64 channels are read."},
        {file(huge[2]), "That file's samples are 1024-bit; 8, 16, 24 and 32-bit files (float only as 32) are read."},
        {writeBytes("65.wav", tolvane::test::wavHeader(1, 65, 48000, 16, 130) + std::string(130, '\0')),
         "That file has 65 channels; files of 1 to 64 channels are read."},
        {writeBytes("none.wav", tolvane::test::wavHeader(1, 0, 48000, 16, 64) + std::string(64, '\0')),
         "That file states no channels."},
        {writeBytes("double.wav", tolvane::test::wavHeader(3, 1, 48000, 64, 64) + std::string(64, '\0')),
         "That file's samples are 64-bit float; 8, 16, 24 and 32-bit files (float only as 32) are read."},
        {writeBytes("alaw.wav", tolvane::test::wavHeader(6, 1, 8000, 8, 64) + std::string(64, '\0')), wavCompressed},
        {writeBytes("ima4.aifc", tolvane::test::aiffHeader(1, 64, 16, 48000, 128, "ima4") + std::string(128, '\0')),
         "That file holds compressed audio; only plain (PCM or float) AIFF files are read."},
        {writeBytes("block.wav", badBlock), damaged},
        {writeBytes("nodata.aiff", tolvane::test::aiffHeader(1, 64, 16, 48000, 0).substr(0, 38)), damaged},
        {writeBytes("4khz.wav", tolvane::test::wavHeader(1, 1, 4000, 16, 64) + std::string(64, '\0')),
         "That file's sample rate is outside 8 to 768 kHz."},
        {writeBytes("1mhz.aiff", tolvane::test::aiffHeader(1, 32, 16, 1000000, 64) + std::string(64, '\0')),
         "That file's sample rate is above 768 kHz.",
         false,
         {0.0, 768000.0}},
        {writeBytes("norate.wav", tolvane::test::wavHeader(1, 1, 0, 16, 64) + std::string(64, '\0')),
         "That file's sample rate is outside 8 to 768 kHz."},
        {writeBytes("200 channels.ogg", oggPage("\x01vorbis", 200)),
         "That file has 200 channels; files of 1 to 64 channels are read."},
        {writeBytes("opus.ogg", oggPage("OpusHead", 2)),
         "That file holds Ogg audio other than Vorbis, which is not read."},
        {writeBytes("tag only.mp3", std::string("ID3\x04\0\0\0\0\0\0", 10) + std::string(64, 'x')), damaged},
        {writeBytes("words.wav", "these are words, not a recording"), notAudio},
        {writeBytes("empty.aiff", ""), notAudio},
        {file(folder), "That is not a regular file.", true},
        {file(fifo), "That is not a regular file.", true},
        {file(folder / "gone.wav"), "That file could not be found.", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file.getFileName());
        const auto opened = openUserAudioFile(c.file, c.limits);
        EXPECT_EQ(opened.reader, nullptr);
        EXPECT_EQ(opened.problem, c.problem);
        EXPECT_EQ(opened.missing, c.missing);
    }

    // A file that states no rate passes where the caller plays it at a rate of its own.
    const auto norate = openUserAudioFile(
        writeBytes("norate2.wav", tolvane::test::wavHeader(1, 1, 0, 16, 64) + std::string(64, '\0')), {0.0, 768000.0});
    EXPECT_EQ(norate.problem, notAudio) << "JUCE's reader refuses it in its turn";
}

} // namespace
