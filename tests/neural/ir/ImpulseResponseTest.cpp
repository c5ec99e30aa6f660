#include "neural/audio/WavFile.h"
#include "neural/ir/ImpulseResponse.h"
#include "tests/neural/ir/ConvolutionTestSupport.h"

#include "tests/support/AllocationGuard.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace
{
using neural::ir::ImpulseResponse;
using namespace neural::ir::test;

std::unique_ptr<ImpulseResponse> make (std::vector<float> taps, double rate = 48000.0, int partition = 0)
{
    std::string error;
    auto ir = ImpulseResponse::fromSamples (std::move (taps), rate, error);
    EXPECT_NE (ir, nullptr) << error;
    if (ir != nullptr)
    {
        ir->setPartitionSize (partition);
        ir->reset (rate, 512);
    }
    return ir;
}

neural::WavData readOrFail (const std::filesystem::path& file)
{
    neural::WavData wav;
    std::string error;
    EXPECT_TRUE (neural::readWav (file, wav, error)) << file << ": " << error;
    return wav;
}

// --- WAV fixtures of our own ------------------------------------------------------------------------------------

void put16 (std::string& s, unsigned v)
{
    s.push_back ((char) (v & 0xFF));
    s.push_back ((char) ((v >> 8) & 0xFF));
}

void put32 (std::string& s, std::uint32_t v)
{
    put16 (s, v & 0xFFFF);
    put16 (s, v >> 16);
}

/** A RIFF/WAVE file with one fmt chunk and one data chunk holding `data` as given. */
std::string wavBytes (unsigned formatTag, unsigned channels, std::uint32_t rate, unsigned bits, const std::string& data)
{
    std::string fmt;
    put16 (fmt, formatTag);
    put16 (fmt, channels);
    put32 (fmt, rate);
    put32 (fmt, rate * channels * bits / 8);
    put16 (fmt, channels * bits / 8);
    put16 (fmt, bits);
    std::string s = "RIFF";
    put32 (s, (std::uint32_t) (4 + 8 + fmt.size() + 8 + data.size()));
    s += "WAVEfmt ";
    put32 (s, (std::uint32_t) fmt.size());
    s += fmt;
    s += "data";
    put32 (s, (std::uint32_t) data.size());
    return s + data;
}

std::string floatData (const std::vector<float>& samples)
{
    std::string s;
    for (float v : samples)
    {
        std::uint32_t u;
        std::memcpy (&u, &v, 4);
        put32 (s, u);
    }
    return s;
}

std::filesystem::path writeFixture (const std::string& name, const std::string& bytes)
{
    const auto file = tolvane::test::temporaryFolder() / name;
    std::ofstream (file, std::ios::binary).write (bytes.data(), (std::streamsize) bytes.size());
    return file;
}

// --- Reference data ---------------------------------------------------------------------------------------------

TEST (ImpulseResponse, MatchesTheReferenceRenderAtEveryBlockSize)
{
    TOLVANE_REQUIRE_TESTDATA();
    const auto dir = tolvane::test::testdataDir();
    std::string error;
    auto ir = ImpulseResponse::fromFile (dir / "models/synthetic_cab_48k_pcm24.wav", error);
    ASSERT_NE (ir, nullptr) << error;
    const auto input = readOrFail (dir / "test_signal_48k.wav").channel (0);
    const auto reference = readOrFail (dir / "renders/synthetic_cab_48k_pcm24.host48k.wav").channel (0);
    ASSERT_EQ (input.size(), reference.size());

    for (int block : {64, 1, 7, 4096})
    {
        ir->reset (48000.0, block);
        EXPECT_LE (maxAbsDiff (render (*ir, input, {block}), reference), 1e-5f) << "block " << block;
    }
}

struct ShippedIr
{
    const char* file;
    double rate;
    int length;
    double gain;
};

TEST (ImpulseResponse, ShippedIrsLoadWithTheirRateLengthAndGainAndConvolveExactly)
{
    TOLVANE_REQUIRE_TESTDATA();
    const auto dir = tolvane::test::testdataDir();
    const auto input = readOrFail (dir / "test_signal_48k.wav").channel (0);
    const ShippedIr cases[] = {
        {"synthetic_cab_44k1_pcm16.wav", 44100.0, 1882, 0.13702589516126992},
        {"synthetic_cab_48k_pcm24.wav", 48000.0, 2048, 0.12589254117941673},
        {"synthetic_cab_96k_f32.wav", 96000.0, 4096, 0.06294627058970836},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        std::string error;
        auto ir = ImpulseResponse::fromFile (dir / "models" / c.file, error);
        ASSERT_NE (ir, nullptr) << error;
        EXPECT_EQ (ir->sampleRate(), c.rate);
        EXPECT_EQ (ir->length(), c.length);
        EXPECT_FLOAT_EQ (ir->gain(), (float) c.gain);
        EXPECT_EQ (ir->latencySamples(), 0);

        ir->reset (c.rate, 64);
        EXPECT_LE (maxAbsDiff (render (*ir, input, {64}), directConvolution (ir->samples(), input, c.gain)), 1e-5f);
    }
}

// --- Convolution ------------------------------------------------------------------------------------------------

struct ConvolutionCase
{
    int taps;
    int partition; // 0 = automatic
};

TEST (ImpulseResponse, OutputIsDirectConvolutionAndIdenticalForAnyBlockSize)
{
    // Lengths around partition edges (a single tap, just under, at and over one partition, a ragged last
    // partition) and forced partition sizes, so every path of the convolver is exercised.
    const ConvolutionCase cases[] = {
        {1, 0}, {31, 0}, {32, 32}, {33, 32}, {64, 32}, {100, 32}, {2048, 0}, {3000, 64}, {5000, 1024}, {9001, 0},
    };
    const std::vector<std::vector<int>> patterns = {{64}, {1}, {7}, {512}, {4096}, {37, 1, 200, 3, 999, 64}};
    const auto input = noise (12000, 7);

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("taps " + std::to_string (c.taps) + ", partition " + std::to_string (c.partition));
        auto ir = make (decayingTaps ((std::size_t) c.taps, c.taps / 3.0 + 1.0, (std::uint32_t) c.taps), 48000.0,
                        c.partition);
        ASSERT_NE (ir, nullptr);
        const auto expected = directConvolution (ir->samples(), input, ir->gain());

        ir->reset (48000.0, 64);
        const auto first = render (*ir, input, patterns[0]);
        EXPECT_LE (maxAbsDiff (first, expected), 1e-5f);
        for (const auto& pattern : patterns)
        {
            ir->reset (48000.0, pattern[0]);
            const auto y = render (*ir, input, pattern);
            EXPECT_EQ (y, first) << "blocks starting " << pattern[0];
        }

        // In place, through one buffer.
        ir->reset (48000.0, 64);
        auto buffer = input;
        for (std::size_t pos = 0; pos < buffer.size(); pos += 100)
        {
            const int n = (int) std::min<std::size_t> (100, buffer.size() - pos);
            ir->process (buffer.data() + pos, buffer.data() + pos, n);
        }
        EXPECT_EQ (buffer, first);
    }
}

TEST (ImpulseResponse, TwoSecondResponseAt96kHzMatchesDirectConvolution)
{
    const int rate = 96000;
    auto ir = make (decayingTaps (2 * rate, 0.4 * rate, 96), rate);
    ASSERT_NE (ir, nullptr);
    const auto input = noise ((std::size_t) (2 * rate + 3000), 11);
    const auto y = render (*ir, input, {64});

    // Checking every sample directly would take billions of operations: check a spread of them, including the
    // samples where the whole response is in play.
    float worst = 0.0f;
    for (std::size_t n = 0; n < y.size(); n += 997)
        worst = std::max (worst, (float) std::abs (y[n] - directSample (ir->samples(), input, n, ir->gain())));
    for (std::size_t n = y.size() - 50; n < y.size(); ++n)
        worst = std::max (worst, (float) std::abs (y[n] - directSample (ir->samples(), input, n, ir->gain())));
    EXPECT_LE (worst, 1e-5f);
}

TEST (ImpulseResponse, NonFiniteInputCountsAsSilence)
{
    auto ir = make (decayingTaps (3000, 600.0, 3), 48000.0, 256);
    ASSERT_NE (ir, nullptr);
    auto clean = noise (4000, 5);
    auto dirty = clean;
    for (std::size_t i : {10u, 500u, 2999u})
    {
        clean[i] = 0.0f;
        dirty[i] = (i % 2 == 0) ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    }
    const auto expected = render (*ir, clean, {64});
    ir->reset (48000.0, 64);
    EXPECT_EQ (render (*ir, dirty, {64}), expected);
}

TEST (ImpulseResponse, ResetClearsTheTailAndProcessBeforeResetIsSilent)
{
    std::string error;
    auto ir = ImpulseResponse::fromSamples (decayingTaps (5000, 1000.0, 9), 48000.0, error);
    ASSERT_NE (ir, nullptr) << error;
    std::vector<float> out (256, 1.0f);
    const auto in = noise (256, 1);
    ir->process (in.data(), out.data(), 256);
    EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float v) { return v == 0.0f; }));

    ir->reset (48000.0, 256);
    ir->process (in.data(), out.data(), 256);
    ir->reset (48000.0, 256);
    const std::vector<float> silence (256, 0.0f);
    ir->process (silence.data(), out.data(), 256);
    EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float v) { return v == 0.0f; }));
}

TEST (ImpulseResponse, ProcessAllocatesNothing)
{
    auto ir = make (decayingTaps (20000, 5000.0, 4), 48000.0);
    ASSERT_NE (ir, nullptr);
    const auto in = noise (8192, 2);
    std::vector<float> out (in.size());
    tolvane::test::AllocationGuard guard;
    for (int block : {1, 7, 64, 512, 4096})
        for (std::size_t pos = 0; pos + (std::size_t) block <= in.size(); pos += (std::size_t) block)
            ir->process (in.data() + pos, out.data() + pos, block);
    EXPECT_EQ (guard.allocations(), 0u);
}

// --- Loading and refusals ---------------------------------------------------------------------------------------

TEST (ImpulseResponse, UsesTheFirstChannelOfAStereoFile)
{
    std::string data;
    for (int i = 0; i < 100; ++i)
    {
        put16 (data, (unsigned) (i * 100) & 0xFFFF); // left: a ramp
        put16 (data, 0x8000);                        // right: -1
    }
    std::string error;
    auto ir = ImpulseResponse::fromFile (writeFixture ("stereo.wav", wavBytes (1, 2, 44100, 16, data)), error);
    ASSERT_NE (ir, nullptr) << error;
    EXPECT_EQ (ir->length(), 100);
    EXPECT_EQ (ir->sampleRate(), 44100.0);
    EXPECT_FLOAT_EQ (ir->samples()[99], 9900.0f / 32768.0f);
}

TEST (ImpulseResponse, TwoSecondsExactlyIsAcceptedAndLongerIsRefused)
{
    std::string error;
    auto accepted = ImpulseResponse::fromFile (
        writeFixture ("two-seconds.wav", wavBytes (3, 1, 8000, 32, floatData (std::vector<float> (16000, 0.1f)))),
        error);
    EXPECT_NE (accepted, nullptr) << error;
    EXPECT_EQ (ImpulseResponse::fromSamples (std::vector<float> (192000, 0.1f), 96000.0, error)->length(), 192000);

    auto refused = ImpulseResponse::fromFile (
        writeFixture ("too-long.wav", wavBytes (3, 2, 8000, 32, floatData (std::vector<float> (2 * 16001, 0.1f)))),
        error);
    EXPECT_EQ (refused, nullptr);
    EXPECT_NE (error.find ("16001 samples at 8000 Hz"), std::string::npos) << error;
    EXPECT_NE (error.find ("at most 2 seconds (16000 samples)"), std::string::npos) << error;
}

struct BadWav
{
    const char* name;
    std::string bytes;
};

TEST (ImpulseResponse, BadFilesAreRefusedWithASentence)
{
    const std::string good = wavBytes (1, 1, 48000, 16, std::string (200, '\x01'));
    std::vector<float> withNan (64, 0.25f);
    withNan[40] = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> withInfinity (64, 0.25f);
    withInfinity[0] = -std::numeric_limits<float>::infinity();

    const BadWav cases[] = {
        {"truncated-header.wav", good.substr (0, 30)},
        {"zero-frames.wav", wavBytes (1, 1, 48000, 16, "")},
        {"eight-bit.wav", wavBytes (1, 1, 48000, 8, std::string (100, '\x80'))},
        {"a-law.wav", wavBytes (6, 1, 8000, 8, std::string (100, '\x55'))},
        {"nan.wav", wavBytes (3, 1, 48000, 32, floatData (withNan))},
        {"infinity.wav", wavBytes (3, 1, 48000, 32, floatData (withInfinity))},
        {"absurd-rate.wav", wavBytes (3, 1, 1000000, 32, floatData (std::vector<float> (64, 0.1f)))},
        {"not-a-wav.wav", "this is text, not audio"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::string error;
        EXPECT_EQ (ImpulseResponse::fromFile (writeFixture (c.name, c.bytes), error), nullptr);
        EXPECT_FALSE (error.empty());
        EXPECT_EQ (error.back(), '.') << error;
    }

    std::string error;
    EXPECT_EQ (ImpulseResponse::fromFile (tolvane::test::temporaryFolder() / "missing.wav", error), nullptr);
    EXPECT_FALSE (error.empty());
}

TEST (ImpulseResponse, GainFollowsTheResponsesRate)
{
    EXPECT_FLOAT_EQ (ImpulseResponse::cabinetGain (96000.0), (float) (6042.841976612003 / 96000.0));
    EXPECT_FLOAT_EQ (ImpulseResponse::cabinetGain (48000.0), 0.12589254117941673f);
    // A rate the file does not give counts as 48 kHz.
    EXPECT_FLOAT_EQ (ImpulseResponse::cabinetGain (0.0), 0.12589254117941673f);
    std::string error;
    auto ir = ImpulseResponse::fromSamples ({1.0f}, std::numeric_limits<double>::quiet_NaN(), error);
    ASSERT_NE (ir, nullptr) << error;
    EXPECT_EQ (ir->sampleRate(), 48000.0);
}

} // namespace
