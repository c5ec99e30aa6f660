// Fennick's face on the real processor: its readouts, the wet dimming and the cache it drops, the voice display
// and what the timer repaints, the tap foot on the real clock, the presets file with its own attribute names
// (through the real file), the opening match, and pictures for a person to look at.
#include "plugins/fennick/PluginEditor.h"
#include "tests/pedal/ChipRowChecks.h"
#include "tests/framework/common/TestHelpers.h"
#include "tests/pedal/FaceAlerts.h"
#include "tests/pedal/FacePictures.h"
#include "tests/pedal/PedalRun.h"
#include "tests/pedal/PresetBoxes.h"
#include "tests/pedal/PresetsFolder.h"
#include "tests/support/PngOut.h"
#include "tests/support/RecordingContext.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

namespace
{
using fennick::FennickAudioProcessor;
using fennick_ui::FennickAudioProcessorEditor;
using tolvane::pedal::PresetBar;

class HostAt final : public juce::AudioPlayHead
{
public:
    explicit HostAt(double bpm) : tempo(bpm) {}
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(tempo);
        return info;
    }
    double tempo;
};

class FennickFace : public ::testing::Test
{
protected:
    tolvane::test::PresetsFolder presets{"Fennick"}; // before the face and the pedal: emptied again after them
    tolvane::test::ScopedEnvironment noUpdates{"TOLVANE_NO_UPDATE_CHECK", "1"};

    void TearDown() override { face.reset(); }
    FennickAudioProcessorEditor& open()
    {
        face.reset();
        pedal = tolvane::test::pedal_run::makeProcessor<FennickAudioProcessor>(
            juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), false, 48000.0, 64);
        face = std::make_unique<FennickAudioProcessorEditor>(*pedal);
        return *face;
    }
    void reopen()
    {
        face.reset();
        face = std::make_unique<FennickAudioProcessorEditor>(*pedal);
    }
    void set(const char* id, float plain) { tolvane::test::pedal_run::setParam(pedal->apvts, id, plain); }
    float param(const char* id) const { return pedal->apvts.getRawParameterValue(id)->load(); }
    void play(double seconds)
    {
        const auto n = static_cast<std::size_t>(seconds * 48000.0);
        std::vector<float> note(n);
        for (std::size_t i = 0; i < n; ++i)
            note[i] = 0.5f * static_cast<float>(std::sin(0.0288 * static_cast<double>(i)));
        tolvane::test::pedal_run::run(*pedal, note, note, 64);
    }
    void silence(double seconds)
    {
        const std::vector<float> quiet(static_cast<std::size_t>(seconds * 48000.0), 0.0f);
        tolvane::test::pedal_run::run(*pedal, quiet, quiet, 64);
    }
    /** What the last tick asked to repaint, leaving out empty areas (which repaint nothing). */
    std::vector<juce::Rectangle<int>> repainted() const
    {
        std::vector<juce::Rectangle<int>> areas;
        for (const auto& r : face->lastRepaint().areas)
            if (!r.isEmpty())
                areas.push_back(r);
        return areas;
    }
    juce::File presetsFile() const { return presets.folder().getChildFile("UserPresets.xml"); }
    void writePresets(const juce::String& text)
    {
        ASSERT_TRUE(presets.folder().createDirectory());
        ASSERT_TRUE(presetsFile().replaceWithText(text));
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
            tolvane::test::writeTestPng("fennick", image, name + "@" + juce::String(scale) + "x.png");
        }
    }

    std::unique_ptr<FennickAudioProcessor> pedal;
    std::unique_ptr<FennickAudioProcessorEditor> face;
};

TEST(FennickReadouts, KnobTextsTempoTextAndTheAxis)
{
    struct Case
    {
        int knob;
        float value;
        int time;
        const char* text;
    };
    // The readout rounds halves to even, the engine away from zero: 0.75 reads "1/16." but plays 1/8.
    for (const auto c : {Case{0, 0.75f, 1, "1/16."}, Case{0, 0.25f, 1, "1/32."}, Case{0, 0.25f, 2, "1/32.T"},
                         Case{0, 1.0f, 1, "1/4"}, Case{0, 0.0f, 2, "1/64T"}, Case{0, 0.0f, 0, "1 ms"},
                         Case{0, 1.0f, 0, "42 ms"}, Case{0, 0.5f, 0, "22 ms"}, Case{3, 0.125f, 0, "12"},
                         Case{5, 0.455f, 1, "46"}, Case{1, 1.0f, 2, "100"}})
        EXPECT_EQ(fennick_ui::knobText(c.knob, c.value, c.time), c.text) << c.knob << " " << c.value;
    EXPECT_EQ(fennick::FennickEngine::divisionIndex(0.75f), 5);

    EXPECT_EQ(fennick_ui::tempoText(120.5f, true), "120 BPM  HOST");
    EXPECT_EQ(fennick_ui::tempoText(121.5f, false), "122 BPM  TAP");
    EXPECT_EQ(fennick_ui::tempoText(300.0f, false), "300 BPM  TAP");

    EXPECT_FLOAT_EQ(fennick_ui::voiceX(0.0f), 56.0f);
    EXPECT_FLOAT_EQ(fennick_ui::voiceX(24.0f), 180.0f);
    EXPECT_FLOAT_EQ(fennick_ui::voiceX(3000.0f), 304.0f);
    EXPECT_FLOAT_EQ(fennick_ui::voiceX(-3.0f), 56.0f);
}

TEST_F(FennickFace, EveryChipClickShowsManualAndEachWriteIsOneGesture)
{
    auto& f = open();
    tolvane::test::checkChipRows(f, pedal->apvts,
                                 {{"entry", f.entryChips.get(), "entry", 3, true},
                                  {"time", f.timeChips.get(), "time", 3, true},
                                  {"blend", f.blendChips.get(), "blend", 3, true}},
                                 1);
}

TEST_F(FennickFace, TheMixDimsTheWetControlsAndRenewsTheCache)
{
    open();
    face->tick();
    struct Case
    {
        float mix;
        bool dim;
    };
    for (const auto c : {Case{0.005f, true}, Case{0.006f, false}, Case{0.0f, true}, Case{0.7f, false}})
    {
        set("mix", c.mix);
        const int rebuilds = face->staticRebuilds();
        face->tick();
        const float want = c.dim ? fennick_ui::kDimmed : 1.0f;
        for (std::size_t k = 0; k < 5; ++k)
            EXPECT_NEAR(face->knobs[k].getAlpha(), want, 0.01f) << c.mix << ", knob " << k;
        for (auto* row : {face->entryChips.get(), face->timeChips.get(), face->blendChips.get()})
            EXPECT_NEAR(row->getAlpha(), want, 0.01f) << c.mix;
        EXPECT_EQ(face->knobs[5].getAlpha(), 1.0f) << "the mix never dims";
        EXPECT_TRUE(face->lastRepaint().whole);
        face->renderSnapshot(1.0f);
        EXPECT_EQ(face->staticRebuilds(), rebuilds + 1) << "the wells are drawn at the knobs' opacity";
    }
}

TEST_F(FennickFace, TheDisplayFollowsTheVoicesAndRepaintsOnlyWhatMoved)
{
    open();
    EXPECT_EQ(face->shownVoiceCount, 3) << "before the first block";
    face->tick();
    face->tick(); // the first ticks settle the wet state, the readout and the cache
    face->tick();
    EXPECT_FALSE(face->lastRepaint().whole);
    EXPECT_TRUE(repainted().empty());

    play(0.3);
    face->tick();
    EXPECT_EQ(face->shownVoiceCount, 6);
    EXPECT_FLOAT_EQ(face->flashLevel, 0.8f) << "a new scatter flashes";
    ASSERT_FALSE(face->lastRepaint().whole);
    const std::vector<juce::Rectangle<int>> both{fennick_ui::kFieldDamage, fennick_ui::kLedDamage};
    EXPECT_EQ(repainted(), both);
    for (int v = 0; v < 6; ++v)
        EXPECT_NEAR(face->shownDelays[static_cast<std::size_t>(v)],
                    0.4f * pedal->readings().delays[static_cast<std::size_t>(v)].load(), 1.0e-4f);
    for (int i = 0; i < 60; ++i)
        face->tick();
    EXPECT_LT(face->flashLevel, 0.002f);
    EXPECT_TRUE(repainted().empty()) << "settled: nothing to repaint";

    // The tempo readout's area repaints when the tempo, its source or the time mode changes.
    set("time", 1.0f);
    face->tick();
    face->tick();
    HostAt host(120.5);
    pedal->setPlayHead(&host);
    silence(0.01);
    face->tick();
    EXPECT_NEAR(face->tapFoot.getAlpha(), fennick_ui::kHostTempoAlpha, 0.01f);
    EXPECT_TRUE(face->lastRepaint().whole) << "the tap foot dims: its well is in the cached layer";
    host.tempo = 133.0;
    silence(0.01);
    face->tick();
    EXPECT_FALSE(face->lastRepaint().whole);
    EXPECT_EQ(repainted(), std::vector<juce::Rectangle<int>>{fennick_ui::kTempoDamage});
    pedal->setPlayHead(nullptr);

    // While bypassed the flash is held dark and the display is not repainted.
    set("bypass", 1.0f);
    face->tick();
    set("bypass", 0.0f);
    play(0.2);
    set("bypass", 1.0f);
    face->tick();
    face->tick();
    EXPECT_EQ(face->flashLevel, 0.0f);
}

TEST_F(FennickFace, TheTempoReadoutShowsInTheSyncedModesInItsSourcesColour)
{
    open();
    HostAt host(120.5);
    struct Case
    {
        int time;
        bool host;
        float mix;
        juce::uint32 colour; // 0: no readout
    };
    for (const auto c : {Case{0, true, 0.7f, 0}, Case{1, true, 0.7f, 0xff7b8fe6}, Case{2, false, 0.7f, 0xff8f6238},
                         Case{1, true, 0.0f, 0x597b8fe6}})
    {
        set("time", static_cast<float>(c.time));
        set("mix", c.mix);
        pedal->setPlayHead(c.host ? &host : nullptr);
        silence(0.01);
        face->tick();
        tolvane::test::RecordingContext context;
        {
            juce::Graphics g(context);
            face->paintLive(g);
        }
        int glyphs = 0;
        for (const auto& call : context.ofKind(tolvane::test::DrawCall::Glyph))
            if (fennick_ui::kTempoLocal.expanded(0.5f).contains(call.x(), call.y() - 4.0f))
            {
                ++glyphs;
                EXPECT_EQ(call.colour().getARGB(), c.colour) << "time " << c.time;
            }
        // "120 BPM  HOST" or "120 BPM  TAP": ten or nine letters besides the spaces.
        EXPECT_EQ(glyphs, c.colour == 0 ? 0 : (c.host ? 10 : 9)) << "time " << c.time;
    }
    pedal->setPlayHead(nullptr);
}

TEST_F(FennickFace, ATapWhileBypassedReachesTheReadout)
{
    open();
    set("time", 1.0f);
    set("bypass", 1.0f);
    silence(0.01);
    face->tick();
    face->tick();
    EXPECT_EQ(face->lastTempo, 110);
    const auto glyphsOf = [this]
    {
        tolvane::test::RecordingContext context;
        {
            juce::Graphics g(context);
            face->paintLive(g);
        }
        std::vector<int> glyphs;
        for (const auto& call : context.ofKind(tolvane::test::DrawCall::Glyph))
            if (fennick_ui::kTempoLocal.expanded(0.5f).contains(call.x(), call.y() - 4.0f))
                glyphs.push_back(call.glyphNumber);
        return glyphs;
    };
    const auto before = glyphsOf();

    pedal->registerTap(1000.0);
    pedal->registerTap(1500.0); // 120 BPM
    silence(0.01);
    face->tick();
    EXPECT_EQ(face->lastTempo, 120);
    EXPECT_FALSE(face->lastHostTempo);
    const auto areas = repainted();
    EXPECT_NE(std::find(areas.begin(), areas.end(), fennick_ui::kTempoDamage), areas.end())
        << "the readout's area repaints";
    const auto after = glyphsOf();
    ASSERT_EQ(after.size(), before.size()) << "\"110 BPM  TAP\" and \"120 BPM  TAP\" have as many letters";
    EXPECT_NE(after, before);
}

TEST_F(FennickFace, TheTapFootRunsOnTheRealClock)
{
    open();
    face->tapFoot.onPress();
    juce::Thread::sleep(300);
    face->tapFoot.onPress();
    EXPECT_GT(pedal->manualTempo(), 150.0f);
    EXPECT_LT(pedal->manualTempo(), 201.0f);
    // The taps live in the processor: a new face continues the run.
    reopen();
    juce::Thread::sleep(300);
    face->tapFoot.onPress();
    EXPECT_GT(pedal->manualTempo(), 150.0f);
    EXPECT_LT(pedal->manualTempo(), 201.0f);
}

TEST_F(FennickFace, PresetsKeepTheirOwnAttributeNamesThroughTheRealFile)
{
    writePresets("<?xml version=\"1.0\"?>\n<SomethingElse>"
                 "<preset name=\"Bare\" scatter=\"0.2\"/>"
                 "<PRESET name=\"Full\" scatter=\"0.3\" detune=\"0.1\" orbit=\"0.2\" timbre=\"0.3\" width=\"0.4\" "
                 "mix=\"0.6\" voices=\"2\" decay=\"2\" blend=\"0\"/>"
                 "</SomethingElse>");
    open();
    ASSERT_EQ(idOf("Bare"), PresetBar::kUserBase);
    face->presetBox.setSelectedId(idOf("Bare"), juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(param("scatter"), 0.2f);
    EXPECT_FLOAT_EQ(param("detune"), 0.5f) << "a missing knob reads 0.5";
    EXPECT_EQ(param("entry"), 1.0f) << "SOFT";
    EXPECT_EQ(param("time"), 1.0f) << "SYNC";
    EXPECT_EQ(param("blend"), 1.0f) << "WET";
    face->presetBox.setSelectedId(idOf("Full"), juce::sendNotificationSync);
    EXPECT_EQ(param("entry"), 2.0f);
    EXPECT_EQ(param("time"), 2.0f);
    EXPECT_EQ(param("blend"), 0.0f);

    // Saved, the file names the choices "voices", "decay" and "blend"; a restart finds the preset again.
    set("entry", 0.0f);
    set("time", 1.0f);
    set("blend", 2.0f);
    set("mix", 0.33f);
    face->bar.saveUserPreset("Mine");
    const auto doc = juce::parseXML(presetsFile());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->getTagName(), "FennickUserPresets");
    const auto* mine = doc->getChildElement(2);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->getStringAttribute("name"), "Mine");
    EXPECT_EQ(mine->getIntAttribute("voices", -1), 0);
    EXPECT_EQ(mine->getIntAttribute("decay", -1), 1);
    EXPECT_EQ(mine->getIntAttribute("blend", -1), 2);
    EXPECT_FALSE(mine->hasAttribute("entry"));
    EXPECT_FALSE(mine->hasAttribute("bypass"));

    face.reset();
    pedal.reset();
    open();
    EXPECT_EQ(face->presetBox.getSelectedId(), PresetBar::kManualId) << "a user preset is never matched at opening";
    face->presetBox.setSelectedId(idOf("Mine"), juce::sendNotificationSync);
    EXPECT_NEAR(param("mix"), 0.33f, 1.0e-4f);
    EXPECT_EQ(param("entry"), 0.0f);
    EXPECT_EQ(param("time"), 1.0f);
    EXPECT_EQ(param("blend"), 2.0f);
}

TEST_F(FennickFace, OpeningMatchesFactoryRowsOnly)
{
    open();
    pedal->setCurrentProgram(3);
    set("orbit", 0.5215f); // within 0.002 of the row
    reopen();
    EXPECT_EQ(face->presetBox.getSelectedId(), 4);
    EXPECT_EQ(face->presetBox.getText(), "Sezione");
    EXPECT_EQ(face->presetBarLook.indexText(face->presetBox), "04");

    // A user preset holding the same values is not named in its place, nor named when only it matches.
    face->bar.saveUserPreset("Copy");
    set("width", 0.1f);
    face->bar.saveUserPreset("Own");
    reopen();
    EXPECT_EQ(face->presetBox.getSelectedId(), PresetBar::kManualId);
    EXPECT_EQ(face->presetBarLook.indexText(face->presetBox), "--");
    set("width", 0.78f);
    reopen();
    EXPECT_EQ(face->presetBox.getSelectedId(), 4);
}

TEST_F(FennickFace, AReadOnlyPresetsFileIsAnsweredByOneAlertNamingIt)
{
    writePresets("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<FennickUserPresets>\r\n"
                 "  <preset name=\"Old\" scatter=\"0.3\" voices=\"2\"/>\r\n</FennickUserPresets>\r\n");
    const auto before = presetsFile().loadFileAsString();
    presetsFile().setReadOnly(true);
    open();
    face->setVisible(true);
    const auto save = tolvane::test::saveAsOrdinaryUser(*face, "New");
    ASSERT_TRUE(save.ran);
    tolvane::test::runMessagesFor(100);
    const auto alerts = tolvane::test::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->getName(), "Presets not saved");
    EXPECT_EQ(save.told, presetsFile());
    tolvane::test::writeTestPng("fennick", alerts[0]->createComponentSnapshot(alerts[0]->getLocalBounds(), true, 2.0f),
                                "read-only-alert@2x.png");
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    tolvane::test::runMessagesFor(50);
    EXPECT_EQ(presetsFile().loadFileAsString(), before) << "the file stays as it was";
    EXPECT_EQ(idOf("New"), 0) << "the list shows what the file holds";
    EXPECT_EQ(idOf("Old"), PresetBar::kUserBase);
    presetsFile().setReadOnly(false);
}

TEST_F(FennickFace, Pictures)
{
    open();
    face->tick();
    pictures("default");
    play(0.5);
    for (int i = 0; i < 12; ++i)
        face->tick();
    face->flashLevel = 0.8f;
    pictures("flash");
    set("time", 1.0f);
    set("scatter", 0.75f);
    face->tick();
    face->flashLevel = 0.0f;
    pictures("sync-readout");
    set("mix", 0.0f);
    face->tick();
    pictures("mix-off-dimmed");
    set("mix", 0.7f);
    set("bypass", 1.0f);
    face->tick();
    pictures("bypassed");
}

} // namespace
