// Zanthe's face on the real processor: the chip rows' tray and its geometry, the preset bar's colours, the
// dimming of what a mode leaves unused, the readouts, the display's pulse, presets through the real file, and
// pictures for a person to look at.
#include "plugins/zanthe/PluginEditor.h"
#include "tests/pedal/ChipRowChecks.h"
#include "tests/pedal/FacePictures.h"
#include "tests/pedal/PedalFaceFixture.h"
#include "tests/support/MouseEvents.h"
#include "tests/support/TrayDividers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using tolvane::pedal::PresetBar;
using tolvane::test::dividerAt;
using tolvane::test::mouseAt;
using tolvane::test::runMessagesFor;
using tolvane::widgets::TrayGeometry;
using zanthe::ZantheAudioProcessor;
using zanthe_ui::ZantheAudioProcessorEditor;

class ZantheFace : public tolvane::test::PedalFaceFixture<ZantheAudioProcessor, ZantheAudioProcessorEditor>
{
protected:
    ZantheFace() : PedalFaceFixture("Zanthe") {}

    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            face->tick();
    }
    /** A new face on the same processor, as when the window is closed and opened again. */
    ZantheAudioProcessorEditor& reopen()
    {
        face.reset();
        face = std::make_unique<ZantheAudioProcessorEditor>(*pedal);
        face->tick();
        return *face;
    }
    void pictures(const juce::String& name) { tolvane::test::writeFacePictures(*face, "zanthe", name, 752); }
    juce::File presetsFile() const { return presets.folder().getChildFile("UserPresets.xml"); }
    void writePresets(const juce::String& body)
    {
        presets.folder().createDirectory();
        presetsFile().replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<ZantheUserPresets>\r\n" + body
                                      + "</ZantheUserPresets>\r\n");
    }
};

TEST(ZantheChipRow, TrayGeometryOfTheThreeRows)
{
    const auto mode = TrayGeometry::of(119, 20, 3);
    EXPECT_FLOAT_EQ(mode.trayWidth, 118.0f);
    EXPECT_FLOAT_EQ(mode.trayHeight, 18.0f);
    EXPECT_NEAR(mode.segmentWidth, 39.333f, 1e-3f);
    EXPECT_NEAR(mode.lamp(0).getWidth(), 13.373f, 1e-3f);
    EXPECT_FLOAT_EQ(mode.lamp(0).getHeight(), 2.2f);
    EXPECT_FLOAT_EQ(mode.lamp(2).getY(), 13.8f);
    EXPECT_NEAR(mode.key(1).getWidth(), 37.733f, 1e-3f);
    EXPECT_FLOAT_EQ(mode.key(1).getHeight(), 14.8f);
    EXPECT_NEAR(mode.segmentX(1), 39.833f, 1e-3f);
    EXPECT_NEAR(mode.segmentX(2), 79.167f, 1e-3f);

    const auto pace = TrayGeometry::of(103, 20, 3);
    EXPECT_FLOAT_EQ(pace.segmentWidth, 34.0f);
    EXPECT_NEAR(pace.lamp(1).getWidth(), 11.56f, 1e-4f);
    EXPECT_FLOAT_EQ(pace.segmentX(1), 34.5f);
    EXPECT_FLOAT_EQ(pace.segmentX(2), 68.5f);
    const auto octave = TrayGeometry::of(86, 20, 3);
    EXPECT_NEAR(octave.segmentWidth, 28.333f, 1e-3f);
    EXPECT_NEAR(octave.lamp(0).getWidth(), 9.633f, 1e-3f);

    // However wide a chip, its bar stays 16; one label is one chip as wide as the tray.
    EXPECT_FLOAT_EQ(TrayGeometry::of(600, 20, 3).lamp(0).getWidth(), 16.0f);
    const auto lone = TrayGeometry::of(119, 20, 1);
    EXPECT_FLOAT_EQ(lone.segmentWidth, 118.0f);
    EXPECT_FLOAT_EQ(TrayGeometry::of(0, 0, 0).trayWidth, 0.0f);
}

TEST(ZantheChipRow, TrayColoursAreTheCyanPalettes)
{
    const auto& t = zanthe_ui::kTray;
    EXPECT_EQ(t.slotTop.getARGB(), 0xff060909u);
    EXPECT_EQ(t.slotBottom.getARGB(), 0xff0d1213u);
    EXPECT_EQ(t.lampOff.getARGB(), 0xff1a2021u);
    // The shared lightening truncates 76 / 1.9 one step lower in green than JUCE's brighter(0.9) (d7).
    EXPECT_EQ(t.lampCentre.getARGB(), 0xff94d6dfu);
    EXPECT_EQ(t.lampGlow.getARGB(), 0x4734b3c4u);
    EXPECT_EQ(t.unlitInk.getARGB(), 0xd963c4d2u);
    EXPECT_EQ(t.litInk.getARGB(), 0xff10131au);
    EXPECT_EQ(t.key[0].getARGB(), 0xff8fd9e4u);
    EXPECT_EQ(t.key[1].getARGB(), 0xff34b3c4u);
    EXPECT_EQ(t.key[2].getARGB(), 0xff1d6b78u);
}

TEST_F(ZantheFace, EveryChipClickShowsManualAndEachWriteIsOneGesture)
{
    auto& f = open();
    tolvane::test::checkChipRows(f, pedal->apvts,
                                 {{"mode", f.modeChips.get(), "mode", 3, true},
                                  {"pace", f.paceChips.get(), "pace", 3, true},
                                  {"octave", f.octaveChips.get(), "octave", 3, true}},
                                 1);
}

TEST_F(ZantheFace, ChipRowsAreTrayChipsDrawingDividersOnlyBetweenUnlitChips)
{
    auto& f = open();
    ASSERT_NE(f.modeChips, nullptr);
    EXPECT_EQ(f.modeChips->getBounds(), juce::Rectangle<int>(28, 308, 119, 20));
    EXPECT_EQ(f.paceChips->getBounds(), juce::Rectangle<int>(155, 308, 103, 20));
    EXPECT_EQ(f.octaveChips->getBounds(), juce::Rectangle<int>(266, 308, 86, 20));
    EXPECT_TRUE(f.octaveChips->trayPaint.has_value());
    EXPECT_EQ(f.octaveChips->labels(), (std::vector<juce::String>{"@down", "OFF", "@up"}));

    struct Case
    {
        int lit;
        bool first, second;
    };
    for (const Case c : {Case{1, false, false}, Case{0, false, true}, Case{2, true, false}})
    {
        set("mode", float(c.lit));
        EXPECT_EQ(dividerAt(*f.modeChips, 39.833f), c.first) << c.lit;
        EXPECT_EQ(dividerAt(*f.modeChips, 79.167f), c.second) << c.lit;
    }

    // A click sets the parameter and shows "- Manual -" without applying anything.
    f.presetBox.setSelectedId(11, juce::sendNotificationSync); // "Morse"
    f.paceChips->mouseDown(mouseAt(*f.paceChips, {5.0f, 10.0f}));
    EXPECT_EQ(param("pace"), 0.0f);
    EXPECT_EQ(f.presetBox.getSelectedId(), PresetBar::kManualId);
    EXPECT_NEAR(param("ratio"), 1.0f, 1e-6f);
}

TEST_F(ZantheFace, PresetBarColoursComeFromTheBoxAndTheAccent)
{
    auto& f = open();
    const std::array<juce::uint32, 13> expected{0xff05080a, 0xff070c0f, 0x1affffff, 0xbf000000, 0x8c000000,
                                                0xff2c3a40, 0x59000000, 0xff99d9e1, 0xffece4d3, 0xff223036,
                                                0x1affffff, 0xffd5dde0, 0xff34b3c4};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(f.presetBarLook.palette[i].getARGB(), expected[i]) << i;
}

TEST_F(ZantheFace, ModesDimWhatTheyLeaveUnused)
{
    auto& f = open();
    const auto dimmed = [](const juce::Component& c) { return std::abs(c.getAlpha() - 89.0f / 255.0f) < 0.003f; };
    // Weave: nothing but the octave row, and only without undertow.
    EXPECT_FALSE(dimmed(f.knobs[1]) || dimmed(f.knobs[2]) || dimmed(*f.paceChips) || dimmed(*f.octaveChips));

    const int rebuilds = f.staticRebuilds();
    set("mode", 0.0f);
    ticks(1);
    EXPECT_TRUE(dimmed(f.knobs[1]));
    EXPECT_TRUE(dimmed(f.knobs[2]));
    EXPECT_TRUE(dimmed(*f.paceChips));
    EXPECT_TRUE(dimmed(*f.octaveChips));
    EXPECT_EQ(f.drawnDimMask(), 0b110u);
    EXPECT_TRUE(f.lastRepaint().whole);
    f.renderSnapshot(1.0f);
    EXPECT_EQ(f.staticRebuilds(), rebuilds + 1); // the wells are drawn again at their new opacity

    set("mode", 2.0f);
    set("undertow", 0.0f);
    ticks(1);
    EXPECT_TRUE(dimmed(f.knobs[1]));
    EXPECT_TRUE(dimmed(*f.paceChips));
    EXPECT_FALSE(dimmed(f.knobs[2]));
    EXPECT_TRUE(dimmed(*f.octaveChips));
    EXPECT_EQ(f.drawnDimMask(), 0b10u);

    set("mode", 1.0f);
    ticks(1);
    EXPECT_FALSE(dimmed(f.knobs[1]) || dimmed(f.knobs[2]) || dimmed(*f.paceChips));
    EXPECT_TRUE(dimmed(*f.octaveChips));
    EXPECT_EQ(f.drawnDimMask(), 0u);
}

TEST(ZantheReadout, TimeRatioAndPercentages)
{
    EXPECT_EQ(zanthe_ui::readout(0, 0.6f, true), "1/4");
    EXPECT_EQ(zanthe_ui::readout(0, 0.6f, false), "60");
    EXPECT_EQ(zanthe_ui::readout(1, 1.0f, false), "RND");
    EXPECT_EQ(zanthe_ui::readout(1, 0.5f, false), "1:2");
    EXPECT_EQ(zanthe_ui::readout(4, 0.456f, true), "46");
    const auto quiet = zanthe_ui::Dimming::of(1, true);
    EXPECT_EQ(quiet.ratio, 1.0f);
    EXPECT_EQ(quiet.octave, 0.35f);
}

TEST_F(ZantheFace, DisplayPulsesWithTheTimeAndStandsStillWhenBypassed)
{
    auto& f = open();
    ticks(1);
    set("time", 0.0f);
    ticks(1);
    float before = f.phase;
    ticks(1);
    EXPECT_NEAR(f.phase - before, 1.85f / 30.0f, 1e-5f);
    EXPECT_FALSE(f.lastRepaint().whole);
    ASSERT_EQ(f.lastRepaint().areas.size(), 1u);
    EXPECT_EQ(f.lastRepaint().areas[0], juce::Rectangle<int>(110, 172, 142, 80));

    set("bypass", 1.0f);
    ticks(1);
    before = f.phase;
    ticks(5);
    EXPECT_EQ(f.phase, before);
    EXPECT_FALSE(f.lastRepaint().whole);
    EXPECT_TRUE(f.lastRepaint().areas.empty());
}

TEST_F(ZantheFace, DefaultsOpenOnManualAndAFactoryRowReopensByName)
{
    open();
    EXPECT_EQ(face->presetBox.getSelectedId(), PresetBar::kManualId);
    face->presetBox.setSelectedId(11, juce::sendNotificationSync);
    EXPECT_EQ(param("ratio"), 1.0f);
    reopen();
    EXPECT_EQ(face->presetBox.getText(), "Morse");
}

TEST_F(ZantheFace, UserPresetKeepsTheOctaveAsOctAndSurvivesARestart)
{
    auto& f = open();
    set("time", 0.3f);
    set("octave", 2.0f);
    set("pace", 0.0f);
    set("sync", 1.0f);
    f.bar.saveUserPreset("Climb");
    ASSERT_TRUE(presetsFile().existsAsFile());
    const auto text = presetsFile().loadFileAsString();
    EXPECT_TRUE(text.contains("<ZantheUserPresets")) << text;
    EXPECT_TRUE(text.contains("oct=\"2\"")) << text;
    EXPECT_FALSE(text.contains("octave="));
    EXPECT_FALSE(text.contains("sync"));

    EXPECT_EQ(reopen().presetBox.getText(), "Climb");

    // After a restart the preset is found again in the file.
    auto& g = open();
    ASSERT_EQ(g.presets.size(), 1);
    set("octave", 1.0f);
    set("time", 0.9f);
    g.presetBox.setSelectedId(101, juce::sendNotificationSync);
    EXPECT_EQ(param("octave"), 2.0f);
    EXPECT_EQ(param("pace"), 0.0f);
    EXPECT_NEAR(param("time"), 0.3f, 1e-6f);
}

TEST_F(ZantheFace, MissingAttributesReadTheirFallbacks)
{
    writePresets("  <preset name=\"NoOct\" time=\"0.7\" mode=\"2\" pace=\"0\"/>\r\n"
                 "  <preset name=\"NoTime\" ratio=\"0.5\" oct=\"0\"/>\r\n");
    auto& f = open();
    ASSERT_EQ(f.presets.size(), 2);
    set("octave", 2.0f);
    f.presetBox.setSelectedId(101, juce::sendNotificationSync);
    EXPECT_EQ(param("octave"), 1.0f); // Off
    EXPECT_EQ(param("mode"), 2.0f);
    EXPECT_NEAR(param("time"), 0.7f, 1e-6f);
    f.presetBox.setSelectedId(102, juce::sendNotificationSync);
    EXPECT_EQ(param("time"), 0.0f);
    EXPECT_EQ(param("octave"), 0.0f);
    EXPECT_EQ(param("mode"), 1.0f);
    EXPECT_EQ(param("pace"), 1.0f);
}

TEST_F(ZantheFace, AFailedSaveIsToldByOneAlert)
{
    presets.folder().replaceWithText("not a folder");
    auto& f = open();
    f.setVisible(true);
    f.bar.saveUserPreset("Lost");
    runMessagesFor(100);
    int alerts = 0;
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* a = dynamic_cast<juce::AlertWindow*>(juce::TopLevelWindow::getTopLevelWindow(i)))
            alerts += a->isVisible() ? 1 : 0;
    EXPECT_EQ(alerts, 1);
    EXPECT_EQ(f.presets.size(), 0);
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    runMessagesFor(50);
}

TEST_F(ZantheFace, Pictures)
{
    open();
    pictures("default");

    open();
    set("mode", 0.0f);
    ticks(2);
    pictures("single");

    open();
    set("sync", 1.0f);
    set("time", 0.6f);
    ticks(2);
    pictures("sync");

    open();
    set("bypass", 1.0f);
    ticks(2);
    pictures("bypassed");
}

} // namespace
