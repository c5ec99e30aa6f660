// Halvenor's face on the real processor: the readouts and chains, the dimming by venue, the start-up preset
// hook, what shows "Manual", stepping from the processor's program, user presets through the real file,
// and pictures for a person to look at.
#include "plugins/halvenor/PluginEditor.h"
#include "tests/pedal/FacePictures.h"
#include "tests/pedal/PresetsFolder.h"
#include "tests/support/MouseEvents.h"
#include "tests/support/PngOut.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

namespace
{
using halvenor::HalvenorAudioProcessor;
using halvenor_ui::HalvenorAudioProcessorEditor;
using tolvane::pedal::PresetBar;
using tolvane::test::mouseAt;
constexpr int kNothingSelected = 0; // a hand-made sound: the box shows its "Manual" text
using tolvane::test::ScopedEnvironment;

TEST(HalvenorReadouts, KnobTextsFollowTheirBands)
{
    struct Case
    {
        int knob;
        double value;
        const char* text;
    };
    for (const Case& c : {Case{0, 0.004, "NOBODY CAME"}, Case{0, 0.006, "1"}, Case{0, 0.125, "12"},
                          Case{0, 0.996, "SOLD OUT"}, Case{0, 0.5, "50"}, Case{1, 0.19999, "OUT BACK"},
                          Case{1, 0.2, "THE DIVE"}, Case{1, 0.45, "THE KITCHEN"}, Case{1, 0.7, "V.F.W. HALL"},
                          Case{1, 0.8, "EMPTY ARENA"}, Case{2, 1.0, "100"}, Case{2, 0.0, "0"}})
        EXPECT_EQ(halvenor_ui::readoutText(c.knob, c.value), c.text) << c.knob << " " << c.value;
}

TEST(HalvenorChains, TheLeftChainHasTwelveLinksTheRightSevenAndAShortOneThree)
{
    EXPECT_EQ(halvenor_ui::chainLinks(114.2448f, 106.2448f, 181.2654f), 12);
    EXPECT_EQ(halvenor_ui::chainLinks(238.7076f, 240.7076f, 150.2212f), 7);
    EXPECT_EQ(halvenor_ui::chainLinks(100.0f, 100.0f, 120.0f), 3);
    EXPECT_EQ(halvenor_ui::alphaByte(0.35f), 89);
    EXPECT_EQ(halvenor_ui::alphaByte(-0.2f), 0);
    EXPECT_EQ(halvenor_ui::alphaByte(1.7f), 255);
}

class HalvenorFace : public ::testing::Test
{
protected:
    ScopedEnvironment noUpdates{"TOLVANE_NO_UPDATE_CHECK", "1"};
    ScopedEnvironment noPresetHook{"TOLVANE_PRESET_INDEX", std::nullopt};
    tolvane::test::PresetsFolder presets{"TheHalvenor"}; // before the face and the pedal: emptied after them
    void TearDown() override { face.reset(); }

    HalvenorAudioProcessorEditor& open(std::function<void(HalvenorAudioProcessor&)> before = {})
    {
        face.reset();
        pedal = std::make_unique<HalvenorAudioProcessor>();
        pedal->setRateAndBufferSizeDetails(48000.0, 64);
        pedal->prepareToPlay(48000.0, 64);
        if (before)
            before(*pedal);
        face = std::make_unique<HalvenorAudioProcessorEditor>(*pedal);
        return *face;
    }
    void set(const char* id, float plain)
    {
        auto* parameter = pedal->apvts.getParameter(id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
    }
    float param(const char* id) const { return pedal->apvts.getRawParameterValue(id)->load(); }

    /** Runs the pedal for `seconds` of silence, as the audio thread would. */
    void play(double seconds)
    {
        juce::AudioBuffer<float> buffer(2, 64);
        juce::MidiBuffer midi;
        for (int b = 0; b < static_cast<int>(seconds * 48000.0 / 64.0); ++b)
        {
            buffer.clear();
            pedal->processBlock(buffer, midi);
        }
    }

    void pictures(const juce::String& name) { tolvane::test::writeFacePictures(*face, "halvenor", name, 820); }
    /** Pictures as the face stands, without a tick (for set glow values). */
    void stillPictures(const juce::String& name)
    {
        for (const int scale : {1, 2})
            tolvane::test::writeTestPng("halvenor", face->renderSnapshot(static_cast<float>(scale)),
                                        name + "@" + juce::String(scale) + "x.png");
    }

    std::unique_ptr<HalvenorAudioProcessor> pedal;
    std::unique_ptr<HalvenorAudioProcessorEditor> face;
};

TEST_F(HalvenorFace, OpensOnAMatchingFactoryRowOnlyAndThePresetHookAppliesOne)
{
    auto& f = open([](HalvenorAudioProcessor& p) { p.setCurrentProgram(8); });
    EXPECT_EQ(f.presetBox.getSelectedId(), 9);
    EXPECT_EQ(f.presetBox.getText(), "Soundcheck, 4 PM");

    auto& g = open(
        [](HalvenorAudioProcessor& p)
        {
            p.setCurrentProgram(8);
            auto* attendance = p.apvts.getParameter("attendance");
            attendance->setValueNotifyingHost(attendance->convertTo0to1(0.2015f)); // within 0.002
        });
    EXPECT_EQ(g.presetBox.getSelectedId(), 9);
    auto& h = open(
        [](HalvenorAudioProcessor& p)
        {
            p.setCurrentProgram(8);
            p.apvts.getParameter("clap")->setValueNotifyingHost(1.0f);
        });
    EXPECT_EQ(h.presetBox.getSelectedId(), kNothingSelected) << "the same knobs with clap on match nothing";

    ScopedEnvironment hook("TOLVANE_PRESET_INDEX", "9");
    auto& k = open();
    EXPECT_EQ(k.presetBox.getSelectedId(), kNothingSelected);
    k.tick();
    EXPECT_EQ(k.presetBox.getText(), "Soundcheck, 4 PM");
    EXPECT_NEAR(param("tipped"), 0.7f, 1e-6f);
    EXPECT_NEAR(param("attendance"), 0.2f, 1e-6f);
    EXPECT_EQ(pedal->getCurrentProgram(), 8);
}

TEST_F(HalvenorFace, TypingClappingOrPickingASceneShowsManualButADragDoesNot)
{
    auto& f = open();
    const auto pick = [&] { f.presetBox.setSelectedId(2, juce::sendNotificationSync); }; // "Last Call"

    pick();
    auto& knob = f.knobs[0];
    knob.onDragStart ? knob.onDragStart() : void();
    knob.setValue(0.3, juce::sendNotificationSync);
    EXPECT_EQ(f.presetBox.getSelectedId(), 2) << "a drag keeps the preset shown";

    knob.mouseDoubleClick(mouseAt(knob, {32.0f, 32.0f}));
    ASSERT_NE(knob.typedEditor, nullptr);
    knob.typedEditor->setText("nan");
    knob.commitTyped();
    EXPECT_EQ(f.presetBox.getSelectedId(), 2) << "a typed nan is refused";
    EXPECT_NEAR(knob.getValue(), 0.3, 1e-6);
    knob.mouseDoubleClick(mouseAt(knob, {32.0f, 32.0f}));
    knob.typedEditor->setText("0.42");
    knob.commitTyped();
    EXPECT_NEAR(param("attendance"), 0.42f, 1e-6f);
    EXPECT_EQ(f.presetBox.getSelectedId(), kNothingSelected);

    pick();
    f.clapChip.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_EQ(param("clap"), 0.0f);
    EXPECT_EQ(f.presetBox.getSelectedId(), kNothingSelected);

    pick();
    const float third = static_cast<float>(f.sceneSelector.getWidth()) / 3.0f;
    f.sceneSelector.mouseDown(mouseAt(f.sceneSelector, {2.5f * third, 10.0f}));
    EXPECT_EQ(param("scene"), 2.0f);
    EXPECT_EQ(f.presetBox.getSelectedId(), kNothingSelected);
}

TEST_F(HalvenorFace, StepsWrapThroughTheFactoryPresetsFromTheProcessorsProgram)
{
    auto& f = open();
    pedal->setCurrentProgram(10);
    f.nextButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_EQ(pedal->getCurrentProgram(), 0);
    EXPECT_EQ(f.presetBox.getText(), "Load-In");
    f.prevButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_EQ(pedal->getCurrentProgram(), 10);
    EXPECT_EQ(f.presetBox.getText(), "Stadium Tour, Tuesday");
    EXPECT_NEAR(param("tipped"), 0.9f, 1e-6f);

    // With a user preset showing, ">" still goes on from the processor's program.
    f.bar.saveUserPreset("Mine");
    EXPECT_GE(f.presetBox.getSelectedId(), PresetBar::kLegacyUserBase);
    f.nextButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_EQ(f.presetBox.getText(), "Load-In");
}

TEST_F(HalvenorFace, AUserPresetIsFoundAgainByANewFaceAndMissingValuesTakeTheirDefaults)
{
    auto& f = open();
    set("attendance", 0.33f);
    set("tipped", 0.12f);
    set("mix", 0.8f);
    set("clap", 0.0f);
    set("scene", 1.0f);
    f.bar.saveUserPreset("Rainy Back Lot");
    EXPECT_EQ(f.presetBarLook.indexText(f.presetBox), "12") << "user presets number on after the factory ones";
    f.presetBox.setSelectedId(7, juce::dontSendNotification);
    EXPECT_EQ(f.presetBarLook.indexText(f.presetBox), "07");
    const auto file = presets.folder().getChildFile("UserPresets.xml");
    ASSERT_TRUE(file.existsAsFile());
    EXPECT_TRUE(file.loadFileAsString().contains("<TheHalvenorUserPresets"));

    // A new processor and face, as after a restart, on other values.
    auto& g = open();
    int found = -1;
    for (int i = 0; i < g.presetBox.getNumItems(); ++i)
        if (g.presetBox.getItemText(i) == "Rainy Back Lot")
            found = g.presetBox.getItemId(i);
    ASSERT_EQ(found, PresetBar::kLegacyUserBase);
    g.presetBox.setSelectedId(found, juce::sendNotificationSync);
    EXPECT_NEAR(param("attendance"), 0.33f, 1e-6f);
    EXPECT_NEAR(param("tipped"), 0.12f, 1e-6f);
    EXPECT_NEAR(param("mix"), 0.8f, 1e-6f);
    EXPECT_EQ(param("clap"), 0.0f);
    EXPECT_EQ(param("scene"), 1.0f);

    // Presets written by hand: a missing clap is on, a scene of 7 is Dog Park, one of -1 is None.
    face.reset();
    file.replaceWithText("<?xml version=\"1.0\"?>\r\n<Other><preset name=\"Bare\"/>"
                         "<PRESET name=\"Far\" scene=\"7\" clap=\"0\"/><Preset name=\"Below\" scene=\"-1\"/></Other>");
    auto& h = open();
    ASSERT_EQ(h.presets.size(), 3);
    set("clap", 0.0f);
    set("scene", 1.0f);
    h.presetBox.setSelectedId(PresetBar::kLegacyUserBase, juce::sendNotificationSync);
    EXPECT_EQ(param("clap"), 1.0f);
    EXPECT_EQ(param("scene"), 0.0f);
    EXPECT_EQ(param("attendance"), 0.0f);
    h.presetBox.setSelectedId(PresetBar::kLegacyUserBase + 1, juce::sendNotificationSync);
    EXPECT_EQ(param("scene"), 2.0f);
    EXPECT_EQ(param("clap"), 0.0f);
    set("scene", 1.0f);
    h.presetBox.setSelectedId(PresetBar::kLegacyUserBase + 2, juce::sendNotificationSync);
    EXPECT_EQ(param("scene"), 0.0f);
}

TEST_F(HalvenorFace, TheChipAndTheSelectorDimWhereTheVenueIgnoresThem)
{
    auto& f = open();
    f.tick();
    EXPECT_EQ(f.clapChip.getAlpha(), 1.0f) << "before the first block both are lit";
    EXPECT_EQ(f.sceneSelector.getAlpha(), 1.0f);
    struct Case
    {
        float tipped;
        float chip, selector;
    };
    for (const Case& c : {Case{0.1f, 0.35f, 1.0f}, Case{0.3f, 1.0f, 0.35f}, Case{0.5f, 0.35f, 0.35f},
                          Case{0.7f, 1.0f, 0.35f}, Case{0.9f, 0.35f, 0.35f}})
    {
        set("tipped", c.tipped);
        play(0.01);
        f.tick();
        EXPECT_NEAR(f.clapChip.getAlpha(), c.chip, 0.01f) << c.tipped;
        EXPECT_NEAR(f.sceneSelector.getAlpha(), c.selector, 0.01f) << c.tipped;
    }
    // An idle tick repaints only the animated band; a bypassed one nothing.
    const auto nonEmpty = [&f]
    {
        std::vector<juce::Rectangle<int>> areas;
        for (const auto& a : f.lastRepaint().areas)
            if (!a.isEmpty())
                areas.push_back(a);
        return areas;
    };
    f.tick();
    ASSERT_FALSE(f.lastRepaint().whole);
    EXPECT_EQ(nonEmpty(), std::vector<juce::Rectangle<int>>{juce::Rectangle<int>(0, 97, 380, 608)});
    set("bypass", 1.0f);
    f.tick();
    f.tick();
    EXPECT_FALSE(f.lastRepaint().whole);
    EXPECT_TRUE(nonEmpty().empty());
}

TEST_F(HalvenorFace, TheSceneRowIsTheChipSelectorLitOnItsScene)
{
    // Drawn from the chip parts in the neon palette: the lit segment's lens glows in a light neon under the
    // middle of its third (the row is 186 x 22 at 97, 466: segments 61.67 wide, lens 16 x 2.2 at y 15.8),
    // the others' lenses stay dark.
    auto& f = open();
    for (const int scene : {0, 2})
    {
        set("scene", static_cast<float>(scene));
        f.tick();
        ASSERT_EQ(f.sceneSelector.selected, scene);
        const auto image = f.renderSnapshot(2.0f);
        tolvane::test::writeTestPng("halvenor", image.getClippedImage({180, 920, 400, 60}),
                                    "scene-row-" + juce::String(scene) + "@2x.png");
        for (int segment = 0; segment < 3; ++segment)
        {
            const float x = 97.0f + 0.5f + 61.6667f * (static_cast<float>(segment) + 0.5f);
            const auto lens = image.getPixelAt(juce::roundToInt(2.0f * x), juce::roundToInt(2.0f * (466.0f + 16.9f)));
            if (segment == scene)
            {
                EXPECT_GT(lens.getGreen(), 215) << segment;
                EXPECT_GT(lens.getGreen(), lens.getRed() + 30) << segment;
            }
            else
                EXPECT_LT(lens.getBrightness(), 0.3f) << segment;
        }
    }
}

TEST_F(HalvenorFace, TheKnobsTurnOverJucesOwnArc)
{
    auto& f = open();
    for (const auto& knob : f.knobs)
    {
        const auto arc = knob.getRotaryParameters();
        EXPECT_FLOAT_EQ(arc.startAngleRadians, 1.2f * juce::MathConstants<float>::pi);
        EXPECT_FLOAT_EQ(arc.endAngleRadians, 2.8f * juce::MathConstants<float>::pi);
    }
}

TEST_F(HalvenorFace, ThePresetListHasNoHeadingsAndIsPictured)
{
    auto& f = open();
    f.bar.saveUserPreset("Mine");
    juce::StringArray list;
    for (juce::PopupMenu::MenuItemIterator it(*f.presetBox.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();
        list.add(item.isSeparator ? juce::String("---") : item.isSectionHeader ? "#" + item.text : item.text);
    }
    ASSERT_EQ(list.size(), 13);
    EXPECT_EQ(list[0], pedal->getProgramName(0));
    EXPECT_EQ(list[10], pedal->getProgramName(10));
    EXPECT_EQ(list[11], "---");
    EXPECT_EQ(list[12], "Mine");
    EXPECT_TRUE(tolvane::test::pictureOpenPresetList(f, "halvenor", "presets-list").isValid());
}

TEST_F(HalvenorFace, PicturesOfTheFaceInEachState)
{
    auto& f = open();
    pictures("default");

    set("tipped", 0.3f);
    set("attendance", 0.0f);
    play(38.0); // the exit sign's first buzz
    ASSERT_GE(pedal->readings().signPos.load(), 0);
    f.tick();
    f.signLight = std::max(f.signLight, 0.8f); // a lit moment of the flicker
    stillPictures("buzz");

    f.tick();
    f.tailGlow = 0.0f;
    f.signLight = 0.0f;
    stillPictures("tailglow-0");
    f.tailGlow = 0.35f;
    stillPictures("tailglow-035");

    set("tipped", 0.1f);
    play(0.01);
    pictures("outback");
    set("tipped", 0.5f);
    play(0.01);
    pictures("kitchen");

    set("attendance", 0.0f);
    set("tipped", 0.9f);
    pictures("nobody-came-empty-arena");
    set("attendance", 1.0f);
    pictures("sold-out");

    set("bypass", 1.0f);
    pictures("bypassed");
}

} // namespace
