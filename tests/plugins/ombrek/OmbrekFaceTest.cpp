// Ombrek's face on the real processor: tap tempo, the dimming of controls that do nothing, the bed's repaints,
// the faded SPLIT chip on a mono output, the card tray's colours, the v2 presets file and its one-time migration
// (through the real file), and pictures for a person to look at.
#include "plugins/ombrek/PluginEditor.h"
#include "tests/pedal/ChipRowChecks.h"
#include "tests/framework/common/TestHelpers.h"
#include "tests/pedal/PresetBoxes.h"
#include "tests/pedal/FacePictures.h"
#include "tests/pedal/PedalRun.h"
#include "tests/pedal/PresetsFolder.h"
#include "tests/pedal/TempoTaps.h"
#include "tests/support/PngOut.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

namespace
{
using ombrek::OmbrekAudioProcessor;
using ombrek_ui::OmbrekAudioProcessorEditor;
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

class OmbrekFace : public ::testing::Test
{
protected:
    tolvane::test::PresetsFolder presets{"Ombrek"}; // before the face and the pedal: emptied again after them
    tolvane::test::ScopedEnvironment noUpdates{"TOLVANE_NO_UPDATE_CHECK", "1"};

    void TearDown() override { face.reset(); }
    OmbrekAudioProcessorEditor& open(const juce::AudioChannelSet& out = juce::AudioChannelSet::stereo())
    {
        face.reset();
        pedal = tolvane::test::pedal_run::makeProcessor<OmbrekAudioProcessor>(out, out, false, 48000.0, 64);
        face = std::make_unique<OmbrekAudioProcessorEditor>(*pedal);
        face->tick();
        return *face;
    }
    void reopen()
    {
        face.reset();
        face = std::make_unique<OmbrekAudioProcessorEditor>(*pedal);
        face->tick();
    }
    void set(const char* id, float plain) { tolvane::test::pedal_run::setParam(pedal->apvts, id, plain); }
    float param(const char* id) const { return pedal->apvts.getRawParameterValue(id)->load(); }
    juce::File olderFile() const { return presets.folder().getChildFile("UserPresets.xml"); }
    juce::File v2File() const { return presets.folder().getChildFile("UserPresets.v2.xml"); }
    void writeOlder(const juce::String& rootAttributes, const juce::String& entries)
    {
        ASSERT_TRUE(presets.folder().createDirectory());
        ASSERT_TRUE(tolvane::test::writeOlderPresets(olderFile(), "OmbrekUserPresets", rootAttributes, entries));
    }
    int idOf(const juce::String& name) const { return tolvane::test::presetItemId(face->presetBox, name); }
    /** Pictures at scales 1 and 2 of the face as it stands, without a tick (which would take the processor's
        published values over the ones a test set). */
    void pictures(const juce::String& name)
    {
        face->repaint();
        for (const int scale : {1, 2})
        {
            const auto image = face->renderSnapshot(static_cast<float>(scale));
            EXPECT_EQ(image.getWidth(), 380 * scale);
            EXPECT_EQ(image.getHeight(), 752 * scale);
            tolvane::test::writeTestPng("ombrek", image, name + "@" + juce::String(scale) + "x.png");
        }
    }

    std::unique_ptr<OmbrekAudioProcessor> pedal;
    std::unique_ptr<OmbrekAudioProcessorEditor> face;
};

TEST(OmbrekTapTempo, IntervalsBecomeATempoWithinItsLimits)
{
    struct Case
    {
        std::vector<double> taps;
        std::optional<double> last;
    };
    const std::vector<Case> cases{
        {{0.0, 500.0}, 120.0},           // 500 ms apart: 120 BPM
        {{0.0, 200.0}, 240.0},           // 200 ms: 300, limited to 240
        {{0.0, 2000.0}, 40.0},           // exactly 2000 ms: 30, limited to 40
        {{0.0, 500.0, 2600.0}, {}},      // over 2000 ms: a new run, nothing set
        {{0.0, 500.0, 1500.0}, 80.0},    // 500 and 1000 averaged half and half: 750 ms
        {{0.0, 2600.0, 3100.0}, 120.0},  // the restart counts as the first tap
    };
    for (const auto& c : cases)
    {
        tolvane::pedal::TapTempo tap;
        std::optional<double> last;
        for (const double t : c.taps)
            last = tap.tap(t + 1000.0);
        EXPECT_EQ(last.has_value(), c.last.has_value()) << c.taps.back();
        if (last && c.last)
        {
            EXPECT_DOUBLE_EQ(*last, *c.last) << c.taps.back();
        }
    }
}

TEST_F(OmbrekFace, TapsSetTheTempoUnlessTheHostGivesIt)
{
    open();
    face->tapAt(10000.0);
    EXPECT_EQ(param("tempo"), 100.0f) << "one tap sets nothing";
    face->tapAt(10500.0);
    EXPECT_EQ(param("tempo"), 120.0f);
    face->tapAt(13000.0);
    EXPECT_EQ(param("tempo"), 120.0f) << "a long pause restarts";
    face->tapAt(13200.0);
    EXPECT_EQ(param("tempo"), 240.0f);

    // The host's tempo wins: taps do nothing and the switch shows at 0.4.
    HostTempo host;
    pedal->setPlayHead(&host);
    tolvane::test::pedal_run::run(*pedal, std::vector<float>(64), std::vector<float>(64), 64);
    ASSERT_TRUE(pedal->readings().hostTempo.load());
    face->tick();
    EXPECT_NEAR(face->tapSwitch.getAlpha(), 0.4f, 0.01f);
    face->tapAt(20000.0);
    face->tapAt(20500.0);
    EXPECT_EQ(param("tempo"), 240.0f);
    pedal->setPlayHead(nullptr);
}

// The same taps through the tap switch on the face's own clock.
TEST_F(OmbrekFace, TapsOnTheRealClockSetATempoNearTheirSpacing)
{
    open();
    tolvane::test::tapTwiceOnTheRealClock(*face);
    EXPECT_GT(param("tempo"), 100.0f);
    EXPECT_LE(param("tempo"), 150.5f);
}

TEST_F(OmbrekFace, EveryChipClickShowsManualAndEachWriteIsOneGesture)
{
    auto& f = open();
    tolvane::test::checkChipRows(f, pedal->apvts,
                                 {{"shift", f.shiftChips.get(), "shift", 3, true},
                                  {"fail", f.failChips.get(), "fail", 3, true},
                                  {"duck", f.duckChips.get(), "duck", 3, true}},
                                 1);
}

TEST_F(OmbrekFace, TheUpdateChipTakesItsOwnThreeColours)
{
    auto& f = open();
    EXPECT_EQ(f.chip().palette.base, ombrek_ui::col::rust3);
    EXPECT_EQ(f.chip().palette.hover, ombrek_ui::col::rust2);
    EXPECT_EQ(f.chip().palette.text, ombrek_ui::col::rust3);
}

TEST_F(OmbrekFace, ControlsThatDoNothingDim)
{
    // The mix moves on a grid of 0.0005: 0.0055 is the first value above 0.005 it can hold.
    open();
    struct Case
    {
        float mix;
        int fail;
        bool wetDim, faultDim;
    };
    for (const auto c : {Case{0.005f, 1, true, false}, Case{0.0055f, 1, false, false}, Case{0.5f, 0, false, true},
                         Case{0.0f, 0, true, true}})
    {
        set("mix", c.mix);
        set("fail", static_cast<float>(c.fail));
        face->tick();
        for (std::size_t k = 1; k < 5; ++k)
            EXPECT_NEAR(face->knobs[k].getAlpha(), c.wetDim ? 0.35f : 1.0f, 0.01f) << c.mix << " knob " << k;
        EXPECT_NEAR(face->shiftChips->getAlpha(), c.wetDim ? 0.35f : 1.0f, 0.01f);
        EXPECT_NEAR(face->duckChips->getAlpha(), c.wetDim ? 0.35f : 1.0f, 0.01f);
        EXPECT_NEAR(face->knobs[0].getAlpha(), c.faultDim ? 0.35f : 1.0f, 0.01f);
        EXPECT_EQ(face->knobs[5].getAlpha(), 1.0f) << "the mix never dims";
        EXPECT_EQ(face->failChips->getAlpha(), 1.0f);
    }
}

TEST_F(OmbrekFace, AnIdleTickRepaintsNothingAndAMovingBedOnlyItself)
{
    open();
    const auto repainted = [this]
    {
        std::vector<juce::Rectangle<int>> areas;
        for (const auto& a : face->lastRepaint().areas)
            if (!a.isEmpty())
                areas.push_back(a);
        return areas;
    };
    face->tick();
    face->tick();
    EXPECT_FALSE(face->lastRepaint().whole);
    EXPECT_TRUE(repainted().empty()) << "nothing moved";

    // Played: the beat runs on, and the bed is repainted, not the face.
    std::vector<float> note(4800);
    for (std::size_t i = 0; i < note.size(); ++i)
        note[i] = 0.3f * std::sin(0.06f * static_cast<float>(i));
    tolvane::test::pedal_run::run(*pedal, note, note, 64);
    face->tick();
    EXPECT_FALSE(face->lastRepaint().whole);
    const auto areas = repainted();
    ASSERT_FALSE(areas.empty());
    EXPECT_EQ(areas.front(), ombrek_ui::kBedDamage);
}

TEST_F(OmbrekFace, SplitIsFadedOnAMonoOutputButStillChosen)
{
    open(juce::AudioChannelSet::mono());
    EXPECT_EQ(face->failChips->dimmedIndex, 2);
    open();
    EXPECT_EQ(face->failChips->dimmedIndex, -1);
}

TEST(OmbrekCard, TrayColoursAreTheLightCards)
{
    const auto& p = ombrek_ui::kTray;
    struct Case
    {
        juce::Colour got;
        juce::uint32 want;
    };
    for (const auto c : {Case{p.lip, 0xd9ffffff}, Case{p.slotTop, 0x292b2f33}, Case{p.slotBottom, 0x142b2f33},
                         Case{p.shade, 0x38000000}, Case{p.bevelDark, 0x66000000}, Case{p.bevelLight, 0x8cffffff},
                         Case{p.dividerDark, 0x40000000}, Case{p.dividerLight, 0x99ffffff},
                         Case{p.keyShadow, 0x4c000000}, Case{p.key[0], 0xffedbb84}, Case{p.key[1], 0xffd08a3c},
                         Case{p.key[2], 0xff7d4a17}, Case{p.gloss, 0x61ffffff}, Case{p.edge, 0x73000000},
                         Case{p.lampGlow, 0x47d08a3c}, Case{p.lampCentre, 0xffe6c198}, Case{p.lamp, 0xffd08a3c},
                         Case{p.litInk, 0xff160f08}, Case{p.lampOff, 0x8c3a3c42}, Case{p.lampOffGlint, 0x80ffffff},
                         Case{p.engraveInk, 0xccffffff}, Case{p.unlitInk, 0xff7d4a17}})
        EXPECT_EQ(c.got.getARGB(), c.want) << juce::String::toHexString(static_cast<int>(c.want));

    const auto& lamp = ombrek_ui::kPowerDot;
    EXPECT_EQ(lamp.dark0.getARGB(), 0xff433a2cu);
    EXPECT_EQ(lamp.dark1.getARGB(), 0xff1c1811u);
    EXPECT_EQ(lamp.rim.getARGB(), 0xff342c21u);
}

TEST_F(OmbrekFace, PresetBarColoursComeFromItsComponents)
{
    open();
    const std::array<juce::uint32, 13> expected{0xff0a0906, 0xff100e0a, 0x1affffff, 0xbf000000, 0x8c000000,
                                                0xff3a3226, 0x59000000, 0xffe7c49d, 0xffece4d3, 0xff322b21,
                                                0x1affffff, 0xffd9d4cc, 0xffd08a3c};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(face->presetBarLook.palette[i].getARGB(), expected[i]) << "slot " << i + 1;
    EXPECT_EQ(face->presetsButton.findColour(juce::TextButton::buttonColourId).getARGB(), 0xffd08a3cu);
    EXPECT_EQ(face->presetsButton.findColour(juce::TextButton::textColourOffId).getARGB(), 0xff160f08u);
}

TEST_F(OmbrekFace, AnOlderPresetsFileIsHalvedOnceIntoTheV2File)
{
    writeOlder("", "<preset name=\"Old\" fault=\"0.4\" settle=\"0.6\" erode=\"0.3\" wash=\"0.5\" feed=\"0.7\" "
                   "mix=\"0.6\" shift=\"0\" fail=\"2\" duck=\"2\"/><preset name=\"NoMix\"/>");
    const auto olderText = olderFile().loadFileAsString();
    open();
    ASSERT_TRUE(v2File().existsAsFile());
    EXPECT_EQ(olderFile().loadFileAsString(), olderText) << "the older file is left untouched";
    const auto doc = juce::parseXML(v2File());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->getStringAttribute("mixLawV2"), "2");

    const int old = idOf("Old");
    ASSERT_EQ(old, PresetBar::kUserBase);
    face->presetBox.setSelectedId(old, juce::sendNotificationSync);
    EXPECT_NEAR(param("mix"), 0.3f, 1.0e-4f) << "0.6 on the earlier law is 0.3 now";
    EXPECT_EQ(param("fail"), 2.0f);
    face->presetBox.setSelectedId(idOf("NoMix"), juce::sendNotificationSync);
    EXPECT_NEAR(param("mix"), 0.25f, 1.0e-4f) << "an absent mix is the default";
    EXPECT_NEAR(param("fault"), 0.55f, 1.0e-4f);
    EXPECT_EQ(param("shift"), 1.0f);
    EXPECT_EQ(param("fail"), 0.0f) << "an absent fail reads NONE";
    EXPECT_EQ(param("duck"), 1.0f);

    // The second opening leaves both files alone, and the halved mix is never halved again.
    const auto v2Text = v2File().loadFileAsString();
    reopen();
    EXPECT_EQ(v2File().loadFileAsString(), v2Text);
    face->presetBox.setSelectedId(idOf("Old"), juce::sendNotificationSync);
    EXPECT_NEAR(param("mix"), 0.3f, 1.0e-4f);
}

TEST_F(OmbrekFace, AMarkedOlderFileIsCopiedUnhalvedAndValuesAreLimitedWhenApplied)
{
    writeOlder(" mixLawV2=\"1\"", "<preset name=\"Wild\" fault=\"1.5\" settle=\"0.6\" erode=\"0.3\" wash=\"0.5\" "
                                  "feed=\"0.7\" mix=\"0.6\" shift=\"7\" fail=\"1\" duck=\"0\"/>");
    open();
    face->presetBox.setSelectedId(idOf("Wild"), juce::sendNotificationSync);
    EXPECT_NEAR(param("mix"), 0.6f, 1.0e-4f);
    EXPECT_EQ(param("fault"), 1.0f);
    EXPECT_EQ(param("shift"), 2.0f) << "7 is RISE";
    EXPECT_EQ(juce::parseXML(v2File())->getStringAttribute("mixLawV2"), "2");
}

TEST_F(OmbrekFace, AnUnreadableOlderFileIsTriedAgainNextTime)
{
    ASSERT_TRUE(presets.folder().createDirectory());
    ASSERT_TRUE(olderFile().replaceWithText("<OmbrekUserPresets><preset name=\"Half"));
    open();
    EXPECT_FALSE(v2File().exists());
    writeOlder("", "<preset name=\"Later\" mix=\"0.5\"/>");
    reopen();
    EXPECT_TRUE(v2File().existsAsFile());
    EXPECT_EQ(idOf("Later"), PresetBar::kUserBase);
}

TEST_F(OmbrekFace, ASavedPresetSurvivesARestart)
{
    open();
    set("mix", 0.42f);
    set("shift", 2.0f);
    set("tempo", 150.0f);
    face->bar.saveUserPreset("Mine");
    ASSERT_TRUE(v2File().existsAsFile());
    EXPECT_FALSE(olderFile().exists());
    EXPECT_EQ(juce::parseXML(v2File())->getStringAttribute("mixLawV2"), "2");

    // A new processor and face, as after a restart.
    face.reset();
    pedal.reset();
    open();
    const int mine = idOf("Mine");
    ASSERT_EQ(mine, PresetBar::kUserBase);
    face->presetBox.setSelectedId(mine, juce::sendNotificationSync);
    EXPECT_NEAR(param("mix"), 0.42f, 1.0e-4f);
    EXPECT_EQ(param("shift"), 2.0f);
    EXPECT_EQ(param("tempo"), 100.0f) << "the tempo is not part of a preset";
}

TEST_F(OmbrekFace, OpeningMatchesFactoryRowsOnlyAndStepsFromManual)
{
    open();
    EXPECT_EQ(face->presetBox.getSelectedId(), 1) << "the defaults are \"Ombrek\"";
    pedal->setCurrentProgram(7);
    set("fail", 0.0f);
    reopen();
    EXPECT_EQ(face->presetBox.getSelectedId(), PresetBar::kManualId) << "\"Glass Rise\" with fail NONE";
    face->bar.stepPreset(1);
    tolvane::test::runMessagesFor(20);
    EXPECT_EQ(face->presetBox.getSelectedId(), 2);
}

TEST_F(OmbrekFace, Pictures)
{
    open();
    pictures("default");
    face->wetLevel = 1.0f;
    face->beatPhase = 0.5f;
    face->duckGain = 1.0f;
    face->beatPulse = 1.0f;
    pictures("bed-full-marker-half");
    face->duckGain = 0.0f;
    pictures("ducked");
    set("mix", 0.0f);
    face->tick();
    face->wetLevel = 0.0f;
    pictures("mix-off");
    set("mix", 0.25f);
    set("fail", 0.0f);
    face->tick();
    pictures("fail-none");
    set("fail", 1.0f);
    HostTempo host;
    pedal->setPlayHead(&host);
    tolvane::test::pedal_run::run(*pedal, std::vector<float>(64), std::vector<float>(64), 64);
    face->tick();
    pictures("host-tempo");
    pedal->setPlayHead(nullptr);
    set("bypass", 1.0f);
    face->tick();
    pictures("bypassed");
    open(juce::AudioChannelSet::mono());
    pictures("mono-split-faded");
}

} // namespace
