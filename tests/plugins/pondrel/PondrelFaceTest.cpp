// Pondrel's face on the real processor: the decibel sliders, the learn chip, the feet and their MIDI menus,
// the learn menu, the presets going into the active slot, the tick's repaint plan, and pictures of the face in
// its states for a person to look at.
#include "plugins/pondrel/PluginEditor.h"
#include "tests/framework/common/TestHelpers.h"
#include "tests/pedal/FacePictures.h"
#include "tests/pedal/PresetsFolder.h"
#include "tests/support/MouseEvents.h"
#include "tests/support/PngOut.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>
#include <random>

namespace
{
using pondrel::DbSlider;
using pondrel::PondrelAudioProcessor;
using pondrel::PondrelAudioProcessorEditor;
using tolvane::pedal::PresetBar;
using namespace tolvane::test;

/** The items of a menu: text and whether enabled, by id. */
std::map<int, std::pair<juce::String, bool>> itemsOf(const juce::PopupMenu& menu)
{
    std::map<int, std::pair<juce::String, bool>> items;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (it.getItem().itemID != 0)
            items[it.getItem().itemID] = {it.getItem().text, it.getItem().isEnabled};
    return items;
}

void rightClick(juce::Component& c, bool ctrl)
{
    const auto mods =
        ctrl ? juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier)
             : juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier);
    const juce::Point<float> centre(float(c.getWidth()) / 2, float(c.getHeight()) / 2);
    c.mouseDown(mouseAt(c, centre, mods));
    c.mouseUp(mouseAt(c, centre, mods));
}

class PondrelFace : public ::testing::Test
{
protected:
    PresetsFolder presets{"Pondrel"}; // before the face and the pedal: emptied again after them
    void TearDown() override
    {
        face.reset();
        pedal.reset();
    }

    PondrelAudioProcessorEditor& open()
    {
        face.reset();
        pedal = std::make_unique<PondrelAudioProcessor>();
        pedal->setRateAndBufferSizeDetails(48000.0, 256);
        pedal->prepareToPlay(48000.0, 256);
        face = std::make_unique<PondrelAudioProcessorEditor>(*pedal);
        return *face;
    }

    void set(const char* id, float plain)
    {
        auto* parameter = pedal->apvts.getParameter(id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
    }
    float param(const char* id) const { return pedal->apvts.getRawParameterValue(id)->load(); }

    void play(int blocks, float amplitude = 0.3f)
    {
        std::mt19937 random(5);
        std::uniform_real_distribution<float> dist(-amplitude, amplitude);
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample(c, i, dist(random));
            pedal->processBlock(buffer, midi);
        }
    }

    juce::Image pictures(const juce::String& name) { return writeFacePictures(*face, "pondrel", name); }

    ScopedEnvironment noUpdates{"TOLVANE_NO_UPDATE_CHECK", "1"};
    ScopedEnvironment noIndex{"TOLVANE_PRESET_INDEX", std::nullopt};
    std::unique_ptr<PondrelAudioProcessor> pedal;
    std::unique_ptr<PondrelAudioProcessorEditor> face;
};
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Widgets

TEST(PondrelWidgets, DbSliderSnapsNearZeroAndTakesTypedValues)
{
    EXPECT_EQ(DbSlider::snapped(0.2), 0.0);
    EXPECT_EQ(DbSlider::snapped(-0.29), 0.0);
    EXPECT_EQ(DbSlider::snapped(0.3), 0.3);
    struct Typed
    {
        const char* text;
        double value;
    };
    for (const Typed t :
         {Typed{"-4.5", -4.5}, Typed{"+20", 12.0}, Typed{"-30", -12.0}, Typed{"abc", 0.0}, Typed{"", 0.0}})
        EXPECT_EQ(DbSlider::parseTyped(t.text), t.value) << t.text;

    // Through the real field: Return applies and reports, Escape applies nothing.
    DbSlider slider;
    slider.setRange(-12.0, 12.0, 0.0);
    slider.setBounds(0, 0, 28, 214);
    slider.setValue(1.0);
    int commits = 0;
    slider.onTypedCommit = [&] { ++commits; };
    slider.openTypedEntry();
    ASSERT_NE(slider.typedEditor, nullptr);
    // White figures on the ink field, in a red outline.
    const auto entry = slider.typedEditor->createComponentSnapshot(slider.typedEditor->getLocalBounds(), true, 2.0f);
    writeTestPng("pondrel", entry, "typed-entry@2x.png");
    EXPECT_EQ(entry.getPixelAt(6, 18).getARGB(), pondrel::col::ink.getARGB());
    EXPECT_EQ(slider.typedEditor->getBounds().getWidth(), 40);
    EXPECT_EQ(slider.typedEditor->getBounds().getHeight(), 18);
    slider.typedEditor->setText("-4.5");
    slider.typedEditor->onReturnKey();
    EXPECT_DOUBLE_EQ(slider.getValue(), -4.5);
    EXPECT_EQ(commits, 1);
    slider.openTypedEntry();
    slider.typedEditor->setText("7");
    slider.typedEditor->onEscapeKey();
    EXPECT_DOUBLE_EQ(slider.getValue(), -4.5);
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(slider.typedEditor, nullptr);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);

}

TEST(PondrelWidgets, ADragLandsOnZeroAsSoonAsItComesNearIt)
{
    // Through real drag events on a slider laid out as on the face: the value follows the mouse over the
    // thumb's travel (7 px in from each end), and every drag event that comes within 0.3 dB of 0 lands on 0
    // while the button is still held.
    pondrel::LookAndFeel look;
    DbSlider slider;
    slider.setLookAndFeel(&look);
    slider.setRange(-12.0, 12.0, 0.0);
    slider.setBounds(0, 0, 28, 214);
    slider.setValue(6.0);
    const auto yOf = [](double db) { return static_cast<float>(7.0 + (12.0 - db) / 24.0 * 200.0); };
    const juce::Point<float> down(14.0f, yOf(6.0));
    slider.mouseDown(mouseAt(slider, down));
    const auto dragTo = [&](double db)
    {
        slider.mouseDrag(mouseFrom(slider, {14.0f, yOf(db)}, down, juce::ModifierKeys::leftButtonModifier, true));
        return slider.getValue();
    };
    EXPECT_NEAR(dragTo(3.0), 3.0, 1e-6);
    EXPECT_EQ(dragTo(0.2), 0.0);
    EXPECT_EQ(dragTo(-0.25), 0.0);
    EXPECT_NEAR(dragTo(-0.35), -0.35, 1e-6);
    EXPECT_NEAR(dragTo(12.0), 12.0, 1e-6);
    slider.mouseUp(mouseFrom(slider, {14.0f, yOf(12.0)}, down, juce::ModifierKeys(), true));
    EXPECT_EQ(look.getSliderThumbRadius(slider), 7);
    slider.setLookAndFeel(nullptr);
}

TEST(PondrelWidgets, LearnChipTellsAClickFromALongPressAndKeepsPopupClicks)
{
    tolvane::widgets::LearnChip chip;
    chip.setBounds(0, 0, 92, 20);
    juce::int64 now = 1000;
    chip.clock = [&] { return now; };
    int clicks = 0, longPresses = 0, menus = 0;
    chip.onClick = [&] { ++clicks; };
    chip.onLongPress = [&] { ++longPresses; };
    chip.onContextMenu = [&] { ++menus; };
    const juce::Point<float> centre(46.0f, 10.0f);

    struct Press
    {
        juce::int64 heldMs;
        int clicks, longPresses;
    };
    for (const Press p : {Press{2000, 0, 1}, Press{100, 1, 0}, Press{999, 1, 0}})
    {
        clicks = longPresses = 0;
        chip.mouseDown(mouseAt(chip, centre));
        const juce::int64 start = now;
        for (juce::int64 t = 33; t < p.heldMs; t += 33)
            chip.tick(start + t);
        now = start + p.heldMs;
        chip.tick(now);
        chip.mouseUp(mouseAt(chip, centre));
        EXPECT_EQ(clicks, p.clicks) << p.heldMs;
        EXPECT_EQ(longPresses, p.longPresses) << p.heldMs;
    }
    clicks = 0;
    for (const bool ctrl : {false, true})
        rightClick(chip, ctrl);
    EXPECT_EQ(menus, 2);
    EXPECT_EQ(clicks, 0);

    struct Label
    {
        int stage;
        float progress;
        bool hasRef, matched;
        const char* text;
    };
    for (const Label l :
         {Label{1, 0.37f, false, false, "GUITAR 1  37%"}, Label{2, 1.0f, true, false, "GUITAR 2  100%"},
          Label{2, 1.4f, true, false, "GUITAR 2  100%"}, Label{0, 0.0f, true, true, "MATCHED"},
          Label{0, 0.0f, true, false, "LEARN GUITAR 2"}, Label{0, 0.0f, false, false, "LEARN GUITAR 1"}})
        EXPECT_EQ(pondrel::learnChipText(l.stage, l.progress, l.hasRef, l.matched), l.text);
    EXPECT_EQ(pondrel::learnStatusText(2, 0.5f, 0, 100000), "PLAY GUITAR 2  50%");
    EXPECT_EQ(pondrel::learnStatusText(0, 0.0f, 2, 2999), "GUITAR 2 MATCHED TO GUITAR 1. SLIDERS SET");
    EXPECT_EQ(pondrel::learnStatusText(0, 0.0f, 2, 3000), "");
    EXPECT_EQ(pondrel::learnStatusText(1, 0.0f, 2, 10), "PLAY GUITAR 1, THE ONE TO SOUND LIKE  0%");
}

TEST(PondrelWidgets, TheLightChipPaletteIsTheTableOfFourteenAndTheChipsArePictured)
{
    const auto p = tolvane::materials::lightCoatChips(juce::Colour(0xFF15171B), juce::Colour(0xFFD12B2B));
    EXPECT_FALSE(p.dark);
    const std::array<juce::Colour, 14> got{p.slotTop,  p.slotBottom,  p.keyTop,       p.keyMid, p.keyBottom,
                                           p.keyInk,   p.engraveInk,  p.keyHighlight, p.lamp,   p.plainTop,
                                           p.plainMid, p.plainBottom, p.plainInk,     p.lensOff};
    const std::array<juce::uint32, 14> table{0x2915171B, 0x1415171B, 0xFF68696B, 0xFF3C3D41, 0xFF15171B,
                                             0xFFFAFAF7, 0xB815171B, 0xFF15171B, 0xFFD12B2B, 0xFF68696B,
                                             0xFF3C3D41, 0xFF15171B, 0xFFFAFAF7, 0x8C3A3C42};
    for (std::size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ(got[i].getARGB(), table[i]) << "colour " << i + 1;

    // A sheet of the chips and the power lamp in their states, on the pedal's light body.
    for (const int scale : {1, 2})
    {
        juce::Image sheet(juce::Image::ARGB, scale * 400, scale * 90, true);
        {
            juce::Graphics g(sheet);
            g.addTransform(juce::AffineTransform::scale(static_cast<float>(scale)));
            g.fillAll(pondrel::col::body1);
            tolvane::widgets::LearnChip chip;
            chip.setBounds(0, 0, 92, 20);
            const std::array<std::tuple<const char*, bool, float>, 3> states{std::tuple{"LEARN GUITAR 1", false, -1.0f},
                                                                             std::tuple{"GUITAR 2  50%", true, 0.5f},
                                                                             std::tuple{"MATCHED", true, -1.0f}};
            for (std::size_t i = 0; i < states.size(); ++i)
            {
                chip.setText(std::get<0>(states[i]));
                chip.setLit(std::get<1>(states[i]));
                chip.setProgress(std::get<2>(states[i]));
                juce::Graphics::ScopedSaveState saved(g);
                g.setOrigin(10 + 110 * static_cast<int>(i), 10);
                chip.paintEntireComponent(g, false);
            }
            PondrelAudioProcessor host;
            tolvane::widgets::SegChip row(*host.apvts.getParameter("ab"), {"CHANNEL A", "CHANNEL B"},
                                          {tolvane::materials::lightCoatChips(pondrel::col::ink, pondrel::col::red)});
            row.setBounds(0, 0, 140, 20);
            {
                juce::Graphics::ScopedSaveState saved(g);
                g.setOrigin(170, 50);
                row.paintEntireComponent(g, false);
            }
            tolvane::widgets::ChipToggle match(
                {tolvane::materials::lightCoatChips(pondrel::col::ink, pondrel::col::red),
                 tolvane::widgets::ChipToggleStyle::Form::chipButton});
            match.setButtonText("MATCH");
            match.setBounds(0, 0, 60, 20);
            for (const bool on : {false, true})
            {
                match.setToggleState(on, juce::dontSendNotification);
                juce::Graphics::ScopedSaveState saved(g);
                g.setOrigin(on ? 90 : 10, 50);
                match.paintEntireComponent(g, false);
            }
            tolvane::widgets::PowerDot lamp(pondrel::PondrelAudioProcessorEditor::brand().lamp);
            lamp.setBounds(0, 0, 30, 30);
            for (const bool bypassed : {false, true})
            {
                lamp.setToggleState(bypassed, juce::dontSendNotification);
                juce::Graphics::ScopedSaveState saved(g);
                g.setOrigin(bypassed ? 360 : 320, 45);
                lamp.paintEntireComponent(g, false);
            }
        }
        writeTestPng("pondrel", sheet, "widget-sheet@" + juce::String(scale) + "x.png");
    }
}

// ---------------------------------------------------------------------------------------------------------------
// The face

TEST_F(PondrelFace, TheUpdateChipTakesItsOwnThreeColours)
{
    auto& f = open();
    EXPECT_EQ(f.chip().palette.base, pondrel::col::red);
    EXPECT_EQ(f.chip().palette.hover, pondrel::col::redDeep);
    EXPECT_EQ(f.chip().palette.text, pondrel::col::ink);
}

TEST_F(PondrelFace, PopupClicksOnTheFeetAndTheChipOnlyOpenTheirMenus)
{
    auto& f = open();
    int menus = 0;
    f.bypassFoot.onContextMenu = [&] { ++menus; };
    f.abFoot.onContextMenu = [&] { ++menus; };
    f.learnChip.onContextMenu = [&] { ++menus; };
    for (const bool ctrl : {false, true})
    {
        rightClick(f.bypassFoot, ctrl);
        rightClick(f.abFoot, ctrl);
        rightClick(f.learnChip, ctrl);
    }
    EXPECT_EQ(menus, 6);
    EXPECT_EQ(param("bypass"), 0.0f);
    EXPECT_EQ(param("ab"), 0.0f);
    EXPECT_EQ(pedal->learnStage.load(), 0);

    // A left tap on the A/B foot latches slot B.
    const juce::Point<float> centre(23.0f, 23.0f);
    f.abFoot.mouseDown(mouseAt(f.abFoot, centre));
    f.abFoot.mouseUp(mouseAt(f.abFoot, centre));
    EXPECT_EQ(param("ab"), 1.0f);
}

TEST_F(PondrelFace, TheAbFootLatchesOnATapReturnsAfterAHoldAndTakesOneKeyboardClick)
{
    auto& f = open();
    const juce::Point<float> centre(23.0f, 23.0f);
    const auto press = [&](int heldMs)
    {
        const auto start = juce::Time::getCurrentTime();
        f.abFoot.mouseDown(mouseAt(f.abFoot, centre, juce::ModifierKeys::leftButtonModifier, start));
        f.abFoot.mouseUp(mouseFrom(f.abFoot, centre, centre, juce::ModifierKeys(), false, 1,
                                   start + juce::RelativeTime::milliseconds(heldMs)));
    };
    struct Case
    {
        int heldMs;
        float abAfter;
    };
    for (const Case c : {Case{300, 1.0f}, Case{600, 1.0f}, Case{300, 0.0f}})
    {
        press(c.heldMs);
        EXPECT_EQ(param("ab"), c.abAfter) << c.heldMs;
    }
    f.abFoot.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
    EXPECT_EQ(param("ab"), 1.0f);
    // While held, a keyboard click does nothing; the hold's own latch stands.
    f.abFoot.mouseDown(mouseAt(f.abFoot, centre));
    EXPECT_EQ(param("ab"), 0.0f);
    f.abFoot.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
    EXPECT_EQ(param("ab"), 0.0f);
    f.abFoot.mouseUp(mouseAt(f.abFoot, centre));
    EXPECT_EQ(param("ab"), 0.0f);
}

TEST_F(PondrelFace, StepsFromManualStartAtFlatOrTheLastEntry)
{
    auto& f = open();
    for (const auto& [delta, name] : {std::pair{1, "Flat"}, std::pair{-1, "Vocals"}})
    {
        f.bar.markManual();
        f.bar.stepPreset(delta);
        EXPECT_EQ(f.presetBox.getText(), name);
        EXPECT_EQ(pedal->slotName(0), name);
    }
}

TEST_F(PondrelFace, PresetsAndHandEditsGoIntoTheActiveSlot)
{
    auto& f = open();
    EXPECT_EQ(f.presetBox.getSelectedId(), 3); // "Rhythm"
    // Factory preset 3 ("Rhythm" is 3, "Lead" 4) with B active: B only changes, and is named.
    set("ab", 1.0f);
    pedal->flushUpdate();
    f.presetBox.setSelectedId(7, juce::sendNotificationSync); // "Scooped"
    EXPECT_EQ(pedal->slotName(1), "Scooped");
    EXPECT_EQ(pedal->pair.slots[1].load().bands[3], -6.0f);
    EXPECT_EQ(pedal->pair.slots[0].load().bands[3], -1.0f);
    EXPECT_EQ(pedal->slotName(0), "Rhythm");

    // A drag start shows "- Manual -"; so does a typed value.
    f.sliders[2].onDragStart();
    EXPECT_EQ(f.presetBox.getSelectedId(), PresetBar::kManualId);
    f.bar.selectMatching();
    EXPECT_EQ(f.presetBox.getSelectedId(), 7);
    f.sliders[2].onTypedCommit();
    EXPECT_EQ(f.presetBox.getSelectedId(), PresetBar::kManualId);

    // "Copy B to A" (B is active): A takes B, the parameters stay.
    const auto extras = f.bar.extras();
    ASSERT_EQ(extras.size(), 1u);
    EXPECT_EQ(extras[0].text, "Copy B to A");
    // In the menu it stands between "Overwrite" and "Delete", with a separator on each side.
    std::vector<juce::String> texts;
    const auto menu = f.bar.createMenu();
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        texts.push_back(it.getItem().isSeparator ? "|" : it.getItem().text.upToFirstOccurrenceOf(" ", false, false));
    EXPECT_EQ(texts, (std::vector<juce::String>{"Save", "Overwrite", "|", "Copy", "|", "Delete", "Delete"}));
    extras[0].action();
    EXPECT_EQ(pedal->pair.slots[0].load().bands[3], -6.0f);
    EXPECT_EQ(pedal->slotName(0), "Scooped");
    EXPECT_EQ(param("band4"), -6.0f);
    set("ab", 0.0f);
    pedal->flushUpdate();
    EXPECT_EQ(f.bar.extras()[0].text, "Copy A to B");
}

TEST(PondrelPresetMatch, TheActiveSlotsNameAndSoundBothDecide)
{
    using pondrel::Curve;
    using pondrel::factoryCurve;
    const auto moved = [](Curve c, float by)
    {
        c.bands[0] += by;
        return c;
    };
    const auto unmatched = [](Curve c)
    {
        c.match = false;
        return c;
    };
    const auto valuesOf = [](const Curve& c)
    {
        std::vector<double> v(c.bands.begin(), c.bands.end());
        v.push_back(c.level);
        v.push_back(c.match ? 1.0 : 0.0);
        return v;
    };
    const Curve mine = moved(factoryCurve(0), 4.0f);
    const std::vector<tolvane::pedal::UserPreset> users{{"Lead", valuesOf(factoryCurve(3))},
                                                       {"Mine", valuesOf(mine)},
                                                       {"Quiet", valuesOf(unmatched(factoryCurve(0)))}};
    struct Case
    {
        const char* name;
        Curve current;
        int id;
    };
    for (const auto& c : {Case{"Rhythm", factoryCurve(2), 3},
                          Case{"Rhythm", moved(factoryCurve(2), 0.04f), 3},
                          Case{"Rhythm", moved(factoryCurve(2), -0.05f), PresetBar::kManualId},
                          Case{"Renamed", factoryCurve(2), PresetBar::kManualId},
                          Case{"Rhythm", unmatched(factoryCurve(2)), PresetBar::kManualId},
                          Case{"Lead", factoryCurve(3), 4}, // the factory preset is tried first
                          Case{"Mine", mine, PresetBar::kUserBase + 1},
                          Case{"Mine", unmatched(mine), PresetBar::kManualId},
                          Case{"Quiet", unmatched(factoryCurve(0)), PresetBar::kUserBase + 2}})
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pondrel::presetIdFor(c.name, c.current, users), c.id);
    }
}

TEST_F(PondrelFace, TheBoxFollowsTheActiveSlotAndASaveNamesIt)
{
    auto& f = open();
    f.tick();
    EXPECT_EQ(f.presetBox.getText(), "Rhythm");
    set("ab", 1.0f);
    pedal->flushUpdate();
    f.tick();
    EXPECT_EQ(f.presetBox.getText(), "Lead") << "slot B holds factory Lead";

    // The same sound under another name is no longer the preset; saving it names the slot after the new preset.
    pedal->pair.names[1] = "Borrowed";
    f.tick(); // nothing the tick watches changed
    f.bar.selectMatching();
    EXPECT_EQ(f.presetBox.getSelectedId(), PresetBar::kManualId);
    f.bar.saveUserPreset("Mine");
    EXPECT_EQ(pedal->slotName(1), "Mine");
    EXPECT_EQ(f.presetBox.getSelectedId(), PresetBar::kUserBase);
    set("ab", 0.0f);
    pedal->flushUpdate();
    f.tick();
    EXPECT_EQ(f.presetBox.getText(), "Rhythm");
}

TEST_F(PondrelFace, ABandOrTheLevelMovedFromOutsideTheFaceRenamesTheBox)
{
    // The host, a saved state or automation moves a parameter: no slider was touched, yet the box follows.
    auto& f = open();
    f.tick();
    ASSERT_EQ(f.presetBox.getText(), "Rhythm");
    for (const char* id : {"band3", "level"})
    {
        const float was = param(id);
        set(id, was + 3.0f);
        f.tick();
        EXPECT_EQ(f.presetBox.getSelectedId(), PresetBar::kManualId) << id;
        set(id, was);
        f.tick();
        EXPECT_EQ(f.presetBox.getText(), "Rhythm") << id;
    }
    set("match", 0.0f);
    f.tick();
    EXPECT_EQ(f.presetBox.getSelectedId(), PresetBar::kManualId) << "the factory presets keep level match on";
}

TEST_F(PondrelFace, TheLearnChipIsLitWhileAReferenceIsHeldOrJustMatched)
{
    auto& f = open();
    f.tick();
    EXPECT_FALSE(f.learnChip.isLit());
    pedal->startCapture(1);
    f.tick();
    EXPECT_FALSE(f.learnChip.isLit()) << "capturing the first guitar holds no reference yet";
    pedal->cancelCapture();
    pedal->hasRef.store(true);
    f.tick();
    EXPECT_TRUE(f.learnChip.isLit());
    pedal->startCapture(2);
    f.tick();
    EXPECT_TRUE(f.learnChip.isLit());
    pedal->cancelCapture();
    pedal->hasRef.store(false);
    pedal->learnStatus.store(2);
    pedal->learnStatusTime.store(juce::Time::currentTimeMillis());
    f.tick();
    EXPECT_TRUE(f.learnChip.isLit());
    EXPECT_EQ(f.learnChip.text(), "MATCHED");
}

TEST_F(PondrelFace, TheChannelRowSwitchesTheSlotAndShowsIt)
{
    auto& f = open();
    ASSERT_NE(f.abChip, nullptr);
    EXPECT_EQ(f.abChip->getBounds(), juce::Rectangle<int>(36, 304, 140, 20));
    EXPECT_EQ(f.abChip->labels(), (std::vector<juce::String>{"CHANNEL A", "CHANNEL B"}));
    EXPECT_EQ(f.abChip->selected(), 0);
    f.abChip->mouseDown(mouseAt(*f.abChip, {100.0f, 10.0f}));
    pedal->flushUpdate();
    EXPECT_EQ(pedal->activeSlot(), 1);
    EXPECT_EQ(f.abChip->selected(), 1);
    f.abFoot.triggerClick(); // the foot moves the same parameter, so the row follows it
    juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
    pedal->flushUpdate();
    EXPECT_EQ(pedal->activeSlot(), 0);
    EXPECT_EQ(f.abChip->selected(), 0);
}

TEST_F(PondrelFace, TheMatchChipLatchesOnMatch)
{
    auto& f = open();
    EXPECT_EQ(f.matchChip.getBounds(), juce::Rectangle<int>(184, 304, 60, 20));
    EXPECT_EQ(f.matchChip.getButtonText(), "MATCH");
    EXPECT_EQ(f.matchChip.style.form, tolvane::widgets::ChipToggleStyle::Form::chipButton);
    const bool before = param("match") > 0.5f;
    EXPECT_EQ(f.matchChip.getToggleState(), before);

    f.matchChip.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
    EXPECT_EQ(param("match") > 0.5f, !before);
    EXPECT_EQ(f.matchChip.getToggleState(), !before);
}

TEST_F(PondrelFace, AUserPresetIsFoundAgainByANewFaceAndGoesIntoTheActiveSlot)
{
    auto& f = open();
    set("band1", 4.0f);
    set("match", 0.0f);
    f.bar.saveUserPreset("Mine");
    const auto file = presets.folder().getChildFile("UserPresets.xml");
    ASSERT_TRUE(file.existsAsFile());
    const auto text = file.loadFileAsString();
    EXPECT_TRUE(text.contains("PondrelUserPresets"));
    EXPECT_FALSE(text.contains("bypass"));

    auto& again = open(); // a new processor and face, as after a restart
    set("ab", 1.0f);
    pedal->flushUpdate();
    again.presetBox.setSelectedId(PresetBar::kUserBase, juce::sendNotificationSync);
    EXPECT_EQ(pedal->pair.slots[1].load().bands[0], 4.0f);
    EXPECT_FALSE(pedal->pair.slots[1].load().match);
    EXPECT_EQ(pedal->slotName(1), "Mine");
    EXPECT_EQ(pedal->slotName(0), "Rhythm");
    EXPECT_EQ(pedal->pair.slots[0].load().bands[0], 0.0f);
}

TEST_F(PondrelFace, ThePresetIndexHookLoadsAFactoryRowIntoTheActiveSlotOnce)
{
    for (const auto& [value, name] : {std::pair{"4", "Lead"}, std::pair{"0", "Rhythm"}, std::pair{"15", "Rhythm"}})
    {
        ScopedEnvironment index("TOLVANE_PRESET_INDEX", value);
        auto& f = open();
        f.tick();
        EXPECT_EQ(pedal->slotName(0), name) << value;
        EXPECT_EQ(param("band1"), juce::String(value) == "4" ? -3.0f : 0.0f) << value;
        EXPECT_EQ(pedal->slotName(1), "Lead");
        set("band1", 5.0f);
        f.tick();
        EXPECT_EQ(param("band1"), 5.0f); // once only
    }
}

TEST_F(PondrelFace, LearnAndMidiMenusFollowTheState)
{
    auto& f = open();
    auto items = itemsOf(f.learnMenu());
    EXPECT_TRUE(items[1].second);
    EXPECT_FALSE(items[2].second);
    EXPECT_FALSE(items[3].second);

    f.learnClicked();
    EXPECT_EQ(pedal->learnStage.load(), 1);
    items = itemsOf(f.learnMenu());
    EXPECT_FALSE(items[1].second);
    EXPECT_FALSE(items[2].second);
    EXPECT_TRUE(items[3].second);
    f.learnMenuChosen(3, 1);
    EXPECT_EQ(pedal->learnStage.load(), 0);

    pedal->hasRef.store(true);
    items = itemsOf(f.learnMenu());
    EXPECT_TRUE(items[1].second);
    EXPECT_TRUE(items[2].second);
    f.learnClicked();
    EXPECT_EQ(pedal->learnStage.load(), 2);
    f.learnClicked();
    EXPECT_EQ(pedal->learnStage.load(), 0);

    // The long press forgets the reference and starts a new first capture; its release is no click.
    juce::int64 now = 0;
    f.learnChip.clock = [&] { return now; };
    f.learnChip.mouseDown(mouseAt(f.learnChip, {40.0f, 10.0f}));
    now = 1100;
    f.tick();
    EXPECT_FALSE(pedal->hasRef.load());
    EXPECT_EQ(pedal->learnStage.load(), 1);
    f.learnChip.mouseUp(mouseAt(f.learnChip, {40.0f, 10.0f}));
    EXPECT_EQ(pedal->learnStage.load(), 1);

    // MIDI menus: no map, learning, a map.
    items = itemsOf(f.midiMenu(0));
    EXPECT_EQ(items[1].first, "Learn MIDI (then press the footboard switch)");
    EXPECT_EQ(items[2].first, "Clear MIDI");
    EXPECT_FALSE(items[2].second);
    f.midiMenuChosen(1, 1, false);
    EXPECT_EQ(pedal->switches.learnTarget.load(), 2);
    EXPECT_EQ(itemsOf(f.midiMenu(1))[1].first, "Cancel learning");
    // "Cancel learning" chosen from a menu opened while learning stops it, even after learning ended.
    pedal->switches.learnTarget.store(0);
    pedal->armMidiLearn(0, false);
    f.midiMenuChosen(0, 1, true);
    EXPECT_EQ(pedal->switches.learnTarget.load(), 0);
    pedal->switches.setMap(0, 1, 64, 1);
    items = itemsOf(f.midiMenu(0));
    EXPECT_EQ(items[2].first, "Clear MIDI (CC 64)");
    EXPECT_TRUE(items[2].second);
    f.midiMenuChosen(0, 2, false);
    EXPECT_EQ(pedal->mapDescription(0), "");
}

TEST_F(PondrelFace, TheTickRepaintsTheDisplayOnlyWhileMetersMove)
{
    auto& f = open();
    f.tick();
    EXPECT_TRUE(f.lastRepaint().whole);
    const auto drawn = [&f]
    {
        std::vector<juce::Rectangle<int>> areas;
        for (const auto& a : f.lastRepaint().areas)
            if (!a.isEmpty())
                areas.push_back(a);
        return areas;
    };
    f.tick();
    EXPECT_FALSE(f.lastRepaint().whole);
    EXPECT_TRUE(drawn().empty());

    play(4);
    f.tick();
    EXPECT_FALSE(f.lastRepaint().whole);
    ASSERT_EQ(drawn().size(), 1u);
    EXPECT_EQ(drawn()[0], juce::Rectangle<int>(46, 166, 289, 113));

    // A capture repaints the whole face as its progress moves on by a fortieth.
    pedal->startCapture(1);
    f.tick();
    EXPECT_TRUE(f.lastRepaint().whole);
    play(2);
    f.tick();
    play(40);
    f.tick();
    EXPECT_TRUE(f.lastRepaint().whole);
}

TEST_F(PondrelFace, TheLearnMidiAndPresetsMenusArePicturedOpen)
{
    // Each menu over a face of its own, so no earlier menu's closing can stand in its way.
    const auto menuShows = [this](const std::function<void(PondrelAudioProcessorEditor&)>& show)
    {
        auto& f = open();
        f.setVisible(true);
        show(f); // checked at once: a menu in a window without focus closes itself once messages run
        bool shown = false;
        for (auto* child : f.getChildren())
            shown = shown || (child->getName() == "menu" && child->isVisible());
        return shown;
    };
    const auto closeMenus = []
    {
        juce::PopupMenu::dismissAllActiveMenus();
        runMessagesFor(50);
    };

    EXPECT_TRUE(menuShows([](PondrelAudioProcessorEditor& f) { f.learnChip.onContextMenu(); }));
    pictures("learn-menu");
    closeMenus();

    EXPECT_TRUE(menuShows([](PondrelAudioProcessorEditor& f) { f.bypassFoot.onContextMenu(); }));
    pictures("midi-menu");
    closeMenus();

    EXPECT_TRUE(menuShows([](PondrelAudioProcessorEditor& f) { tolvane::test::openPresetsMenuOver(f); }));
    pictures("presets-menu");
    closeMenus();
}

TEST_F(PondrelFace, PicturesOfTheFaceInItsStates)
{
    open();
    const auto plain = pictures("default");
    // The display's window is white-ish; the response of "Rhythm" crosses it in ink.
    EXPECT_GT(plain.getPixelAt(60, 175).getBrightness(), 0.95f);
    // "A / B" is lettered over the channel row, like the two labels beside it.
    const auto darkest = [](const juce::Image& image, juce::Rectangle<int> area)
    {
        float least = 1.0f;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                least = std::min(least, image.getPixelAt(x, y).getBrightness());
        return least;
    };
    EXPECT_LT(darkest(plain, {94, 292, 24, 9}), 0.4f);  // "A / B", centred on 106, baseline 300
    EXPECT_LT(darkest(plain, {194, 292, 40, 9}), 0.4f); // "LEVEL MATCH" beside it
    // The graph's +12 dB line stops at its label and goes on past it.
    EXPECT_GT(darkest(plain, {47, 182, 2, 1}), 0.95f);
    EXPECT_LT(plain.getPixelAt(80, 182).getBrightness(), 0.95f);

    set("bypass", 1.0f);
    const auto bypassed = pictures("bypassed");
    // A thin black shade (alpha 0x2e) over the body, none over the feet.
    const auto shaded = [](int c) { return static_cast<int>(std::lround(c * (1.0 - 0x2e / 255.0))); };
    for (const auto& at : {juce::Point<int>(300, 600), juce::Point<int>(60, 175)})
    {
        const auto before = plain.getPixelAt(at.x, at.y), after = bypassed.getPixelAt(at.x, at.y);
        EXPECT_NEAR(after.getRed(), shaded(before.getRed()), 2) << at.toString();
        EXPECT_NEAR(after.getGreen(), shaded(before.getGreen()), 2) << at.toString();
        EXPECT_NEAR(after.getBlue(), shaded(before.getBlue()), 2) << at.toString();
    }
    EXPECT_EQ(bypassed.getPixelAt(133, 660), plain.getPixelAt(133, 660)); // the bypass foot's centre
    set("bypass", 0.0f);

    // The first band at +12 dB: its thumb stands level with the printed "+12" (y 339), 7 px below the
    // slider's top at 332, centred on the track at x 72; its grip line is light on the red body.
    set("band1", 12.0f);
    pictures("band1-at-plus12");
    const auto sharp = face->renderSnapshot(2.0f);
    const auto at2 = [&sharp](float x, float y) { return sharp.getPixelAt(juce::roundToInt(2 * x), juce::roundToInt(2 * y)); };
    EXPECT_EQ(at2(72.0f, 338.75f).getARGB(), 0xfffff4f0u);
    for (const float y : {334.0f, 343.5f})
    {
        const auto body = at2(72.0f, y);
        EXPECT_GT(body.getRed(), 140) << y;
        EXPECT_LT(body.getGreen(), 100) << y;
    }
    EXPECT_GT(at2(72.0f, 330.0f).getBrightness(), 0.7f); // nothing of the thumb above the slider
    // 24 wide, from x 60 to 84.
    const auto red = [](juce::Colour c) { return c.getRed() - c.getGreen() > 60; };
    EXPECT_TRUE(red(at2(60.75f, 339.0f)));
    EXPECT_TRUE(red(at2(83.25f, 339.0f)));
    EXPECT_FALSE(red(at2(59.0f, 339.0f)));
    EXPECT_FALSE(red(at2(85.0f, 339.0f)));
    set("band1", 0.0f);

    set("ab", 1.0f);
    pedal->flushUpdate();
    pictures("slot-b");
    set("ab", 0.0f);
    pedal->flushUpdate();

    pedal->startCapture(2);
    play(1);
    pedal->meterForTest(0).progress.store(0.5f);
    pictures("capture-50");
    pedal->cancelCapture();

    pedal->hasRef.store(true);
    const std::array<float, 7> ref{3, 1, -1, -2, -1, 0, 0};
    for (std::size_t i = 0; i < 7; ++i)
        pedal->ref[i].store(ref[i]);
    for (auto& level : pedal->meterForTest(0).levelView)
        level.store(-24.0f);
    pictures("learned-targets");

    for (auto* meter : {&pedal->meterForTest(0), &pedal->meterForTest(1)})
        for (auto& level : meter->levelView)
            level.store(-3.0f);
    pictures("meters-full");
    for (auto* meter : {&pedal->meterForTest(0), &pedal->meterForTest(1)})
        for (auto& level : meter->levelView)
            level.store(-66.0f);
    pictures("meters-floor");

    pedal->switches.setMap(0, 1, 64, 0);
    pedal->armMidiLearn(1, false);
    pictures("midi-learning");
}
