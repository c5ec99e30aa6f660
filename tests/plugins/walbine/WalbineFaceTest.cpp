// Walbine's face on the real processor: the opening preset match, what marks "- Manual -" and what does not,
// the flood foot, the mono output's dimmed width, the readouts, the breathing display's repaints, presets through
// the real file with their trim, and pictures for a person to look at.
#include "plugins/walbine/PluginEditor.h"
#include "tests/pedal/ChipRowChecks.h"
#include "tests/pedal/FaceAlerts.h"
#include "tests/pedal/FacePictures.h"
#include "tests/pedal/PresetsFolder.h"
#include "tests/support/MouseEvents.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using tolvane::pedal::PresetBar;
using tolvane::test::mouseAt;
using walbine::WalbineAudioProcessor;
using walbine_ui::WalbineAudioProcessorEditor;

void runMessagesFor(int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}

void clickSegment(juce::Component& row, int index, int segments)
{
    const float share = float(row.getWidth()) / float(segments);
    row.mouseDown(mouseAt(row, {share * (float(index) + 0.5f), 10.0f}));
}

class WalbineFace : public ::testing::Test
{
protected:
    tolvane::test::PresetsFolder presets{"Walbine"}; // before the face and the pedal: emptied again after them
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        face.reset();
    }

    WalbineAudioProcessorEditor& open(bool stereo = true, std::function<void(WalbineAudioProcessor&)> before = {})
    {
        face.reset();
        pedal = std::make_unique<WalbineAudioProcessor>();
        layout(stereo);
        pedal->setRateAndBufferSizeDetails(48000.0, 256);
        pedal->prepareToPlay(48000.0, 256);
        if (before)
            before(*pedal);
        face = std::make_unique<WalbineAudioProcessorEditor>(*pedal);
        return *face;
    }
    void layout(bool stereo)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add(stereo ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono());
        l.outputBuses.add(stereo ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono());
        EXPECT_TRUE(pedal->setBusesLayout(l));
    }
    void set(const char* id, float plain)
    {
        auto* parameter = pedal->apvts.getParameter(id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
    }
    float param(const char* id) const { return pedal->apvts.getRawParameterValue(id)->load(); }

    /** Plays `seconds` of a quiet tone (or silence) through the pedal, so the engine's readings move. */
    void play(double seconds, float amplitude = 0.2f)
    {
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        for (int done = 0; done < int(seconds * 48000.0); done += 256)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample(c, i, amplitude * std::sin(float(done + i) * 0.03f));
            pedal->processBlock(buffer, midi);
        }
    }

    /** The areas the last tick asked to repaint, leaving out empty ones. */
    std::vector<juce::Rectangle<int>> repainted() const
    {
        std::vector<juce::Rectangle<int>> areas;
        for (const auto& a : face->lastRepaint().areas)
            if (!a.isEmpty())
                areas.push_back(a);
        return areas;
    }

    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            face->tick();
    }

    void pictures(const juce::String& name) { tolvane::test::writeFacePictures(*face, "walbine", name, 752); }

    juce::File presetsFile() const { return presets.folder().getChildFile("UserPresets.xml"); }

    std::unique_ptr<WalbineAudioProcessor> pedal;
    std::unique_ptr<WalbineAudioProcessorEditor> face;
};

TEST_F(WalbineFace, ThePresetBarKeepsItsCaptionInsideThePlate)
{
    auto& f = open();
    // The caption ends 8 in from the plate, at 362.
    EXPECT_EQ(f.presetBarLook.barArea, tolvane::pedal::FaceChrome::kPresetPlate);
}

TEST_F(WalbineFace, OpensOnTheMatchingFactoryRowWhateverTrimAndSwitches)
{
    const auto atRow = [](int row, float nudge)
    {
        return [row, nudge](WalbineAudioProcessor& p)
        {
            p.setCurrentProgram(row);
            for (const char* id : {"trim", "flood", "bypass"})
            {
                auto* parameter = p.apvts.getParameter(id);
                parameter->setValueNotifyingHost(id[0] == 't' ? 0.9f : 1.0f);
            }
            auto* depth = p.apvts.getParameter("depth");
            depth->setValueNotifyingHost(depth->convertTo0to1(depth->convertFrom0to1(depth->getValue()) + nudge));
        };
    };
    EXPECT_EQ(open(true, atRow(4, 0.0f)).presetBox.getSelectedId(), 5);
    EXPECT_EQ(open(true, atRow(4, 0.004f)).presetBox.getSelectedId(), 5);
    EXPECT_EQ(open(true, atRow(4, 0.005f)).presetBox.getSelectedId(), PresetBar::kManualId);
    EXPECT_EQ(open(true, atRow(11, 0.0f)).presetBox.getSelectedId(), 12);
    // The defaults are no factory row (rate 0.383 is not "Prima Luce"'s 0.41).
    EXPECT_EQ(open().presetBox.getSelectedId(), PresetBar::kManualId);

    // A matching user preset is never selected at the opening.
    auto& f = open();
    f.bar.saveUserPreset("Mine");
    EXPECT_EQ(open().presetBox.getSelectedId(), PresetBar::kManualId);
}

TEST_F(WalbineFace, HandsOnKnobsMarkManualChipsDoNot)
{
    auto& f = open();
    set("flood", 1.0f);
    f.presetBox.setSelectedId(9, juce::sendNotificationSync); // "Vertigine"
    EXPECT_NEAR(param("rate"), 0.907f, 1e-6f);
    EXPECT_EQ(param("voices"), 0.0f);
    EXPECT_NEAR(param("trim"), 4.1f, 1e-5f);
    EXPECT_EQ(param("flood"), 1.0f); // a preset leaves the switches alone
    EXPECT_EQ(param("bypass"), 0.0f);

    clickSegment(*f.characterChips, 2, 3);
    EXPECT_EQ(param("character"), 2.0f);
    clickSegment(*f.voicesChips, 1, 3);
    EXPECT_EQ(param("voices"), 1.0f);
    clickSegment(*f.shapeChips, 1, 3);
    EXPECT_EQ(param("shape"), 1.0f);
    EXPECT_EQ(f.presetBox.getSelectedId(), 9) << "a chip keeps the preset shown";

    f.knobs[0].onDragStart();
    EXPECT_EQ(f.presetBox.getSelectedId(), PresetBar::kManualId);
    f.presetBox.setSelectedId(9, juce::sendNotificationSync);
    f.knobs[4].onTyped();
    EXPECT_EQ(f.presetBox.getSelectedId(), PresetBar::kManualId);

    // A value change from elsewhere only repaints.
    f.presetBox.setSelectedId(9, juce::sendNotificationSync);
    set("mix", 0.2f);
    EXPECT_EQ(f.presetBox.getSelectedId(), 9);
}

TEST_F(WalbineFace, ChipClicksKeepThePresetAndEachWriteIsOneGesture)
{
    auto& f = open();
    tolvane::test::checkChipRows(f, pedal->apvts,
                                 {{"voices", f.voicesChips.get(), "voices", 3, false},
                                  {"character", f.characterChips.get(), "character", 3, false},
                                  {"shape", f.shapeChips.get(), "shape", 3, false}},
                                 1);
}

TEST_F(WalbineFace, FloodFootFlipsOnThePress)
{
    auto& f = open();
    f.floodFoot.mouseDown(mouseAt(f.floodFoot, {23.0f, 23.0f}));
    EXPECT_EQ(param("flood"), 1.0f); // at the press, before any release
    f.floodFoot.mouseUp(mouseAt(f.floodFoot, {23.0f, 23.0f}));
    EXPECT_EQ(param("flood"), 1.0f);
    EXPECT_FALSE(f.floodFoot.getToggleState());
    f.floodFoot.mouseDown(mouseAt(f.floodFoot, {23.0f, 23.0f}));
    EXPECT_EQ(param("flood"), 0.0f);
    f.floodFoot.mouseUp(mouseAt(f.floodFoot, {23.0f, 23.0f}));
    EXPECT_EQ(param("bypass"), 0.0f);
}

TEST_F(WalbineFace, MonoOutputDimsWidthAndRebuildsTheCacheOnce)
{
    auto& f = open();
    ticks(2);
    f.renderSnapshot(1.0f);
    const int before = f.staticRebuilds();
    EXPECT_EQ(f.drawnDimMask(), 0u);

    layout(false);
    f.tick();
    EXPECT_NEAR(f.knobs[3].getAlpha(), 0.35f, 0.005f);
    EXPECT_EQ(f.drawnDimMask(), 1u << 3);
    EXPECT_TRUE(f.lastRepaint().whole);
    for (int i = 0; i < 3; ++i)
    {
        f.renderSnapshot(1.0f);
        f.tick();
    }
    EXPECT_EQ(f.staticRebuilds(), before + 1);
    for (int k = 0; k < 6; ++k)
        if (k != 3)
        {
            EXPECT_EQ(f.knobs[std::size_t(k)].getAlpha(), 1.0f) << k;
        }

    layout(true);
    f.tick();
    EXPECT_EQ(f.drawnDimMask(), 0u);
    EXPECT_EQ(f.knobs[3].getAlpha(), 1.0f);
}

TEST(WalbineReadout, BreathFromItsCentreOthersOutOfAHundredHalvesToEven)
{
    struct Case
    {
        int knob;
        float value;
        const char* text;
    };
    for (const Case& c : {Case{2, 0.5f, "OFF"}, Case{2, 1.0f, "+100"}, Case{2, 0.0f, "-100"}, Case{2, 0.505f, "+1"},
                          Case{2, 0.495f, "-1"}, Case{0, 0.383f, "38"}, Case{5, 1.0f, "100"}, Case{3, 0.0f, "0"},
                          Case{0, 0.125f, "12"}, Case{1, 0.625f, "62"}, Case{4, 0.375f, "38"}, Case{5, 0.875f, "88"},
                          Case{2, 0.5625f, "+12"}, Case{2, 0.4375f, "-12"}})
        EXPECT_EQ(walbine_ui::readout(c.knob, c.value), c.text) << c.knob << " " << c.value;
}

TEST_F(WalbineFace, IdleTicksRepaintOnlyTheDisplayAndTheFloodLamp)
{
    auto& f = open();
    ticks(60); // the centre mark has settled and nothing moves
    f.tick();
    EXPECT_FALSE(f.lastRepaint().whole);
    EXPECT_TRUE(repainted().empty());

    // The flood on: the display and the lamp pulse, and nothing else is repainted once the change has been drawn.
    set("flood", 1.0f);
    f.tick();
    EXPECT_TRUE(f.lastRepaint().whole);
    play(1.0);
    f.tick();
    const auto areas = repainted();
    ASSERT_FALSE(f.lastRepaint().whole);
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_EQ(areas[0], WalbineAudioProcessorEditor::kDisplayArea);
    EXPECT_EQ(areas[1], WalbineAudioProcessorEditor::kFloodLampArea);

    // Bypassed, the lamp stops and the display follows only its fading values.
    set("bypass", 1.0f);
    ticks(200);
    f.tick();
    EXPECT_TRUE(repainted().empty());
}

TEST_F(WalbineFace, PresetFileRoundTripsWithItsTrimInDecibels)
{
    auto& f = open();
    set("rate", 0.25f);
    set("voices", 2.0f);
    set("btime", 2.0f);
    set("trim", 4.1f);
    set("flood", 1.0f);
    f.bar.saveUserPreset("Wide");
    ASSERT_TRUE(presetsFile().existsAsFile());
    const auto text = presetsFile().loadFileAsString();
    EXPECT_TRUE(text.contains("\r\n"));
    EXPECT_TRUE(text.contains("<WalbineUserPresets"));
    EXPECT_FALSE(text.contains("flood"));
    EXPECT_FALSE(text.contains("bypass"));
    // The attributes in their order.
    int at = 0;
    for (const char* a : {"name=\"Wide\"", "rate=\"0.25\"", "depth=", "breath=", "width=", "tone=", "mix=",
                          "voices=\"2\"", "character=\"0\"", "shape=", "btime=\"2\"", "trim=\"4.1\""})
    {
        const int next = text.indexOf(at, a);
        EXPECT_GT(next, at) << a;
        at = std::max(at, next);
    }

    // After a restart the preset is found again and applies its trim in dB.
    auto& g = open();
    ASSERT_EQ(g.presets.size(), 1);
    set("trim", 0.0f);
    g.presetBox.setSelectedId(101, juce::sendNotificationSync);
    EXPECT_NEAR(param("trim"), 4.1f, 1e-5f);
    EXPECT_NEAR(param("rate"), 0.25f, 1e-6f);
    EXPECT_EQ(param("voices"), 2.0f);
    play(0.05);
    EXPECT_NEAR(pedal->trimRamp().current, std::pow(10.0f, 4.1f / 20.0f), 1e-5f);
}

TEST_F(WalbineFace, MissingAttributesReadTheirFallbacks)
{
    presets.folder().createDirectory();
    presetsFile().replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<WalbineUserPresets>\r\n"
                                  "  <PRESET name=\"Bare\"/>\r\n  <preset depth=\"0.9\" trim=\"-2.5\"/>\r\n"
                                  "</WalbineUserPresets>\r\n");
    auto& f = open();
    ASSERT_EQ(f.presets.size(), 2);
    f.presetBox.setSelectedId(101, juce::sendNotificationSync);
    for (const char* id : {"rate", "depth", "breath", "width", "tone", "mix"})
        EXPECT_FLOAT_EQ(param(id), 0.5f) << id;
    for (const char* id : {"voices", "character", "shape", "btime"})
        EXPECT_EQ(param(id), 0.0f) << id;
    EXPECT_EQ(param("trim"), 0.0f);
    f.presetBox.setSelectedId(102, juce::sendNotificationSync);
    EXPECT_EQ(f.presets.presets()[1].name, "Untitled");
    EXPECT_FLOAT_EQ(param("depth"), 0.9f);
    EXPECT_NEAR(param("trim"), -2.5f, 1e-5f);
}

TEST_F(WalbineFace, AFailedSaveIsToldOnceAndTheListShowsTheFile)
{
    // Where the presets folder should be lies a plain file: nothing can be written beneath it, not even by the
    // superuser.
    presets.folder().replaceWithText("not a folder");
    auto& f = open();
    f.setVisible(true);
    f.bar.saveUserPreset("Lost");
    runMessagesFor(100);
    const auto alerts = tolvane::test::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->getName(), "Presets not saved");
    tolvane::test::writeTestPng("walbine", alerts[0]->createComponentSnapshot(alerts[0]->getLocalBounds(), true, 2.0f),
                                "presets-not-saved@2x.png");
    EXPECT_EQ(f.presets.size(), 0); // the list holds what the file holds
    EXPECT_EQ(f.presetBox.getSelectedId(), PresetBar::kManualId);
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    runMessagesFor(50);
}

TEST_F(WalbineFace, Pictures)
{
    open();
    pictures("default");

    open();
    ticks(40);
    pictures("breath-centred");

    open();
    set("breath", 0.85f);
    set("bypass", 1.0f);
    ticks(40);
    pictures("bypassed");

    // The flood about 0.6 up: 2.4 s of the 2.6 s rise, and the display caught up with it.
    auto& flooded = open();
    set("flood", 1.0f);
    set("breath", 0.8f);
    play(2.4, 0.0f); // silence: no onset swells the wash beyond the switch
    ticks(60);
    EXPECT_NEAR(flooded.shownBloom, 0.6f, 0.05f);
    pictures("flood");

    open(false);
    ticks(5);
    pictures("mono");

    auto& menuFace = open();
    menuFace.bar.saveUserPreset("My Chorus");
    EXPECT_TRUE(tolvane::test::openPresetsMenuOver(menuFace));
    pictures("presets-menu");
    juce::PopupMenu::dismissAllActiveMenus();
    runMessagesFor(50);
}

} // namespace
