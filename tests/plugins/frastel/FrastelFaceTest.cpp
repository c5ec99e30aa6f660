// Frastel's face on the real processor: the second foot switch in both modes, the dimming of controls without
// effect, the preset bar (box, stepping, matching, the user file) and pictures for a person to look at.
#include "pedal/face/PresetDialogs.h"
#include "plugins/frastel/PluginEditor.h"
#include "tests/pedal/ChipRowChecks.h"
#include "tests/framework/common/TestHelpers.h"
#include "tests/pedal/FacePictures.h"
#include "tests/pedal/PedalRun.h"
#include "tests/pedal/PresetsFolder.h"
#include "tests/support/MouseEvents.h"

#include <gtest/gtest.h>

namespace
{
using frastel::FrastelAudioProcessor;
using frastel_ui::FrastelAudioProcessorEditor;
using namespace tolvane::test;

class FrastelFace : public ::testing::Test
{
protected:
    PresetsFolder presets{"Frastel"}; // before the face and the pedal: emptied again after them

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        runMessagesFor(20);
        face.reset();
    }

    FrastelAudioProcessorEditor& open(bool mono = false)
    {
        face.reset();
        const auto buses = mono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        pedal = pedal_run::makeProcessor<FrastelAudioProcessor>(buses, buses, false, 48000.0, 64);
        return reopen();
    }

    /** A new face on the same pedal. */
    FrastelAudioProcessorEditor& reopen()
    {
        face.reset();
        face = std::make_unique<FrastelAudioProcessorEditor>(*pedal);
        face->tick();
        return *face;
    }

    void set(const char* id, float plain) { pedal_run::setParam(pedal->apvts, id, plain); }

    float param(const char* id) const { return pedal->apvts.getRawParameterValue(id)->load(); }

    void play(float value, int blocks)
    {
        juce::AudioBuffer<float> buffer(pedal->getTotalNumOutputChannels(), 64);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < 64; ++i)
                    buffer.setSample(c, i, value * std::sin(0.07f * static_cast<float>(b * 64 + i)));
            pedal->processBlock(buffer, midi);
        }
    }

    void press(tolvane::widgets::FootSwitch& b) { b.mouseDown(mouseAt(b, b.getLocalBounds().getCentre().toFloat())); }
    void release(tolvane::widgets::FootSwitch& b) { b.mouseUp(mouseAt(b, b.getLocalBounds().getCentre().toFloat())); }

    juce::File presetsFile() const { return presets.folder().getChildFile("UserPresets.xml"); }

    void pictures(const juce::String& name) { writeFacePictures(*face, "frastel", name, 752); }

    /** The pictures as the face stands, without the tick that would move its animation. */
    void stillPictures(const juce::String& name)
    {
        for (const int scale : {1, 2})
            writeTestPng("frastel", face->renderSnapshot(static_cast<float>(scale)),
                         name + "@" + juce::String(scale) + "x.png");
    }

    ScopedEnvironment noUpdates{"TOLVANE_NO_UPDATE_CHECK", "1"};
    ScopedEnvironment noPresetIndex{"TOLVANE_PRESET_INDEX", std::nullopt};
    std::unique_ptr<FrastelAudioProcessor> pedal;
    std::unique_ptr<FrastelAudioProcessorEditor> face;
};

TEST_F(FrastelFace, SecondFootHoldsBloomOrLatchesRamp)
{
    auto& f = open();
    ASSERT_EQ(param("fsw2mode"), 1.0f);
    press(f.secondFoot);
    EXPECT_EQ(param("bloom"), 1.0f) << "held";
    EXPECT_TRUE(f.bloomHeld);
    release(f.secondFoot);
    EXPECT_EQ(param("bloom"), 0.0f) << "released";

    // The mode changes while the foot is down: the release still ends the bloom.
    press(f.secondFoot);
    set("fsw2mode", 0.0f);
    release(f.secondFoot);
    EXPECT_EQ(param("bloom"), 0.0f);
    EXPECT_FALSE(f.bloomHeld);

    // Ramp: every press flips it, releases do nothing.
    EXPECT_EQ(param("ramp"), 0.0f);
    press(f.secondFoot);
    EXPECT_EQ(param("ramp"), 1.0f);
    release(f.secondFoot);
    EXPECT_EQ(param("ramp"), 1.0f);
    press(f.secondFoot);
    release(f.secondFoot);
    EXPECT_EQ(param("ramp"), 0.0f);
    EXPECT_EQ(param("bloom"), 0.0f);
    set("fsw2mode", 1.0f);
    press(f.secondFoot);
    set("fsw2mode", 0.0f);
    EXPECT_EQ(param("ramp"), 0.0f) << "a bloom press does not touch the ramp";
    release(f.secondFoot);
}

TEST_F(FrastelFace, ControlsWithoutEffectAreDimmed)
{
    struct Case
    {
        float mode, character, color, bloom;
        bool depth, shape, voice;
    };
    auto& f = open();
    for (const Case& c : {Case{1, 1, 0.5f, 0, true, true, false}, Case{1, 2, 0.5f, 0, false, true, false},
                          Case{0, 1, 0.5f, 0, false, false, true}, Case{0, 1, 0.6f, 0, false, false, false},
                          Case{0, 1, 0.2f, 1, false, false, false}, Case{2, 0, 0.0f, 0, false, false, false}})
    {
        set("mode", c.mode);
        set("character", c.character);
        set("color", c.color);
        set("bloom", c.bloom);
        f.tick();
        const auto dimmed = [](const juce::Component& x) { return x.getAlpha() < 0.99f; };
        EXPECT_EQ(dimmed(f.knobs[1]), c.depth) << c.mode << " " << c.character;
        EXPECT_EQ(dimmed(*f.chips[3]), c.shape) << c.mode;
        EXPECT_EQ(dimmed(*f.chips[1]), c.voice) << c.mode << " " << c.color << " " << c.bloom;
        EXPECT_FALSE(dimmed(f.knobs[3])) << "stereo output: WIDTH counts";
        EXPECT_NEAR(f.knobs[1].getAlpha(), c.depth ? 89.0f / 255.0f : 1.0f, 0.003f);
        EXPECT_EQ(f.drawnDimMask(), c.depth ? 2u : 0u);
    }

    // A change of the dimmed knobs redraws the static face.
    set("mode", 0.0f);
    f.tick();
    const int rebuilds = f.staticRebuilds();
    f.renderSnapshot(1.0f);
    set("mode", 1.0f);
    f.tick();
    EXPECT_TRUE(f.lastRepaint().whole);
    f.renderSnapshot(1.0f);
    EXPECT_GT(f.staticRebuilds(), rebuilds + 1);

    auto& mono = open(true);
    EXPECT_LT(mono.knobs[3].getAlpha(), 0.99f) << "WIDTH does nothing on a mono output";
    EXPECT_TRUE(mono.monoOutput);
}

TEST_F(FrastelFace, EveryChipClickShowsManualAndEachWriteIsOneGesture)
{
    auto& f = open();
    checkChipRows(f, pedal->apvts,
                  {{"mode", f.chips[0].get(), "mode", 3, true},
                   {"colour voice", f.chips[1].get(), "colorvoice", 3, true},
                   {"character", f.chips[2].get(), "character", 3, true},
                   {"shape", f.chips[3].get(), "shape", 3, true},
                   {"second switch", f.chips[4].get(), "fsw2mode", 2, true}},
                  1);
}

TEST_F(FrastelFace, AnIdleTickRepaintsOnlyTheHaloUnlessBypassed)
{
    auto& f = open();
    f.tick();
    f.tick();
    ASSERT_FALSE(f.lastRepaint().whole);
    ASSERT_EQ(f.lastRepaint().areas.size(), 1u);
    EXPECT_EQ(f.lastRepaint().areas[0], juce::Rectangle<int>(117, 139, 146, 146));

    // Bypassed, the engine rests: the halo is repainted once more for a colour that moved since, then not.
    play(0.2f, 20); // the colour rises from 0 toward 0.5
    set("bypass", 1.0f);
    f.tick();
    EXPECT_TRUE(f.lastRepaint().whole) << "the bypass parameter changed";
    set("bypass", 0.0f);
    f.tick();
    set("bypass", 1.0f);
    f.tick();
    play(0.2f, 20); // bypassed: no engine, the colour holds
    f.tick();
    EXPECT_TRUE(f.lastRepaint().areas.empty()) << "bypassed and the colour does not move";
    const float ring = f.ringPhase;
    f.tick();
    EXPECT_EQ(f.ringPhase, ring) << "no animation while bypassed";
}

TEST_F(FrastelFace, RotorSpinsTheHaloAndPulsesEachTurn)
{
    auto& f = open();
    set("mode", 1.0f);
    set("rate", 1.0f);
    play(0.2f, 10);
    f.tick();
    EXPECT_NEAR(pedal->readings().rotorRate.load(), 8.0f, 0.01f);
    bool pulsed = false;
    for (int i = 0; i < 10; ++i)
    {
        f.tick();
        pulsed = pulsed || f.pulse == 1.0f;
    }
    EXPECT_TRUE(pulsed) << "8 Hz turns more than once in ten ticks";
    EXPECT_GE(f.spinAngle, 0.0f);
    EXPECT_LT(f.spinAngle, juce::MathConstants<float>::twoPi);
}

TEST_F(FrastelFace, PresetIndexHookAppliesOnlyFactoryNumbers)
{
    for (const auto& [text, applies] : {std::pair{"17", true}, std::pair{"0", false}, std::pair{"18", false}})
    {
        ScopedEnvironment index{"TOLVANE_PRESET_INDEX", text};
        auto& f = open();
        EXPECT_EQ(f.presetBox.getSelectedId() == 17, applies) << text;
        EXPECT_EQ(param("mode") == 2.0f, applies) << text << ": Miraggio is a flanger";
        EXPECT_EQ(std::abs(param("trim") + 8.8f) < 1e-4f, applies) << text;
    }
}

TEST_F(FrastelFace, BoxStepsAndMatches)
{
    auto& f = open();
    auto& box = f.presetBox;
    EXPECT_EQ(box.getNumItems(), 18) << "17 factory presets and the manual item";
    EXPECT_EQ(box.getItemText(0), "Prisma");
    EXPECT_EQ(box.getItemId(16), 17);
    EXPECT_EQ(box.getItemText(17), "- Manual -");
    EXPECT_EQ(box.getSelectedId(), 9000) << "the layout defaults are no preset";

    f.nextButton.triggerClick();
    runMessagesFor(10);
    EXPECT_EQ(box.getSelectedId(), 2) << "from the manual item, > gives the second preset";
    EXPECT_FLOAT_EQ(param("color"), 0.8f);
    box.setSelectedId(1, juce::sendNotificationSync);
    f.prevButton.triggerClick();
    runMessagesFor(10);
    EXPECT_EQ(box.getSelectedId(), 17) << "wraps";

    // Factory rows match within 0.004 whatever the trim.
    pedal->setCurrentProgram(4);
    set("rate", 0.303f);
    set("trim", 5.0f);
    EXPECT_EQ(reopen().presetBox.getSelectedId(), 5);
    set("rate", 0.306f);
    EXPECT_EQ(reopen().presetBox.getSelectedId(), 9000);

    EXPECT_EQ(tolvane::pedal::PresetDialogs::deleteAllMessage(1),
              "1 preset will be removed from your User list. Factory presets are not affected.");
    EXPECT_EQ(tolvane::pedal::PresetDialogs::deleteAllMessage(2),
              "2 presets will be removed from your User list. Factory presets are not affected.");
}

TEST_F(FrastelFace, UserPresetsKeepVoicesAndMatchWithoutTrim)
{
    presets.folder().createDirectory();
    ASSERT_TRUE(presetsFile().replaceWithText(
        "<?xml version=\"1.0\"?>\n<FrastelUserPresets>\n"
        "<preset name=\"Wide\" rate=\"0.61\" depth=\"0.3\" color=\"0.2\" width=\"0.9\" tone=\"0.4\" mix=\"0.7\" "
        "mode=\"1\" colorvoice=\"2\" character=\"0\" voices=\"3\" shape=\"1\" fsw2mode=\"0\" trim=\"-3.0\"/>\n"
        "<preset name=\"Wide louder\" rate=\"0.61\" depth=\"0.3\" color=\"0.2\" width=\"0.9\" tone=\"0.4\" "
        "mix=\"0.7\" mode=\"1\" colorvoice=\"2\" character=\"0\" voices=\"5\" shape=\"1\" fsw2mode=\"0\" "
        "trim=\"2.0\"/>\n"
        "<PRESET name=\"Sparse\" mode=\"7\"/>\n"
        "</FrastelUserPresets>\n"));
    auto& f = open();
    ASSERT_EQ(f.presets.size(), 3);
    const auto& sparse = f.presets.presets()[2];
    EXPECT_EQ(sparse.values[1], 0.5) << "a missing knob reads 0.5";

    // Applying the second: every field but "voices"; the face then matches the first (trim is not compared).
    f.presetBox.setSelectedId(102, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(param("rate"), 0.61f);
    EXPECT_EQ(param("colorvoice"), 2.0f);
    EXPECT_NEAR(param("trim"), 2.0f, 1e-5f);
    EXPECT_EQ(reopen().presetBox.getSelectedId(), 101);

    // A mode of 7 ends at the last choice.
    face->presetBox.setSelectedId(103, juce::sendNotificationSync);
    EXPECT_EQ(param("mode"), 2.0f);

    // Saving a new preset rewrites the file: the others keep their "voices", the new one stores 0.
    face->bar.saveUserPreset("Mine");
    const auto xml = juce::parseXML(presetsFile());
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "FrastelUserPresets");
    std::vector<int> voices;
    for (auto* e : xml->getChildIterator())
        voices.push_back(e->getIntAttribute("voices", -1));
    EXPECT_EQ(voices, (std::vector<int>{3, 5, 0, 0}));
    auto* mine = xml->getChildElement(3);
    ASSERT_NE(mine, nullptr);
    juce::StringArray order;
    for (int i = 0; i < mine->getNumAttributes(); ++i)
        order.add(mine->getAttributeName(i));
    EXPECT_EQ(order.joinIntoString(","),
              "name,rate,depth,color,width,tone,mix,mode,colorvoice,character,voices,shape,fsw2mode,trim");
}

TEST_F(FrastelFace, UserPresetSurvivesARestart)
{
    auto& f = open();
    set("rate", 0.77f);
    set("mode", 2.0f);
    set("trim", -2.5f);
    f.bar.saveUserPreset("After");
    EXPECT_EQ(f.presetBox.getSelectedId(), 101);
    face.reset();
    pedal.reset();

    auto& again = open();
    ASSERT_EQ(again.presets.size(), 1);
    EXPECT_EQ(again.presetBox.getItemText(again.presetBox.indexOfItemId(101)), "After");
    EXPECT_FLOAT_EQ(param("rate"), 0.35f) << "a fresh pedal";
    again.presetBox.setSelectedId(101, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(param("rate"), 0.77f);
    EXPECT_EQ(param("mode"), 2.0f);
    EXPECT_NEAR(param("trim"), -2.5f, 1e-5f);
}

TEST_F(FrastelFace, Pictures)
{
    auto& f = open();
    play(0.2f, 100);
    pictures("chorus");

    set("mode", 1.0f);
    set("rate", 0.6f);
    play(0.2f, 40);
    f.tick();
    f.spinAngle = 0.6f;
    f.pulse = 0.8f;
    stillPictures("rotary");

    set("mode", 2.0f);
    set("colorvoice", 1.0f);
    set("fsw2mode", 0.0f);
    pictures("flange");

    set("mode", 0.0f);
    set("colorvoice", 2.0f);
    set("fsw2mode", 1.0f);
    set("bloom", 1.0f);
    play(0.2f, 200);
    pictures("halo-bloom");
    set("bloom", 0.0f);

    set("bypass", 1.0f);
    pictures("bypassed");
    set("bypass", 0.0f);

    open(true);
    play(0.2f, 20);
    pictures("mono-output");
}

} // namespace
