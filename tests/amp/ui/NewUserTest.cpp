// Vantrel as a new player meets it, in one program: the real processor with its face, its real library reader
// and a fresh home. A capture and a cabinet come in through the tray's import, clicks on the tray's rows load
// them, the amp sounds, and a saved preset brings the same model back after the slots were emptied.
#include "amp/ui/Face.h"
#include "tests/amp/ui/ImportWait.h"
#include "tests/support/MouseEvents.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace
{
using namespace vantrel;

using Variable = tolvane::test::ScopedEnvironment;

juce::MouseEvent clickOn(juce::Component& c, juce::Point<float> p)
{
    return tolvane::test::mouseAt(c, p, {});
}

/** Clicks the middle of the tray row of `name`; false when the tray shows no such row. */
bool clickRow(vantrel_ui::LibraryTray& tray, const std::string& name)
{
    for (int i = 0; i < (int)tray.rowItems().size(); ++i)
        if (tray.rowItems()[(size_t)i].kind == vantrel_ui::LibraryTray::Item::model &&
            tray.rowItems()[(size_t)i].entry.name == name)
        {
            tray.listBox().scrollToEnsureRowIsOnscreen(i);
            auto* row = tray.listBox().getComponentForRowNumber(i);
            if (row == nullptr)
                return false;
            row->mouseUp(clickOn(*row, {row->getWidth() * 0.5f, row->getHeight() * 0.5f}));
            return true;
        }
    return false;
}

TEST(NewUser, ImportsLoadsPlaysAndKeepsAPreset)
{
    TOLVANE_REQUIRE_TESTDATA();
    const auto models = tolvane::test::testdataDir() / "models";
    const auto home = tolvane::test::temporaryFolder();
    Variable h("HOME", home.string());
    Variable x("XDG_CONFIG_HOME", (home / ".config").string());
    Variable l("TOLVANE_VANTREL_LIBRARY", (home / "Captures").string());
    Variable p("TOLVANE_VANTREL_PRESETS", (home / "Presets.xml").string());
    Variable u("TOLVANE_NO_UPDATE_CHECK", "1");

    vantrel_ui::VantrelWithFace processor;
    constexpr int kBlock = 512;
    processor.setPlayConfigDetails(2, 2, 48000.0, kBlock);
    processor.prepareToPlay(48000.0, kBlock);
    std::unique_ptr<vantrel_ui::Face> face(dynamic_cast<vantrel_ui::Face*>(processor.createEditor()));
    ASSERT_NE(face, nullptr);
    face->setSize(1280, 760);
    auto& tray = face->libraryTray;

    // The import path of the tray's IMPORT button, for the amp and then the cabinet.
    const auto capture = juce::File((models / "BossWN-standard.nam").string());
    const auto cabinet = juce::File((models / "synthetic_cab_48k_pcm24.wav").string());
    tray.open(AmpA);
    test::importAndWait(tray, {capture});
    tray.open(CabinetA);
    test::importAndWait(tray, {cabinet});
    ASSERT_TRUE(processor.modelLibrary().resolve("BossWN-standard.nam").isNotEmpty());
    ASSERT_TRUE(processor.modelLibrary().resolve("synthetic_cab_48k_pcm24.wav").isNotEmpty());

    // Empty slots, then a click on each row.
    processor.clearSlot(AmpA);
    processor.clearSlot(CabinetA);
    tray.open(AmpA);
    ASSERT_TRUE(clickRow(tray, "BossWN-standard.nam"));
    tray.open(CabinetA);
    ASSERT_TRUE(clickRow(tray, "synthetic_cab_48k_pcm24.wav"));
    tray.close();
    EXPECT_EQ(processor.slotNames()[AmpA], "BossWN-standard.nam");
    EXPECT_EQ(processor.slotNames()[CabinetA], "synthetic_cab_48k_pcm24.wav");
    face->timerCallback();
    EXPECT_TRUE(face->plates[AmpA].title.isNotEmpty());
    EXPECT_EQ(face->plates[AmpA].title, face->state.ampName);
    EXPECT_NE(face->plates[AmpA].title, "No amp");

    // The test signal through the amp: changed, and finite.
    std::unique_ptr<juce::AudioFormatReader> reader(juce::WavAudioFormat().createReaderFor(
        new juce::FileInputStream(juce::File((tolvane::test::testdataDir() / "test_signal_48k.wav").string())), true));
    ASSERT_NE(reader, nullptr);
    juce::AudioBuffer<float> signal(2, kBlock * 40);
    reader->read(&signal, 0, signal.getNumSamples(), 0, true, true);
    juce::MidiBuffer midi;
    double difference = 0.0;
    bool finite = true;
    for (int b = 0; b < 40; ++b)
    {
        juce::AudioBuffer<float> block(2, kBlock);
        for (int c = 0; c < 2; ++c)
            block.copyFrom(c, 0, signal, c, b * kBlock, kBlock);
        processor.processBlock(block, midi);
        if (b < 30)
            continue; // the new model fades in first
        for (int i = 0; i < kBlock; ++i)
        {
            const float out = block.getSample(0, i);
            finite = finite && std::isfinite(out);
            difference += std::abs(out - signal.getSample(0, b * kBlock + i));
        }
    }
    EXPECT_TRUE(finite);
    EXPECT_GT(signal.getMagnitude(0, 30 * kBlock, 10 * kBlock), 0.01f) << "the test signal is sounding";
    EXPECT_GT(difference, 1.0);

    // A preset brings the same models back.
    face->openPresetPanel(vantrel_ui::PresetPanel::Kind::save);
    ASSERT_NE(face->presetPanel.editor, nullptr);
    face->presetPanel.editor->setText("First sound", false);
    face->presetPanel.commit();
    EXPECT_FALSE(face->presetPanel.isVisible());
    processor.clearSlot(AmpA);
    processor.clearSlot(CabinetA);
    EXPECT_TRUE(processor.slotNames()[AmpA].isEmpty());
    face->presetMenuChosen(101);
    EXPECT_EQ(processor.slotNames()[AmpA], "BossWN-standard.nam");
    EXPECT_EQ(processor.slotNames()[CabinetA], "synthetic_cab_48k_pcm24.wav");
    EXPECT_EQ(processor.currentPresetName(), "First sound");

    face->timerCallback();
    juce::String why;
    EXPECT_TRUE(tolvane::snapshot::write(
        *face, juce::File(tolvane::test::outputFolder("amp").string()).getChildFile("new-user.png"), 2.0f, &why))
        << why;
    face.reset();
    processor.releaseResources();
}

} // namespace
