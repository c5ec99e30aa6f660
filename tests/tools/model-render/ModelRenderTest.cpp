// model-render as a program: its knob values with and without --raw, its rates, and its refusals.
#include "amp/engine/loading/ModelLoading.h"
#include "neural/audio/WavFile.h"
#include "tests/amp/engine/ReaderFixtures.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using vantrel::test::json;

/** A short input: a slow ramp from -0.5 to 0.5 at `rate`. */
fs::path writeInput(const fs::path& folder, double rate)
{
    std::vector<float> x(2000);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = -0.5f + static_cast<float>(i) / static_cast<float>(x.size());
    const fs::path file = folder / ("in" + std::to_string(static_cast<int>(rate)) + ".wav");
    std::string error;
    EXPECT_TRUE(neural::writeWavFloat32(file, x.data(), x.size(), 1, rate, error)) << error;
    return file;
}

/** Runs the tool on `model` and `input` with `options` and returns the rendered samples (empty on failure). */
std::vector<float> render(const fs::path& model, const fs::path& input, const std::string& options)
{
    static int serial = 0;
    const fs::path output = input.parent_path() / ("out" + std::to_string(++serial) + ".wav");
    const std::string command = std::string("'") + MODEL_RENDER_PATH + "' '" + model.string() + "' '" + input.string() +
                                "' '" + output.string() + "' " + options + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
    {
        ADD_FAILURE() << "model-render failed: " << command;
        return {};
    }
    neural::WavData wav;
    std::string error;
    EXPECT_TRUE(neural::readWav(output, wav, error)) << error;
    return wav.channel(0);
}

/** What a run of the tool printed on its standard output, and its exit code. */
struct ToolRun
{
    int exitCode = -1;
    std::string printed;
};

ToolRun run(const std::string& arguments)
{
    const std::string command = std::string("'") + MODEL_RENDER_PATH + "' " + arguments + " 2>/dev/null";
    ToolRun result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        result.printed += buffer;
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string quoted(const fs::path& path)
{
    std::string text = "'"; // appended, not "'" + ...: GCC 12 warns falsely about the latter
    text += path.string();
    text += "'";
    return text;
}

double largestDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    EXPECT_EQ(a.size(), b.size());
    double worst = 0.0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        worst = std::max(worst, std::fabs(static_cast<double>(a[i]) - b[i]));
    return worst;
}

// With --raw a knob value is the network's own input, for every family: an AIDA-X dense layer y = x + knob shows
// it directly, whatever the value (the amp's 0..10 range means nothing to the network).
TEST(ModelRender, RawKnobValuesGoToTheNetworkUnchanged)
{
    const fs::path folder = tolvane::test::temporaryFolder();
    const fs::path model = vantrel::test::writeFixture("sum.json", vantrel::test::aidaLinear({1.0, 1.0}, 0.0));
    const fs::path input = writeInput(folder, 48000.0);
    const std::vector<float> x = render(model, input, "--raw");
    for (const double knob : {0.3, 4.0, -2.5})
    {
        SCOPED_TRACE(knob);
        const std::vector<float> y = render(model, input, "--raw --knob 0=" + std::to_string(knob));
        ASSERT_EQ(y.size(), x.size());
        for (std::size_t i = 0; i < y.size(); ++i)
            ASSERT_NEAR(y[i] - x[i], knob, 1e-6) << "sample " << i;
    }
}

// A Proteus knob sits at 5 of 10 by default, which the network sees as 0.5: raw, 0.5 is that default; through the
// amp (no --raw), 5 is.
TEST(ModelRender, AmpKnobValuesAreInTheKnobsOwnUnits)
{
    const fs::path folder = tolvane::test::temporaryFolder();
    const fs::path model = vantrel::test::writeFixture("drive.json", vantrel::test::proteusDocument(2));
    const fs::path input = writeInput(folder, 44100.0);

    const std::vector<float> rawDefault = render(model, input, "--raw");
    EXPECT_LT(largestDifference(render(model, input, "--raw --knob 0=0.5"), rawDefault), 1e-7);
    EXPECT_GT(largestDifference(render(model, input, "--raw --knob 0=5"), rawDefault), 1e-3);

    const std::vector<float> ampDefault = render(model, input, "");
    EXPECT_LT(largestDifference(render(model, input, "--knob 0=5"), ampDefault), 1e-7);
    EXPECT_GT(largestDifference(render(model, input, "--knob 0=0.5"), ampDefault), 1e-4);
}

// The tool reads a model the way the program does: a network with every weight 3e38 and a loudness stored in its
// file is refused with the program's sentence and exit code 2, instead of rendering infinities.
TEST(ModelRender, RefusesWhatTheProgramRefusesWithTheSameSentence)
{
    json model = vantrel::test::namLinear(8);
    for (auto& w : model["weights"])
        w = 3e38;
    model["metadata"] = {{"loudness", -18.0}};
    const fs::path file = vantrel::test::writeFixture("overflow.nam", model);
    const fs::path input = writeInput(file.parent_path(), 48000.0);
    const fs::path output = file.parent_path() / "out.wav";

    const vantrel::LoadResult program = vantrel::loadModelForPlaying(file);
    ASSERT_NE(program.status, vantrel::LoadResult::kBuilt);
    const ToolRun tool = run(quoted(file) + " " + quoted(input) + " " + quoted(output));
    EXPECT_EQ(tool.exitCode, 2);
    EXPECT_EQ(tool.printed, program.message + "\n");
    EXPECT_FALSE(fs::exists(output));
}

// Rates run from 8 kHz to 768 kHz; outside them the tool says so and exits with 2 before rendering anything.
TEST(ModelRender, TakesRatesFrom8To768Kilohertz)
{
    const fs::path model = vantrel::test::writeFixture("linear.nam", vantrel::test::namLinear());
    const fs::path input = writeInput(model.parent_path(), 48000.0);
    const fs::path output = model.parent_path() / "out.wav";
    const std::string files = quoted(model) + " " + quoted(input) + " " + quoted(output);
    for (const char* rate : {"1e12", "1", "7999", "768001", "-48000"})
    {
        SCOPED_TRACE(rate);
        EXPECT_EQ(run(files + " --rate " + rate).exitCode, 2);
        EXPECT_EQ(run(files + " --raw --rate " + rate).exitCode, 2);
        EXPECT_FALSE(fs::exists(output));
    }
    for (const char* rate : {"8000", "768000"})
    {
        SCOPED_TRACE(rate);
        EXPECT_EQ(run(files + " --rate " + rate).exitCode, 0);
        neural::WavData wav;
        std::string error;
        ASSERT_TRUE(neural::readWav(output, wav, error)) << error;
        EXPECT_EQ(wav.sampleRate, std::stod(rate));
        fs::remove(output);
    }
}

} // namespace
