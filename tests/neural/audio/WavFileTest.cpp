#include "neural/audio/WavFile.h"
#include "tests/support/TestData.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>

namespace
{
// Builds a WAV file in memory: header fields are given explicitly so that damaged files can be made too.
std::string makeWav (std::uint16_t format, int channels, int rate, int bits, const std::string& payload,
                     bool extensible = false, std::uint32_t dataSizeOverride = 0)
{
    auto u16 = [] (std::string& s, std::uint16_t v) { s.append ({ (char) (v & 0xFF), (char) (v >> 8) }); };
    auto u32 = [] (std::string& s, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            s.push_back ((char) ((v >> (8 * i)) & 0xFF));
    };
    std::string fmt;
    u16 (fmt, extensible ? 0xFFFE : format);
    u16 (fmt, (std::uint16_t) channels);
    u32 (fmt, (std::uint32_t) rate);
    u32 (fmt, (std::uint32_t) (rate * channels * bits / 8));
    u16 (fmt, (std::uint16_t) (channels * bits / 8));
    u16 (fmt, (std::uint16_t) bits);
    if (extensible)
    {
        u16 (fmt, 22);
        u16 (fmt, (std::uint16_t) bits);
        u32 (fmt, 0);
        u16 (fmt, format);
        fmt.append ("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    }
    std::string body = "WAVE";
    body += "fmt ";
    u32 (body, (std::uint32_t) fmt.size());
    body += fmt;
    body += "data";
    u32 (body, dataSizeOverride ? dataSizeOverride : (std::uint32_t) payload.size());
    body += payload;
    std::string file = "RIFF";
    u32 (file, (std::uint32_t) body.size());
    return file + body;
}

std::string pcm16 (std::initializer_list<std::int16_t> values)
{
    std::string s;
    for (auto v : values)
        s.append ({ (char) (v & 0xFF), (char) ((std::uint16_t) v >> 8) });
    return s;
}
} // namespace

TEST (WavFile, DecodesEveryAcceptedSampleFormat)
{
    std::string pcm24 = std::string ("\x00\x00\x40", 3) + std::string ("\x00\x00\xC0", 3);
    float f[2] = { 0.25f, -2.0f };
    std::string float32 (reinterpret_cast<const char*> (f), 8);
    std::int32_t i32[2] = { 1 << 30, -(1 << 30) };
    std::string pcm32 (reinterpret_cast<const char*> (i32), 8);

    struct Case
    {
        const char* name;
        std::string file;
        float first, second;
    } cases[] = {
        { "pcm16", makeWav (1, 1, 48000, 16, pcm16 ({ 16384, -32768 })), 0.5f, -1.0f },
        { "pcm24", makeWav (1, 1, 48000, 24, pcm24), 0.5f, -0.5f },
        { "pcm32", makeWav (1, 1, 48000, 32, pcm32), 0.5f, -0.5f },
        { "float32", makeWav (3, 1, 48000, 32, float32), 0.25f, -2.0f },
        { "extensible float32", makeWav (3, 1, 48000, 32, float32, true), 0.25f, -2.0f },
        { "stereo pcm16", makeWav (1, 2, 44100, 16, pcm16 ({ 16384, -32768 })), 0.5f, -1.0f },
    };
    for (const auto& c : cases)
    {
        neural::WavData wav;
        std::string error;
        ASSERT_TRUE (neural::readWavFromMemory (c.file.data(), c.file.size(), wav, error)) << c.name << ": " << error;
        ASSERT_EQ (wav.samples.size(), 2u) << c.name;
        EXPECT_EQ (wav.samples[0], c.first) << c.name;
        EXPECT_EQ (wav.samples[1], c.second) << c.name;
    }
}

TEST (WavFile, RefusesDamagedAndUnsupportedFilesWithASentence)
{
    const std::string ok = makeWav (1, 1, 48000, 16, pcm16 ({ 1, 2, 3 }));
    struct Case
    {
        const char* name;
        std::string file;
    } cases[] = {
        { "empty", "" },
        { "not riff", "RIFX" + ok.substr (4) },
        { "truncated header", ok.substr (0, 30) },
        { "8-bit", makeWav (1, 1, 48000, 8, "\x01\x02") },
        { "a-law", makeWav (6, 1, 48000, 8, "\x01\x02") },
        { "no frames", makeWav (1, 1, 48000, 16, "") },
        { "zero rate", makeWav (1, 1, 0, 16, pcm16 ({ 1 })) },
        { "zero channels", makeWav (1, 0, 48000, 16, pcm16 ({ 1 })) },
    };
    for (const auto& c : cases)
    {
        neural::WavData wav;
        std::string error;
        EXPECT_FALSE (neural::readWavFromMemory (c.file.data(), c.file.size(), wav, error)) << c.name;
        EXPECT_FALSE (error.empty()) << c.name;
        EXPECT_EQ (error.back(), '.') << c.name;
    }
}

TEST (WavFile, KeepsTheFramesOfATruncatedDataChunkAndHonoursTheFrameLimit)
{
    auto file = makeWav (1, 1, 48000, 16, pcm16 ({ 1, 2, 3, 4 }), false, 1000);
    neural::WavData wav;
    std::string error;
    ASSERT_TRUE (neural::readWavFromMemory (file.data(), file.size(), wav, error)) << error;
    EXPECT_EQ (wav.frames(), 4u);
    EXPECT_FALSE (neural::readWavFromMemory (file.data(), file.size(), wav, error, 3));
}

TEST (WavFile, WritesFloatFilesThatReadBackExactly)
{
    const float stereo[6] = { 0.0f, 1.0f, -0.5f, 0.125f, 1e-20f, -3.0f };
    const auto path = tolvane::test::temporaryFolder() / "out.wav";
    std::string error;
    ASSERT_TRUE (neural::writeWavFloat32 (path, stereo, 3, 2, 96000, error)) << error;
    neural::WavData wav;
    ASSERT_TRUE (neural::readWav (path, wav, error)) << error;
    EXPECT_EQ (wav.sampleRate, 96000.0);
    EXPECT_EQ (wav.channels, 2);
    EXPECT_EQ (wav.channel (1), (std::vector<float> { 1.0f, 0.125f, -3.0f }));
    EXPECT_FALSE (neural::readWav (path.parent_path() / "missing.wav", wav, error));
}

TEST (WavFile, ReadsTheSharedTestSignal)
{
    TOLVANE_REQUIRE_TESTDATA();
    neural::WavData wav;
    std::string error;
    ASSERT_TRUE (neural::readWav (tolvane::test::testdataDir() / "test_signal_48k.wav", wav, error)) << error;
    EXPECT_EQ (wav.sampleRate, 48000.0);
    EXPECT_EQ (wav.frames(), 24000u);
    // The signal adds an impulse of 0.5 at sample 4800 to the rest.
    EXPECT_GT (wav.samples[4800] - wav.samples[4799], 0.3f);
}
