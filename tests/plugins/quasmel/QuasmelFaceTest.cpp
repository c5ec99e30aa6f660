// Quasmel's face on the real processor: tap tempo through the tap switch's clock, the host tempo taking over,
// the dimming at mix zero, a user preset through the real file across a restart, and pictures to look at.
#include "plugins/quasmel/PluginEditor.h"
#include "tests/framework/common/TestHelpers.h"
#include "tests/pedal/PresetBoxes.h"
#include "tests/pedal/PedalRun.h"
#include "tests/pedal/PresetsFolder.h"
#include "tests/support/PngOut.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

namespace
{
using quasmel::QuasmelAudioProcessor;
using quasmel_ui::QuasmelAudioProcessorEditor;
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

class QuasmelFace : public ::testing::Test
{
protected:
    tolvane::test::PresetsFolder presets{"Quasmel"};
    tolvane::test::ScopedEnvironment noUpdates{"TOLVANE_NO_UPDATE_CHECK", "1"};

    void TearDown() override { face.reset(); }
    QuasmelAudioProcessorEditor& open()
    {
        face.reset();
        pedal = tolvane::test::pedal_run::makeProcessor<QuasmelAudioProcessor>(
            juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), false, 48000.0, 64);
        face = std::make_unique<QuasmelAudioProcessorEditor>(*pedal);
        face->clock = [this] { return now; };
        face->tick();
        return *face;
    }
    void set(const char* id, float plain) { tolvane::test::pedal_run::setParam(pedal->apvts, id, plain); }
    float param(const char* id) const { return pedal->apvts.getRawParameterValue(id)->load(); }
    void press()
    {
        face->tempoFoot.onPress();
    }
    int idOf(const juce::String& name) const { return tolvane::test::presetItemId(face->presetBox, name); }
    void pictures(const juce::String& name)
    {
        face->repaint();
        for (const int scale : {1, 2})
        {
            const auto image = face->renderSnapshot(static_cast<float>(scale));
            EXPECT_EQ(image.getWidth(), 380 * scale);
            EXPECT_EQ(image.getHeight(), 752 * scale);
            tolvane::test::writeTestPng("quasmel", image, name + "@" + juce::String(scale) + "x.png");
        }
    }

    double now = 10000.0;
    std::unique_ptr<QuasmelAudioProcessor> pedal;
    std::unique_ptr<QuasmelAudioProcessorEditor> face;
};
} // namespace

TEST_F(QuasmelFace, TapsThroughTheSwitchSetTheTempoUnlessTheHostGivesIt)
{
    open();
    press();
    EXPECT_EQ(param("tempo"), 100.0f) << "one tap sets nothing";
    now += 500.0;
    press();
    EXPECT_EQ(param("tempo"), 120.0f);
    now += 700.0;
    press();
    EXPECT_EQ(param("tempo"), 100.0f) << "500 and 700 ms averaged";
    now += 2500.0;
    press();
    EXPECT_EQ(param("tempo"), 100.0f) << "a long pause restarts";
    now += 200.0;
    press();
    EXPECT_EQ(param("tempo"), 240.0f);

    HostTempo host;
    pedal->setPlayHead(&host);
    tolvane::test::pedal_run::run(*pedal, std::vector<float>(64), std::vector<float>(64), 64, false);
    ASSERT_TRUE(pedal->hostTempo());
    face->tick();
    EXPECT_NEAR(face->tempoFoot.getAlpha(), 0.4f, 0.01f);
    EXPECT_TRUE((face->dimmedMask() >> 6) & 1u);
    now += 500.0;
    press();
    now += 500.0;
    press();
    EXPECT_EQ(param("tempo"), 240.0f);
    pedal->setPlayHead(nullptr);
}

TEST_F(QuasmelFace, TheWetControlsDimAtMixZero)
{
    open();
    set("mix", 0.006f);
    face->tick();
    EXPECT_EQ(face->dimmedMask(), 0u);
    set("mix", 0.005f);
    face->tick();
    EXPECT_EQ(face->dimmedMask(), 0b011011u) << "BED, BURN, SMOKE, STOKE dim; DRY and MIX stay";
}

TEST_F(QuasmelFace, TypedEntryShowsBedRawAndMixAsPerCent)
{
    open();
    set("bed", 3.0f);
    EXPECT_EQ(face->knobs[0].entryText(), "3");
    EXPECT_EQ(face->knobs[5].entryText(), "40");
}

TEST_F(QuasmelFace, ASavedPresetSurvivesARestart)
{
    open();
    set("bed", 5.0f);
    set("mix", 0.42f);
    set("weight", 2.0f);
    set("tempo", 150.0f);
    face->bar.saveUserPreset("Mine");
    ASSERT_TRUE(presets.folder().getChildFile("UserPresets.xml").existsAsFile());

    face.reset();
    pedal.reset();
    open();
    const int mine = idOf("Mine");
    ASSERT_EQ(mine, PresetBar::kUserBase);
    face->presetBox.setSelectedId(mine, juce::sendNotificationSync);
    EXPECT_EQ(param("bed"), 5.0f);
    EXPECT_NEAR(param("mix"), 0.42f, 1.0e-4f);
    EXPECT_EQ(param("weight"), 2.0f);
    EXPECT_EQ(param("tempo"), 100.0f) << "the tempo is not part of a preset";
}

TEST_F(QuasmelFace, BurnDryAndSmokeAreStoredAsSettleErodeAndBlur)
{
    ASSERT_TRUE(presets.folder().createDirectory());
    const auto file = presets.folder().getChildFile("UserPresets.xml");
    ASSERT_TRUE(file.replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<QuasmelUserPresets><preset "
                                     "name=\"Kept\" settle=\"0.21\" erode=\"0.62\" blur=\"0.83\"/></QuasmelUserPresets>"));
    open();
    face->presetBox.setSelectedId(idOf("Kept"), juce::sendNotificationSync);
    EXPECT_NEAR(param("burnw"), 0.21f, 1e-6f);
    EXPECT_NEAR(param("dryburn"), 0.62f, 1e-6f);
    EXPECT_NEAR(param("wash"), 0.83f, 1e-6f);

    face->bar.saveUserPreset("Again");
    const auto text = file.loadFileAsString();
    for (const char* attribute : {"settle=", "erode=", "blur="})
        EXPECT_TRUE(text.contains(attribute)) << attribute << " in " << text;
    for (const char* id : {"burnw=", "dryburn=", "wash="})
        EXPECT_FALSE(text.contains(id)) << id << " in " << text;
}

TEST_F(QuasmelFace, APresetWithOnlyANameReadsTheFallbacks)
{
    ASSERT_TRUE(presets.folder().createDirectory());
    ASSERT_TRUE(presets.folder().getChildFile("UserPresets.xml").replaceWithText(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<QuasmelUserPresets><preset name=\"Bare\"/></QuasmelUserPresets>"));
    open();
    const int bare = idOf("Bare");
    ASSERT_EQ(bare, PresetBar::kUserBase);
    face->presetBox.setSelectedId(bare, juce::sendNotificationSync);
    EXPECT_EQ(param("bed"), 3.0f);
    for (const char* id : {"burnw", "dryburn", "wash", "feed", "mix"})
        EXPECT_NEAR(param(id), 0.5f, 1e-6f) << id;
    EXPECT_EQ(param("shift"), 1.0f) << "HOLD";
    EXPECT_EQ(param("weight"), 1.0f) << "FIRE";
    EXPECT_EQ(param("duck"), 1.0f) << "SOFT";

    // Saved again, BED is written as a whole number.
    face->bar.saveUserPreset("Again");
    const auto xml = juce::parseXML(presets.folder().getChildFile("UserPresets.xml"));
    ASSERT_NE(xml, nullptr);
    bool found = false;
    for (auto* e : xml->getChildIterator())
        if (e->getStringAttribute("name") == "Again")
        {
            found = true;
            EXPECT_EQ(e->getStringAttribute("bed"), "3");
        }
    EXPECT_TRUE(found);
}

TEST_F(QuasmelFace, Pictures)
{
    open();
    pictures("default");
    face->meter = 1.0f;
    face->pass = 0.5f;
    face->duckGain = 1.0f;
    face->flash = 1.0f;
    pictures("heat-high-tap-lit");
    set("dryburn", 0.8f);
    face->tick();
    pictures("dry");
    HostTempo host;
    pedal->setPlayHead(&host);
    tolvane::test::pedal_run::run(*pedal, std::vector<float>(64), std::vector<float>(64), 64, false);
    face->tick();
    pictures("host-tempo");
    pedal->setPlayHead(nullptr);
    set("bypass", 1.0f);
    face->tick();
    pictures("bypassed");
}

// The same taps on the face's own clock, the steady millisecond counter: two presses about 400 ms apart set a
// tempo near 150 BPM (the wait is a floor, not an exact figure, so only a band is asked for).
TEST_F(QuasmelFace, TapsOnTheRealClockSetATempoNearTheirSpacing)
{
    pedal = tolvane::test::pedal_run::makeProcessor<QuasmelAudioProcessor>(
        juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), false, 48000.0, 64);
    face = std::make_unique<QuasmelAudioProcessorEditor>(*pedal);
    face->tempoFoot.onPress();
    juce::Thread::sleep(400);
    face->tempoFoot.onPress();
    EXPECT_GT(param("tempo"), 100.0f);
    EXPECT_LE(param("tempo"), 150.5f);
}
