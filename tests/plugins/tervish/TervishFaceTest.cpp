// Tervish's face on the real processor: the dimming rules and the cached drawing, what marks "- Manual -" and
// what does not, the echo display's bars and trail, the synced time readout, presets with their freeze through
// the real file, a presets file that cannot be written, and pictures for a person to look at.
#include "plugins/tervish/PluginEditor.h"
#include "tests/pedal/FaceAlerts.h"
#include "tests/pedal/FacePictures.h"
#include "tests/pedal/PedalFaceFixture.h"
#include "tests/support/MouseEvents.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using tervish::TervishAudioProcessor;
using tervish_ui::EchoPicture;
using tervish_ui::TervishAudioProcessorEditor;
using tolvane::pedal::PresetBar;
using tolvane::test::mouseAt;

void clickCell(juce::Component& row, int index)
{
    const float share = float(row.getWidth()) / 3.0f;
    row.mouseDown(mouseAt(row, {share * (float(index) + 0.5f), 10.0f}));
}

class TervishFace : public tolvane::test::PedalFaceFixture<TervishAudioProcessor, TervishAudioProcessorEditor>
{
protected:
    TervishFace() : PedalFaceFixture("Tervish") {}

    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            face->tick();
    }
    void pictures(const juce::String& name) { tolvane::test::writeFacePictures(*face, "tervish", name, 752); }
    juce::File presetsFile() const { return presets.folder().getChildFile("UserPresets.xml"); }
};

TEST_F(TervishFace, ThePresetBarKeepsItsCaptionInsideThePlate)
{
    auto& f = open();
    // The caption ends 8 in from the plate, at 362.
    EXPECT_EQ(f.presetBarLook.barArea, tolvane::pedal::FaceChrome::kPresetPlate);
}

TEST_F(TervishFace, DimmingFollowsWhatHasAnEffect)
{
    auto& f = open();
    // The first tick dropped the cached drawing and repainted everything.
    EXPECT_TRUE(f.lastRepaint().whole);
    EXPECT_EQ(f.drawnDimMask(), std::uint64_t{1} << 3) << "flutter dims without wear";
    EXPECT_FLOAT_EQ(f.knobs[1].getAlpha(), 1.0f);
    EXPECT_NEAR(f.holdToggle.getAlpha(), 0.35f, 0.01f);
    EXPECT_NEAR(f.swellToggle.getAlpha(), 0.35f, 0.01f);

    const int rebuilds = f.staticRebuilds();
    set("freeze", 1.0f);
    f.tick();
    EXPECT_NEAR(f.knobs[1].getAlpha(), 0.35f, 0.01f);
    EXPECT_FLOAT_EQ(f.holdToggle.getAlpha(), 1.0f);
    EXPECT_NEAR(f.swellToggle.getAlpha(), 0.35f, 0.01f);
    EXPECT_EQ(f.drawnDimMask(), (std::uint64_t{1} << 1) | (std::uint64_t{1} << 3));
    f.renderSnapshot(1.0f);
    EXPECT_EQ(f.staticRebuilds(), rebuilds + 1) << "a new dim mask draws the cache anew";

    set("hold", 2.0f);
    set("age", 0.002f);
    f.tick();
    EXPECT_FLOAT_EQ(f.swellToggle.getAlpha(), 1.0f);
    EXPECT_FLOAT_EQ(f.knobs[3].getAlpha(), 1.0f);
    set("age", 0.001f);
    f.tick();
    EXPECT_NEAR(f.knobs[3].getAlpha(), 0.35f, 0.01f);

    // Idle ticks repaint only the scan strip, and nothing while bypassed (where the scan stands still).
    f.tick();
    ASSERT_EQ(f.lastRepaint().areas.size(), 1u);
    EXPECT_EQ(f.lastRepaint().areas[0], TervishAudioProcessorEditor::kScanStrip);
    set("bypass", 1.0f);
    f.tick();
    const float phase = f.scanPhase;
    f.tick();
    EXPECT_TRUE(f.lastRepaint().areas.empty());
    EXPECT_EQ(f.scanPhase, phase);
}

TEST_F(TervishFace, HandsOnKnobsAndTheFreezeFootMarkManualTheRestDoesNot)
{
    auto& f = open();
    const auto reset = [&f] { f.presetBox.setSelectedId(3, juce::sendNotificationSync); }; // "Logoro"

    reset();
    f.knobs[0].onDragStart();
    EXPECT_EQ(f.presetBox.getSelectedId(), PresetBar::kManualId);
    reset();
    f.knobs[4].onTyped();
    EXPECT_EQ(f.presetBox.getSelectedId(), PresetBar::kManualId);
    reset();
    f.freezeFoot.mouseDown(mouseAt(f.freezeFoot, {23.0f, 23.0f}));
    f.freezeFoot.mouseUp(mouseAt(f.freezeFoot, {23.0f, 23.0f}));
    EXPECT_EQ(param("freeze"), 1.0f);
    EXPECT_EQ(f.presetBox.getSelectedId(), PresetBar::kManualId);

    reset();
    clickCell(f.holdToggle, 1);
    clickCell(f.swellToggle, 2);
    auto& chip = static_cast<juce::Component&>(f.syncChip);
    chip.mouseDown(mouseAt(f.syncChip, {20.0f, 10.0f}));
    chip.mouseUp(mouseAt(f.syncChip, {20.0f, 10.0f}));
    EXPECT_EQ(param("hold"), 1.0f);
    EXPECT_EQ(param("swelltime"), 2.0f);
    EXPECT_EQ(param("sync"), 1.0f);
    EXPECT_EQ(f.presetBox.getSelectedId(), 3);

    // A host change moves the toggle's key.
    set("hold", 2.0f);
    EXPECT_EQ(f.holdToggle.selected, 2);
}

TEST_F(TervishFace, EchoBarsFollowRepeatsAndFreeze)
{
    const auto full = EchoPicture::of(1.0f, 0.0f, false);
    ASSERT_EQ(full.bars.size(), 7u);
    EXPECT_NEAR(full.bars[6].x, 261.1f, 0.01f);
    EXPECT_LT(full.trailStart, 0.0f);

    const auto none = EchoPicture::of(0.0f, 0.0f, false);
    ASSERT_EQ(none.bars.size(), 1u);
    EXPECT_NEAR(none.bars[0].height, 16.64f, 0.01f);
    EXPECT_NEAR(none.trailStart, 142.1f, 0.01f);
    ASSERT_FALSE(none.trail.empty());
    EXPECT_NEAR(none.trail[0].x, 142.1f, 0.01f);

    const auto frozen = EchoPicture::of(0.0f, 0.0f, true);
    ASSERT_EQ(frozen.bars.size(), 7u);
    EXPECT_NEAR(frozen.bars[0].height, 51.48f, 0.01f);
    EXPECT_NEAR(frozen.bars[6].height, 48.47f, 0.01f);
    EXPECT_FLOAT_EQ(frozen.bars[0].alpha, 0.92f);

    // Flat tops without wear, ragged with it, and the same picture every time.
    for (const auto& bar : full.bars)
        for (const float top : bar.tops)
            EXPECT_FLOAT_EQ(top, 166.0f - bar.height);
    const auto worn = EchoPicture::of(0.5f, 1.0f, false);
    EXPECT_NE(worn.bars[1].tops[0], 166.0f - worn.bars[1].height);
    EXPECT_EQ(EchoPicture::of(0.5f, 1.0f, false).bars[1].tops, worn.bars[1].tops);
}

TEST_F(TervishFace, TimeReadoutShowsTheDivisionWhileSynced)
{
    EXPECT_EQ(tervish_ui::timeReadout(0.42f, false), "42");
    EXPECT_EQ(tervish_ui::timeReadout(0.42f, true), "1/4T");
    EXPECT_EQ(tervish_ui::timeReadout(1.0f, true), "1/1");
    EXPECT_EQ(tervish_ui::timeReadout(0.04f, true), "1/16");
    EXPECT_EQ(tervish_ui::readout(0.125), "12"); // halves to even
}

TEST_F(TervishFace, PresetsCarryFreezeAndMatchOnIt)
{
    auto& f = open();
    f.presetBox.setSelectedId(10, juce::sendNotificationSync); // "Archivio"
    EXPECT_EQ(param("freeze"), 1.0f);
    EXPECT_TRUE(f.freezeFoot.getToggleState());
    EXPECT_EQ(f.bar.matchingId(), 10);
    // The same knobs with freeze off match nothing.
    set("freeze", 0.0f);
    EXPECT_EQ(f.bar.matchingId(), PresetBar::kManualId);

    // A user preset through the real file, found again after a restart.
    set("time", 0.25f);
    set("age", 0.7f);
    set("freeze", 1.0f);
    set("hold", 2.0f);
    f.bar.saveUserPreset("Held");
    ASSERT_TRUE(presetsFile().existsAsFile());
    const auto text = presetsFile().loadFileAsString();
    EXPECT_TRUE(text.contains("<TervishUserPresets"));
    EXPECT_TRUE(text.contains("freeze=\"1\""));
    EXPECT_FALSE(text.contains("hold="));
    EXPECT_FALSE(text.contains("sync="));

    auto& g = open();
    ASSERT_EQ(g.presets.size(), 1);
    EXPECT_EQ(g.presetBox.getSelectedId(), PresetBar::kManualId) << "hold is not part of the preset, freeze is: "
                                                                     "a fresh pedal is not frozen";
    g.presetBox.setSelectedId(101, juce::sendNotificationSync);
    EXPECT_NEAR(param("time"), 0.25f, 1e-6f);
    EXPECT_NEAR(param("age"), 0.7f, 1e-6f);
    EXPECT_EQ(param("freeze"), 1.0f);
    EXPECT_EQ(param("hold"), 0.0f);
    EXPECT_EQ(g.bar.matchingId(), 101);
}

TEST_F(TervishFace, AStoredFreezeOtherThanZeroMatchesFreezeOn)
{
    presets.folder().createDirectory();
    presetsFile().replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<TervishUserPresets>\r\n"
                                  "  <preset name=\"Two\" freeze=\"2\"/>\r\n</TervishUserPresets>\r\n");
    auto& f = open();
    set("time", 0.5f); // every knob at 0.5, as the preset without them reads
    set("age", 0.5f);
    set("freeze", 1.0f);
    EXPECT_EQ(f.bar.matchingId(), PresetBar::kUserBase);
    set("freeze", 0.0f);
    EXPECT_EQ(f.bar.matchingId(), PresetBar::kManualId);
}

TEST_F(TervishFace, AReadOnlyPresetsFileIsToldOnceByName)
{
    presets.folder().createDirectory();
    presetsFile().replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<TervishUserPresets>\r\n"
                                  "  <preset name=\"Old\" time=\"0.3\" freeze=\"2\"/>\r\n</TervishUserPresets>\r\n");
    presetsFile().setReadOnly(true);
    auto& f = open();
    ASSERT_EQ(f.presets.size(), 1);
    EXPECT_EQ(f.presets.presets()[0].values.back(), 2.0) << "freeze is kept as it was read";
    f.setVisible(true);
    const auto save = tolvane::test::saveAsOrdinaryUser(f, "New");
    ASSERT_TRUE(save.ran);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    const auto alerts = tolvane::test::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->getName(), "Presets not saved");
    EXPECT_EQ(save.told, presetsFile());
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    presetsFile().setReadOnly(false);
}

TEST_F(TervishFace, Pictures)
{
    open();
    pictures("default");

    open();
    set("freeze", 1.0f);
    set("hold", 2.0f);
    ticks(3);
    pictures("frozen-swell");

    open();
    set("sync", 1.0f);
    ticks(3);
    pictures("synced");

    open();
    set("age", 1.0f);
    set("repeats", 0.9f);
    ticks(3);
    pictures("aged");

    open();
    set("bypass", 1.0f);
    ticks(3);
    pictures("bypassed");

    auto& menuFace = open();
    menuFace.bar.saveUserPreset("My Tape");
    EXPECT_TRUE(tolvane::test::openPresetsMenuOver(menuFace));
    pictures("presets-menu");
    juce::PopupMenu::dismissAllActiveMenus();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
}

} // namespace
