// Brollen's face on the real processor: the ice toggles (their tray, keys, strips, separators and clicks), the
// breathing glow of the fermata and the freeze lamp with what an idle tick repaints, the foot lamp's glow level,
// the preset list, kill dry's tag and menu item, the start-up preset, presets through the real file, a presets
// file that cannot be written, the menu's picture hook, and pictures for a person to look at.
#include "plugins/brollen/PluginEditor.h"
#include "tests/pedal/FaceAlerts.h"
#include "tests/pedal/FacePictures.h"
#include "tests/pedal/PedalFaceFixture.h"
#include "tests/pedal/PresetBoxes.h"
#include "tests/support/MouseEvents.h"
#include "tests/support/RecordingContext.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using brollen::BrollenAudioProcessor;
using brollen_ui::BrollenAudioProcessorEditor;
using tolvane::test::DrawCall;
using tolvane::test::RecordingContext;
using tolvane::test::ScopedEnvironment;

class BrollenFace : public tolvane::test::PedalFaceFixture<BrollenAudioProcessor, BrollenAudioProcessorEditor>
{
protected:
    BrollenFace() : PedalFaceFixture("Brollen") {}

    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            face->tick();
    }
    void pictures(const juce::String& name) { tolvane::test::writeFacePictures(*face, "brollen", name, 752); }
    juce::File presetsFile() const { return presets.folder().getChildFile("UserPresets.xml"); }
};

/** Counts the gestures a parameter reports. */
struct GestureCount : juce::AudioProcessorParameter::Listener
{
    int begun = 0, ended = 0;
    void parameterValueChanged(int, float) override {}
    void parameterGestureChanged(int, bool starting) override { (starting ? begun : ended) += 1; }
};

std::vector<DrawCall> paintedCalls(juce::Component& c)
{
    RecordingContext context;
    juce::Graphics g(context);
    c.paint(g);
    return context.calls;
}

bool near(float a, float b)
{
    return std::abs(a - b) < 0.01f;
}

TEST(BrollenTray, TheIceTrayHasTheColoursOfItsKey)
{
    const auto p = brollen_ui::trayPaint();
    EXPECT_EQ(p.key[0], brollen::col::ice);
    EXPECT_EQ(p.key[1], juce::Colour(0xff9fccd8)) << "ice mixed halfway with iceDeep";
    EXPECT_EQ(p.key[2], brollen::col::iceDeep);
    EXPECT_EQ(p.lampCentre, juce::Colour(0xffcce4ea)) << "bright";
    EXPECT_EQ(p.slotTop, juce::Colour(0xff060809)) << "deep";
    EXPECT_EQ(p.slotBottom, juce::Colour(0xff0d1213)) << "dark";
    EXPECT_EQ(p.lampOff, juce::Colour(0xff1a2021)) << "raised";
    EXPECT_EQ(p.litInk, juce::Colour(0xff10131a));
    EXPECT_EQ(p.unlitInk, brollen::col::label);
}

TEST_F(BrollenFace, ThePresetBarKeepsItsCaptionInsideThePlate)
{
    auto& f = open();
    // The band is narrower than the house plate: the caption ends 8 in from 350.
    EXPECT_EQ(f.presetBarLook.barArea, juce::Rectangle<float>(10.0f, 12.0f, 340.0f, 40.0f));
}

TEST_F(BrollenFace, TogglesAreIceTraysBoundToTheirChoices)
{
    auto& f = open();
    EXPECT_EQ(f.widthToggle.getBounds(), juce::Rectangle<int>(55, 294, 130, 24));
    EXPECT_EQ(f.motionToggle.getBounds(), juce::Rectangle<int>(195, 294, 130, 24));
    EXPECT_EQ(f.releaseToggle.getBounds(), juce::Rectangle<int>(55, 340, 270, 24));
    EXPECT_EQ(f.releaseToggle.items, juce::StringArray({"SECCO", "CALANDO", "NIENTE"}));
    EXPECT_EQ(f.widthToggle.items, juce::StringArray({"MONO", "WIDE", "VAST"}));
    EXPECT_EQ(f.motionToggle.items, juce::StringArray({"STILL", "DRIFT", "TIDE"}));
    for (auto* t : {&f.widthToggle, &f.motionToggle, &f.releaseToggle})
        EXPECT_EQ(t->getName(), "release");

    // At 130 x 24: a key of 41.4 x 18.8 and strips 14.62 wide at y 17.8; at 270 x 24 the key is 88.07 wide and
    // the strips 16. Separators stand only where neither neighbour is the key.
    struct Case
    {
        int selected;
        std::vector<float> separators;
    };
    for (const Case& c : {Case{0, {86.5f}}, Case{1, {}}, Case{2, {43.5f}}})
    {
        SCOPED_TRACE(c.selected);
        set("width", static_cast<float>(c.selected));
        EXPECT_EQ(f.widthToggle.selected, c.selected);
        int keys = 0, strips = 0;
        std::vector<float> found;
        for (const auto& call : paintedCalls(f.widthToggle))
        {
            const auto r = call.bounds;
            keys += near(r.getWidth(), 41.4f) && near(r.getHeight(), 18.8f) ? 1 : 0;
            strips += near(r.getWidth(), 14.62f) && near(r.getHeight(), 2.2f) && near(r.getY(), 17.8f) ? 1 : 0;
            if (call.kind == DrawCall::Path && call.colour() == juce::Colour(0x8c000000) && r.getWidth() < 1.5f)
                found.push_back(r.getCentreX());
        }
        EXPECT_GE(keys, 1);
        EXPECT_GE(strips, 3);
        ASSERT_EQ(found.size(), c.separators.size());
        for (std::size_t i = 0; i < found.size(); ++i)
            EXPECT_NEAR(found[i], c.separators[i], 0.05f);
    }
    int wideKeys = 0, wideStrips = 0;
    for (const auto& call : paintedCalls(f.releaseToggle))
    {
        wideKeys += near(call.bounds.getWidth(), 88.07f) && near(call.bounds.getHeight(), 18.8f) ? 1 : 0;
        wideStrips += near(call.bounds.getWidth(), 16.0f) && near(call.bounds.getHeight(), 2.2f) ? 1 : 0;
    }
    EXPECT_GE(wideKeys, 1);
    EXPECT_GE(wideStrips, 3);

    // A click on another third writes it as one gesture; a click on the chosen third sends nothing. The
    // preset box keeps its selection either way.
    set("motion", 0.0f);
    f.presetBox.setSelectedId(3, juce::sendNotificationSync);
    GestureCount gestures;
    auto* motion = pedal->apvts.getParameter("motion");
    motion->addListener(&gestures);
    f.motionToggle.mouseDown(tolvane::test::mouseAt(f.motionToggle, {65.0f, 10.0f}));
    EXPECT_EQ(param("motion"), 1.0f);
    f.motionToggle.mouseDown(tolvane::test::mouseAt(f.motionToggle, {80.0f, 10.0f}));
    f.motionToggle.mouseDown(tolvane::test::mouseAt(f.motionToggle, {129.5f, 10.0f}));
    EXPECT_EQ(param("motion"), 2.0f);
    EXPECT_EQ(gestures.begun, 2);
    EXPECT_EQ(gestures.ended, 2);
    motion->removeListener(&gestures);
    EXPECT_EQ(f.presetBox.getSelectedId(), 3);
}

/** The freeze lamp, lit, at (20, 20): with a glow level, or as every other pedal calls it, without one. */
void drawLamp(juce::Graphics& g, std::optional<float> level)
{
    if (level)
        tolvane::pedal::FaceChrome::FootLamp::draw(g, {20.0f, 20.0f}, true, brollen::col::ledwhite,
                                                   juce::Colour(0xff2a3340), *level);
    else
        tolvane::pedal::FaceChrome::FootLamp::draw(g, {20.0f, 20.0f}, true, brollen::col::ledwhite,
                                                   juce::Colour(0xff2a3340));
}

TEST(BrollenLamp, TheGlowLevelScalesTheLampsGlowOnly)
{
    const auto stops = [](std::optional<float> level)
    {
        RecordingContext context;
        juce::Graphics g(context);
        drawLamp(g, level);
        std::vector<int> alphas;
        juce::Colour body;
        for (const auto& call : context.calls)
        {
            if (call.fill.isGradient())
                for (int i = 0; i < call.fill.gradient->getNumColours(); ++i)
                    alphas.push_back(call.fill.gradient->getColour(i).getAlpha());
            else if (near(call.bounds.getWidth(), 9.0f) && call.kind == DrawCall::Path && body.isTransparent())
                body = call.colour();
        }
        return std::pair{alphas, body};
    };
    // Level 1 (and no level) is the lamp every pedal has drawn: 0xd9, 0x6c, 0x23, then clear.
    const std::vector<int> today{0xd9, 0x6c, 0x23, 0};
    EXPECT_EQ(stops(std::nullopt).first, today);
    EXPECT_EQ(stops(1.0f).first, today);
    const auto half = stops(0.5f);
    EXPECT_EQ(half.first, (std::vector<int>{0x6c, 0x36, 0x11, 0}));
    EXPECT_EQ(half.second, brollen::col::ledwhite) << "the lit body stays as bright";
    EXPECT_TRUE(stops(0.0f).first.empty()) << "no glow at level 0";

    // In pixels: level 1 is the lamp drawn without a level, and level 0.5 only dims the glow round the body.
    const auto picture = [](std::optional<float> level)
    {
        juce::Image image(juce::Image::ARGB, 40, 40, true);
        juce::Graphics g(image);
        drawLamp(g, level);
        return image;
    };
    const auto plain = picture(std::nullopt), one = picture(1.0f), dim = picture(0.5f);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(plain.getPixelAt(x, y), one.getPixelAt(x, y)) << x << "," << y;
    EXPECT_LT(dim.getPixelAt(20, 9).getAlpha(), one.getPixelAt(20, 9).getAlpha());
    EXPECT_EQ(dim.getPixelAt(22, 22), one.getPixelAt(22, 22)) << "inside the body";
}

TEST_F(BrollenFace, TheGlowBreathesWhileFrozenAndRepaintsOnlyItsTwoAreas)
{
    auto& f = open();
    EXPECT_EQ(f.glowLevel, 0.0f);
    set("freeze", 1.0f);
    f.tick(); // the parameter moved: the whole face
    EXPECT_TRUE(f.lastRepaint().whole);
    float lowest = 1.0f, highest = 0.0f;
    for (int i = 0; i < 60; ++i)
    {
        juce::Thread::sleep(2);
        f.tick();
        lowest = std::min(lowest, f.glowLevel);
        highest = std::max(highest, f.glowLevel);
        ASSERT_GE(f.glowLevel, 0.1f - 1e-6f);
        ASSERT_LE(f.glowLevel, 1.0f + 1e-6f);
        const auto& plan = f.lastRepaint();
        ASSERT_FALSE(plan.whole) << "no parameter moved";
        for (const auto& area : plan.areas)
            ASSERT_TRUE(area.isEmpty() || area == BrollenAudioProcessorEditor::kFermataGlowArea
                        || area == BrollenAudioProcessorEditor::kFreezeLampArea);
    }
    EXPECT_GT(highest - lowest, 0.0f) << "it moves with the clock";

    // Bypassed, the level holds; let go, it falls 0.07 a tick to 0 and only the fermata's area is repainted.
    set("bypass", 1.0f);
    f.tick();
    const float held = f.glowLevel;
    ticks(5);
    EXPECT_EQ(f.glowLevel, held);
    set("bypass", 0.0f);
    set("freeze", 0.0f);
    f.glowLevel = 0.5f;
    f.tick();
    EXPECT_NEAR(f.glowLevel, 0.43f, 1e-6f);
    f.tick();
    EXPECT_NEAR(f.glowLevel, 0.36f, 1e-6f);
    EXPECT_FALSE(f.lastRepaint().whole);
    EXPECT_NE(std::find(f.lastRepaint().areas.begin(), f.lastRepaint().areas.end(),
                        BrollenAudioProcessorEditor::kFermataGlowArea),
              f.lastRepaint().areas.end());
    EXPECT_EQ(std::find(f.lastRepaint().areas.begin(), f.lastRepaint().areas.end(),
                        BrollenAudioProcessorEditor::kFreezeLampArea),
              f.lastRepaint().areas.end());
    ticks(10);
    EXPECT_EQ(f.glowLevel, 0.0f);
}

TEST_F(BrollenFace, TheFreshListAndTheStepButtons)
{
    auto& f = open();
    std::vector<juce::String> shown;
    for (juce::PopupMenu::MenuItemIterator it(*f.presetBox.getRootMenu()); it.next();)
        if (!it.getItem().isSeparator)
            shown.push_back(it.getItem().text);
    EXPECT_EQ(shown, (std::vector<juce::String>{"Factory", "Underbed", "Swell", "Infinite", "Glass Pad", "Octave Halo",
                                                "Cathedral Hold", "Shimmer Wall", "- Manual -"}));
    EXPECT_EQ(f.presetBox.getSelectedId(), 9000) << "the defaults match no row (Infinite's rise is 0.22)";
    f.nextButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_EQ(f.presetBox.getSelectedId(), 2);
    EXPECT_NEAR(param("rise"), 0.8f, 1e-6f);

    // "Octave Halo" sets the six knobs only.
    set("width", 2.0f);
    set("killdry", 1.0f);
    f.presetBox.setSelectedId(5, juce::sendNotificationSync);
    EXPECT_NEAR(param("shimmer"), 0.8f, 1e-6f);
    EXPECT_EQ(param("width"), 2.0f);
    EXPECT_EQ(param("killdry"), 1.0f);
    EXPECT_EQ(brollen_ui::readout(0.43), "43");
    EXPECT_EQ(brollen_ui::readout(1.0), "100");
}

TEST_F(BrollenFace, KillDryShowsItsTagAndItsTick)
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
    f.tick();
    EXPECT_TRUE(f.killDryShown);
    EXPECT_EQ(f.presetBarLook.tagText(f.presetBox), "KILL DRY");
    f.killDryItem().action();
    EXPECT_EQ(param("killdry"), 0.0f);
    killDry->removeListener(&gestures);

    // Switched by the host, the tag follows too.
    set("killdry", 1.0f);
    f.tick();
    EXPECT_EQ(f.presetBarLook.tagText(f.presetBox), "KILL DRY");
}

TEST_F(BrollenFace, PresetIndexHookAppliesFactoryNumbersOnly)
{
    for (const auto& [text, applies] :
         {std::pair{"7", true}, std::pair{"8", false}, std::pair{"0", false}, std::pair{"x", false}})
    {
        ScopedEnvironment index{"TOLVANE_PRESET_INDEX", text};
        auto& f = open();
        EXPECT_EQ(f.presetBox.getSelectedId() == 7, applies) << text;
        EXPECT_EQ(param("shimmer") == 1.0f, applies) << text << ": Shimmer Wall";
        set("shimmer", 0.0f);
        ticks(2);
        EXPECT_EQ(param("shimmer"), 0.0f) << "the hook runs on the first tick only";
    }
}

TEST_F(BrollenFace, UserPresetsKeepTheKnobsAndSurviveARestart)
{
    auto& f = open();
    set("rise", 0.33f);
    set("shimmer", 0.6f);
    set("motion", 2.0f);
    set("killdry", 1.0f);
    f.bar.saveUserPreset("My preset");
    f.bar.saveUserPreset("My preset");
    ASSERT_TRUE(presetsFile().existsAsFile());
    const auto text = presetsFile().loadFileAsString();
    EXPECT_TRUE(text.contains("<BrollenUserPresets"));
    for (const char* attribute : {"name=", "rise=", "sustain=", "tone=", "shimmer=", "blend=", "mix="})
        EXPECT_TRUE(text.contains(attribute)) << attribute;
    for (const char* attribute : {"motion=", "killdry=", "freeze=", "width="})
        EXPECT_FALSE(text.contains(attribute)) << attribute;

    set("motion", 0.0f);
    auto& g = open();
    ASSERT_EQ(g.presets.size(), 1) << "saving one name twice keeps one preset";
    EXPECT_EQ(g.presetBox.getSelectedId(), 9000);
    g.presetBox.setSelectedId(tolvane::test::presetItemId(g.presetBox, "My preset"), juce::sendNotificationSync);
    EXPECT_NEAR(param("rise"), 0.33f, 1e-6f);
    EXPECT_NEAR(param("shimmer"), 0.6f, 1e-6f);
    EXPECT_EQ(param("motion"), 0.0f) << "the toggles are not part of a preset";
    EXPECT_EQ(g.presetBox.getSelectedId(), 101);
}

TEST_F(BrollenFace, AnAttributeLessPresetLoadsAsUntitledZeros)
{
    presets.folder().createDirectory();
    presetsFile().replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<SomethingElse>\r\n"
                                  "  <preset/>\r\n</SomethingElse>\r\n");
    auto& f = open();
    ASSERT_EQ(f.presets.size(), 1) << "the root's name is not examined";
    EXPECT_EQ(tolvane::test::presetItemId(f.presetBox, "Untitled"), 101);
    f.presetBox.setSelectedId(101, juce::sendNotificationSync);
    for (const char* id : brollen::kParamIDs)
        EXPECT_EQ(param(id), 0.0f) << id;
}

TEST_F(BrollenFace, AReadOnlyPresetsFileIsToldOnceByName)
{
    presets.folder().createDirectory();
    presetsFile().replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<BrollenUserPresets>\r\n"
                                  "  <preset name=\"Old\" rise=\"0.3\"/>\r\n</BrollenUserPresets>\r\n");
    presetsFile().setReadOnly(true);
    auto& f = open();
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

TEST_F(BrollenFace, TheOpenMenuIsPicturedAtScale2WhenAskedByAnAbsolutePath)
{
    const auto png = juce::File(tolvane::test::outputFolder("brollen").string()).getChildFile("menu-hook.png");
    png.deleteFile();
    {
        ScopedEnvironment asked{"TOLVANE_PRESETS_MENU_PNG", png.getFullPathName().toRawUTF8()};
        auto& f = open();
        EXPECT_TRUE(tolvane::test::openPresetsMenuOver(f));
        const auto image = juce::ImageFileFormat::loadFrom(png);
        EXPECT_EQ(image.getWidth(), 760);
        EXPECT_EQ(image.getHeight(), 1504);
        juce::PopupMenu::dismissAllActiveMenus();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    }
    // A relative path writes nothing (and says so on standard error).
    const auto folder = juce::File::getCurrentWorkingDirectory();
    const auto relative = folder.getChildFile("brollen-menu-relative.png");
    relative.deleteFile();
    ScopedEnvironment asked{"TOLVANE_PRESETS_MENU_PNG", "brollen-menu-relative.png"};
    auto& f = open();
    tolvane::test::openPresetsMenuOver(f);
    EXPECT_FALSE(relative.exists());
    juce::PopupMenu::dismissAllActiveMenus();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
}

TEST_F(BrollenFace, Pictures)
{
    open();
    pictures("default");

    open();
    set("freeze", 1.0f);
    set("shimmer", 0.6f);
    set("width", 2.0f);
    set("motion", 1.0f);
    set("release", 2.0f);
    ticks(3);
    pictures("frozen-glow");

    open();
    set("bypass", 1.0f);
    ticks(3);
    pictures("bypassed");

    open();
    set("killdry", 1.0f);
    ticks(3);
    pictures("kill-dry");

    auto& menuFace = open();
    menuFace.bar.saveUserPreset("Low Choir");
    EXPECT_TRUE(tolvane::test::openPresetsMenuOver(menuFace));
    pictures("presets-menu");
    juce::PopupMenu::dismissAllActiveMenus();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
}

} // namespace
