// Vornish's face on the real processor: the preset bar's numbering, matching, stepping and typed-only "Manual",
// user presets through the real file, what each tick repaints, the share chip, and pictures for a person to
// look at.
#include "plugins/vornish/PluginEditor.h"
#include "framework/platform/ExternalOpen.h"
#include "tests/framework/common/TestHelpers.h"
#include "tests/pedal/FacePictures.h"
#include "tests/pedal/PresetsFolder.h"
#include "tests/support/MouseEvents.h"
#include "tests/support/PngOut.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

namespace
{
using tolvane::pedal::PresetBar;
using vornish::VornishAudioProcessor;
using vornish_ui::VornishAudioProcessorEditor;
using namespace tolvane::test;

/** The areas the last tick repainted, leaving out empty ones (which repaint nothing). */
std::vector<juce::Rectangle<int>> painted(const VornishAudioProcessorEditor& f)
{
    std::vector<juce::Rectangle<int>> out;
    for (const auto& area : f.lastRepaint().areas)
        if (!area.isEmpty())
            out.push_back(area);
    return out;
}

const char* const kKnobIds[] = {"sweetener", "transparency", "sponginess", "creaminess", "chewiness"};

class VornishFace : public ::testing::Test
{
protected:
    PresetsFolder presets{"The Vornish"}; // before the face and the pedal: emptied again after them
    ScopedEnvironment noUpdates{"TOLVANE_NO_UPDATE_CHECK", "1"};

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        runMessagesFor(20);
        face.reset();
    }

    /** A new pedal (with `setUp` run on it before the face opens) and its face, as after a restart. */
    VornishAudioProcessorEditor& open(std::function<void(VornishAudioProcessor&)> setUp = {})
    {
        face.reset();
        pedal = std::make_unique<VornishAudioProcessor>();
        pedal->setRateAndBufferSizeDetails(48000.0, 64);
        pedal->prepareToPlay(48000.0, 64);
        if (setUp)
            setUp(*pedal);
        face = std::make_unique<VornishAudioProcessorEditor>(*pedal);
        return *face;
    }

    void set(const char* id, float value) { pedal->apvts.getParameter(id)->setValueNotifyingHost(value); }
    float param(const char* id) const { return pedal->apvts.getRawParameterValue(id)->load(); }

    struct Item
    {
        juce::String text;
        bool enabled;
        bool header;
    };
    static std::vector<Item> items(const juce::PopupMenu& menu)
    {
        std::vector<Item> out;
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
            if (!it.getItem().isSeparator)
                out.push_back({it.getItem().text, it.getItem().isEnabled, it.getItem().isSectionHeader});
        return out;
    }

    std::unique_ptr<VornishAudioProcessor> pedal;
    std::unique_ptr<VornishAudioProcessorEditor> face;
};

TEST_F(VornishFace, WithoutAFileTheListIsTheFactoryAloneAndTheMenuOffersOnlySaving)
{
    auto& f = open();
    const auto list = items(*f.presetBox.getRootMenu());
    ASSERT_EQ(list.size(), 10u);
    EXPECT_TRUE(list[0].header);
    EXPECT_EQ(list[0].text, "Factory");
    EXPECT_EQ(list[1].text, "Init");
    EXPECT_EQ(list[9].text, "Reference (A/B This)");
    EXPECT_EQ(f.presetBox.getItemId(8), 9);
    EXPECT_EQ(f.presetBox.getSelectedId(), 1) << "the defaults are Init's";
    EXPECT_EQ(f.presetBox.getTextWhenNothingSelected(), "Manual");

    const auto menu = items(f.bar.createMenu());
    ASSERT_EQ(menu.size(), 4u);
    EXPECT_TRUE(menu[0].enabled);
    EXPECT_EQ(menu[1].text, "Overwrite user preset");
    EXPECT_EQ(menu[2].text, "Delete user preset");
    EXPECT_EQ(menu[3].text, juce::String::fromUTF8("Delete all user presets\xe2\x80\xa6"));
    for (int i = 1; i < 4; ++i)
        EXPECT_FALSE(menu[static_cast<std::size_t>(i)].enabled) << menu[static_cast<std::size_t>(i)].text;
}

TEST_F(VornishFace, OpensOnTheFactoryRowTheKnobsHoldWithinTwoThousandths)
{
    const float glue[] = {0.45f, 0.5f, 0.8f, 0.6f, 0.7f};
    const auto hold = [&glue](float offset)
    {
        return [&glue, offset](VornishAudioProcessor& p)
        {
            for (int i = 0; i < 5; ++i)
                p.apvts.getParameter(kKnobIds[i])->setValueNotifyingHost(glue[i] + (i == 2 ? offset : 0.0f));
        };
    };
    EXPECT_EQ(open(hold(0.0f)).presetBox.getSelectedId(), 6);
    EXPECT_EQ(open(hold(0.0f)).presetBox.getText(), "Glue");
    EXPECT_EQ(open(hold(0.001f)).presetBox.getSelectedId(), 6);
    auto& off = open(hold(0.003f));
    EXPECT_EQ(off.presetBox.getSelectedId(), 0);
    EXPECT_EQ(off.presetBox.getText(), "");
}

TEST_F(VornishFace, OnlyATypedValueClearsTheSelection)
{
    auto& f = open();
    f.presetBox.setSelectedId(6, juce::sendNotificationSync); // "Glue", through the processor
    EXPECT_EQ(pedal->getCurrentProgram(), 5);
    EXPECT_NEAR(param("chewiness"), 0.7f, 1e-6f);

    // A drag moves the knob and its parameter, and leaves "Glue" in the box.
    auto& knob = f.knobs[0];
    const juce::Point<float> centre(32.0f, 32.0f);
    knob.mouseDown(mouseAt(knob, centre));
    knob.mouseDrag(mouseFrom(knob, {32.0f, 2.0f}, centre, juce::ModifierKeys::leftButtonModifier, true));
    knob.mouseUp(mouseFrom(knob, {32.0f, 2.0f}, centre, juce::ModifierKeys::leftButtonModifier, true));
    EXPECT_NE(param("sweetener"), 0.45f);
    EXPECT_EQ(f.presetBox.getSelectedId(), 6);

    // A typed value that is not a number is refused and changes nothing.
    knob.mouseDoubleClick(mouseAt(knob, centre));
    ASSERT_NE(knob.typedEditor, nullptr);
    EXPECT_EQ(knob.typedEditor->getWidth(), 52);
    knob.typedEditor->setText("nan");
    knob.commitTyped();
    EXPECT_EQ(f.presetBox.getSelectedId(), 6);

    knob.mouseDoubleClick(mouseAt(knob, centre));
    ASSERT_NE(knob.typedEditor, nullptr);
    knob.typedEditor->setText("0.73");
    knob.commitTyped();
    EXPECT_NEAR(param("sweetener"), 0.73f, 1e-6f);
    EXPECT_EQ(f.presetBox.getSelectedId(), 0);
    EXPECT_EQ(f.presetBox.getText(), "");
}

TEST_F(VornishFace, StepsRunOverTheFactoryFromTheProcessorsProgramEvenAfterAUserPreset)
{
    auto& f = open();
    f.presetBox.setSelectedId(4, juce::sendNotificationSync);
    EXPECT_EQ(pedal->getCurrentProgram(), 3);
    set("creaminess", 0.11f);
    f.bar.saveUserPreset("Mine");
    EXPECT_EQ(f.presetBox.getSelectedId(), VornishAudioProcessorEditor::kUserBase);
    EXPECT_EQ(f.presetBarLook.indexText(f.presetBox), "10") << "the first user preset is number 10";
    f.presetBox.setSelectedId(VornishAudioProcessorEditor::kUserBase, juce::sendNotificationSync);
    EXPECT_EQ(pedal->getCurrentProgram(), 3);

    f.nextButton.onClick();
    EXPECT_EQ(pedal->getCurrentProgram(), 4);
    EXPECT_EQ(f.presetBox.getSelectedId(), 5);
    EXPECT_EQ(f.presetBox.getText(), "Air & Depth");
    EXPECT_NEAR(param("transparency"), 0.85f, 1e-6f);

    f.presetBox.setSelectedId(1, juce::sendNotificationSync);
    f.prevButton.onClick();
    EXPECT_EQ(pedal->getCurrentProgram(), 8) << "wraps round";
    EXPECT_EQ(f.presetBox.getSelectedId(), 9);
    f.nextButton.onClick();
    EXPECT_EQ(pedal->getCurrentProgram(), 0);
}

TEST_F(VornishFace, TheStartUpPresetHookTakesFactoryNumbersOneToNine)
{
    struct Case
    {
        const char* value;
        int program;
    };
    for (const Case c : {Case{"9", 8}, Case{"10", 0}, Case{"0", 0}, Case{"x", 0}})
    {
        ScopedEnvironment hook("TOLVANE_PRESET_INDEX", c.value);
        auto& f = open();
        f.tick();
        EXPECT_EQ(pedal->getCurrentProgram(), c.program) << c.value;
        EXPECT_EQ(param("transparency"), c.program == 8 ? 1.0f : 0.5f) << c.value;
    }
}

TEST_F(VornishFace, AHandWrittenFileLoadsAsItStandsAndAppliesClamped)
{
    presets.folder().createDirectory();
    presets.folder().getChildFile("UserPresets.xml").replaceWithText(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SomethingElse>\n"
        "  <preset name=\"Hot\" sweetener=\"1.7\" transparency=\"0.2\" sponginess=\"0.3\" creaminess=\"0.4\""
        " chewiness=\"-2\"/>\n"
        "  <PRESET sweetener=\"0.25\"/>\n"
        "</SomethingElse>\n");
    auto& f = open();
    ASSERT_EQ(f.presets.size(), 2);
    EXPECT_EQ(f.presetBox.indexOfItemId(100), 9) << "user preset 0 is id 100, after the nine factory rows";
    EXPECT_NEAR(f.presets.presets()[0].values[0], 1.7, 1e-6);
    EXPECT_EQ(f.presets.presets()[1].name, "Untitled");
    EXPECT_EQ(f.presets.presets()[1].values[4], 0.5) << "a missing knob reads 0.5";
    const auto list = items(*f.presetBox.getRootMenu());
    EXPECT_EQ(list[10].text, "User");
    EXPECT_TRUE(list[10].header);

    f.presetBox.setSelectedId(VornishAudioProcessorEditor::kUserBase, juce::sendNotificationSync);
    EXPECT_EQ(param("sweetener"), 1.0f);
    EXPECT_EQ(param("chewiness"), 0.0f);
    EXPECT_NEAR(param("transparency"), 0.2f, 1e-6f);
    EXPECT_EQ(pedal->getCurrentProgram(), 0) << "a user preset is not a program";
}

TEST_F(VornishFace, AUserPresetSurvivesARestartThroughTheRealFile)
{
    auto& f = open();
    set("sweetener", 0.31f);
    set("chewiness", 0.93f);
    f.bar.saveUserPreset("Mine");
    const auto file = presets.folder().getChildFile("UserPresets.xml");
    ASSERT_TRUE(file.existsAsFile());
    EXPECT_TRUE(file.loadFileAsString().contains("<TheVornishUserPresets"));

    auto& g = open();
    EXPECT_EQ(g.presetBox.getSelectedId(), 1) << "user presets are not matched when the face opens";
    ASSERT_EQ(g.presets.size(), 1);
    EXPECT_EQ(g.presetBox.getItemText(g.presetBox.indexOfItemId(VornishAudioProcessorEditor::kUserBase)), "Mine");
    g.presetBox.setSelectedId(VornishAudioProcessorEditor::kUserBase, juce::sendNotificationSync);
    EXPECT_NEAR(param("sweetener"), 0.31f, 1e-6f);
    EXPECT_NEAR(param("chewiness"), 0.93f, 1e-6f);
}

TEST_F(VornishFace, TheSaveDialogOpensOnMyPresetAndABlankNameSavesNothing)
{
    auto& f = open();
    f.bar.showSaveDialog();
    auto* save = f.bar.openDialog.getComponent();
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->getTextEditorContents("name"), "My Preset");
    EXPECT_EQ(save->getName(), "Save preset");
    writeTestPng("vornish", save->createComponentSnapshot(save->getLocalBounds(), true, 2.0f), "save-dialog@2x.png");
    save->getTextEditor("name")->setText("   ");
    static_cast<juce::Component*>(save)->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    settle();
    EXPECT_EQ(f.presets.size(), 0);
    EXPECT_FALSE(presets.folder().getChildFile("UserPresets.xml").exists());

    f.bar.showSaveDialog();
    save = f.bar.openDialog.getComponent();
    ASSERT_NE(save, nullptr);
    static_cast<juce::Component*>(save)->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    settle();
    ASSERT_EQ(f.presets.size(), 1);
    EXPECT_EQ(f.presets.presets()[0].name, "My Preset");
}

TEST_F(VornishFace, AnUnwritablePresetsFileIsToldOnceByName)
{
    auto& f = open();
    int alerts = 0;
    juce::File told;
    f.bar.onWriteFailure = [&](const juce::File& file)
    {
        ++alerts;
        told = file;
    };
    // The file's place is a folder: nothing can be written there, not even by root.
    const auto file = f.presets.file();
    file.getChildFile("inside").create();
    f.bar.saveUserPreset("Lost");
    EXPECT_EQ(alerts, 1);
    EXPECT_EQ(told, file);
    EXPECT_EQ(f.presets.size(), 0);
    EXPECT_EQ(f.presetBox.getSelectedId(), 0);
}

TEST_F(VornishFace, BypassingASilentPedalRepaintsTheFaceOnceThenTheWindowUntilTheFlameIsOut)
{
    auto& f = open();
    f.tick();
    EXPECT_TRUE(f.lastRepaint().whole) << "the first tick sees every knob for the first time";
    for (int i = 0; i < 60; ++i)
        f.tick();
    EXPECT_NEAR(f.meterShown, 0.18f, 1e-4f);
    // Silent and on: the window on every tick, the lamp only when its alpha byte moves.
    EXPECT_FALSE(f.lastRepaint().whole);
    EXPECT_EQ(painted(f), std::vector<juce::Rectangle<int>>{VornishAudioProcessorEditor::kWindowArea});

    set("bypass", 1.0f);
    f.tick();
    EXPECT_TRUE(f.lastRepaint().whole);
    int lastWindowTick = 1;
    for (int tick = 2; tick <= 20; ++tick)
    {
        f.tick();
        const auto& plan = f.lastRepaint();
        EXPECT_FALSE(plan.whole) << tick;
        const auto areas = painted(f);
        for (const auto& area : areas)
            EXPECT_EQ(area, VornishAudioProcessorEditor::kWindowArea) << tick << ": never the lamp while bypassed";
        if (!areas.empty())
            lastWindowTick = tick;
    }
    EXPECT_EQ(lastWindowTick, 13);
    EXPECT_LE(f.meterShown, 0.001f);
}

TEST_F(VornishFace, TheMeterDrivesTheShownLevelAndTheLampRepaintsWhenItsAlphaMoves)
{
    auto& f = open();
    f.tick();
    const float first = f.meterShown;
    EXPECT_NEAR(first, 0.18f * 0.35f, 1e-6f);
    pedal->showMeterLevelForTests(1.0f);
    f.tick();
    EXPECT_NEAR(f.meterShown, first + (1.0f - first) * 0.35f, 1e-6f);
    const auto areas = painted(f);
    EXPECT_NE(std::find(areas.begin(), areas.end(), VornishAudioProcessorEditor::kLampArea), areas.end());
    for (int i = 0; i < 60; ++i)
        f.tick();
    EXPECT_NEAR(f.meterShown, 1.0f, 1e-4f);
}

TEST_F(VornishFace, ALoudBlockThroughTheProcessorLiftsTheShownLevelAsAFullReadingDoes)
{
    auto& f = open();
    f.tick();
    const float first = f.meterShown;
    juce::AudioBuffer<float> loud(2, 64);
    juce::MidiBuffer midi;
    for (int b = 0; b < 30; ++b)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill(loud.getWritePointer(c), 1.0f, 64);
        pedal->processBlock(loud, midi);
    }
    ASSERT_EQ(pedal->readings().meterLevel.load(), 1.0f);
    f.tick();
    EXPECT_NEAR(f.meterShown, first + (1.0f - first) * 0.35f, 1e-6f);
}

TEST_F(VornishFace, TheShareChipOpensTheMakersPageAndARefusedAddressOpensNothing)
{
    auto& f = open();
    juce::StringArray opened;
    const auto previous = tolvane::setExternalLauncher(
        [&opened](const juce::StringArray& argv)
        {
            opened.add(argv[argv.size() - 1]);
            return true;
        });
    f.shareButton.onClick();
    {
        ScopedEnvironment custom("TOLVANE_SHARE_URL", "https://example.org/share?from=face");
        f.shareButton.onClick();
    }
    {
        ScopedEnvironment bad("TOLVANE_SHARE_URL", "file:///etc/passwd");
        f.shareButton.onClick();
    }
    {
        ScopedEnvironment bad("TOLVANE_SHARE_URL", "https://example.org/a b");
        f.shareButton.onClick();
    }
    tolvane::setExternalLauncher(previous);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_TRUE(opened[0].startsWith("https://")) << opened[0];
    EXPECT_TRUE(opened[0].endsWith("?p=vornish")) << opened[0];
    EXPECT_EQ(opened[1], "https://example.org/share?from=face&p=vornish");
}

TEST_F(VornishFace, PicturesAtRestAtFullLevelAndBypassed)
{
    auto& f = open();
    for (int i = 0; i < 30; ++i)
        f.tick();
    const auto rest = writeFacePictures(f, "vornish", "vornish-default", 820);
    // The flame stands on the burner at (190, 468) on the face, lit against the dark glass.
    const auto flame = rest.getPixelAt(190, 455);
    EXPECT_GT(flame.getBrightness(), rest.getPixelAt(120, 440).getBrightness() + 0.2f);

    set("sweetener", 2.0f / 3.0f);
    set("chewiness", 1.0f);
    pedal->showMeterLevelForTests(1.0f);
    for (int i = 0; i < 40; ++i)
        f.tick();
    const auto full = writeFacePictures(f, "vornish", "vornish-full-green", 820);
    const auto green = full.getPixelAt(190, 440);
    EXPECT_GT(green.getGreen(), green.getRed()) << "two thirds of the sweetener burn green";

    pedal->showMeterLevelForTests(0.0f);
    set("bypass", 1.0f);
    for (int i = 0; i < 30; ++i)
        f.tick();
    const auto off = writeFacePictures(f, "vornish", "vornish-bypassed", 820);
    EXPECT_LT(off.getPixelAt(190, 455).getBrightness(), flame.getBrightness() - 0.2f) << "the flame is out";
    EXPECT_LT(off.getPixelAt(60, 150).getBrightness(), rest.getPixelAt(60, 150).getBrightness()) << "veiled";
    EXPECT_EQ(off.getPixelAt(190, 723), rest.getPixelAt(190, 723)) << "but not around the foot switch";
}

} // namespace
