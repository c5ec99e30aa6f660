// Gaudril's face on the real processor: what freezing dims and the cached drawing, the kill-dry tag and the
// presets menu's kill-dry item, the start-up preset, presets through the real file (a name alone loads zeros),
// a presets file that cannot be written, and pictures for a person to look at.
#include "plugins/gaudril/PluginEditor.h"
#include "tests/pedal/FaceAlerts.h"
#include "tests/pedal/FacePictures.h"
#include "tests/pedal/PedalFaceFixture.h"
#include "tests/support/MouseEvents.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using gaudril::GaudrilAudioProcessor;
using gaudril::GaudrilAudioProcessorEditor;
using tolvane::pedal::PresetBar;
using tolvane::test::ScopedEnvironment;

class GaudrilFace : public tolvane::test::PedalFaceFixture<GaudrilAudioProcessor, GaudrilAudioProcessorEditor>
{
protected:
    GaudrilFace() : PedalFaceFixture("Gaudril") {}

    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            face->tick();
    }
    void pictures(const juce::String& name) { tolvane::test::writeFacePictures(*face, "gaudril", name, 752); }
    juce::File presetsFile() const { return presets.folder().getChildFile("UserPresets.xml"); }
};

/** Counts the gestures a parameter reports. */
struct GestureCount : juce::AudioProcessorParameter::Listener
{
    int begun = 0, ended = 0;
    void parameterValueChanged(int, float) override {}
    void parameterGestureChanged(int, bool starting) override { (starting ? begun : ended) += 1; }
};

TEST_F(GaudrilFace, ThePresetBarKeepsItsCaptionInsideThePlate)
{
    auto& f = open();
    // The band is narrower than the house plate: the caption ends 8 in from 350.
    EXPECT_EQ(f.presetBarLook.barArea, juce::Rectangle<float>(10.0f, 12.0f, 340.0f, 40.0f));
}

TEST_F(GaudrilFace, FreezingDimsWhatItHolds)
{
    auto& f = open();
    EXPECT_EQ(f.drawnDimMask(), 0u);
    EXPECT_NEAR(f.holdSwitch.getAlpha(), 0.35f, 0.01f);
    struct Case
    {
        float hold;
        std::uint64_t mask; // decay is bit 0, damp bit 1
    };
    for (const Case c : {Case{0.0f, 3u}, Case{1.0f, 3u}, Case{2.0f, 1u}})
    {
        SCOPED_TRACE(c.hold);
        set("freeze", 0.0f);
        f.tick();
        const int rebuilds = f.staticRebuilds();
        set("hold", c.hold);
        set("freeze", 1.0f);
        f.tick();
        EXPECT_EQ(f.drawnDimMask(), c.mask);
        EXPECT_FLOAT_EQ(f.holdSwitch.getAlpha(), 1.0f);
        EXPECT_NEAR(f.knobs[0].getAlpha(), 0.35f, 0.01f);
        EXPECT_EQ(f.knobs[1].getAlpha() < 0.99f, c.mask == 3u);
        f.renderSnapshot(1.0f);
        EXPECT_EQ(f.staticRebuilds(), rebuilds + 1) << "a new dim mask draws the cache anew";
    }
}

TEST_F(GaudrilFace, TheFreezeFootKeepsThePresetWhereAKnobDragDoesNot)
{
    auto& f = open();
    f.presetBox.setSelectedId(3, juce::sendNotificationSync);
    ASSERT_EQ(f.presetBox.getSelectedId(), 3);
    const auto press = [](juce::Component& c)
    {
        const juce::Point<float> centre(c.getWidth() / 2.0f, c.getHeight() / 2.0f);
        c.mouseDown(tolvane::test::mouseAt(c, centre));
        c.mouseUp(tolvane::test::mouseAt(c, centre, juce::ModifierKeys()));
    };
    for (const float frozen : {1.0f, 0.0f})
    {
        press(f.freezeFoot);
        f.tick();
        EXPECT_EQ(param("freeze"), frozen);
        EXPECT_EQ(f.presetBox.getSelectedId(), 3) << "freeze " << frozen;
    }

    auto& decay = f.knobs[0];
    const juce::Point<float> centre(32.0f, 32.0f);
    decay.mouseDown(tolvane::test::mouseAt(decay, centre));
    decay.mouseUp(tolvane::test::mouseAt(decay, centre, juce::ModifierKeys()));
    EXPECT_EQ(f.presetBox.getSelectedId(), PresetBar::kManualId);
}

TEST_F(GaudrilFace, ThePowerLampsGlowRingIsAFaintEmber)
{
    // The ring round the lit lamp (radius 15.5, 2 wide, round the lamp's centre at 33, 32; the lamp's own
    // bounds start at x 18) lets the black ground show through: ember-hi at alpha 0x59 over it.
    open();
    const auto image = face->renderSnapshot(2.0f);
    const auto ring = image.getPixelAt(36, 64);   // 14.75 left of the centre, on the ring
    const auto ground = image.getPixelAt(24, 64); // 21 left of it, clear of the ring
    const auto expected = ground.interpolatedWith(gaudril::col::emberHi, 0x59 / 255.0f);
    EXPECT_NEAR(ring.getRed(), expected.getRed(), 3);
    EXPECT_NEAR(ring.getGreen(), expected.getGreen(), 3);
    EXPECT_NEAR(ring.getBlue(), expected.getBlue(), 3);
    tolvane::test::writeTestPng("gaudril", image.getClippedImage({0, 0, 120, 120}), "power-lamp@2x.png");
}

TEST_F(GaudrilFace, KillDryShowsItsTagAndItsTick)
{
    auto& f = open();
    EXPECT_EQ(f.presetsButton.getName(), "presets:menu");
    EXPECT_EQ(f.presetBarLook.tagText(f.presetBox), "");
    const auto tickedFifth = [&f]
    {
        const auto menu = f.bar.createMenu();
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
            if (it.getItem().itemID == 5)
                return std::optional<bool>(it.getItem().isTicked);
        return std::optional<bool>();
    };
    ASSERT_TRUE(tickedFifth().has_value());
    EXPECT_FALSE(*tickedFifth());

    // Choosing the item flips "killdry" as one gesture.
    GestureCount gestures;
    auto* killDry = pedal->apvts.getParameter("killdry");
    killDry->addListener(&gestures);
    auto item = f.killDryItem();
    EXPECT_EQ(item.text, "Kill dry (100% wet, for a send/bus)");
    item.action();
    EXPECT_EQ(param("killdry"), 1.0f);
    EXPECT_EQ(gestures.begun, 1);
    EXPECT_EQ(gestures.ended, 1);
    EXPECT_TRUE(*tickedFifth());
    EXPECT_FALSE(f.killDryTagShown);
    f.tick();
    EXPECT_TRUE(f.killDryTagShown);
    EXPECT_EQ(f.presetBarLook.tagText(f.presetBox), "KILL DRY");
    f.killDryItem().action();
    EXPECT_EQ(param("killdry"), 0.0f);
    killDry->removeListener(&gestures);
}

TEST_F(GaudrilFace, PresetIndexHookAppliesFactoryNumbersOnly)
{
    for (const auto& [text, applies] : {std::pair{"3", true}, std::pair{"3x", true}, std::pair{"7", false}})
    {
        ScopedEnvironment index{"TOLVANE_PRESET_INDEX", text};
        auto& f = open();
        EXPECT_EQ(f.presetBox.getSelectedId() == 3, applies) << text;
        EXPECT_EQ(std::abs(param("bloom") - 0.88f) < 1e-6f, applies) << text << ": Reverse Swell";
    }
}

TEST_F(GaudrilFace, UserPresetsKeepTheKnobsAndSurviveARestart)
{
    auto& f = open();
    EXPECT_EQ(f.presetBox.getNumItems() >= 7, true);
    set("decay", 0.25f);
    set("bloom", 0.6f);
    set("void", 2.0f);
    set("killdry", 1.0f);
    f.bar.saveUserPreset("Send");
    ASSERT_TRUE(presetsFile().existsAsFile());
    const auto text = presetsFile().loadFileAsString();
    EXPECT_TRUE(text.contains("<GaudrilUserPresets"));
    EXPECT_FALSE(text.contains("void="));
    EXPECT_FALSE(text.contains("killdry="));

    set("void", 0.0f);
    set("killdry", 0.0f);
    auto& g = open();
    ASSERT_EQ(g.presets.size(), 1);
    set("decay", 0.9f);
    g.presetBox.setSelectedId(101, juce::sendNotificationSync);
    EXPECT_NEAR(param("decay"), 0.25f, 1e-6f);
    EXPECT_NEAR(param("bloom"), 0.6f, 1e-6f);
    EXPECT_EQ(param("void"), 0.0f) << "the switches are not part of a preset";
    EXPECT_EQ(g.bar.matchingId(), 101);
}

TEST_F(GaudrilFace, ANameOnlyPresetLoadsAsZeros)
{
    presets.folder().createDirectory();
    presetsFile().replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<GaudrilUserPresets>\r\n"
                                  "  <preset name=\"Bare\"/>\r\n</GaudrilUserPresets>\r\n");
    auto& f = open();
    ASSERT_EQ(f.presets.size(), 1);
    f.presetBox.setSelectedId(101, juce::sendNotificationSync);
    for (const char* id : {"decay", "damp", "bloom", "diffusion", "tone", "mix"})
        EXPECT_EQ(param(id), 0.0f) << id;
}

TEST_F(GaudrilFace, AReadOnlyPresetsFileIsToldOnceByName)
{
    presets.folder().createDirectory();
    presetsFile().replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<GaudrilUserPresets>\r\n"
                                  "  <preset name=\"Old\" decay=\"0.3\"/>\r\n</GaudrilUserPresets>\r\n");
    presetsFile().setReadOnly(true);
    auto& f = open();
    f.setVisible(true);
    const auto save = tolvane::test::saveAsOrdinaryUser(f, "New");
    ASSERT_TRUE(save.ran);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    EXPECT_EQ(tolvane::test::visibleAlerts().size(), 1u);
    EXPECT_EQ(save.told, presetsFile());
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    presetsFile().setReadOnly(false);
}

TEST_F(GaudrilFace, TheOpenMenuIsPicturedAtScale2WhenAsked)
{
    const auto png = juce::File(tolvane::test::outputFolder("gaudril").string()).getChildFile("menu-hook.png");
    png.deleteFile();
    ScopedEnvironment asked{"TOLVANE_PRESETS_MENU_PNG", png.getFullPathName().toRawUTF8()};
    auto& f = open();
    EXPECT_TRUE(tolvane::test::openPresetsMenuOver(f));
    const auto image = juce::ImageFileFormat::loadFrom(png);
    EXPECT_EQ(image.getWidth(), 760);
    EXPECT_EQ(image.getHeight(), 1504);
    juce::PopupMenu::dismissAllActiveMenus();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
}

TEST(GaudrilEmblem, ItsCurvesStartAboveAndBelowTheAxisAndMeetOnIt)
{
    // The emblem's units grow upwards: its first curve starts below the axis on the face.
    const auto e = gaudril::emblemTransform();
    const auto left = juce::Point<float>(-94.0f, 0.0f).transformedBy(e);
    EXPECT_NEAR(left.x, 93.52f, 1e-4f);
    EXPECT_NEAR(left.y, 150.0f, 1e-4f);
    for (const bool mirrored : {false, true})
    {
        SCOPED_TRACE(mirrored);
        const auto curve = gaudril::emblemCurve(mirrored);
        juce::Path::Iterator it(curve);
        ASSERT_TRUE(it.next());
        EXPECT_NEAR(it.x1, 97.2f, 1e-4f);
        EXPECT_NEAR(it.y1, mirrored ? 124.8f : 175.2f, 1e-4f);
        float endX = 0.0f, endY = 0.0f;
        while (it.next())
            if (it.elementType == juce::Path::Iterator::cubicTo)
                endX = it.x3, endY = it.y3;
        EXPECT_NEAR(endX, 264.64f, 1e-4f);
        EXPECT_NEAR(endY, 150.0f, 1e-4f);
    }
}

TEST_F(GaudrilFace, Pictures)
{
    open();
    pictures("default");

    open();
    set("freeze", 1.0f);
    set("hold", 2.0f);
    ticks(3);
    pictures("frozen-fade");

    open();
    set("touch", 2.0f);
    set("void", 2.0f);
    ticks(3);
    pictures("surge-void-full");

    open();
    set("killdry", 1.0f);
    ticks(3);
    pictures("kill-dry");

    open();
    set("bypass", 1.0f);
    ticks(3);
    pictures("bypassed");

    auto& menuFace = open();
    menuFace.bar.saveUserPreset("My Room");
    EXPECT_TRUE(tolvane::test::openPresetsMenuOver(menuFace));
    pictures("presets-menu");
    juce::PopupMenu::dismissAllActiveMenus();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
}

} // namespace
