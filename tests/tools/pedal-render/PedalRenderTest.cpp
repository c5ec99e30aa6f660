// pedal-render as a program: it plays a pedal as the processor does, in the stand-alone program (limiter and
// all) unless told to play it as a plug-in host does, restores a kept state, and refuses what it cannot do with a
// reason.
#include "neural/audio/WavFile.h"
#include "plugins/sodrin/PluginProcessor.h"
#include "tests/plugins/sodrin/KeepInput.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

struct Run
{
    int status = -1;
    std::string printed;
    std::vector<float> left, right;
};

fs::path writeInput(const std::vector<float>& samples, const char* name = "in.wav")
{
    const fs::path file = tolvane::test::temporaryFolder() / name;
    std::string error;
    EXPECT_TRUE(neural::writeWavFloat32(file, samples.data(), samples.size(), 1, 48000.0, error)) << error;
    return file;
}

Run run(const std::string& arguments)
{
    static int serial = 0;
    const fs::path output = tolvane::test::temporaryFolder() / ("out" + std::to_string(++serial) + ".wav");
    const std::string command =
        std::string("'") + PEDAL_RENDER_PATH + "' " + arguments + " '" + output.string() + "'" + " 2>&1";
    // The output file goes last: every option may stand before it.
    Run r;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[256];
        while (fgets(buffer, sizeof(buffer), pipe) != nullptr)
            r.printed += buffer;
        r.status = WEXITSTATUS(pclose(pipe));
    }
    neural::WavData wav;
    std::string error;
    if (r.status == 0 && neural::readWav(output, wav, error))
    {
        r.left = wav.channel(0);
        r.right = wav.channels > 1 ? wav.channel(1) : wav.channel(0);
    }
    return r;
}

/** The largest magnitude of a render's two sides. */
float peakOf(const Run& r)
{
    float peak = 0.0f;
    for (const auto* channel : {&r.left, &r.right})
        for (const float v : *channel)
            peak = std::max(peak, std::abs(v));
    return peak;
}

/** The same input through the processor in this test, set up by hand in the stand-alone program or a host. */
std::vector<float> direct(int program, float drive, bool standalone)
{
    if (standalone)
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
    sodrin::SodrinAudioProcessor p;
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    p.setRateAndBufferSizeDetails(48000.0, 64);
    p.setCurrentProgram(program);
    auto* parameter = p.apvts.getParameter("drive");
    parameter->setValueNotifyingHost(parameter->convertTo0to1(drive));
    p.prepareToPlay(48000.0, 64);
    const auto in = sodrin::test::keepInput();
    std::vector<float> out;
    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;
    for (std::size_t start = 0; start < in.size(); start += 64)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom(c, 0, in.data() + start, 64);
        p.processBlock(buffer, midi);
        out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + 64);
    }
    return out;
}

TEST(PedalRender, PlaysThePedalAsItsProcessorDoes)
{
    const auto input = writeInput(sodrin::test::keepInput()).string();
    for (const bool asPlugin : {false, true})
    {
        const auto r =
            run("Sodrin '" + input + "' --program 6 --set drive=0.733 --block 64" + (asPlugin ? " --as-plugin" : ""));
        ASSERT_EQ(r.status, 0) << r.printed;
        EXPECT_EQ(r.left, direct(6, 0.733f, !asPlugin)) << (asPlugin ? "as a plug-in" : "stand-alone");
        // The real-time factor is the last line.
        const auto last = r.printed.substr(r.printed.rfind("rtf="));
        EXPECT_EQ(last.find('\n'), last.size() - 1) << r.printed;
    }
}

TEST(PedalRender, RendersThroughTheStandaloneLimiterUnlessAskedForThePluginPath)
{
    // A -6 dBFS sine at 1 kHz raised by 12 dB: the stand-alone program holds it at the limiter's ceiling, a host
    // does not.
    std::vector<float> sine(48000);
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.5f * static_cast<float>(std::sin(2.0 * 3.141592653589793 * 1000.0 * double(i) / 48000.0));
    const auto input = writeInput(sine, "sine.wav").string();
    const auto standalone = run("pondrel '" + input + "' --set level=12");
    ASSERT_EQ(standalone.status, 0) << standalone.printed;
    EXPECT_LE(peakOf(standalone), 0.98f);
    EXPECT_GE(peakOf(standalone), 0.979f);
    const auto plugin = run("pondrel '" + input + "' --set level=12 --as-plugin");
    ASSERT_EQ(plugin.status, 0) << plugin.printed;
    EXPECT_NEAR(peakOf(plugin), 0.5f * std::pow(10.0f, 12.0f / 20.0f), 0.02f); // 1.995
}

TEST(PedalRender, RestoresAKeptStateAndSoundsAsKept)
{
    const auto input = writeInput(sodrin::test::keepInput()).string();
    const auto state = (tolvane::test::fixturesDir() / "sodrin" / "state.bin").string();
    const auto r = run("sodrin '" + input + "' --state '" + state + "'");
    ASSERT_EQ(r.status, 0) << r.printed;

    // The kept render: left then right, 32-bit floats.
    std::vector<float> kept(2 * sodrin::test::kKeepLength);
    FILE* f = std::fopen((tolvane::test::fixturesDir() / "sodrin" / "state.f32").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fread(kept.data(), sizeof(float), kept.size(), f), kept.size());
    std::fclose(f);
    ASSERT_EQ(r.left.size(), static_cast<std::size_t>(sodrin::test::kKeepLength));
    double worst = 0.0;
    for (int i = 0; i < sodrin::test::kKeepLength; ++i)
    {
        worst = std::max(worst, std::abs(double(r.left[size_t(i)]) - kept[size_t(i)]));
        worst = std::max(worst, std::abs(double(r.right[size_t(i)]) - kept[size_t(i + sodrin::test::kKeepLength)]));
    }
    EXPECT_LE(worst, 2.0e-4);
}

TEST(PedalRender, RefusesWhatItCannotDoWithAReason)
{
    const auto input = writeInput(sodrin::test::keepInput()).string();
    struct Case
    {
        std::string arguments;
        int status;
        std::string said;
    };
    const Case cases[]{
        {"nopedal '" + input + "'", 2, "there is no pedal nopedal"},
        {"sodrin '" + input + "' --set nothing=1", 1, "no parameter nothing"},
        {"sodrin '" + input + "' --set drive=3", 1, "drive takes values from 0 to 1"},
        {"sodrin '" + input + "' --program 14", 1, "no program 14"},
        {"sodrin '" + input + "' --block 0", 2, "--block"},
        {"sodrin '" + input + "' --mono-out", 1, "does not take that channel layout"},
        {"sodrin '" + input + "' --as-plugn", 2, "--as-plugin"},
        {"sodrin '" + input + "' --state /nonexistent/state.bin", 1, "not a readable state file"},
    };
    for (const auto& c : cases)
    {
        const auto r = run(c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments << "\n" << r.printed;
        EXPECT_NE(r.printed.find(c.said), std::string::npos) << c.arguments << "\n" << r.printed;
    }
}

TEST(PedalRender, MonoInAndOutGiveOneChannel)
{
    const auto input = writeInput(sodrin::test::keepInput()).string();
    const auto r = run("sodrin '" + input + "' --mono-in --mono-out --seconds 0.1");
    ASSERT_EQ(r.status, 0) << r.printed;
    EXPECT_EQ(r.left.size(), 4800u);
}

} // namespace
