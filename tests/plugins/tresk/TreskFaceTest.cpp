// Tresk's face on the real processor: the start-up preset hook, what hand edits do to the preset box and how
// the next tick matches again, stepping round the factory list, a refused typed "nan", what an idle tick
// repaints, the preset bar's colours, a user preset found again after a restart, and pictures for a person to
// look at.
#include "plugins/tresk/PluginEditor.h"
#include "tests/framework/common/TestHelpers.h"
#include "tests/pedal/FacePictures.h"
#include "tests/pedal/PedalFaceFixture.h"
#include "tests/support/MouseEvents.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using tolvane::pedal::PresetBar;
using tolvane::test::mouseAt;
constexpr int kNothingSelected = 0; // a hand-made sound: the box shows its "Manual" text
using tolvane::test::ScopedEnvironment;
using tresk::TreskAudioProcessor;
using tresk_ui::TreskAudioProcessorEditor;

class TreskFace : public tolvane::test::PedalFaceFixture<TreskAudioProcessor, TreskAudioProcessorEditor>
{
protected:
    TreskFace() : PedalFaceFixture("TheTresk") {}

    /** Plays `blocks` blocks of a 220 Hz tone at `level`. */
    void play(float level, int blocks)
    {
        juce::AudioBuffer<float> buffer(2, 64);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < 64; ++i)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample(c, i, level * static_cast<float>(std::sin(0.0288 * (b * 64 + i))));
            pedal->processBlock(buffer, midi);
        }
    }

    void type(tolvane::widgets::TypeableSlider& knob, const juce::String& text)
    {
        knob.mouseDoubleClick(mouseAt(knob, {20.0f, 20.0f}));
        ASSERT_NE(knob.typedEditor, nullptr);
        knob.typedEditor->setText(text, false);
        knob.commitTyped();
    }

    void pictures(const juce::String& name) { tolvane::test::writeFacePictures(*face, "tresk", name, 820); }

    ScopedEnvironment noPresetIndex{"TOLVANE_PRESET_INDEX", std::nullopt};
};

TEST_F(TreskFace, ThePresetIndexHookAppliesAFactoryPreset)
{
    {
        ScopedEnvironment index{"TOLVANE_PRESET_INDEX", "13"};
        auto& f = open();
        EXPECT_EQ(f.presetBox.getText(), "Distant Thunder");
        EXPECT_EQ(pedal->getCurrentProgram(), 12);
        EXPECT_EQ(param("animal"), 1.0f);
        EXPECT_EQ(param("reverse"), 1.0f);
        EXPECT_TRUE(f.reverseChip.getToggleState());
        EXPECT_EQ(f.spaceSelector.selected, 1);
    }
    for (const char* ignored : {"0", "14", "goat"})
    {
        ScopedEnvironment index{"TOLVANE_PRESET_INDEX", ignored};
        auto& f = open();
        EXPECT_EQ(f.presetBox.getSelectedId(), 1) << ignored; // opens on the matching "Prize Goat"
        EXPECT_EQ(pedal->getCurrentProgram(), 0);
    }
}

TEST_F(TreskFace, HandEditsShowManualAtOnceAndTheNextTickMatchesAgain)
{
    auto& f = open();
    ASSERT_EQ(f.presetBox.getSelectedId(), 1); // "Prize Goat" on the defaults

    // A typed value: "Manual" at once; the next tick finds the values match no preset.
    type(f.characterKnob, "0.3");
    EXPECT_NEAR(param("character"), 0.3f, 1e-6f);
    EXPECT_EQ(f.presetBox.getSelectedId(), kNothingSelected);
    EXPECT_EQ(f.presetBox.getTextWhenNothingSelected(), "Manual");
    EXPECT_EQ(f.presetBarLook.indexText(f.presetBox), "--");
    f.tick();
    EXPECT_EQ(f.presetBox.getSelectedId(), kNothingSelected);
    // Typed back: the next tick selects "Prize Goat" again.
    type(f.characterKnob, "0.55");
    EXPECT_EQ(f.presetBox.getSelectedId(), kNothingSelected);
    f.tick();
    EXPECT_EQ(f.presetBox.getSelectedId(), 1);

    // A chip click: "Reverse" on Prize Goat's values is no preset, until "Good Boy"... is not it either.
    f.reverseChip.triggerClick();
    tolvane::test::runMessagesFor(30);
    EXPECT_EQ(param("reverse"), 1.0f);
    EXPECT_EQ(f.presetBox.getSelectedId(), kNothingSelected);
    f.tick();
    EXPECT_EQ(f.presetBox.getSelectedId(), kNothingSelected);

    // A segment click.
    f.presetBox.setSelectedId(4, juce::sendNotificationSync); // "Pasture at Dusk": reverb
    EXPECT_EQ(f.spaceSelector.selected, 1);
    f.spaceSelector.mouseDown(mouseAt(f.spaceSelector, {150.0f, 10.0f}));
    EXPECT_EQ(param("space"), 2.0f);
    EXPECT_EQ(f.presetBox.getSelectedId(), kNothingSelected);
    f.spaceSelector.mouseDown(mouseAt(f.spaceSelector, {80.0f, 10.0f}));
    f.tick();
    EXPECT_EQ(f.presetBox.getSelectedId(), 4);

    // A host change of "space" moves the selector within a tick.
    set("space", 0.0f);
    f.tick();
    EXPECT_EQ(f.spaceSelector.selected, 0);
}

TEST_F(TreskFace, SteppingWrapsRoundTheFactoryListAndNanIsRefused)
{
    auto& f = open();
    set("herd", 1.0f);
    f.bar.saveUserPreset("Mine"); // the steps pass over user presets
    f.presetBox.setSelectedId(13, juce::sendNotificationSync);
    ASSERT_EQ(f.presetBox.getText(), "Distant Thunder");
    f.nextButton.triggerClick();
    tolvane::test::runMessagesFor(30);
    EXPECT_EQ(f.presetBox.getText(), "Prize Goat");
    EXPECT_EQ(pedal->getCurrentProgram(), 0);
    f.prevButton.triggerClick();
    tolvane::test::runMessagesFor(30);
    EXPECT_EQ(f.presetBox.getText(), "Distant Thunder");
    EXPECT_EQ(param("animal"), 1.0f);

    // From a user preset, the step counts from the processor's last program.
    f.presetBox.setSelectedId(PresetBar::kLegacyUserBase, juce::sendNotificationSync);
    EXPECT_EQ(f.presetBox.getText(), "Mine");
    f.nextButton.triggerClick();
    tolvane::test::runMessagesFor(30);
    EXPECT_EQ(f.presetBox.getText(), "Prize Goat");

    const float before = param("blend");
    for (const char* text : {"nan", "inf", "-nan"})
    {
        type(f.blendKnob, text);
        EXPECT_EQ(param("blend"), before) << text;
    }
    type(f.blendKnob, "7");
    EXPECT_EQ(param("blend"), 1.0f) << "a typed number is clamped to the knob's range";
}

TEST_F(TreskFace, IdleTicksRepaintTheBoatAndTheLampOnly)
{
    auto& f = open();
    f.tick();
    f.tick();
    const auto& plan = f.lastRepaint();
    ASSERT_FALSE(plan.whole);
    ASSERT_GE(plan.areas.size(), 1u);
    EXPECT_EQ(plan.areas[0], juce::Rectangle<int>(118, 151, 144, 102));
    const float phase = f.rockPhase;
    f.tick();
    EXPECT_NEAR(f.rockPhase - phase, 0.004f, 1e-6f);

    // Played: the lamp brightens, and its rectangle is repainted too, with every pixel its glow changed.
    const auto quiet = f.renderSnapshot(1.0f);
    play(0.5f, 40);
    const auto loud = f.renderSnapshot(1.0f);
    f.tick();
    std::vector<juce::Rectangle<int>> areas;
    for (const auto& a : f.lastRepaint().areas)
        if (!a.isEmpty())
            areas.push_back(a);
    ASSERT_EQ(areas.size(), 2u);
    juce::Rectangle<int> changed;
    for (int y = 0; y < quiet.getHeight(); ++y)
        for (int x = 0; x < quiet.getWidth(); ++x)
            if (quiet.getPixelAt(x, y) != loud.getPixelAt(x, y))
                changed = changed.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1)
                                            : changed.getUnion(juce::Rectangle<int>(x, y, 1, 1));
    ASSERT_FALSE(changed.isEmpty()) << "the lamp brightened";
    EXPECT_TRUE(areas[1].contains(changed)) << changed.toString() << " outside " << areas[1].toString();
    EXPECT_GT(changed.getWidth(), 20) << "the glow reaches beyond the lamp's body";

    // Bypassed: nothing rocks and nothing idle is repainted.
    set("bypass", 1.0f);
    f.tick();
    const float held = f.rockPhase;
    f.tick();
    EXPECT_EQ(f.rockPhase, held);
    for (const auto& a : f.lastRepaint().areas)
        EXPECT_TRUE(a.isEmpty());
    EXPECT_FALSE(f.lastRepaint().whole);

    EXPECT_EQ(tresk_ui::readout(0.555), "56");
    EXPECT_EQ(tresk_ui::readout(0.125), "12"); // ties to even
    EXPECT_EQ(tresk_ui::readout(1.0), "100");
}

TEST_F(TreskFace, ThePresetBarIsInTresksColours)
{
    auto& f = open();
    const auto& look = f.presetBarLook;
    struct Role
    {
        const char* name;
        juce::Colour drawn;
        juce::uint32 argb;
    };
    for (const auto& r :
         {Role{"index outline", look.indexOutline, 0xff273039}, Role{"index fill", look.indexFill, 0x59000000},
          Role{"index ink", look.indexInk,
               tresk_ui::col::brass2.interpolatedWith(juce::Colours::white, 0.5f).getARGB()},
          Role{"name ink", look.nameInk, tresk_ui::col::label.getARGB()}, Role{"step fill", look.stepFill, 0xff10151b},
          Role{"step outline", look.stepOutline, 0x1affffff},
          Role{"step glyph", look.stepGlyph, tresk_ui::col::label.getARGB()},
          Role{"menu ink", look.menuInk, tresk_ui::col::brass2.getARGB()}})
        EXPECT_EQ(r.drawn.getARGB(), r.argb) << r.name;
}

TEST_F(TreskFace, AUserPresetIsFoundAgainAfterARestart)
{
    auto& f = open();
    set("animal", 5.0f);
    set("character", 0.42f);
    set("herd", 1.0f);
    f.bar.saveUserPreset("Alley Herd");
    // The save dialog: a blank name saves nothing, and the same name again replaces the preset in place.
    const auto saveThrough = [&f](const juce::String& name)
    {
        f.bar.showSaveDialog();
        auto* dialog = f.bar.openDialog.getComponent();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->getName(), "Save preset");
        EXPECT_EQ(dialog->getTextEditorContents("name"), "My Preset");
        dialog->getTextEditor("name")->setText(name);
        static_cast<juce::Component*>(dialog)->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        tolvane::test::settle();
    };
    saveThrough("   ");
    saveThrough("Alley Herd");
    EXPECT_EQ(f.presetBox.getNumItems(), 14);
    EXPECT_EQ(f.presetBox.getSelectedId(), PresetBar::kLegacyUserBase);
    const auto file = presets.folder().getChildFile("UserPresets.xml");
    ASSERT_TRUE(file.existsAsFile());
    const auto xml = juce::parseXML(file);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "TheTreskUserPresets");
    const auto* preset = xml->getFirstChildElement();
    ASSERT_NE(preset, nullptr);
    juce::StringArray attributes;
    for (int i = 0; i < preset->getNumAttributes(); ++i)
        attributes.add(preset->getAttributeName(i));
    EXPECT_EQ(attributes.joinIntoString(","), "name,character,size,blend,animal,space,reverse,herd");
    EXPECT_EQ(f.presetBox.getText(), "Alley Herd");

    // A new processor and face, as after a restart: the preset is listed, numbered 14, and applies.
    auto& g = open();
    int found = -1;
    for (int i = 0; i < g.presetBox.getNumItems(); ++i)
        if (g.presetBox.getItemText(i) == "Alley Herd")
            found = g.presetBox.getItemId(i);
    ASSERT_EQ(found, PresetBar::kLegacyUserBase);
    g.presetBox.setSelectedId(found, juce::sendNotificationSync);
    EXPECT_EQ(param("animal"), 5.0f);
    EXPECT_NEAR(param("character"), 0.42f, 1e-6f);
    EXPECT_EQ(param("herd"), 1.0f);
    EXPECT_EQ(g.presetBarLook.indexText(g.presetBox), "14");
    g.tick();
    EXPECT_EQ(g.presetBox.getSelectedId(), found);
}

TEST_F(TreskFace, Pictures)
{
    auto& f = open();
    pictures("default");

    f.rockPhase = 0.25f;
    pictures("rock-0.25");

    set("animal", 7.0f);
    set("character", 0.5f);
    play(0.0f, 2); // the engine takes the animal from the parameters
    pictures("donkey");

    set("reverse", 1.0f);
    set("herd", 1.0f);
    set("space", 2.0f);
    play(0.4f, 60);
    pictures("chips-on-played");

    // Each chip pressed, on and off.
    for (auto* chip : {&f.reverseChip, &f.herdChip})
    {
        chip->setState(juce::Button::buttonDown);
        pictures(chip->getName().toLowerCase() + "-pressed-on");
        chip->setState(juce::Button::buttonNormal);
    }
    set("reverse", 0.0f);
    set("herd", 0.0f);
    f.tick();
    for (auto* chip : {&f.reverseChip, &f.herdChip})
    {
        chip->setState(juce::Button::buttonDown);
        pictures(chip->getName().toLowerCase() + "-pressed-off");
        chip->setState(juce::Button::buttonNormal);
    }

    set("bypass", 1.0f);
    pictures("bypassed");
    set("bypass", 0.0f);

    // The presets menu, open under its button (a child of the face).
    f.setVisible(true);
    f.bar.showPresetsMenu();
    bool shown = false;
    for (auto* child : f.getChildren())
        shown = shown || (child->getName() == "menu" && child->isVisible());
    EXPECT_TRUE(shown);
    pictures("presets-menu-open");
    juce::PopupMenu::dismissAllActiveMenus();
    tolvane::test::runMessagesFor(50);
}

} // namespace
