// Pellwyn's face on the real processor: the knob readouts, dimming of the crossover and sweep knobs, the motif's
// phase, user presets that keep the sync switch and the division order (through the real file), and pictures
// for a person to look at.
#include "plugins/pellwyn/PluginEditor.h"
#include "tests/pedal/ChipRowChecks.h"
#include "tests/pedal/PresetBoxes.h"
#include "tests/pedal/FacePictures.h"
#include "tests/pedal/PedalRun.h"
#include "tests/pedal/PresetsFolder.h"
#include "tests/support/MouseEvents.h"

#include <gtest/gtest.h>

namespace
{
using pellwyn::PellwynAudioProcessor;
using pellwyn_ui::PellwynAudioProcessorEditor;
using tolvane::pedal::PresetBar;
using tolvane::test::mouseAt;

TEST(PellwynKnobText, RateDivisionsBlendSharesAndPerCent)
{
    struct Case
    {
        int knob;
        float value;
        bool synced;
        const char* text;
    };
    for (const auto& c : {Case{0, 0.04f, true, "1/1"}, Case{0, 1.0f, true, "1/32"}, Case{0, 0.5f, true, "1/4T"},
                          Case{0, 0.45f, true, "1/8."}, Case{0, 0.45000002f, true, "1/8."}, Case{0, 0.04f, false, "4"},
                          Case{0, 1.0f, false, "100"}, Case{2, 0.0f, false, "100/0"}, Case{2, 1.0f, true, "0/100"},
                          Case{2, 0.3f, false, "70/30"}, Case{5, 0.955f, true, "96"}})
        EXPECT_EQ(pellwyn_ui::knobValueText(c.knob, c.value, c.synced), c.text) << c.knob << " " << c.value;
}

class PellwynFace : public ::testing::Test
{
protected:
    tolvane::test::PresetsFolder presets{"Pellwyn"}; // before the face and the pedal: emptied again after them
    void TearDown() override { face.reset(); }
    PellwynAudioProcessorEditor& open(bool stereo = true, std::function<void(PellwynAudioProcessor&)> before = {})
    {
        face.reset();
        const auto buses = stereo ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono();
        pedal = tolvane::test::pedal_run::makeProcessor<PellwynAudioProcessor>(buses, buses, false, 48000.0, 256);
        if (before)
            before(*pedal);
        face = std::make_unique<PellwynAudioProcessorEditor>(*pedal);
        return *face;
    }
    static void set(PellwynAudioProcessor& p, const char* id, float plain)
    {
        tolvane::test::pedal_run::setParam(p.apvts, id, plain);
    }
    void set(const char* id, float plain) { set(*pedal, id, plain); }
    float param(const char* id) const { return pedal->apvts.getRawParameterValue(id)->load(); }

    juce::File presetsFile() const { return presets.folder().getChildFile("UserPresets.xml"); }
    void writePresets(const juce::String& entries)
    {
        ASSERT_TRUE(presets.folder().createDirectory());
        ASSERT_TRUE(presetsFile().replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<PellwynUserPresets>" +
                                                  entries + "</PellwynUserPresets>"));
    }
    int idOf(const juce::String& name) const { return tolvane::test::presetItemId(face->presetBox, name); }

    void pictures(const juce::String& name) { tolvane::test::writeFacePictures(*face, "pellwyn", name, 752); }

    std::unique_ptr<PellwynAudioProcessor> pedal;
    std::unique_ptr<PellwynAudioProcessorEditor> face;
};

// An older preset (no marker) that stored sync on, one that stored no sync, and one in the present order.
const juce::String kEntries =
    "<preset name=\"Old\" rate=\"0.5\" depth=\"0.9\" blend=\"0.2\" crossover=\"0.3\" stereo=\"0.4\" mix=\"0.8\" "
    "wave=\"2\" width=\"0\" rhythm=\"1\" sync=\"1\"/>"
    "<preset name=\"Loose\" rate=\"0.5\" depth=\"0.5\" blend=\"0.0\" crossover=\"0.5\" stereo=\"0.5\" mix=\"1.0\" "
    "wave=\"0\" width=\"1\" rhythm=\"0\"/>"
    "<preset name=\"Marked\" rate=\"0.5\" depth=\"0.5\" blend=\"0.0\" crossover=\"0.5\" stereo=\"0.5\" mix=\"1.0\" "
    "wave=\"0\" width=\"1\" rhythm=\"0\" sync=\"1\" divOrder=\"2\"/>";

TEST_F(PellwynFace, AnOlderPresetSwitchesSyncOnAndReadsItsRateInThePresentOrder)
{
    writePresets(kEntries);
    auto& f = open();
    ASSERT_EQ(idOf("Old"), PresetBar::kUserBase);
    f.presetBox.setSelectedId(idOf("Old"), juce::sendNotificationSync);
    EXPECT_EQ(param("sync"), 1.0f);
    EXPECT_NEAR(param("rate"), 0.6f, 1e-6f) << "the older 1/4T at 0.5 is at 0.6 now";
    EXPECT_NEAR(param("depth"), 0.9f, 1e-6f);
    EXPECT_EQ(param("wave"), 2.0f);
    EXPECT_EQ(param("width"), 0.0f);
    EXPECT_EQ(param("rhythm"), 1.0f);

    // Saving it again stores the values it plays and the marker; the file keeps the other two as they were.
    f.bar.saveUserPreset("Old");
    const auto xml = juce::parseXML(presetsFile());
    ASSERT_NE(xml, nullptr);
    const auto* old = xml->getChildElement(0);
    EXPECT_EQ(old->getStringAttribute("rate"), "0.6");
    EXPECT_EQ(old->getStringAttribute("sync"), "1");
    EXPECT_EQ(old->getStringAttribute("divOrder"), "2");
    EXPECT_EQ(old->getAttributeName(old->getNumAttributes() - 1), "divOrder") << "the marker comes last";
    EXPECT_FALSE(xml->getChildElement(1)->hasAttribute("sync"));
    EXPECT_FALSE(xml->getChildElement(1)->hasAttribute("divOrder"));

    // Marked: sync on, the rate as stored.
    f.presetBox.setSelectedId(idOf("Marked"), juce::sendNotificationSync);
    EXPECT_NEAR(param("rate"), 0.5f, 1e-6f);
}

TEST_F(PellwynFace, APresetWithoutSyncLeavesTheSwitchAndMigratesOnlyWhileItIsOn)
{
    writePresets(kEntries);
    auto& f = open();
    f.presetBox.setSelectedId(idOf("Loose"), juce::sendNotificationSync);
    EXPECT_EQ(param("sync"), 0.0f);
    EXPECT_NEAR(param("rate"), 0.5f, 1e-6f);

    set("sync", 1.0f);
    f.presetBox.setSelectedId(PresetBar::kManualId, juce::dontSendNotification);
    f.presetBox.setSelectedId(idOf("Loose"), juce::sendNotificationSync);
    EXPECT_EQ(param("sync"), 1.0f);
    EXPECT_NEAR(param("rate"), 0.6f, 1e-6f);

    // A factory pick keeps the switch: its rate then reads as a division.
    f.presetBox.setSelectedId(16, juce::sendNotificationSync); // "Offbeat"
    EXPECT_EQ(param("sync"), 1.0f);
    EXPECT_NEAR(param("rate"), 0.5f, 1e-6f);
    EXPECT_EQ(param("rhythm"), 2.0f);
    EXPECT_EQ(pedal->getCurrentProgram(), 0);
}

TEST_F(PellwynFace, APresetWithoutItsValuesReadsItsKnobsAtZeroAndItsChoicesAtTheirOwnFallbacks)
{
    writePresets("<preset name=\"Bare\" divOrder=\"2\"/>");
    auto& f = open();
    for (const char* id : {"rate", "depth", "blend", "crossover", "stereo", "mix"})
        set(id, 0.6f);
    set("wave", 2.0f);
    set("width", 2.0f);
    set("rhythm", 2.0f);
    f.presetBox.setSelectedId(idOf("Bare"), juce::sendNotificationSync);
    for (const char* id : {"rate", "depth", "blend", "crossover", "stereo", "mix"})
        EXPECT_EQ(param(id), 0.0f) << id;
    EXPECT_EQ(param("wave"), 0.0f);
    EXPECT_EQ(param("width"), 1.0f);
    EXPECT_EQ(param("rhythm"), 0.0f);
}

TEST_F(PellwynFace, TheOpeningMatchComparesAnOlderPresetAsItWouldBeApplied)
{
    writePresets(kEntries);
    // The sound "Old" plays: sync on and rate 0.6.
    const auto playsOld = [](PellwynAudioProcessor& p)
    {
        for (const auto& [id, v] : std::initializer_list<std::pair<const char*, float>>{
                 {"rate", 0.6f}, {"depth", 0.9f}, {"blend", 0.2f}, {"crossover", 0.3f}, {"stereo", 0.4f},
                 {"mix", 0.8f}, {"wave", 2.0f}, {"width", 0.0f}, {"rhythm", 1.0f}, {"sync", 0.0f}})
            set(p, id, v);
    };
    auto& f = open(true, playsOld);
    EXPECT_EQ(f.presetBox.getSelectedId(), PresetBar::kUserBase);
    EXPECT_EQ(f.presetBox.getText(), "Old");

    // At the stored 0.5 it is not the same sound any more.
    auto& g = open(true, [&](PellwynAudioProcessor& p) { playsOld(p); set(p, "rate", 0.5f); });
    EXPECT_EQ(g.presetBox.getSelectedId(), PresetBar::kManualId);

    // A factory row matches first; sync and bypass are not compared.
    auto& h = open(true, [](PellwynAudioProcessor& p) { p.setCurrentProgram(4); set(p, "bypass", 1.0f); set(p, "sync", 1.0f); });
    EXPECT_EQ(h.presetBox.getSelectedId(), 5);
}

TEST_F(PellwynFace, AUserPresetIsFoundAgainAfterARestart)
{
    auto& f = open();
    set("rate", 0.7f);
    set("blend", 0.65f);
    set("rhythm", 2.0f);
    set("sync", 1.0f);
    f.bar.saveUserPreset("Mine");
    ASSERT_TRUE(presetsFile().existsAsFile());
    const auto text = presetsFile().loadFileAsString();
    EXPECT_TRUE(text.contains("<PellwynUserPresets>"));
    EXPECT_TRUE(text.contains("sync=\"1\"")) << text;
    EXPECT_TRUE(text.contains("divOrder=\"2\"")) << text;

    // A new processor and face, as after a restart, on other values.
    auto& g = open();
    ASSERT_EQ(idOf("Mine"), PresetBar::kUserBase);
    EXPECT_EQ(g.presetBox.getSelectedId(), PresetBar::kManualId);
    g.presetBox.setSelectedId(idOf("Mine"), juce::sendNotificationSync);
    EXPECT_NEAR(param("rate"), 0.7f, 1e-6f);
    EXPECT_NEAR(param("blend"), 0.65f, 1e-6f);
    EXPECT_EQ(param("rhythm"), 2.0f);
    EXPECT_EQ(param("sync"), 1.0f);
}

TEST_F(PellwynFace, CrossoverDimsWithTheBlendAndSweepOnAMonoOutput)
{
    auto& f = open(true, [](PellwynAudioProcessor& p) { set(p, "blend", 0.01f); });
    EXPECT_NEAR(f.knobs[3].getAlpha(), 0.35f, 0.005f) << "dimmed from the start";
    f.tick();
    EXPECT_EQ(f.knobs[4].getAlpha(), 1.0f);
    const int rebuilds = f.staticRebuilds();
    f.renderSnapshot(1.0f);
    set("blend", 0.011f);
    f.tick();
    EXPECT_EQ(f.knobs[3].getAlpha(), 1.0f);
    EXPECT_EQ(f.dimMask, 0u);
    f.renderSnapshot(1.0f);
    EXPECT_GT(f.staticRebuilds(), rebuilds + 1) << "the static layer follows the dimmed set";

    auto& g = open(false);
    EXPECT_EQ(g.knobs[4].getAlpha(), 1.0f) << "the constructor dims only the crossover";
    g.tick();
    EXPECT_NEAR(g.knobs[4].getAlpha(), 0.35f, 0.005f);
    EXPECT_NEAR(g.knobs[3].getAlpha(), 0.35f, 0.005f);
    EXPECT_EQ(g.dimMask, (1u << 3) | (1u << 4));
}

TEST_F(PellwynFace, TheMotifRunsAtTheFreeRateAndStandsStillWhileBypassed)
{
    auto& f = open(true, [](PellwynAudioProcessor& p) { set(p, "rate", 0.0f); set(p, "sync", 1.0f); });
    f.tick();
    const float step = f.lfoPhase;
    EXPECT_NEAR(step, 0.35f / 30.0f, 1e-6f) << "free rate, also while synced";
    EXPECT_EQ(f.lastRepaint().whole, true) << "the first tick sees every parameter";
    f.tick();
    EXPECT_FALSE(f.lastRepaint().whole);
    ASSERT_EQ(f.lastRepaint().areas.size(), 1u);
    EXPECT_EQ(f.lastRepaint().areas[0], pellwyn_ui::kMotifDamage);

    set("bypass", 1.0f);
    f.tick();
    const float held = f.lfoPhase;
    f.tick();
    f.tick();
    EXPECT_EQ(f.lfoPhase, held);
    EXPECT_TRUE(f.lastRepaint().areas.empty());
    set("bypass", 0.0f);
    f.tick();
    EXPECT_TRUE(f.lastRepaint().whole);
    EXPECT_NEAR(f.lfoPhase, held + step, 1e-6f);
}

TEST_F(PellwynFace, ChipsAndTheSyncFootWriteTheirParameters)
{
    auto& f = open();
    f.presetBox.setSelectedId(2, juce::sendNotificationSync);
    f.chips[2]->mouseDown(mouseAt(*f.chips[2], {100.0f, 10.0f}));
    EXPECT_EQ(param("rhythm"), 2.0f);
    EXPECT_EQ(f.presetBox.getSelectedId(), PresetBar::kManualId);
    f.syncFoot.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(param("sync"), 1.0f);
    EXPECT_EQ(f.syncFoot.getName(), "foot:sync");
}

TEST_F(PellwynFace, EveryChipClickShowsManualAndEachWriteIsOneGesture)
{
    auto& f = open();
    tolvane::test::checkChipRows(f, pedal->apvts,
                                 {{"wave", f.chips[0].get(), "wave", 3, true},
                                  {"width", f.chips[1].get(), "width", 3, true},
                                  {"rhythm", f.chips[2].get(), "rhythm", 3, true}},
                                 2);
}

TEST_F(PellwynFace, PicturesOfTheFaceInEachState)
{
    open();
    pictures("default");
    set("sync", 1.0f);
    set("rate", 0.45f);
    set("blend", 0.3f);
    pictures("sync-on");
    set("sync", 0.0f);
    set("bypass", 1.0f);
    pictures("bypassed");
    open(false);
    pictures("mono-output");
}

} // namespace
