// model-render as a program: its knob values with and without --raw.
#include "neural/audio/WavFile.h"
#include "tests/amp/engine/ReaderFixtures.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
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

} // namespace
