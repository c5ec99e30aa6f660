// Lindrow's face on the real processor, fed real audio: the lamp, capture, progress and flash it derives from
// the engine's published values, what a tick repaints, the mode foot and the chips, the emblem's path prefix,
// the v2 presets file and its one-time migration (through the real file), and pictures for a person to look
// at.
#include "plugins/lindrow/PluginEditor.h"
#include "tests/pedal/ChipRowChecks.h"
#include "tests/framework/common/TestHelpers.h"
#include "tests/pedal/PresetBoxes.h"
#include "tests/pedal/FacePictures.h"
#include "tests/pedal/PedalRun.h"
#include "tests/pedal/PresetsFolder.h"
#include "tests/support/MouseEvents.h"
#include "tests/support/PngOut.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{
using lindrow::LindrowAudioProcessor;
using lindrow_ui::LindrowAudioProcessorEditor;
using tolvane::pedal::PresetBar;
constexpr double kRate = 48000.0;

class LindrowFace : public ::testing::Test
{
protected:
    tolvane::test::PresetsFolder presets{"Lindrow"}; // before the face and the pedal: emptied again after them
    tolvane::test::ScopedEnvironment noUpdates{"TOLVANE_NO_UPDATE_CHECK", "1"};

    void TearDown() override { face.reset(); }
    LindrowAudioProcessorEditor& open()
    {
        face.reset();
        pedal = tolvane::test::pedal_run::makeProcessor<LindrowAudioProcessor>(
            juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), false, kRate, 64);
        face = std::make_unique<LindrowAudioProcessorEditor>(*pedal);
        face->tick();
        return *face;
    }
    void reopen()
    {
        face.reset();
        face = std::make_unique<LindrowAudioProcessorEditor>(*pedal);
        face->tick();
    }
    void set(const char* id, float plain) { tolvane::test::pedal_run::setParam(pedal->apvts, id, plain); }
    float param(const char* id) const { return pedal->apvts.getRawParameterValue(id)->load(); }

    /** `seconds` of a 330 Hz sine at `amplitude` (0: silence) through the processor. */
    void feed(double seconds, float amplitude)
    {
        std::vector<float> x(static_cast<std::size_t>(seconds * kRate));
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * 330.0 * double(fed + i) / kRate));
        fed += x.size();
        tolvane::test::pedal_run::run(*pedal, x, x, 64);
    }
    /** Silence block by block until an answer starts. */
    bool untilAnswer()
    {
        const int before = pedal->readings().answerCount.load();
        for (int b = 0; b < 3000; ++b)
        {
            feed(64.0 / kRate, 0.0f);
            if (pedal->readings().answerCount.load() != before)
                return true;
        }
        return false;
    }

    juce::File olderFile() const { return presets.folder().getChildFile("UserPresets.xml"); }
    juce::File v2File() const { return presets.folder().getChildFile("UserPresets.v2.xml"); }
    void writeOlder(const juce::String& rootAttributes, const juce::String& entries)
    {
        ASSERT_TRUE(presets.folder().createDirectory());
        ASSERT_TRUE(tolvane::test::writeOlderPresets(olderFile(), "LindrowUserPresets", rootAttributes, entries));
    }
    int idOf(const juce::String& name) const { return tolvane::test::presetItemId(face->presetBox, name); }
    /** Pictures at scales 1 and 2 of the face as it stands, without a tick. */
    void pictures(const juce::String& name)
    {
        face->repaint();
        for (const int scale : {1, 2})
        {
            const auto image = face->renderSnapshot(static_cast<float>(scale));
            EXPECT_EQ(image.getWidth(), 380 * scale);
            EXPECT_EQ(image.getHeight(), 752 * scale);
            tolvane::test::writeTestPng("lindrow", image, name + "@" + juce::String(scale) + "x.png");
        }
    }

    std::size_t fed = 0;
    std::unique_ptr<LindrowAudioProcessor> pedal;
    std::unique_ptr<LindrowAudioProcessorEditor> face;
};

TEST(LindrowEmblem, PathPrefixFollowsTheLength)
{
    juce::Path p;
    p.startNewSubPath(0.0f, 0.0f);
    p.lineTo(100.0f, 0.0f);
    p.lineTo(100.0f, 50.0f);
    juce::Point<float> head{-1.0f, -1.0f};
    EXPECT_TRUE(lindrow_ui::pathPrefix(p, 0.0f, head).isEmpty());
    EXPECT_EQ(head, juce::Point<float>(-1.0f, -1.0f)) << "the head stays where it was";

    lindrow_ui::pathPrefix(p, 0.5f, head);
    EXPECT_NEAR(head.x, 75.0f, 1e-3f);
    EXPECT_NEAR(head.y, 0.0f, 1e-3f);

    for (const float whole : {1.0f, 1.7f})
    {
        const auto all = lindrow_ui::pathPrefix(p, whole, head);
        EXPECT_NEAR(head.x, 100.0f, 1e-3f) << whole;
        EXPECT_NEAR(head.y, 50.0f, 1e-3f) << whole;
        EXPECT_NEAR(all.getBounds().getHeight(), 50.0f, 1e-3f);
    }
}

TEST(LindrowEmblem, ReadoutsAndRepaintRule)
{
    EXPECT_EQ(lindrow_ui::readout(0.125f), "12");
    EXPECT_EQ(lindrow_ui::readout(0.375f), "38");
    EXPECT_EQ(lindrow_ui::readout(1.0f), "100");

    EXPECT_FALSE(lindrow_ui::movedSincePainted(0.5f, 0.50005f, 0.01f));
    EXPECT_TRUE(lindrow_ui::movedSincePainted(0.5f, 0.5002f, 0.01f));
    EXPECT_TRUE(lindrow_ui::movedSincePainted(0.01001f, 0.00999f, 0.01f)) << "across the threshold";
}

TEST_F(LindrowFace, ThePresetBarKeepsItsCaptionInsideThePlate)
{
    auto& f = open();
    // The caption ends 8 in from the plate, at 362.
    EXPECT_EQ(f.presetBarLook.barArea, tolvane::pedal::FaceChrome::kPresetPlate);
}

TEST_F(LindrowFace, ChipClicksKeepThePresetAndEachWriteIsOneGesture)
{
    auto& f = open();
    tolvane::test::checkChipRows(f, pedal->apvts,
                                 {{"speed", f.chips[0].get(), "speed", 3, false},
                                  {"tail", f.chips[1].get(), "tail", 2, false},
                                  {"echo", f.chips[2].get(), "echo", 3, false}},
                                 1);
}

TEST_F(LindrowFace, TheLampFollowsTheModeAndTheVoices)
{
    open();
    face->tick();
    EXPECT_FLOAT_EQ(face->lampLevel, 0.0f) << "idle in Gap";

    set("mode", 1.0f);
    feed(0.01, 0.0f);
    face->tick();
    EXPECT_NEAR(face->lampLevel, 0.35f, 1e-6f) << "aims at 1 in Flow";
    for (int i = 0; i < 40; ++i)
        face->tick();
    EXPECT_NEAR(face->lampLevel, 1.0f, 1e-3f);

    // Back in Gap: an answer that the playing ducks dims the lamp towards 0.45.
    set("mode", 0.0f);
    feed(0.6, 0.3f);
    ASSERT_TRUE(untilAnswer());
    feed(0.05, 0.3f); // the new playing pushes the duck amount to 1; duck 0.65 does not cut the answer
    ASSERT_GT(pedal->readings().duckAmount.load(), 0.5f);
    for (int i = 0; i < 40; ++i)
        face->tick();
    EXPECT_NEAR(face->lampLevel, 0.45f, 1e-3f);
}

TEST_F(LindrowFace, CaptureProgressAndFlash)
{
    open();
    feed(0.5, 0.3f);
    for (int i = 0; i < 30; ++i)
        face->tick();
    const auto& shown = pedal->readings();
    const float fill = static_cast<float>(shown.phraseLength.load()) / static_cast<float>(shown.maxAnswerLength.load());
    EXPECT_NEAR(face->captureLevel, fill, 1e-3f);
    EXPECT_FLOAT_EQ(face->answerProgress, 0.0f);

    ASSERT_TRUE(untilAnswer());
    face->tick();
    EXPECT_FLOAT_EQ(face->answerFlash, 0.8f) << "a new answer: 1, then the tick's decay";
    for (int i = 2; i <= 24; ++i)
        face->tick();
    EXPECT_GT(face->answerFlash, 0.0f) << "0.8^24 is still shown";
    face->tick();
    EXPECT_EQ(face->answerFlash, 0.0f) << "from the 25th tick on";

    // Half way through the answer.
    int duration = 0;
    for (const auto& v : shown.voices)
        if (v.active.load() && !v.released.load())
            duration = v.duration.load();
    ASSERT_GT(duration, 0);
    const int age = [&] { for (const auto& v : shown.voices) if (v.active.load()) return v.age.load(); return 0; }();
    feed(static_cast<double>(duration / 2 - age) / kRate, 0.0f);
    face->tick();
    EXPECT_NEAR(face->answerProgress, 0.5f, 0.01f);

    // Bypassed: capture and progress go to 0, and a new answer does not flash.
    set("bypass", 1.0f);
    for (int i = 0; i < 60; ++i)
        face->tick();
    EXPECT_FLOAT_EQ(face->answerProgress, 0.0f);
    EXPECT_LT(face->captureLevel, 1e-3f);
    set("bypass", 0.0f);
    feed(0.4, 0.3f);
    set("bypass", 1.0f);
    face->tick();
    set("bypass", 0.0f);
    ASSERT_TRUE(untilAnswer());
    set("bypass", 1.0f);
    face->tick();
    EXPECT_EQ(face->answerFlash, 0.0f);
}

/** The areas a tick asked for, leaving out empty ones (which repaint nothing). */
std::vector<juce::Rectangle<int>> asked(const tolvane::pedal::RepaintPlan& plan)
{
    std::vector<juce::Rectangle<int>> areas;
    for (const auto& a : plan.areas)
        if (!a.isEmpty())
            areas.push_back(a);
    return areas;
}

TEST_F(LindrowFace, TicksRepaintTheEmblemAndTheLampOrTheWholeFace)
{
    open();
    face->tick();
    EXPECT_TRUE(asked(face->lastRepaint()).empty()) << "nothing moves while idle";
    EXPECT_FALSE(face->lastRepaint().whole);

    set("mode", 1.0f);
    feed(0.01, 0.0f);
    face->tick();
    EXPECT_TRUE(face->lastRepaint().whole) << "a parameter changed";
    face->tick();
    EXPECT_FALSE(face->lastRepaint().whole);
    const auto areas = asked(face->lastRepaint());
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_EQ(areas[0], lindrow_ui::kEmblemArea);
    EXPECT_EQ(areas[1], lindrow_ui::kAnswerLampArea);
}

TEST_F(LindrowFace, TheModeFootFlipsTheModeAndChipsKeepThePreset)
{
    open();
    EXPECT_EQ(face->presetBox.getSelectedId(), 1) << "the defaults are \"Botta e Risposta\"";
    EXPECT_EQ(face->modeFoot.order, tolvane::widgets::FootSwitch::HookOrder::hookFirst);
    face->modeFoot.onPress();
    EXPECT_EQ(param("mode"), 1.0f);
    face->modeFoot.onPress();
    EXPECT_EQ(param("mode"), 0.0f);
    EXPECT_FALSE(face->modeFoot.getClickingTogglesState());

    // A click on a chip sets its parameter; the box keeps the preset, since choices are no part of one.
    for (const auto& chip : face->chips)
        ASSERT_NE(chip, nullptr);
    const auto click = [](tolvane::widgets::SegChip& row, float x)
    { row.mouseDown(tolvane::test::mouseAt(row, {x, 12.0f})); };
    EXPECT_EQ(face->chips[2]->getBounds(), juce::Rectangle<int>(245, 296, 96, 24));
    click(*face->chips[2], 90.0f);
    EXPECT_EQ(param("echo"), 2.0f);
    click(*face->chips[0], 40.0f);
    EXPECT_EQ(param("speed"), 1.0f);
    click(*face->chips[1], 77.0f);
    EXPECT_EQ(param("tail"), 1.0f) << "the tail row has two chips";
    face->tick();
    EXPECT_EQ(face->presetBox.getSelectedId(), 1);
    EXPECT_EQ(face->chips[2]->labels(), (std::vector<juce::String>{"OFF", "ECHO", "PALIN"}));

    // A program from the host moves the chips with the parameter.
    set("tail", 0.0f);
    EXPECT_EQ(face->chips[1]->selected(), 0);
}

TEST_F(LindrowFace, AnOlderPresetsFileIsHalvedOnceIntoTheV2File)
{
    writeOlder("", "<preset name=\"Old\" listen=\"0.4\" answer=\"0.6\" swell=\"0.3\" space=\"0.5\" duck=\"0.7\" "
                   "mix=\"0.5\" mode=\"1\"/><preset name=\"NoMix\"/>");
    const auto olderText = olderFile().loadFileAsString();
    open();
    ASSERT_TRUE(v2File().existsAsFile());
    EXPECT_EQ(olderFile().loadFileAsString(), olderText) << "the older file is left untouched";
    const auto doc = juce::parseXML(v2File());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->getTagName(), "LindrowUserPresets");
    EXPECT_EQ(doc->getStringAttribute("mixLawV2"), "2");

    ASSERT_EQ(idOf("Old"), PresetBar::kUserBase);
    face->presetBox.setSelectedId(idOf("Old"), juce::sendNotificationSync);
    EXPECT_NEAR(param("mix"), 0.25f, 1.0e-4f) << "0.5 on the earlier law is 0.25 now";
    EXPECT_NEAR(param("answer"), 0.6f, 1.0e-4f);
    EXPECT_EQ(param("mode"), 0.0f) << "a preset never sets the mode";
    face->presetBox.setSelectedId(idOf("NoMix"), juce::sendNotificationSync);
    EXPECT_NEAR(param("mix"), 0.25f, 1.0e-4f);
    EXPECT_NEAR(param("listen"), 0.5f, 1.0e-4f) << "absent knobs read 0.5";

    // Once the v2 file exists the older one is never read again.
    writeOlder("", "<preset name=\"Newer\" mix=\"0.5\"/>");
    const auto v2Text = v2File().loadFileAsString();
    reopen();
    EXPECT_EQ(v2File().loadFileAsString(), v2Text);
    EXPECT_EQ(idOf("Newer"), 0);
}

TEST_F(LindrowFace, AMarkedOlderFileIsCopiedUnhalved)
{
    writeOlder(" mixLawV2=\"1\"", "<preset name=\"Kept\" mix=\"0.5\"/>");
    open();
    face->presetBox.setSelectedId(idOf("Kept"), juce::sendNotificationSync);
    EXPECT_NEAR(param("mix"), 0.5f, 1.0e-4f);
}

TEST_F(LindrowFace, AnUnreadableOlderFileIsTriedAgainNextTime)
{
    ASSERT_TRUE(presets.folder().createDirectory());
    ASSERT_TRUE(olderFile().replaceWithText("<LindrowUserPresets><preset name=\"Half"));
    open();
    EXPECT_FALSE(v2File().exists());
    writeOlder("", "<preset name=\"Later\" mix=\"0.5\"/>");
    reopen();
    EXPECT_TRUE(v2File().existsAsFile());
    EXPECT_EQ(idOf("Later"), PresetBar::kUserBase);
}

TEST_F(LindrowFace, ASavedPresetSurvivesARestart)
{
    open();
    set("mix", 0.42f);
    set("space", 0.8f);
    set("echo", 2.0f);
    face->bar.saveUserPreset("Mine");
    ASSERT_TRUE(v2File().existsAsFile());
    const auto doc = juce::parseXML(v2File());
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(doc->getChildByName("preset"), nullptr);
    EXPECT_FALSE(doc->getChildByName("preset")->hasAttribute("echo")) << "six knobs only";

    face.reset();
    pedal.reset();
    open();
    const int mine = idOf("Mine");
    ASSERT_EQ(mine, PresetBar::kUserBase);
    EXPECT_EQ(face->presetBox.getSelectedId(), 1) << "the defaults match the first factory row";
    face->presetBox.setSelectedId(mine, juce::sendNotificationSync);
    EXPECT_NEAR(param("mix"), 0.42f, 1.0e-4f);
    EXPECT_NEAR(param("space"), 0.8f, 1.0e-4f);
    EXPECT_EQ(param("echo"), 0.0f);
}

TEST_F(LindrowFace, AnUnwritablePresetsFileIsAnsweredByOneAlert)
{
    // The file becomes a folder: nothing can write there, not even the superuser the suites may run as (a
    // read-only mode would not stop it).
    open();
    face->bar.saveUserPreset("First");
    ASSERT_TRUE(v2File().existsAsFile());
    ASSERT_TRUE(v2File().deleteFile());
    ASSERT_TRUE(v2File().getChildFile("inside").create());
    face->bar.saveUserPreset("Second");
    tolvane::test::runMessagesFor(50);
    std::vector<juce::AlertWindow*> alerts;
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* a = dynamic_cast<juce::AlertWindow*>(juce::TopLevelWindow::getTopLevelWindow(i)))
            alerts.push_back(a);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->getName(), "Presets not saved");
    EXPECT_EQ(face->presets.failedFile(), v2File()) << "the file the alert names";
    tolvane::test::writeTestPng("lindrow", alerts[0]->createComponentSnapshot(alerts[0]->getLocalBounds(), true, 2.0f),
                                "unwritable-alert@2x.png");
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    tolvane::test::runMessagesFor(50);
    EXPECT_EQ(idOf("Second"), 0) << "the list shows what the file holds";
}

TEST_F(LindrowFace, Pictures)
{
    open();
    pictures("idle-gap");

    feed(0.8, 0.3f);
    for (int i = 0; i < 20; ++i)
        face->tick();
    pictures("capturing");

    ASSERT_TRUE(untilAnswer());
    const auto& shown = pedal->readings();
    int duration = 0;
    for (const auto& v : shown.voices)
        if (v.active.load())
            duration = v.duration.load();
    feed(static_cast<double>(duration / 2) / kRate, 0.0f);
    face->tick();
    pictures("answer-half-flash");

    set("mode", 1.0f);
    feed(0.3, 0.3f);
    for (int i = 0; i < 20; ++i)
        face->tick();
    pictures("flow");

    set("bypass", 1.0f);
    face->tick();
    pictures("bypassed");
    set("bypass", 0.0f);
    set("mode", 0.0f);
    face->tick();

    face->bar.saveUserPreset("My Answer");
    ASSERT_TRUE(tolvane::test::openPresetsMenuOver(*face));
    for (const int scale : {1, 2})
        tolvane::test::writeTestPng("lindrow", face->renderSnapshot(static_cast<float>(scale)),
                                    "presets-menu@" + juce::String(scale) + "x.png");
    juce::PopupMenu::dismissAllActiveMenus();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
}

} // namespace
