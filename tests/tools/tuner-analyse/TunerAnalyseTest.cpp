#include "tools/tuner-analyse/TunerAnalyse.h"

#include "neural/audio/WavFile.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace tolvane::tuneranalyse;

TEST (TunerAnalyse, ParsesItsArguments)
{
    struct Case
    {
        std::vector<std::string> args;
        bool ok;
        int mode;
        std::size_t strings;
        int transpose;
        float a4;
    };
    const Case cases[] = {
        { { "in.wav" }, true, 0, 0, 0, 440.0f },
        { { "in.wav", "--mode", "bass", "--transpose", "-2" }, true, 2, 0, -2, 440.0f },
        { { "--strings", "62,57,50,55,59,64", "in.wav" }, true, 1, 6, 0, 440.0f }, // strings mean guitar mode
        { { "in.wav", "--strings", "64,59", "--mode", "chromatic" }, true, 0, 2, 0, 440.0f },
        { { "in.wav", "--a4", "442.5" }, true, 0, 0, 0, 442.5f },
        { {}, false, 0, 0, 0, 0.0f },
        { { "a.wav", "b.wav" }, false, 0, 0, 0, 0.0f },
        { { "in.wav", "--mode", "ukulele" }, false, 0, 0, 0, 0.0f },
        { { "in.wav", "--strings", "64,,59" }, false, 0, 0, 0, 0.0f },
        { { "in.wav", "--strings", "1,2,3,4,5,6,7,8,9" }, false, 0, 0, 0, 0.0f },
        { { "in.wav", "--strings", "200" }, false, 0, 0, 0, 0.0f },
        { { "in.wav", "--transpose", "1.5" }, false, 0, 0, 0, 0.0f },
        { { "in.wav", "--a4", "nan" }, false, 0, 0, 0, 0.0f },
        { { "in.wav", "--a4", "-440" }, false, 0, 0, 0, 0.0f },
        { { "in.wav", "--a4" }, false, 0, 0, 0, 0.0f },
        { { "in.wav", "--loud" }, false, 0, 0, 0, 0.0f },
    };
    for (const auto& c : cases)
    {
        std::filesystem::path input;
        Options options;
        std::string problem;
        const std::string joined = c.args.empty() ? "(none)" : c.args.front() + " ...";
        ASSERT_EQ (parseArguments (c.args, input, options, problem), c.ok) << joined << ": " << problem;
        if (!c.ok)
        {
            EXPECT_FALSE (problem.empty()) << joined;
            continue;
        }
        EXPECT_EQ (options.mode, c.mode) << joined;
        EXPECT_EQ (options.strings.size(), c.strings) << joined;
        EXPECT_EQ (options.transpose, c.transpose) << joined;
        EXPECT_EQ (options.a4Hz, c.a4) << joined;
    }
}

// A stereo file with a low A on the left and silence on the right, through the real reader and tracker.
TEST (TunerAnalyse, PrintsOneLinePerHop)
{
    const auto file = tolvane::test::temporaryFolder() / "a2.wav";

    const double rate = 44100.0;
    const std::size_t frames = 44100;
    std::vector<float> interleaved (frames * 2, 0.0f);
    for (std::size_t i = 0; i < frames; ++i)
        interleaved[2 * i] = (float) (0.5 * std::sin (2.0 * std::numbers::pi * 110.0 * (double) i / rate));
    std::string error;
    ASSERT_TRUE (neural::writeWavFloat32 (file, interleaved.data(), frames, 2, rate, error)) << error;

    Options options;
    options.strings = { 64, 59, 55, 50, 45, 40 };
    options.mode = 1;
    std::ostringstream out;
    ASSERT_TRUE (analyseFile (file, options, out, error)) << error;

    std::istringstream lines (out.str());
    std::string line;
    std::getline (lines, line);
    EXPECT_EQ (line, header());
    int hops = 0, valid = 0;
    double lastTime = 0.0;
    while (std::getline (lines, line))
    {
        std::istringstream fields (line);
        double time = 0, hz = 0, note = 0, cents = 0, clarity = 0;
        int isValid = 0, nearest = 0, target = 0, string = 0, locked = 0, lockCount = 0;
        fields >> time >> isValid >> hz >> note >> nearest >> target >> string >> cents >> clarity >> locked
            >> lockCount;
        ASSERT_FALSE (fields.fail()) << line;
        ++hops;
        lastTime = time;
        if (time > 0.3)
        {
            EXPECT_EQ (isValid, 1) << line;
            EXPECT_NEAR (hz, 110.0, 0.01) << line;
            EXPECT_EQ (nearest, 45) << line;
            EXPECT_EQ (target, 45) << line;
            EXPECT_EQ (string, 5) << line;
            EXPECT_NEAR (cents, 0.0, 0.1) << line;
        }
        valid += isValid;
    }
    EXPECT_EQ (hops, 43); // 44100 samples in hops of 1024
    EXPECT_NEAR (lastTime, 43 * 1024 / rate, 1e-4);
    EXPECT_GT (valid, 35);

    std::ostringstream none;
    EXPECT_FALSE (analyseFile (file.parent_path() / "missing.wav", options, none, error));
    EXPECT_FALSE (error.empty());
}

} // namespace
