// Crovant's face on the real processor: the learn chip, what a meter movement repaints, the A/B foot switch's
// tap and hold, the MIDI menus, presets landing in the active slot, and pictures for a person to look at.
#include "plugins/crovant/PluginEditor.h"
#include "tests/pedal/ChipRowChecks.h"
#include "tests/framework/common/TestHelpers.h"
#include "tests/pedal/FacePictures.h"
#include "tests/pedal/PedalFaceFixture.h"
#include "tests/support/MouseEvents.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>

namespace
{
using crovant::CrovantAudioProcessor;
using crovant_ui::CrovantAudioProcessorEditor;
using namespace tolvane::test;

class CrovantFace : public PedalFaceFixture<CrovantAudioProcessor, CrovantAudioProcessorEditor>
{
protected:
    CrovantFace() : PedalFaceFixture("Crovant") {}

    /** Plays `blocks` blocks of a constant level through the processor. */
    void play(float value, int blocks)
    {
        juce::AudioBuffer<float> buffer(2, 64);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill(buffer.getWritePointer(c), value, 64);
            pedal->processBlock(buffer, midi);
        }
    }

    static std::vector<std::pair<juce::String, bool>> items(const juce::PopupMenu& menu)
    {
        std::vector<std::pair<juce::String, bool>> out;
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
            out.emplace_back(it.getItem().text, it.getItem().isEnabled);
        return out;
    }

    static void writePng(const juce::Image& image, const juce::String& name) { writeTestPng("crovant", image, name); }

    void pictures(const juce::String& name) { writeFacePictures(*face, "crovant", name, 752); }

    ScopedEnvironment noLearnHook{"TOLVANE_LEARN_STATE", std::nullopt};
};

TEST_F(CrovantFace, ThePresetBarKeepsItsCaptionInsideThePlate)
{
    auto& f = open();
    // The caption ends 8 in from the plate, at 362.
    EXPECT_EQ(f.presetBarLook.barArea, tolvane::pedal::FaceChrome::kPresetPlate);
}

TEST_F(CrovantFace, ChipClicksShowManualWhereTheyShouldAndEachWriteIsOneGesture)
{
    auto& f = open();
    tolvane::test::checkChipRows(f, pedal->apvts,
                                 {{"ab", f.abChip.get(), "ab", 2, false},
                                  {"ratio", f.ratioChip.get(), "ratio", 4, true}},
                                 1);
}

TEST_F(CrovantFace, LearnChipTexts)
{
    crovant_ui::LearnChipText chip;
    EXPECT_EQ(chip.text(), "LEARN YOUR LEVEL");
    chip.listening = true;
    for (const auto& [progress, percent] : {std::pair{0.456f, 46}, {1.7f, 100}, {-0.2f, 0}, {0.0f, 0}})
    {
        chip.progress = progress;
        EXPECT_EQ(chip.text(), "LISTENING  " + juce::String(percent) + "%  KEEP PLAYING");
    }
    EXPECT_EQ(crovant_ui::roundedLevel(-12.4f), "-12");
    EXPECT_EQ(crovant_ui::roundedLevel(-12.5f), "-12") << "ties to even";
    EXPECT_EQ(crovant_ui::roundedLevel(-11.5f), "-12");

    auto& f = open();
    f.learnChip.onClick();
    runMessagesFor(10);
    EXPECT_EQ(pedal->learnState.load(), 1);
    EXPECT_EQ(pedal->learnCommand.load(), 1);
    f.tick();
    EXPECT_EQ(f.learnChip.text(), "LISTENING  0%  KEEP PLAYING");
    f.learnChip.onClick();
    runMessagesFor(10);
    EXPECT_EQ(pedal->learnState.load(), 0);
    EXPECT_EQ(pedal->learnCommand.load(), 2);
    EXPECT_FLOAT_EQ(pedal->readings().learnProgress.load(), 0.0f);

    // A learned level: confirmed, lit, for three seconds, then the resting text.
    pedal->refDb.store(-12.4f);
    pedal->refLearned.store(true);
    pedal->learnedAtMs.store(juce::Time::currentTimeMillis());
    f.tick();
    EXPECT_EQ(f.learnChip.text(), "SET TO -12 dB");
    pedal->learnedAtMs.store(juce::Time::currentTimeMillis() - 3000);
    f.tick();
    EXPECT_EQ(f.learnChip.text(), "YOUR LEVEL  -12 dB");

    struct Hook
    {
        const char* value;
        const char* text;
    };
    pedal->refLearned.store(false);
    for (const Hook h : {Hook{"busy", "LISTENING  45%  KEEP PLAYING"}, Hook{"set", "SET TO -15 dB"},
                         Hook{"idle", "YOUR LEVEL  -15 dB"}, Hook{"other", "LEARN YOUR LEVEL"}})
    {
        ScopedEnvironment hook("TOLVANE_LEARN_STATE", h.value);
        f.tick();
        EXPECT_EQ(f.learnChip.text(), h.text) << h.value;
    }
}

/** The areas a tick asked to repaint, leaving out empty ones (repainting nothing costs nothing). */
std::vector<juce::Rectangle<int>> repainted(const CrovantAudioProcessorEditor& f)
{
    std::vector<juce::Rectangle<int>> out;
    for (const auto& area : f.lastRepaint().areas)
        if (!area.isEmpty())
            out.push_back(area);
    return out;
}

TEST_F(CrovantFace, MeterMovementsRepaintOnlyTheWindow)
{
    auto& f = open();
    auto& shown = pedal->readingsForFaceTests();
    f.tick();
    shown.gainReductionDb.store(-3.0f);
    f.tick(); // the reference reading
    shown.gainReductionDb.store(-3.15f);
    f.tick();
    EXPECT_FALSE(f.lastRepaint().whole);
    EXPECT_TRUE(repainted(f).empty()) << "0.15 dB is not worth a repaint";
    shown.gainReductionDb.store(-3.4f);
    f.tick();
    EXPECT_FALSE(f.lastRepaint().whole);
    ASSERT_EQ(repainted(f).size(), 1u);
    EXPECT_EQ(repainted(f)[0], juce::Rectangle<int>(46, 166, 289, 73));
}

TEST_F(CrovantFace, AbFootTapLatchesAndHoldIsMomentary)
{
    auto& f = open();
    const auto press = juce::Time::getCurrentTime();
    const juce::Point<float> middle{23.0f, 23.0f};
    for (const auto& [heldMs, slotAfter] : {std::pair{400, 1}, {401, 0}})
    {
        SCOPED_TRACE(heldMs);
        set("ab", 0.0f);
        pedal->flushAsyncUpdate();
        f.abFoot.mouseDown(mouseAt(f.abFoot, middle, juce::ModifierKeys::leftButtonModifier, press));
        EXPECT_EQ(pedal->activeSlot.load(), 1) << "the press switches at once";
        f.abFoot.mouseUp(mouseAt(f.abFoot, middle, juce::ModifierKeys::leftButtonModifier,
                                 press + juce::RelativeTime::milliseconds(heldMs)));
        EXPECT_EQ(pedal->activeSlot.load(), slotAfter);
    }

    // A popup click on either foot opens its MIDI menu and switches nothing.
    set("ab", 0.0f);
    const auto right = juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier);
    for (tolvane::widgets::FootSwitch* foot : {static_cast<tolvane::widgets::FootSwitch*>(&f.abFoot), &f.bypassFoot})
    {
        const int windows = juce::Desktop::getInstance().getNumComponents();
        foot->mouseDown(mouseAt(*foot, middle, right));
        foot->mouseUp(mouseAt(*foot, middle, right));
        EXPECT_TRUE(
            runMessagesUntil([windows] { return juce::Desktop::getInstance().getNumComponents() > windows; }, 5000))
            << "the MIDI menu opened";
        juce::PopupMenu::dismissAllActiveMenus();
        runMessagesFor(20);
    }
    EXPECT_EQ(pedal->activeSlot.load(), 0);
    EXPECT_FLOAT_EQ(param("bypass"), 0.0f);
}

TEST_F(CrovantFace, MidiMenuLearnsCancelsAndClears)
{
    auto& f = open();
    using Items = std::vector<std::pair<juce::String, bool>>;
    EXPECT_EQ(items(f.midiMenu(0)),
              (Items{{"Learn MIDI (then press the footboard switch)", true}, {"Clear MIDI", false}}));

    const int version = pedal->midi.version.load();
    f.midiMenuChosen(0, false, 1);
    EXPECT_EQ(pedal->midi.learnTarget.load(), 1);
    EXPECT_EQ(items(f.midiMenu(0)).front().first, "Cancel learning");
    EXPECT_EQ(items(f.midiMenu(1)).front().first, "Learn MIDI (then press the footboard switch)");
    f.midiMenuChosen(0, true, 1);
    EXPECT_EQ(pedal->midi.learnTarget.load(), 0);
    EXPECT_EQ(pedal->midi.version.load(), version + 2);

    pedal->midi.setMap(0, 1, 64, 0);
    pedal->midi.setMap(1, 2, 4, 3);
    EXPECT_EQ(items(f.midiMenu(0))[1], (std::pair<juce::String, bool>{"Clear MIDI (CC 64)", true}));
    EXPECT_EQ(items(f.midiMenu(1))[1], (std::pair<juce::String, bool>{"Clear MIDI (PC 5)", true}));
    f.midiMenuChosen(1, false, 2);
    EXPECT_EQ(pedal->midi.maps[1].type.load(), 0);
    EXPECT_EQ(pedal->midi.maps[1].number.load(), -1);
    EXPECT_EQ(pedal->midi.maps[1].channel.load(), 0);
    EXPECT_EQ(pedal->midi.maps[0].number.load(), 64);
    f.midiMenuChosen(1, false, 0); // dismissed
    EXPECT_EQ(pedal->midi.learnTarget.load(), 0);
}

TEST_F(CrovantFace, PresetsLandInTheActiveSlotWithTheirName)
{
    auto& f = open();
    EXPECT_EQ(f.presetBox.getSelectedId(), 1) << "slot A holds Always On";
    set("ab", 1.0f);
    pedal->flushAsyncUpdate();
    f.tick();
    EXPECT_EQ(f.presetBox.getSelectedId(), 2) << "the box follows the slot";

    f.presetBox.setSelectedId(8, juce::sendNotificationSync);
    runMessagesFor(20);
    EXPECT_EQ(pedal->slotNames[1], "Limiter");
    EXPECT_EQ(pedal->slots[1].ratio.load(), 3);
    EXPECT_EQ(pedal->slotNames[0], "Always On");
    EXPECT_EQ(pedal->slots[0].ratio.load(), 0);

    // The presets menu copies the active slot (B, "Limiter") into the other; A was active only on the knobs.
    // It stands between "Overwrite" and "Delete", in a section of its own.
    std::vector<juce::String> texts;
    for (const auto& item : items(f.bar.createMenu()))
        texts.push_back(item.first);
    EXPECT_EQ(texts, (std::vector<juce::String>{juce::String::fromUTF8("Save as new preset\xe2\x80\xa6"),
                                                "Overwrite user preset", "", "Copy B to A", "", "Delete user preset",
                                                juce::String::fromUTF8("Delete all user presets\xe2\x80\xa6")}));
    f.copySlot(1);
    EXPECT_EQ(pedal->slotNames[0], "Limiter");
    EXPECT_EQ(pedal->slots[0].ratio.load(), 3);
    EXPECT_FLOAT_EQ(param("ratio"), 3.0f) << "B is active: the parameters already show it";
    set("ab", 0.0f);
    pedal->flushAsyncUpdate();
    EXPECT_EQ(items(f.bar.createMenu())[3].first, "Copy A to B");

    // Stepping from "- Manual -": ">" gives the first factory preset, "<" the last entry.
    f.bar.markManual();
    f.bar.stepPreset(+1);
    runMessagesFor(20);
    EXPECT_EQ(f.presetBox.getSelectedId(), 1);
    f.bar.markManual();
    f.bar.stepPreset(-1);
    runMessagesFor(20);
    EXPECT_EQ(f.presetBox.getSelectedId(), 10) << "Studio Leveler: there are no user presets yet";

    // A user preset stored from slot B, found again after the face is made anew.
    f.bar.saveUserPreset("Mine");
    EXPECT_EQ(f.presets.size(), 1);
    open();
    EXPECT_EQ(face->presets.size(), 1);
    EXPECT_EQ(face->presets.presets()[0].name, "Mine");
}

TEST_F(CrovantFace, TheChipRowsWriteTheirParametersAndARatioIsAHandEdit)
{
    auto& f = open();
    ASSERT_NE(f.abChip, nullptr);
    ASSERT_NE(f.ratioChip, nullptr);
    EXPECT_EQ(f.abChip->getBounds(), juce::Rectangle<int>(36, 304, 140, 20));
    EXPECT_EQ(f.ratioChip->getBounds(), juce::Rectangle<int>(184, 304, 116, 20));
    EXPECT_EQ(f.ratioChip->labels(), (std::vector<juce::String>{"2:1", "4:1", "8:1", "LIM"}));
    EXPECT_EQ(f.ratioChip->selected(), static_cast<int>(param("ratio")));

    // The slot row switches the slot and leaves the box to follow it.
    f.abChip->mouseDown(mouseAt(*f.abChip, {100.0f, 10.0f}));
    pedal->flushAsyncUpdate();
    EXPECT_EQ(pedal->activeSlot.load(), 1);
    f.tick();
    EXPECT_EQ(f.presetBox.getSelectedId(), 2) << "slot B holds its own preset";

    // "LIM" picked by hand: the parameter takes it and the box shows "- Manual -".
    f.ratioChip->mouseDown(mouseAt(*f.ratioChip, {110.0f, 10.0f}));
    EXPECT_FLOAT_EQ(param("ratio"), 3.0f);
    EXPECT_EQ(f.ratioChip->selected(), 3);
    EXPECT_EQ(f.presetBox.getSelectedId(), tolvane::pedal::PresetBar::kManualId);
}

TEST_F(CrovantFace, TheAutoChipLatchesOnAutoAndIsAHandEdit)
{
    auto& f = open();
    EXPECT_EQ(f.autoChip.getBounds(), juce::Rectangle<int>(308, 304, 36, 20));
    EXPECT_EQ(f.autoChip.getButtonText(), "AUTO");
    EXPECT_EQ(f.autoChip.style.form, tolvane::widgets::ChipToggleStyle::Form::chipButton);
    ASSERT_GT(param("auto"), 0.5f);
    EXPECT_TRUE(f.autoChip.getToggleState());

    // A click (keyboard or accessibility reach it the same way) switches auto make-up off and is a hand edit.
    f.autoChip.triggerClick();
    tolvane::test::runMessagesFor(50);
    EXPECT_LT(param("auto"), 0.5f);
    EXPECT_FALSE(f.autoChip.getToggleState());
    EXPECT_EQ(f.presetBox.getSelectedId(), tolvane::pedal::PresetBar::kManualId);

    // A restored "on" reaches the chip through its attachment.
    set("auto", 1.0f);
    tolvane::test::runMessagesFor(50);
    EXPECT_TRUE(f.autoChip.getToggleState());
}

TEST_F(CrovantFace, TheBoxMatchesTheSlotsNameAndSound)
{
    auto& f = open();
    f.presetBox.setSelectedId(8, juce::sendNotificationSync); // "Limiter" into slot A
    runMessagesFor(20);
    ASSERT_EQ(pedal->slotNames[0], "Limiter");
    const auto limiter = pedal->currentSetting();
    const auto values = [&limiter](float sustain)
    {
        return std::vector<double>{
            sustain, limiter.attack, limiter.release, limiter.blend, limiter.tone, limiter.level, 3.0, 1.0};
    };
    // Users' rows with the Limiter's sound: one just inside the tolerance, one just outside, one named alike.
    f.presets.store({"Near", values(limiter.sustain + 5e-7f)});
    f.presets.store({"Far", values(limiter.sustain + 5e-6f)});
    f.presets.store({"Limiter", values(limiter.sustain)});
    f.bar.rebuildPresetMenu();

    const struct
    {
        const char* slotName;
        int id;
    } cases[] = {
        {"Limiter", 8},    // the factory row comes before a user's row of the same name and sound
        {"Renamed", 9000}, // the same sound under another name is no preset
        {"Near", 101},     {"Far", 9000}, {"limiter", 9000}, // case matters
    };
    for (const auto& c : cases)
    {
        pedal->slotNames[0] = c.slotName;
        f.bar.selectMatching();
        EXPECT_EQ(f.presetBox.getSelectedId(), c.id) << c.slotName;
    }

    // The same name with another sound: a moved knob leaves the preset.
    pedal->slotNames[0] = "Limiter";
    set("sustain", 0.9f);
    f.bar.selectMatching();
    EXPECT_EQ(f.presetBox.getSelectedId(), 9000);

    // A stored sound names the active slot, so the box keeps showing it on the next change it watches.
    set("ab", 1.0f);
    pedal->flushAsyncUpdate();
    f.tick();
    f.bar.saveUserPreset("Mine");
    EXPECT_EQ(pedal->slotNames[1], "Mine");
    EXPECT_EQ(pedal->slotNames[0], "Limiter");
    f.bar.selectMatching();
    EXPECT_EQ(f.presetBox.getSelectedId(), 104);
}

TEST_F(CrovantFace, ABrokenPresetsFileIsMovedAsideOnTheNextSave)
{
    const auto file = presets.folder().getChildFile("UserPresets.xml");
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    const juce::String broken("<CrovantUserPresets><preset name=\"half");
    ASSERT_TRUE(file.replaceWithText(broken));
    auto& f = open();
    EXPECT_EQ(f.presets.size(), 0);
    EXPECT_EQ(file.loadFileAsString(), broken) << "reading leaves it alone";

    f.bar.saveUserPreset("Mine");
    const auto aside = presets.folder().findChildFiles(juce::File::findFiles, false, "UserPresets.xml.broken-*");
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(aside[0].loadFileAsString(), broken);
    open();
    ASSERT_EQ(face->presets.size(), 1);
    EXPECT_EQ(face->presets.presets()[0].name, "Mine");
}

TEST(CrovantFaceKey, EveryTermMovesTheKeyByItsOwnFactor)
{
    crovant_ui::StateKeyInputs base;
    base.inactive = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, false};
    base.refDb = -18.0f;
    const std::uint32_t level = 7371546u; // -18 x 40503 + 8100600

    using Change = void (*)(crovant_ui::StateKeyInputs&);
    const struct
    {
        const char* what;
        Change change;
        std::uint32_t key;
    } cases[] = {
        {"nothing", [](auto&) {}, level},
        {"switches and LIM",
         [](auto& in)
         {
             in.bypass = in.ab = in.autoMakeup = true;
             in.ratio = 3.0f;
         },
         level ^ 31u},
        {"learn count wraps", [](auto& in) { in.midiLearnCount = 3; }, level ^ 0xDAA66D13u},
        {"second knob", [](auto& in) { in.knobs[1] = 1.0f; }, level ^ 148000u},
        {"other slot's level", [](auto& in) { in.inactive.level = 1.0f; }, level ^ 1176000u},
        {"other slot's ratio and make-up",
         [](auto& in)
         {
             in.inactive.ratio = 2;
             in.inactive.autoMakeup = true;
         },
         level ^ 120567u},
        {"learning the A/B map", [](auto& in) { in.midiLearnTarget = 2; }, level ^ (1u << 29)},
        {"learning the bypass map", [](auto& in) { in.midiLearnTarget = 1; }, level ^ (1u << 30)},
        {"listening and learned",
         [](auto& in)
         {
             in.learnState = 1;
             in.confirming = in.refLearned = true;
         },
         level ^ (1u << 28) ^ (1u << 27) ^ (1u << 26)},
        {"progress ties to even", [](auto& in) { in.progress = 0.0625f; }, level ^ 131074u},
        {"level ties to even, down", [](auto& in) { in.refDb = -18.5f; }, level},
        {"level ties to even, up", [](auto& in) { in.refDb = -17.5f; }, level},
        {"lowest level", [](auto& in) { in.refDb = -50.0f; }, 6075450u},
    };
    for (const auto& c : cases)
    {
        auto in = base;
        c.change(in);
        EXPECT_EQ(crovant_ui::faceStateKey(in), c.key) << c.what;
    }
}

TEST_F(CrovantFace, BypassVeilIsAThinBlackShade)
{
    auto& f = open();
    const auto shot = [&f] { return f.createComponentSnapshot(f.getLocalBounds(), true, 1.0f); };
    const auto lit = shot();
    set("bypass", 1.0f);
    f.tick();
    const auto veiled = shot();
    // A plain spot of the body.
    const auto body = lit.getPixelAt(30, 600), shaded = veiled.getPixelAt(30, 600);
    const float keep = 1.0f - 0x2E / 255.0f;
    EXPECT_NEAR(shaded.getRed(), body.getRed() * keep, 1.5f);
    EXPECT_NEAR(shaded.getGreen(), body.getGreen() * keep, 1.5f);
    EXPECT_NEAR(shaded.getBlue(), body.getBlue() * keep, 1.5f);
}

TEST_F(CrovantFace, Pictures)
{
    auto& f = open();
    play(0.3f, 200);
    pictures("default");

    set("ab", 1.0f);
    pedal->flushAsyncUpdate();
    play(0.3f, 30);
    pictures("slot-b");
    EXPECT_EQ(f.presetBox.getSelectedId(), 2);

    set("bypass", 1.0f);
    play(0.3f, 30);
    pictures("bypassed");
    set("bypass", 0.0f);

    pedal->toggleLearning();
    play(0.3f, 1200);
    pictures("listening");
    pedal->toggleLearning();

    pedal->midi.setMap(0, 1, 64, 0);
    pedal->midi.armLearn(1, false);
    pictures("learning-midi");

    // Auto make-up off: the AUTO chip lies flat and engraved.
    set("auto", 0.0f);
    pictures("auto-off");
    set("auto", 1.0f);

    // The MIDI menu, open over the A/B foot.
    f.setVisible(true);
    f.addToDesktop(0);
    const int windows = juce::Desktop::getInstance().getNumComponents();
    f.showMidiMenu(1, f.abFoot);
    runMessagesUntil([windows] { return juce::Desktop::getInstance().getNumComponents() > windows; }, 5000);
    runMessagesFor(50);
    juce::Component* menu = nullptr;
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* c = juce::Desktop::getInstance().getComponent(i); c != &f && c->isShowing())
            menu = c;
    ASSERT_NE(menu, nullptr);
    writePng(menu->createComponentSnapshot(menu->getLocalBounds(), true, 2.0f), "midi-menu@2x.png");
    juce::PopupMenu::dismissAllActiveMenus();
    runMessagesFor(20);
    f.removeFromDesktop();
}

} // namespace
