// Clemmor's face on the real processor: the grid's seeds and its drag, the gag step's accent and second-guess
// draws, the preset bar's palette, tags, stepping and matching (with the grid following), user presets through
// the real file, the display's loading line and state line, the timer, and pictures for a person to look at.
#include "plugins/clemmor/ClemmorNoise.h"
#include "plugins/clemmor/PluginEditor.h"
#include "tests/framework/common/TestHelpers.h"
#include "tests/pedal/FacePictures.h"
#include "tests/pedal/PresetsFolder.h"
#include "tests/support/MouseEvents.h"
#include "tests/support/PngOut.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

namespace
{
using clemmor::ClemmorAudioProcessor;
using clemmor_ui::ClemmorAudioProcessorEditor;
using namespace tolvane::test;

// Factory program 0's cells, row by row.
const float kProgramZeroCells[48] = {
    0.958641f, 0.225130f, 0.044413f, 0.385238f, 0.296579f, 0.796292f, 0.020508f, 0.206153f,
    0.108897f, 0.731248f, 0.896077f, 0.629613f, 0.647403f, 0.461665f, 0.979211f, 0.899206f,
    0.173372f, 0.623699f, 0.379515f, 0.244960f, 0.729461f, 0.010912f, 0.243885f, 0.106941f,
    0.276490f, 0.246445f, 0.096973f, 0.921031f, 0.937836f, 0.330829f, 0.779819f, 0.245639f,
    0.147834f, 0.195044f, 0.971045f, 0.684278f, 0.072978f, 0.859014f, 0.018606f, 0.514292f,
    0.042639f, 0.096632f, 0.379028f, 0.838671f, 0.626479f, 0.125958f, 0.202556f, 0.080051f,
};

class ClemmorFace : public ::testing::Test
{
protected:
    PresetsFolder presets{"TheClemmor"}; // before the face and the pedal: emptied again after them
    ScopedEnvironment noUpdates{"TOLVANE_NO_UPDATE_CHECK", "1"};

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        runMessagesFor(20);
        face.reset();
    }

    /** A new pedal and its face, as after a restart. */
    ClemmorAudioProcessorEditor& open()
    {
        face.reset();
        pedal = std::make_unique<ClemmorAudioProcessor>();
        pedal->setRateAndBufferSizeDetails(48000.0, 64);
        pedal->prepareToPlay(48000.0, 64);
        face = std::make_unique<ClemmorAudioProcessorEditor>(*pedal);
        return *face;
    }

    void set(const char* id, float value)
    {
        auto* p = pedal->apvts.getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(value));
    }
    float param(const char* id) const { return pedal->apvts.getRawParameterValue(id)->load(); }

    /** Plays `samples` of silence through the pedal. */
    void play(int samples)
    {
        juce::AudioBuffer<float> buffer(2, 64);
        juce::MidiBuffer midi;
        for (int done = 0; done < samples; done += 64)
        {
            buffer.clear();
            pedal->processBlock(buffer, midi);
        }
    }

    static bool cellsAre(const clemmor_ui::GagGrid& grid, std::uint32_t seed)
    {
        for (std::uint32_t k = 0; k < 48; ++k)
            if (grid.cells[k] != tolvane::clemmor::noise(k, seed))
                return false;
        return true;
    }

    std::unique_ptr<ClemmorAudioProcessor> pedal;
    std::unique_ptr<ClemmorAudioProcessorEditor> face;
};

TEST_F(ClemmorFace, OpensOnSecondThoughtsWithProgramZerosCells)
{
    auto& f = open();
    EXPECT_EQ(f.getWidth(), 380);
    EXPECT_EQ(f.getHeight(), 820);
    EXPECT_EQ(f.presetBox.getSelectedId(), 1);
    EXPECT_EQ(f.presetBox.getText(), "Second Thoughts");
    EXPECT_EQ(f.presetBox.getTextWhenNothingSelected(), "Manual");
    EXPECT_EQ(f.productId(), "clemmor");
    EXPECT_EQ(f.version(), "0.1.15");
    for (int k = 0; k < 48; ++k)
        EXPECT_NEAR(f.grid.cells[static_cast<std::size_t>(k)], kProgramZeroCells[k], 1e-6f) << k;
    EXPECT_EQ(clemmor::factorySeed(1), 0xA7E13A97u);
    EXPECT_EQ(f.grid.getBounds(), juce::Rectangle<int>(38, 292, 304, 228));
}

TEST_F(ClemmorFace, ADragRunsTheGagStepEveryTenthEvenHeldAtAnEnd)
{
    auto& f = open();
    int steps = 0;
    f.grid.onChange = [&steps] { ++steps; };
    f.grid.cells[0] = 0.0f;
    f.grid.mouseDown(mouseAt(f.grid, {5.0f, 5.0f}));
    EXPECT_EQ(f.grid.selectedCell(), 0);
    for (int y = 6; y <= 16; ++y) // eleven pixels down: 0.11 of movement against the floor
        f.grid.mouseDrag(mouseFrom(f.grid, {5.0f, static_cast<float>(y)}, {5.0f, 5.0f},
                                   juce::ModifierKeys::leftButtonModifier, true));
    EXPECT_EQ(f.grid.cells[0], 0.0f);
    EXPECT_EQ(steps, 1);

    // A press past the grid's edge picks the nearest cell.
    f.grid.mouseDown(mouseAt(f.grid, {400.0f, 300.0f}));
    EXPECT_EQ(f.grid.selectedCell(), 47);
    const float before = f.grid.cells[47];
    f.grid.mouseDrag(mouseFrom(f.grid, {400.0f, 295.0f}, {400.0f, 300.0f}, juce::ModifierKeys::leftButtonModifier, true));
    EXPECT_NEAR(f.grid.cells[47], std::min(1.0f, before + 0.05f), 1e-6f);
}

TEST_F(ClemmorFace, GagStepsTurnTheAccentAndDrawTheSecondGuess)
{
    auto& f = open();
    EXPECT_EQ(f.accent().getARGB(), clemmor_ui::col::teal2.getARGB());
    // After preparation the first draw (0.152) sets the flag; the 5th, 6th and 7th flip it again.
    const bool expected[] = {true, true, true, true, false, true, false, false};
    for (int step = 0; step < 8; ++step)
    {
        f.gagStep();
        EXPECT_EQ(pedal->secondGuessing(), expected[step]) << "step " << step + 1;
    }
    for (int step = 8; step < 27; ++step)
        f.gagStep();
    EXPECT_NEAR(f.hueOffset, 0.999f, 1e-4f);
    f.gagStep();
    EXPECT_NEAR(f.hueOffset, 0.036f, 1e-4f);
    EXPECT_EQ(f.presetBarLook.palette[12].getARGB(), f.accent().getARGB()) << "the bar follows the accent";
}

TEST_F(ClemmorFace, ThePresetBarsThirteenColours)
{
    auto& f = open();
    const auto accent = clemmor_ui::col::teal2;
    const auto p = f.presetBarPalette(accent);
    const juce::uint32 expected[13] = {0xff090806, 0xff0e0d09, 0x1affffff, 0xbf000000, 0x8c000000,
                                       0xff37332a, 0x59000000, accent.interpolatedWith(juce::Colours::white, 0.5f).getARGB(),
                                       0xffe4ddcd, 0xff17150f, 0x1affffff, 0xffe4ddcd, accent.getARGB()};
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(p[static_cast<std::size_t>(i)].getARGB(), expected[i]) << "slot " << i;
}

TEST_F(ClemmorFace, TagsSteppingMatchingAndTheGridFollowing)
{
    auto& f = open();
    set("regret", 0.3f);
    set("panick", 0.1f);
    f.bar.saveUserPreset("Mine");
    set("regret", 0.45f);
    set("panick", 0.2f);
    f.bar.saveUserPreset("Twin"); // holds Second Thoughts' values
    f.tick();
    const auto tag = [&f](int id)
    {
        f.presetBox.setSelectedId(id, juce::dontSendNotification);
        return f.presetBarLook.indexText(f.presetBox);
    };
    EXPECT_EQ(tag(1), "01");
    EXPECT_EQ(tag(10), "10");
    EXPECT_EQ(tag(100), "11");
    EXPECT_EQ(tag(101), "12");
    EXPECT_EQ(tag(0), "--");

    // ">" on "Deep Breaths" wraps to "Second Thoughts".
    f.presetBox.setSelectedId(10, juce::sendNotificationSync);
    f.tick();
    f.bar.stepPreset(1);
    f.tick();
    EXPECT_EQ(f.presetBox.getText(), "Second Thoughts");
    EXPECT_EQ(pedal->getCurrentProgram(), 0);

    // A knob moved onto "Reply All" selects it and reseeds; one moved off it keeps the cells.
    set("regret", 0.7f);
    set("panick", 0.35f);
    f.tick();
    EXPECT_EQ(f.presetBox.getSelectedId(), 2);
    EXPECT_TRUE(cellsAre(f.grid, clemmor::factorySeed(1)));
    set("regret", 0.61f);
    f.tick();
    EXPECT_EQ(f.presetBox.getSelectedId(), 0);
    EXPECT_TRUE(cellsAre(f.grid, clemmor::factorySeed(1)));

    // A user preset's cells come from its name; the factory row wins over a user preset of equal values.
    f.presetBox.setSelectedId(100, juce::sendNotificationSync);
    f.tick();
    EXPECT_NEAR(param("regret"), 0.3f, 1e-6f);
    EXPECT_TRUE(cellsAre(f.grid, clemmor_ui::nameSeed("Mine")));
    set("regret", 0.45f);
    set("panick", 0.2f);
    f.tick();
    EXPECT_EQ(f.presetBox.getSelectedId(), 1);

    // After a delete the box shows "Manual" even though the knobs hold a factory preset.
    f.bar.deleteUserPreset(1, "Twin");
    EXPECT_EQ(f.presetBox.getSelectedId(), 0);
    EXPECT_EQ(f.presets.size(), 1);
}

TEST_F(ClemmorFace, AUserPresetSurvivesARestartThroughTheRealFile)
{
    auto& f = open();
    set("regret", 0.81f);
    set("panick", 0.07f);
    f.bar.saveUserPreset("Night Shift");
    const auto file = presets.folder().getChildFile("UserPresets.xml");
    ASSERT_TRUE(file.existsAsFile());
    EXPECT_TRUE(file.loadFileAsString().contains("<TheClemmorUserPresets"));

    auto& g = open();
    ASSERT_EQ(g.presets.size(), 1);
    EXPECT_EQ(g.presetBox.getItemText(g.presetBox.indexOfItemId(ClemmorAudioProcessorEditor::kUserBase)),
              "Night Shift");
    g.presetBox.setSelectedId(ClemmorAudioProcessorEditor::kUserBase, juce::sendNotificationSync);
    EXPECT_NEAR(param("regret"), 0.81f, 1e-6f);
    EXPECT_NEAR(param("panick"), 0.07f, 1e-6f);
    EXPECT_EQ(pedal->getCurrentProgram(), 0) << "a user preset leaves the host's program alone";
}

TEST_F(ClemmorFace, AnUnwritablePresetsFileIsToldOnceByName)
{
    auto& f = open();
    int alerts = 0;
    juce::File told;
    f.bar.onWriteFailure = [&](const juce::File& file)
    {
        ++alerts;
        told = file;
    };
    const auto file = f.presets.file();
    file.getChildFile("inside").create(); // the file's place is a folder: nothing can be written there
    f.bar.saveUserPreset("Lost");
    EXPECT_EQ(alerts, 1);
    EXPECT_EQ(told, file);
    EXPECT_EQ(f.presets.size(), 0);
}

TEST_F(ClemmorFace, LoadingLineAndBarByPhase)
{
    EXPECT_EQ(clemmor_ui::loadingLine(0.0f), "LOADING PRESETS._");
    EXPECT_EQ(clemmor_ui::loadingLine(0.6f), "LOADING PRESETS.");
    EXPECT_EQ(clemmor_ui::loadingLine(1.2f), "LOADING PRESETS.._");
    EXPECT_EQ(clemmor_ui::loadingLine(2.2f), "LOADING PRESETS..._");
    EXPECT_EQ(clemmor_ui::loadingLine(3.2f), "LOADING PRESETS._");
    EXPECT_EQ(clemmor_ui::loadingLine(3.9f), "LOADING PRESETS.");
    EXPECT_NEAR(clemmor_ui::loadingBarWidth(0.5f), 111.3f, 1e-4f);
    EXPECT_NEAR(clemmor_ui::loadingBarWidth(1.5f), 108.3f, 1e-4f);
}

TEST_F(ClemmorFace, StateLineLampAndTimer)
{
    auto& f = open();
    f.tick();
    EXPECT_EQ(f.stateLine(), "reconsidering as: CHORUS");
    EXPECT_EQ(f.faceState, 0);
    set("panick", 1.0f);
    play(48000 + 128); // past the first draw: a panic event runs
    ASSERT_GE(pedal->readings().eventRemaining.load(), 0);
    f.tick();
    EXPECT_EQ(f.stateLine(), "PANICKING");
    EXPECT_EQ(f.faceState, 4);

    // Second-guessing shows its own line even during the event, and dims the lamp to a quarter.
    pedal->setSecondGuessing(true);
    f.tick();
    f.tick();
    EXPECT_EQ(f.stateLine(), "second-guessing itself (turn another knob)");
    EXPECT_EQ(f.faceState, 3);
    EXPECT_EQ(f.lampByte, juce::roundToInt(255.0f * (f.lampLevel * 0.45f + 0.35f) * 0.25f));

    // Idle and on: the display on every tick.
    const auto areas = f.lastRepaint().areas;
    EXPECT_NE(std::find(areas.begin(), areas.end(), ClemmorAudioProcessorEditor::kDisplayArea), areas.end());

    // Bypassed: no state line, and the display's clock stops.
    set("bypass", 1.0f);
    f.tick();
    const float phase = f.animPhase;
    f.tick();
    f.tick();
    EXPECT_EQ(f.animPhase, phase);
    EXPECT_EQ(f.stateLine(), "");
    EXPECT_EQ(f.faceState, -1);
}

TEST_F(ClemmorFace, Pictures)
{
    auto& f = open();
    for (int i = 0; i < 5; ++i)
        f.tick();
    const auto rest = writeFacePictures(f, "clemmor", "clemmor-default", 820);
    const char* stageNames[] = {"clemmor-chorus", "clemmor-pitch", "clemmor-bitcrush"};
    set("panick", 0.0f);
    for (int stage = 0; stage < 3; ++stage)
    {
        if (stage > 0)
            play(20640);
        ASSERT_EQ(pedal->readings().stage.load(), stage);
        f.tick();
        writeFacePictures(f, "clemmor", stageNames[stage], 820);
    }
    pedal->setSecondGuessing(true);
    f.tick();
    writeFacePictures(f, "clemmor", "clemmor-second-guessing", 820);
    pedal->setSecondGuessing(false);

    for (int i = 0; i < 3; ++i)
        f.gagStep();
    f.tick();
    const auto gagged = writeFacePictures(f, "clemmor", "clemmor-three-gag-steps", 820);
    EXPECT_NE(gagged.getPixelAt(190, 77 + 60), rest.getPixelAt(190, 77 + 60)) << "the accent rule turned";

    set("bypass", 1.0f);
    f.tick();
    const auto off = writeFacePictures(f, "clemmor", "clemmor-bypassed", 820);
    EXPECT_LT(off.getPixelAt(40, 700).getBrightness(), rest.getPixelAt(40, 700).getBrightness()) << "shaded";
}

} // namespace
