// Prenth's face on the real processor: the opening match on the factory rows, what marks the sound as
// hand-made, dimming with the mix off, typed values, the drift display's needles, the flame, the pitch
// readout, the timer's repaint areas, a user preset through the real file, and pictures for a person to look at.
#include "plugins/prenth/PluginEditor.h"
#include "tests/pedal/ChipRowChecks.h"
#include "tests/framework/common/TestHelpers.h"
#include "tests/pedal/FaceAlerts.h"
#include "tests/pedal/FacePictures.h"
#include "tests/pedal/PedalFaceFixture.h"
#include "tests/pedal/PedalRun.h"
#include "tests/pedal/PresetBoxes.h"
#include "tests/support/MouseEvents.h"
#include "tests/support/PngOut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>

namespace
{
using prenth::PrenthAudioProcessor;
using prenth_ui::PrenthAudioProcessorEditor;
using tolvane::pedal::PresetBar;

class PrenthFace : public tolvane::test::PedalFaceFixture<PrenthAudioProcessor, PrenthAudioProcessorEditor>
{
protected:
    PrenthFace() : PedalFaceFixture("Prenth") {}

    void reopen()
    {
        face.reset();
        face = std::make_unique<PrenthAudioProcessorEditor>(*pedal);
        face->tick();
    }
    /** Plays `seconds` of a 220 Hz sine through the pedal. */
    void play(double seconds)
    {
        std::vector<float> in(static_cast<std::size_t>(seconds * 48000.0));
        for (std::size_t i = 0; i < in.size(); ++i)
            in[i] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 220.0 * double(i) / 48000.0));
        tolvane::test::pedal_run::run(*pedal, in, in, 64);
    }
    int selected() const { return face->presetBox.getSelectedId(); }
    void type(std::size_t knob, const char* text)
    {
        auto& k = face->knobs[knob];
        k.mouseDoubleClick(tolvane::test::mouseAt(k, {32.0f, 32.0f}));
        ASSERT_NE(k.typedEditor, nullptr);
        k.typedEditor->setText(text);
        k.commitTyped();
    }
    juce::Image pictures(const juce::String& name) { return tolvane::test::writeFacePictures(*face, "prenth", name, 752); }
};

float luminance(juce::Colour c)
{
    return 0.299f * c.getRed() + 0.587f * c.getGreen() + 0.114f * c.getBlue();
}
} // namespace

TEST_F(PrenthFace, ThePresetBarKeepsItsCaptionInsideThePlate)
{
    auto& f = open();
    // The caption ends 8 in from the plate, at 362.
    EXPECT_EQ(f.presetBarLook.barArea, tolvane::pedal::FaceChrome::kPresetPlate);
}

TEST_F(PrenthFace, EveryChipClickShowsManualAndEachWriteIsOneGesture)
{
    auto& f = open();
    tolvane::test::checkChipRows(f, pedal->apvts,
                                 {{"range", f.rangeChips.get(), "range", 3, true},
                                  {"secmode", f.secmodeChips.get(), "secmode", 3, true},
                                  {"voice", f.voiceChips.get(), "voice", 3, true}},
                                 1);
}

TEST_F(PrenthFace, OpensOnTheMatchingFactoryRowWithinItsTolerance)
{
    struct Case
    {
        const char* id;
        float value;
        int wantId;
    };
    // Row 5, "Fourth World": 0.78 0.45 0.35 0.25 0.35 0.5, 4TH, MIRR, PURE.
    for (const auto& c : std::vector<Case>{{"pitch", 0.782f, 5}, {"mix", 0.498f, 5}, {"pitch", 0.783f, 9000},
                                           {"warmth", 0.347f, 9000}, {"voice", 1.0f, 9000}})
    {
        open();
        pedal->setCurrentProgram(4);
        set(c.id, c.value);
        reopen();
        EXPECT_EQ(selected(), c.wantId) << c.id << " " << c.value;
    }

    // A user preset holding the defaults is not named in place of "Prenth".
    open();
    face->bar.saveUserPreset("Same As Prenth");
    reopen();
    EXPECT_EQ(selected(), 1);
}

TEST_F(PrenthFace, DragTypedValueAndChipClickMarkManualWithoutApplying)
{
    open();
    ASSERT_EQ(selected(), 1);
    face->knobs[1].onDragStart();
    EXPECT_EQ(selected(), PresetBar::kManualId);
    EXPECT_NEAR(param("second"), 0.55f, 1e-6f) << "nothing was applied";

    face->presetBox.setSelectedId(1, juce::dontSendNotification);
    type(2, "40");
    EXPECT_EQ(selected(), PresetBar::kManualId);
    EXPECT_NEAR(param("track"), 0.4f, 1e-6f);

    face->presetBox.setSelectedId(1, juce::dontSendNotification);
    ASSERT_NE(face->voiceChips, nullptr);
    auto& chips = *face->voiceChips;
    chips.mouseDown(tolvane::test::mouseAt(chips, {chips.getWidth() * 5.0f / 6.0f, 10.0f}));
    EXPECT_EQ(param("voice"), 2.0f);
    EXPECT_EQ(selected(), PresetBar::kManualId);
    EXPECT_NEAR(param("track"), 0.4f, 1e-6f);

    // Picking a factory row applies it, and the chips follow.
    face->presetBox.setSelectedId(7, juce::sendNotificationSync);
    EXPECT_EQ(param("voice"), 2.0f);
    EXPECT_EQ(face->rangeChips->selected(), 1);
    EXPECT_EQ(face->secmodeChips->selected(), 2);
}

TEST_F(PrenthFace, TheMixAtItsStopDimsTheOtherKnobsAndTheRows)
{
    open();
    for (const auto& [mix, dim] : std::vector<std::pair<float, bool>>{{0.005f, true}, {0.006f, false}, {0.0f, true}, {0.5f, false}})
    {
        set("mix", mix);
        face->tick();
        for (std::size_t k = 0; k < 5; ++k)
            EXPECT_NEAR(face->knobs[k].getAlpha(), dim ? 0.35f : 1.0f, 0.01f) << mix << " knob " << k;
        for (auto* row : {face->rangeChips.get(), face->secmodeChips.get(), face->voiceChips.get()})
            EXPECT_NEAR(row->getAlpha(), dim ? 0.35f : 1.0f, 0.01f) << mix;
        EXPECT_EQ(face->knobs[5].getAlpha(), 1.0f);
        EXPECT_EQ(face->magicFoot.getAlpha(), 1.0f);
        EXPECT_EQ(face->powerDot.getAlpha(), 1.0f);
    }
}

TEST_F(PrenthFace, TypedTextIsAShareOfTheKnobsTravel)
{
    struct Case
    {
        const char* text;
        float want;
    };
    open();
    for (const auto& c : std::vector<Case>{{"12.34", 0.123f}, {"12,5", 0.12f}, {"1e2", 1.0f}, {"-5", 0.0f}, {"abc", 0.0f},
                                           {"250", 1.0f}, {"75%", 0.75f}, {"50", 0.5f}})
    {
        set("warp", 0.3f);
        type(3, c.text);
        EXPECT_NEAR(param("warp"), c.want, 1e-6f) << c.text;
        EXPECT_EQ(face->knobs[3].typedEditor, nullptr);
    }

    // A text that reads as not-a-number is refused: the box closes, the value stays, the sound is not marked.
    set("warp", 0.3f);
    face->presetBox.setSelectedId(1, juce::dontSendNotification);
    type(3, "nan");
    EXPECT_NEAR(param("warp"), 0.3f, 1e-6f);
    EXPECT_EQ(face->knobs[3].typedEditor, nullptr);
    EXPECT_EQ(selected(), 1);

    // The box opens with the value in per cent, for the pitch knob too.
    set("pitch", 0.5f);
    face->knobs[0].mouseDoubleClick(tolvane::test::mouseAt(face->knobs[0], {32.0f, 32.0f}));
    ASSERT_NE(face->knobs[0].typedEditor, nullptr);
    EXPECT_EQ(face->knobs[0].typedEditor->getText(), "50");
    face->knobs[0].cancelTyped();
}

TEST(PrenthDrift, NeedlesSitOnAScaleOfTheRangePlusTheMargin)
{
    struct Case
    {
        float cents;
        int range;
        float x;
    };
    for (const auto& c : std::vector<Case>{{30.0f, 0, 182.8f}, {-1170.0f, 0, 70.3f}, {1200.0f, 2, 238.8f},
                                           {2400.0f, 2, 297.6f}, {0.0f, 1, 180.0f}, {-9000.0f, 2, 60.0f},
                                           {9000.0f, 0, 300.0f}, {125.0f, 7, 180.0f + 120.0f * 125.0f / 2450.0f}})
        EXPECT_NEAR(prenth_ui::needleX(c.cents, c.range), c.x, 0.05f) << c.cents << " range " << c.range;
}

TEST(PrenthDrift, FlameAndPitchReadout)
{
    EXPECT_EQ(prenth_ui::flameLevel(0.0f, false), 0.0f);
    EXPECT_EQ(prenth_ui::flameLevel(0.02f, false), 0.0f);
    EXPECT_FLOAT_EQ(prenth_ui::flameLevel(0.021f, false), 0.021f);
    EXPECT_FLOAT_EQ(prenth_ui::flameLevel(0.0f, true), 0.85f);
    EXPECT_FLOAT_EQ(prenth_ui::flameLevel(0.9f, true), 0.9f);
    EXPECT_FLOAT_EQ(prenth_ui::flameLevel(3.0f, false), 1.0f);

    const auto cent = juce::String::fromUTF8("\xc2\xa2");
    struct Case
    {
        float value;
        int range;
        const char* text;
    };
    for (const auto& c : std::vector<Case>{{0.75f, 1, "+125"}, {0.25f, 1, "-125"}, {0.5f, 1, "+0"}, {1.0f, 0, "+30"},
                                           {0.0f, 2, "-1200"}, {0.75f, 0, "+15"}, {-0.2f, 2, "-1200"}, {1.4f, 2, "+1200"}})
        EXPECT_EQ(prenth_ui::pitchReadout(c.value, c.range), juce::String(c.text) + cent) << c.value;
}

TEST_F(PrenthFace, TheTimerRepaintsTheDisplayOnlyWhileThePedalRuns)
{
    open();
    const auto has = [this](juce::Rectangle<int> r)
    {
        const auto& areas = face->lastRepaint().areas;
        return std::find(areas.begin(), areas.end(), r) != areas.end();
    };
    set("track", 0.0f);
    face->tick();
    play(0.5);
    face->tick();
    ASSERT_FALSE(face->lastRepaint().whole);
    EXPECT_TRUE(has(prenth_ui::kCurDamage));
    EXPECT_TRUE(has(prenth_ui::kLedDamage));
    EXPECT_TRUE(has(prenth_ui::kFlameDamage));
    EXPECT_GT(face->shownLevel, 0.05f);
    EXPECT_NEAR(face->shownCentsA, pedal->readings().centsA.load(), 1e-6f);

    set("bypass", 1.0f);
    face->tick();
    EXPECT_TRUE(face->lastRepaint().whole) << "a change of state repaints everything";
    const float before = face->shownLevel;
    face->tick();
    EXPECT_NEAR(face->shownLevel, 0.6f * before, 1e-6f) << "the level falls by 40 % a tick";
    EXPECT_FALSE(has(prenth_ui::kCurDamage));
    EXPECT_TRUE(has(prenth_ui::kLedDamage));
    EXPECT_TRUE(has(prenth_ui::kFlameDamage));
}

TEST_F(PrenthFace, ASavedPresetSurvivesARestartThroughTheRealFile)
{
    open();
    set("pitch", 0.81f);
    set("mix", 0.37f);
    set("range", 2.0f);
    set("secmode", 0.0f);
    set("magic", 1.0f);
    face->bar.saveUserPreset("Mine");
    const auto file = presets.folder().getChildFile("UserPresets.xml");
    ASSERT_TRUE(file.existsAsFile());
    const auto text = file.loadFileAsString();
    EXPECT_TRUE(text.contains("<PrenthUserPresets")) << text;
    EXPECT_FALSE(text.contains("magic")) << "magic is never part of a preset";

    face.reset();
    pedal.reset();
    open();
    EXPECT_EQ(selected(), 1) << "the defaults are \"Prenth\"";
    const int mine = tolvane::test::presetItemId(face->presetBox, "Mine");
    ASSERT_EQ(mine, PresetBar::kUserBase);
    face->presetBox.setSelectedId(mine, juce::sendNotificationSync);
    EXPECT_NEAR(param("pitch"), 0.81f, 1e-6f);
    EXPECT_NEAR(param("mix"), 0.37f, 1e-6f);
    EXPECT_EQ(param("range"), 2.0f);
    EXPECT_EQ(param("secmode"), 0.0f);
    EXPECT_EQ(param("magic"), 0.0f);
}

TEST_F(PrenthFace, AReadOnlyPresetsFileIsAnsweredByOneAlertNamingIt)
{
    const auto file = presets.folder().getChildFile("UserPresets.xml");
    ASSERT_TRUE(presets.folder().createDirectory());
    ASSERT_TRUE(tolvane::test::writeOlderPresets(file, "PrenthUserPresets", "", "<preset name=\"Kept\" mix=\"0.6\"/>"));
    const auto before = file.loadFileAsString();
    ASSERT_TRUE(file.setReadOnly(true));
    auto& f = open();
    f.setVisible(true);
    const auto save = tolvane::test::saveAsOrdinaryUser(f, "New");
    ASSERT_TRUE(save.ran);
    tolvane::test::runMessagesFor(100);
    const auto alerts = tolvane::test::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->getName(), "Presets not saved");
    EXPECT_EQ(save.told, file);
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    tolvane::test::runMessagesFor(50);
    EXPECT_EQ(file.loadFileAsString(), before) << "the file stays as the player left it";
    EXPECT_EQ(tolvane::test::presetItemId(face->presetBox, "New"), 0) << "the list shows what the file holds";
    EXPECT_NE(tolvane::test::presetItemId(face->presetBox, "Kept"), 0);
    file.setReadOnly(false);
}

TEST_F(PrenthFace, APresetWithoutValuesReadsTheMiddlesAndTheFirstChoices)
{
    ASSERT_TRUE(presets.folder().createDirectory());
    ASSERT_TRUE(tolvane::test::writeOlderPresets(presets.folder().getChildFile("UserPresets.xml"), "PrenthUserPresets", "",
                                                 "<preset name=\"Bare\"/><PRESET name=\"Loud\" range=\"7\" pitch=\"1.5\"/>"));
    open();
    face->presetBox.setSelectedId(tolvane::test::presetItemId(face->presetBox, "Bare"), juce::sendNotificationSync);
    for (const char* id : {"pitch", "second", "track", "warp", "warmth", "mix"})
        EXPECT_NEAR(param(id), 0.5f, 1e-6f) << id;
    for (const char* id : {"range", "secmode", "voice"})
        EXPECT_EQ(param(id), 0.0f) << id;
    face->presetBox.setSelectedId(tolvane::test::presetItemId(face->presetBox, "Loud"), juce::sendNotificationSync);
    EXPECT_EQ(param("range"), 2.0f);
    EXPECT_EQ(param("pitch"), 1.0f);
}

TEST_F(PrenthFace, Pictures)
{
    open();
    pictures("default");

    set("mix", 0.0f);
    pictures("dry");
    set("mix", 0.5f);

    // Magic on a playing pedal: the glow behind the needles, the frame and the full flame.
    set("magic", 1.0f);
    play(1.0);
    face->tick();
    ASSERT_TRUE(face->shownMagic);
    pictures("magic");
    set("magic", 0.0f);

    // OCT with the second voice an octave above: the needles far apart, where the scale puts them.
    set("range", 2.0f);
    set("pitch", 1.0f);
    set("secmode", 2.0f);
    set("track", 0.0f);
    play(0.5);
    const auto oct = pictures("oct-needles-apart");
    ASSERT_NEAR(face->shownCentsA, 1200.0f, 0.5f);
    ASSERT_NEAR(face->shownCentsB, 2400.0f, 0.5f);
    for (const float x : {prenth_ui::needleX(1200.0f, 2), prenth_ui::needleX(2400.0f, 2)})
    {
        const int px = static_cast<int>(std::lround(x + 10.0f));
        EXPECT_GT(luminance(oct.getPixelAt(px, 200)), luminance(oct.getPixelAt(px - 8, 200)) + 40.0f) << x;
    }

    set("bypass", 1.0f);
    pictures("bypassed");
    set("bypass", 0.0f);

    face->bar.saveUserPreset("My Drift");
    EXPECT_TRUE(tolvane::test::openPresetsMenuOver(*face));
    tolvane::test::writeTestPng("prenth", face->renderSnapshot(1.0f), "presets-menu@1x.png");
    tolvane::test::writeTestPng("prenth", face->renderSnapshot(2.0f), "presets-menu@2x.png");
    juce::PopupMenu::dismissAllActiveMenus();
    tolvane::test::runMessagesFor(50);
}
