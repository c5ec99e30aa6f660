// Distrow's face on the real processor: the crack line and its gate gap, the sparks, presets whose trim is kept
// in dB and left out of the match (through the real file), the presets file named by the environment, and
// pictures for a person to look at.
#include "plugins/distrow/PluginEditor.h"
#include "tests/pedal/PresetBoxes.h"
#include "tests/pedal/FacePictures.h"
#include "tests/pedal/PedalRun.h"
#include "tests/pedal/PresetsFolder.h"
#include "tests/support/MouseEvents.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{
using distrow::DistrowAudioProcessor;
using distrow_ui::DistrowAudioProcessorEditor;
using tolvane::pedal::PresetBar;

TEST(DistrowCrack, TheGateCutsItsGapAndTheSparksFollowTheFuzz)
{
    struct Case
    {
        int gate;
        float from, to; // the x range left out
    };
    for (const Case& c : {Case{0, 0.0f, 0.0f}, Case{1, 186.28f, 236.28f}, Case{2, 198.28f, 224.28f}})
    {
        const auto line = distrow_ui::crackLine(c.gate);
        EXPECT_EQ(line.points.front().x, 88.0f);
        EXPECT_EQ(line.points.back().x, 272.0f);
        for (std::size_t i = 0; i < line.points.size(); ++i)
        {
            const float x = line.points[i].x;
            const bool inGap = c.gate != 0 && x > c.from && x < c.to;
            EXPECT_EQ(line.kept(i), !inGap) << c.gate << " at " << x;
            EXPECT_GE(line.points[i].y, 143.0f);
            EXPECT_LE(line.points[i].y, 157.0f);
        }
    }
    const auto off = distrow_ui::crackLine(0);
    EXPECT_EQ(distrow_ui::sparks(off, 0.0f).size(), 4u);
    EXPECT_EQ(distrow_ui::sparkAlpha(0.0f), 41);
    EXPECT_EQ(distrow_ui::sparks(off, 1.0f).size(), 13u);
    EXPECT_EQ(distrow_ui::sparkAlpha(1.0f), 87);
    // The same settings draw the same sparks every paint.
    const auto a = distrow_ui::sparks(off, 0.5f), b = distrow_ui::sparks(off, 0.5f);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i].path.getBounds(), b[i].path.getBounds());
}

class DistrowFace : public ::testing::Test
{
protected:
    tolvane::test::PresetsFolder presets{"Distrow"}; // before the face and the pedal: emptied again after them
    void TearDown() override { face.reset(); }
    DistrowAudioProcessorEditor& open()
    {
        face.reset();
        pedal = tolvane::test::pedal_run::makeProcessor<DistrowAudioProcessor>(
            juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), false, 48000.0, 256);
        face = std::make_unique<DistrowAudioProcessorEditor>(*pedal);
        return *face;
    }
    void reopen()
    {
        face.reset();
        face = std::make_unique<DistrowAudioProcessorEditor>(*pedal);
    }
    void set(const char* id, float plain) { tolvane::test::pedal_run::setParam(pedal->apvts, id, plain); }
    float param(const char* id) const { return pedal->apvts.getRawParameterValue(id)->load(); }
    juce::File presetsFile() const { return presets.folder().getChildFile("UserPresets.xml"); }
    void writePresets(const juce::File& file, const juce::String& entries)
    {
        ASSERT_TRUE(file.getParentDirectory().createDirectory());
        ASSERT_TRUE(file.replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DistrowUserPresets>" +
                                         entries + "</DistrowUserPresets>"));
    }
    int idOf(const juce::String& name) const { return tolvane::test::presetItemId(face->presetBox, name); }
    void pictures(const juce::String& name) { tolvane::test::writeFacePictures(*face, "distrow", name, 752); }

    std::unique_ptr<DistrowAudioProcessor> pedal;
    std::unique_ptr<DistrowAudioProcessorEditor> face;
};

const juce::String kHeavy = "<preset name=\"Heavy\" fuzz=\"0.9\" tone=\"0.4\" high=\"0.5\" body=\"0.6\" level=\"0.3\" "
                            "tight=\"0.2\" diode=\"2\" pad=\"0\" ghost=\"2\" gate=\"2\" trim=\"-6.5\"/>";

TEST_F(DistrowFace, AUserPresetAppliesItsTrimInDecibelsAndMatchesWhateverTheTrim)
{
    writePresets(presetsFile(), kHeavy);
    open();
    const int heavy = idOf("Heavy");
    ASSERT_EQ(heavy, PresetBar::kUserBase);
    face->presetBox.setSelectedId(heavy, juce::sendNotificationSync);
    EXPECT_NEAR(param("trim"), -6.5f, 1e-5f);
    EXPECT_NEAR(param("fuzz"), 0.9f, 1e-6f);
    EXPECT_EQ(param("gate"), 2.0f);
    EXPECT_EQ(face->selectors[3].selected, 2) << "the selectors follow at once";
    EXPECT_EQ(face->selectors[0].selected, 2);

    // Another trim: the face opens on the preset all the same.
    set("trim", 3.0f);
    reopen();
    EXPECT_EQ(face->presetBox.getSelectedId(), heavy);
    // Another knob: it does not.
    set("fuzz", 0.5f);
    reopen();
    EXPECT_EQ(face->presetBox.getSelectedId(), PresetBar::kManualId);
}

TEST_F(DistrowFace, ASavedPresetIsFoundAgainByANewFaceWithItsTrim)
{
    open();
    set("fuzz", 0.77f);
    set("trim", -2.5f);
    face->bar.saveUserPreset("Mine");
    ASSERT_TRUE(presetsFile().existsAsFile());
    EXPECT_TRUE(presetsFile().loadFileAsString().contains("trim=\"-2.5\""));
    set("fuzz", 0.2f);
    set("trim", 0.0f);
    reopen();
    const int mine = idOf("Mine");
    ASSERT_GE(mine, PresetBar::kUserBase);
    face->presetBox.setSelectedId(mine, juce::sendNotificationSync);
    EXPECT_NEAR(param("fuzz"), 0.77f, 1e-6f);
    EXPECT_NEAR(param("trim"), -2.5f, 1e-5f);
}

TEST_F(DistrowFace, ThePresetsFileNamedByTheEnvironmentMustBeAbsolute)
{
    const juce::File elsewhere = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                     .getChildFile("distrow-presets-" + juce::String(juce::Time::currentTimeMillis()));
    const juce::File named = elsewhere.getChildFile("Mine.xml");
    writePresets(named, kHeavy);
    {
        tolvane::test::ScopedEnvironment env("TOLVANE_USER_PRESETS_FILE", named.getFullPathName().toStdString());
        open();
        EXPECT_EQ(idOf("Heavy"), PresetBar::kUserBase) << "an absolute path is read";
    }
    {
        tolvane::test::ScopedEnvironment env("TOLVANE_USER_PRESETS_FILE", "relative/Mine.xml");
        // The refusal is said on standard error, in one line.
        std::fflush(stderr);
        testing::internal::CaptureStderr();
        open();
        std::fflush(stderr);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(idOf("Heavy"), 0) << "a relative path is not: the usual file is used";
        EXPECT_NE(said.find("TOLVANE_USER_PRESETS_FILE is not an absolute path"), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
    }
    elsewhere.deleteRecursively();
}

TEST_F(DistrowFace, ASelectorClickedPastItsEndPicksTheLastSegmentAndTheBypassedStripRests)
{
    open();
    auto& gate = face->selectors[3];
    set("gate", 0.0f);
    face->tick();
    gate.mouseDown(tolvane::test::mouseAt(gate, {gate.getWidth() + 5.0f, 10.0f}));
    EXPECT_EQ(param("gate"), 2.0f);
    EXPECT_EQ(face->presetBox.getSelectedId(), PresetBar::kManualId);

    // Running, an idle tick repaints the crack line's strip and moves its glow; bypassed, nothing moves.
    face->tick();
    const float phase = face->animPhase;
    face->tick();
    EXPECT_NEAR(face->animPhase, phase + 0.006f, 1e-6f);
    set("bypass", 1.0f);
    face->tick();
    const float still = face->animPhase;
    face->tick();
    face->tick();
    EXPECT_EQ(face->animPhase, still);
}

TEST_F(DistrowFace, Pictures)
{
    open();
    pictures("default");
    set("gate", 2.0f);
    pictures("gate-tight");
    set("gate", 1.0f);
    set("fuzz", 1.0f);
    pictures("fuzz-1");
    set("bypass", 1.0f);
    pictures("bypassed");
}

} // namespace
