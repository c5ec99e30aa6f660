// Kestrum's face on the real processor: taps and the host's tempo, the dimming of controls that do nothing,
// typed clock and knob values, the clock's captions, the v2 presets file (through the real file), the opening
// match and pictures for a person to look at.
#include "plugins/kestrum/PluginEditor.h"
#include "tests/framework/common/TestHelpers.h"
#include "tests/pedal/PresetBoxes.h"
#include "tests/pedal/PedalRun.h"
#include "tests/pedal/PresetsFolder.h"
#include "tests/support/MouseEvents.h"
#include "tests/support/PngOut.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

namespace
{
using kestrum::KestrumAudioProcessor;
using kestrum_ui::KestrumAudioProcessorEditor;
using tolvane::pedal::PresetBar;

class HostTempo final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(128.0);
        return info;
    }
};

class KestrumFace : public ::testing::Test
{
protected:
    tolvane::test::PresetsFolder presets{"Kestrum"};
    tolvane::test::ScopedEnvironment noUpdates{"TOLVANE_NO_UPDATE_CHECK", "1"};

    void TearDown() override { face.reset(); }
    KestrumAudioProcessorEditor& open()
    {
        face.reset();
        pedal = tolvane::test::pedal_run::makeProcessor<KestrumAudioProcessor>(
            juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), false, 48000.0, 64);
        face = std::make_unique<KestrumAudioProcessorEditor>(*pedal);
        face->tick();
        return *face;
    }
    void reopen()
    {
        face.reset();
        face = std::make_unique<KestrumAudioProcessorEditor>(*pedal);
        face->tick();
    }
    void set(const char* id, float plain) { tolvane::test::pedal_run::setParam(pedal->apvts, id, plain); }
    float param(const char* id) const { return pedal->apvts.getRawParameterValue(id)->load(); }
    juce::File olderFile() const { return presets.folder().getChildFile("UserPresets.xml"); }
    juce::File v2File() const { return presets.folder().getChildFile("UserPresets.v2.xml"); }
    void writeOlder(const juce::String& rootAttributes, const juce::String& entries)
    {
        ASSERT_TRUE(presets.folder().createDirectory());
        ASSERT_TRUE(tolvane::test::writeOlderPresets(olderFile(), "KestrumUserPresets", rootAttributes, entries));
    }
    int idOf(const juce::String& name) const { return tolvane::test::presetItemId(face->presetBox, name); }
    void type(std::size_t knob, const char* text)
    {
        auto& k = face->knobs[knob];
        k.mouseDoubleClick(tolvane::test::mouseAt(k, {32.0f, 32.0f}));
        ASSERT_NE(k.typedEditor, nullptr);
        k.typedEditor->setText(text);
        k.commitTyped();
    }
    void pictures(const juce::String& name)
    {
        face->repaint();
        for (const int scale : {1, 2})
        {
            const auto image = face->renderSnapshot(static_cast<float>(scale));
            EXPECT_EQ(image.getWidth(), 380 * scale);
            EXPECT_EQ(image.getHeight(), 752 * scale);
            tolvane::test::writeTestPng("kestrum", image, name + "@" + juce::String(scale) + "x.png");
        }
    }

    std::unique_ptr<KestrumAudioProcessor> pedal;
    std::unique_ptr<KestrumAudioProcessorEditor> face;
};
} // namespace

TEST(KestrumCaptions, ClockCaptionsTakeTheWholePartWithinTheTable)
{
    EXPECT_STREQ(kestrum_ui::clockCaption(6.9f), "UNISON");
    EXPECT_STREQ(kestrum_ui::clockCaption(11.0f), "+2 8VE");
    EXPECT_STREQ(kestrum_ui::clockCaption(-1.0f), "-3 8VE");
    EXPECT_STREQ(kestrum_ui::clockCaption(std::numeric_limits<float>::quiet_NaN()), "-3 8VE");
}

TEST_F(KestrumFace, TypedClockIsAnIndexAndOtherKnobsArePerCent)
{
    open();
    type(0, "7");
    EXPECT_EQ(param("clock"), 7.0f);
    type(1, "7");
    EXPECT_NEAR(param("density"), 0.07f, 1e-6f);
    EXPECT_EQ(face->presetBox.getSelectedId(), PresetBar::kManualId);
}

TEST_F(KestrumFace, TapsSetTheTempoUnlessTheHostGivesIt)
{
    open();
    face->tapAt(10000.0);
    EXPECT_EQ(param("tempo"), 100.0f) << "one tap sets nothing";
    face->tapAt(10500.0);
    EXPECT_EQ(param("tempo"), 120.0f);

    HostTempo host;
    pedal->setPlayHead(&host);
    tolvane::test::pedal_run::run(*pedal, std::vector<float>(64), std::vector<float>(64), 64);
    ASSERT_TRUE(pedal->hostTempo());
    face->tick();
    EXPECT_NEAR(face->tapSwitch.getAlpha(), 0.4f, 0.01f);
    face->tapAt(20000.0);
    face->tapAt(20500.0);
    EXPECT_EQ(param("tempo"), 120.0f);
    pedal->setPlayHead(nullptr);
}

TEST_F(KestrumFace, EverythingButTheMixDimsWhenTheMixIsOff)
{
    // The mix moves on a grid of 0.0005: 0.0055 is the first value above 0.005 it can hold.
    open();
    for (const auto& [mix, dim] : std::vector<std::pair<float, bool>>{{0.005f, true}, {0.0055f, false}, {0.0f, true}, {0.5f, false}})
    {
        set("mix", mix);
        face->tick();
        for (std::size_t k = 0; k < 5; ++k)
            EXPECT_NEAR(face->knobs[k].getAlpha(), dim ? 0.35f : 1.0f, 0.01f) << mix << " knob " << k;
        for (auto* row : {&face->playChips, &face->stackChips, &face->routeChips})
            EXPECT_NEAR(row->getAlpha(), dim ? 0.35f : 1.0f, 0.01f) << mix;
        EXPECT_EQ(face->knobs[5].getAlpha(), 1.0f);
    }
}

TEST_F(KestrumFace, TheOlderPresetsFileIsHalvedOnceIntoTheV2File)
{
    writeOlder("", "<preset name=\"Old\" clock=\"12\" density=\"0.4\" mix=\"0.5\" play=\"5\"/><preset name=\"Bare\"/>");
    const auto olderText = olderFile().loadFileAsString();
    open();
    ASSERT_TRUE(v2File().existsAsFile());
    EXPECT_EQ(olderFile().loadFileAsString(), olderText);
    face->presetBox.setSelectedId(idOf("Old"), juce::sendNotificationSync);
    EXPECT_NEAR(param("mix"), 0.25f, 1e-4f);
    EXPECT_EQ(param("clock"), 10.0f) << "clamped when applied";
    EXPECT_EQ(param("play"), 2.0f);
    face->presetBox.setSelectedId(idOf("Bare"), juce::sendNotificationSync);
    EXPECT_NEAR(param("mix"), 0.25f, 1e-4f);
    EXPECT_EQ(param("clock"), 4.0f);
    EXPECT_NEAR(param("reach"), 0.4f, 1e-4f);

    // A marked older file is copied as it stands.
    face.reset();
    ASSERT_TRUE(v2File().deleteFile());
    writeOlder(" mixLawV2=\"2\"", "<preset name=\"Kept\" mix=\"0.5\"/>");
    reopen();
    face->presetBox.setSelectedId(idOf("Kept"), juce::sendNotificationSync);
    EXPECT_NEAR(param("mix"), 0.5f, 1e-4f);
}

TEST_F(KestrumFace, ASavedPresetSurvivesARestartAndOpensOnManual)
{
    open();
    set("mix", 0.42f);
    set("clock", 9.0f);
    set("route", 1.0f);
    face->bar.saveUserPreset("Mine");
    ASSERT_TRUE(v2File().existsAsFile());
    face.reset();
    pedal.reset();
    open();
    EXPECT_EQ(face->presetBox.getSelectedId(), 1) << "the defaults are \"Kestrum\"";
    const int mine = idOf("Mine");
    ASSERT_EQ(mine, PresetBar::kUserBase);
    face->presetBox.setSelectedId(mine, juce::sendNotificationSync);
    EXPECT_NEAR(param("mix"), 0.42f, 1e-4f);
    EXPECT_EQ(param("clock"), 9.0f);
    EXPECT_EQ(param("route"), 1.0f);
    reopen();
    EXPECT_EQ(face->presetBox.getSelectedId(), PresetBar::kManualId) << "user presets are not matched at opening";
}

TEST_F(KestrumFace, StepsFromManualAndWrapsFromTheLast)
{
    open();
    set("density", 0.123f);
    reopen();
    ASSERT_EQ(face->presetBox.getSelectedId(), PresetBar::kManualId);
    face->bar.stepPreset(1);
    tolvane::test::runMessagesFor(20);
    EXPECT_EQ(face->presetBox.getSelectedId(), 2);
    face->presetBox.setSelectedId(10, juce::sendNotificationSync);
    face->bar.stepPreset(1);
    tolvane::test::runMessagesFor(20);
    EXPECT_EQ(face->presetBox.getSelectedId(), 1);
    EXPECT_EQ(face->presetBox.getText(), "Kestrum");
}

TEST_F(KestrumFace, Pictures)
{
    open();
    pictures("default");
    set("play", 1.0f);
    face->tick(); // the chips follow the parameter; the published values are set by hand after it
    face->playheads = {0.05f, 0.2f, 0.45f, 0.58f, -1.0f, -1.0f, -1.0f, -1.0f};
    face->reachFill = 0.6f;
    face->lampLevel = 1.0f;
    pictures("playheads-reach-rev");
    set("play", 0.0f);
    set("mix", 0.0f);
    face->tick();
    pictures("mix-off");
    set("mix", 0.25f);
    HostTempo host;
    pedal->setPlayHead(&host);
    tolvane::test::pedal_run::run(*pedal, std::vector<float>(64), std::vector<float>(64), 64);
    face->tick();
    pictures("host-tempo");
    pedal->setPlayHead(nullptr);
    set("bypass", 1.0f);
    face->tick();
    pictures("bypassed");
}
