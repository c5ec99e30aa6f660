// The stand-alone Vantrel as a player starts it: real model files of our own (a small capture, a knob capture and
// a short impulse response) handed to its start-up hooks, its snapshot hook writing the face, and the program
// ending by itself. The pictures are kept for a person to look at.
#include "tests/amp/engine/ReaderFixtures.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <map>
#include <string>

namespace
{
using namespace vantrel::test;

/** A mono 48 kHz impulse response of 256 samples: a click and a short decay. */
juce::File writeImpulse(const juce::File& file)
{
    juce::AudioBuffer<float> buffer(1, 256);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample(0, i, (i == 0 ? 1.0f : 0.0f) + 0.3f * std::exp(-0.05f * (float)i) * std::sin(0.4f * (float)i));
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream(file.createOutputStream().release());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), 48000.0, 1, 24, {}, 0));
    if (writer != nullptr)
    {
        stream.release();
        writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
    }
    return file;
}

class FaceProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        program = juce::File(VANTREL_PROGRAM);
        // The suite depends on the program's target, so a missing program is a broken build, not a skip.
        ASSERT_TRUE(program.existsAsFile()) << VANTREL_PROGRAM;
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "no display";
        home = juce::File(tolvane::test::temporaryFolder().string());
        models = home.getChildFile("models");
        library = home.getChildFile("library");
        out = home.getChildFile("out");
        for (const auto& f : {models, library, out, home.getChildFile(".config")})
            f.createDirectory();
        models.getChildFile("Plexi Crunch.nam").replaceWithText(juce::String(namWaveNet().dump()));
        models.getChildFile("Tweed Knobs.nam")
            .replaceWithText(juce::String(namKnobCapture({"Gain", "Bass", "Treble", "Sag", "Bloom", "Room"}).dump()));
        models.getChildFile("Broken.nam").replaceWithText("{ this is no model");
        writeImpulse(models.getChildFile("Greenback 4x12.wav"));
    }

    /** Runs the program with the hooks; returns its exit status and keeps the picture as `name`.png. */
    int run(const juce::String& name, const std::map<std::string, juce::String>& hooks)
    {
        // Each run starts fresh: the wrapper keeps the last session in the configuration folder.
        home.getChildFile(".config").deleteRecursively();
        home.getChildFile(".config").createDirectory();
        juce::StringArray argv{"env",
                               "HOME=" + home.getFullPathName(),
                               "XDG_CONFIG_HOME=" + home.getChildFile(".config").getFullPathName(),
                               "TOLVANE_NO_UPDATE_CHECK=1",
                               "TOLVANE_VANTREL_LIBRARY=" + library.getFullPathName(),
                               "TOLVANE_SNAPSHOT_DIR=" + out.getFullPathName(),
                               "TOLVANE_SNAPSHOT_NAME=" + name};
        for (const auto& [variable, value] : hooks)
            argv.add(juce::String(variable) + "=" + value);
        argv.add(program.getFullPathName());
        juce::ChildProcess child;
        if (!child.start(argv, juce::ChildProcess::wantStdErr | juce::ChildProcess::wantStdOut))
            return -1;
        log = child.readAllProcessOutput();
        if (!child.waitForProcessToFinish(60000))
        {
            child.kill();
            return -2;
        }
        const int status = (int)child.getExitCode();
        const auto png = out.getChildFile(name + ".png");
        if (png.existsAsFile())
        {
            const auto image = juce::ImageFileFormat::loadFrom(png);
            EXPECT_EQ(image.getWidth(), 2176) << name;
            EXPECT_EQ(image.getHeight(), 1292) << name;
            const auto kept =
                juce::File(tolvane::test::outputFolder("amp").string()).getChildFile("program_" + name + ".png");
            png.copyFileTo(kept);
        }
        else
            ADD_FAILURE() << name << ": no picture; the program said: " << log;
        return status;
    }

    juce::String model(const char* name) const { return models.getChildFile(name).getFullPathName(); }

    juce::File program, home, models, library, out;
    /** What the last run printed. */
    juce::String log;
};

TEST_F(FaceProgram, BothRigsLoadedFromTheHooks)
{
    EXPECT_EQ(run("both_rigs", {{"TOLVANE_VANTREL_AMP", model("Plexi Crunch.nam")},
                                {"TOLVANE_VANTREL_CAB", model("Greenback 4x12.wav")},
                                {"TOLVANE_VANTREL_AMP_B", model("Tweed Knobs.nam")},
                                {"TOLVANE_VANTREL_CAB_B", model("Greenback 4x12.wav")},
                                {"TOLVANE_VANTREL_SECOND", "players"}}),
              0);
}

TEST_F(FaceProgram, RippleStillAndARefusedLoad)
{
    EXPECT_EQ(run("ripple_still",
                  {{"TOLVANE_VANTREL_AMP", model("Plexi Crunch.nam")}, {"TOLVANE_VANTREL_RIPPLE_STILL", "1"}}),
              0);
    EXPECT_EQ(run("refused", {{"TOLVANE_VANTREL_AMP", model("Broken.nam")}}), 0);
}

TEST_F(FaceProgram, TheAmpScreenOfEitherRig)
{
    EXPECT_EQ(run("ampscreen", {{"TOLVANE_VANTREL_AMP", model("Tweed Knobs.nam")},
                                {"TOLVANE_VANTREL_CAB", model("Greenback 4x12.wav")},
                                {"TOLVANE_VANTREL_KNOBS", "gain=7.5|bass=3|sag=1.2"},
                                {"TOLVANE_VANTREL_AMPSCREEN", "you"}}),
              0);
    EXPECT_EQ(run("ampscreen_second", {{"TOLVANE_VANTREL_AMP", model("Plexi Crunch.nam")},
                                       {"TOLVANE_VANTREL_AMP_B", model("Tweed Knobs.nam")},
                                       {"TOLVANE_VANTREL_SECOND", "amps"},
                                       {"TOLVANE_VANTREL_KNOBS_B", "treble=8"},
                                       {"TOLVANE_VANTREL_AMPSCREEN", "second"}}),
              0);
}

TEST_F(FaceProgram, TheSecondGuitaristsMenu)
{
    EXPECT_EQ(run("menu", {{"TOLVANE_VANTREL_AMP", model("Plexi Crunch.nam")},
                           {"TOLVANE_VANTREL_SECOND", "players"},
                           {"TOLVANE_VANTREL_PICKUP", "-25"},
                           {"TOLVANE_VANTREL_MENU", ""}}),
              0);
}

TEST_F(FaceProgram, PresetPanelsAndMenu)
{
    const auto presets = home.getChildFile("presets").getChildFile("Presets.xml").getFullPathName();
    const std::map<std::string, juce::String> base{{"TOLVANE_VANTREL_AMP", model("Plexi Crunch.nam")},
                                                   {"TOLVANE_VANTREL_PRESETS", presets},
                                                   {"TOLVANE_VANTREL_PRESET_SAVE", "Clean|Crunch"}};
    auto with = [&](const char* variable, const char* value)
    {
        auto hooks = base;
        hooks[variable] = value;
        return hooks;
    };
    EXPECT_EQ(run("preset_rename", with("TOLVANE_VANTREL_PRESET_PANEL", "rename")), 0);
    EXPECT_EQ(run("preset_delete", with("TOLVANE_VANTREL_PRESET_PANEL", "delete")), 0);
    auto menu = with("TOLVANE_VANTREL_PRESET_MENU", "");
    menu["TOLVANE_VANTREL_MENU_TRACE"] = "1";
    EXPECT_EQ(run("preset_menu", menu), 0);
    EXPECT_TRUE(log.contains("MENU_TRACE userArea=")) << log;
    EXPECT_TRUE(log.contains("MENU_TRACE owner=preset:menu anchor=")) << log;
    EXPECT_TRUE(juce::File(presets).loadFileAsString().contains("Crunch"));
}

TEST_F(FaceProgram, TheTrayAndItsToneSide)
{
    models.getChildFile("Plexi Crunch.nam").copyFileTo(library.getChildFile("Plexi Crunch.nam"));
    models.getChildFile("Tweed Knobs.nam").copyFileTo(library.getChildFile("Tweed Knobs.nam"));
    models.getChildFile("Greenback 4x12.wav").copyFileTo(library.getChildFile("Greenback 4x12.wav"));
    EXPECT_EQ(run("tray_search", {{"TOLVANE_VANTREL_TRAY", "amp"},
                                  {"TOLVANE_VANTREL_TRAY_SEARCH", "tweed"},
                                  {"TOLVANE_VANTREL_TRAY_OPEN_PACK", "Vintage"}}),
              0);
    EXPECT_EQ(run("tray_t3k_splash", {{"TOLVANE_VANTREL_TRAY", ""}, {"TOLVANE_VANTREL_T3K_VIEW", "splash"}}), 0);

    // A tone of the offline TONE3000 fixture opened from the hooks: its captures arrive and the marked one plays.
    const auto fixture = juce::File(TOLVANE_SOURCE_DIR).getChildFile("tests/fixtures/t3k");
    ASSERT_TRUE(fixture.isDirectory());
    EXPECT_EQ(run("tray_t3k_details", {{"TOLVANE_VANTREL_TRAY", "amp"},
                                       {"TOLVANE_VANTREL_T3K_FIXTURE", fixture.getFullPathName()},
                                       {"TOLVANE_VANTREL_T3K_REPORT", "1"},
                                       {"TOLVANE_SNAPSHOT_TICKS", "60"},
                                       {"TOLVANE_VANTREL_T3K_VIEW", "details:52053"},
                                       {"TOLVANE_VANTREL_T3K_PREVIEW", "1"},
                                       {"TOLVANE_VANTREL_T3K_MODEL", "910002"}}),
              0);
    EXPECT_TRUE(log.contains("T3K_MODELS tone=52053 n=2: 910001 910002")) << log;
    EXPECT_TRUE(log.contains("C21TAP tapped 910002 playing")) << log;
}

} // namespace
