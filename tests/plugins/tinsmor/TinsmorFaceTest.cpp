// Tinsmor's face on the real processor: the mode selector's pairs, the DIVERGENCE needles, what the controls
// write and when the preset box shows "- Manual -", presets through the processor's snapshot, a user preset
// found again by a new face, the bypass veil and the bloom lamp, and pictures for a person to look at.
#include "plugins/tinsmor/PluginEditor.h"
#include "tests/pedal/ChipRowChecks.h"
#include "tests/framework/common/TestHelpers.h"
#include "tests/pedal/FacePictures.h"
#include "tests/pedal/PresetsFolder.h"
#include "tests/support/MouseEvents.h"
#include "tests/support/NullProcessor.h"
#include "tests/support/PngOut.h"
#include "tests/support/RecordingContext.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>

namespace
{
using tinsmor::TinsmorAudioProcessor;
using tinsmor_ui::ModeSelector;
using tinsmor_ui::TinsmorAudioProcessorEditor;
using tolvane::pedal::PresetBar;
using tolvane::test::mouseAt;

void clickSegment(juce::Component& row, int index, int segments)
{
    const float share = float(row.getWidth()) / float(segments);
    row.mouseDown(mouseAt(row, {share * (float(index) + 0.5f), 10.0f}));
}

/** "mode" on its own, with its ten choices, counting the gestures the selector begins and ends on it. */
struct ModeParameter : juce::AudioProcessorParameter::Listener
{
    tolvane::test::NullProcessor host; // a gesture needs a processor to tell
    juce::AudioParameterChoice& mode = *[this]
    {
        auto owned = std::make_unique<juce::AudioParameterChoice>(
            juce::ParameterID{"mode", 1}, "Mode",
            juce::StringArray{"Subtle", "Deep", "Vibe", "Wall", "Subtle+Deep", "Subtle+Vibe", "Subtle+Wall",
                              "Deep+Vibe", "Deep+Wall", "Vibe+Wall"},
            1);
        auto* raw = owned.get();
        host.addParameter(owned.release());
        return raw;
    }();
    int begun = 0, ended = 0;
    ModeParameter() { mode.addListener(this); }
    ~ModeParameter() override { mode.removeListener(this); }
    void set(float value) { mode.setValueNotifyingHost(mode.convertTo0to1(value)); }
    int value() const { return mode.getIndex(); }
    void parameterValueChanged(int, float) override {}
    void parameterGestureChanged(int, bool starting) override { ++(starting ? begun : ended); }
};

TEST(TinsmorModeSelector, PairsFollowTheClicks)
{
    ModeParameter p;
    ModeSelector selector(p.mode);
    selector.setSize(210, 34);
    int told = 0;
    selector.onChange = [&] { ++told; };
    const std::vector<std::pair<int, int>> clicks{{0, 4}, {2, 7}, {2, 1}, {1, 1}, {3, 8}, {0, 6}};
    for (const auto& [segment, value] : clicks)
    {
        clickSegment(selector, segment, 4);
        EXPECT_EQ(p.value(), value) << segment;
    }
    EXPECT_EQ(told, static_cast<int>(clicks.size())); // the click that changed nothing still told
    // Every click is one gesture, the one that left "mode" as it was included.
    EXPECT_EQ(p.begun, static_cast<int>(clicks.size()));
    EXPECT_EQ(p.ended, p.begun);

    struct Lit
    {
        float value;
        unsigned lit;
    };
    for (const Lit& c : {Lit{9.0f, 0b1100u}, Lit{-1.0f, 0b0001u}, Lit{4.0f, 0b0011u}, Lit{2.0f, 0b0100u}})
    {
        p.set(c.value); // a preset, the host or a restored state: the row follows through its attachment
        EXPECT_EQ(selector.litSet(), c.lit) << c.value;
    }
    // Clicks beyond either end take the nearest segment.
    p.set(1.0f);
    selector.mouseDown(mouseAt(selector, {-5.0f, 10.0f}));
    EXPECT_EQ(p.value(), 4);
    p.set(1.0f);
    selector.mouseDown(mouseAt(selector, {500.0f, 10.0f}));
    EXPECT_EQ(p.value(), 8);
}

TEST(TinsmorModeSelector, DividersOnlyBetweenUnlitNeighbours)
{
    ModeParameter p;
    ModeSelector selector(p.mode);
    const auto dividers = [&]
    {
        std::vector<int> at;
        for (int i = 1; i < 4; ++i)
            if (!selector.isLit(i) && !selector.isLit(i - 1))
                at.push_back(i);
        return at;
    };
    p.set(1.0f); // DEEP alone: only between VIBE and WALL
    EXPECT_EQ(dividers(), std::vector<int>{3});
    p.set(6.0f); // SUBTLE and WALL: only between DEEP and VIBE
    EXPECT_EQ(dividers(), std::vector<int>{2});
}

TEST(TinsmorModeSelector, ALitPairIsDrawnAsOneRunOfRoseKeys)
{
    ModeParameter p;
    ModeSelector selector(p.mode);
    selector.setSize(210, 34);
    const float segment = 209.0f / 4.0f;
    const auto drawn = [&](float value)
    {
        p.set(value);
        tolvane::test::RecordingContext context;
        {
            juce::Graphics g(context);
            selector.paint(g);
        }
        std::vector<int> dividers;
        int litGlyphs = 0;
        for (const auto& call : context.calls)
        {
            if (call.kind == tolvane::test::DrawCall::Path && call.colour() == juce::Colour(0x8c000000) &&
                call.bounds.getWidth() < 1.5f && call.bounds.getHeight() > 8.0f)
                dividers.push_back(static_cast<int>(std::lround((call.bounds.getCentreX() - 0.5f) / segment)));
            if (call.kind == tolvane::test::DrawCall::Glyph && call.colour() == juce::Colour(0xff140a20))
                ++litGlyphs;
        }
        return std::pair{dividers, litGlyphs};
    };
    // Lit labels are drawn in the deep violet, one glyph a letter.
    EXPECT_EQ(drawn(1.0f), (std::pair{std::vector<int>{3}, 4}));       // DEEP
    EXPECT_EQ(drawn(6.0f), (std::pair{std::vector<int>{2}, 10}));      // SUBTLE and WALL
    EXPECT_EQ(drawn(7.0f), (std::pair{std::vector<int>{}, 8}));        // DEEP and VIBE: no divider at all
    EXPECT_EQ(drawn(9.0f), (std::pair{std::vector<int>{1}, 8}));       // VIBE and WALL
}

TEST(TinsmorDiverge, NeedlesStandAtSeventyTwoAndAHalfDegreesAtTheMiddle)
{
    const auto [left, right] = tinsmor_ui::divergeNeedles(0.5f);
    EXPECT_NEAR(juce::radiansToDegrees(left), -72.5f, 1e-4f);
    EXPECT_NEAR(juce::radiansToDegrees(right), 72.5f, 1e-4f);
    EXPECT_EQ(tinsmor_ui::divergeNeedles(0.0f).second, 0.0f);
    EXPECT_NEAR(juce::radiansToDegrees(tinsmor_ui::divergeNeedles(1.0f).second), 145.0f, 1e-4f);
}

class TinsmorFace : public ::testing::Test
{
protected:
    tolvane::test::PresetsFolder presets{"Tinsmor"}; // before the face and the pedal: emptied again after them
    void TearDown() override { face.reset(); }
    TinsmorAudioProcessorEditor& open(bool stereo = true, std::function<void(TinsmorAudioProcessor&)> before = {})
    {
        face.reset();
        pedal = std::make_unique<TinsmorAudioProcessor>();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(stereo ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono());
        layout.outputBuses.add(stereo ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono());
        EXPECT_TRUE(pedal->setBusesLayout(layout));
        pedal->setRateAndBufferSizeDetails(48000.0, 256);
        pedal->prepareToPlay(48000.0, 256);
        if (before)
            before(*pedal);
        face = std::make_unique<TinsmorAudioProcessorEditor>(*pedal);
        return *face;
    }
    void set(const char* id, float plain)
    {
        auto* parameter = pedal->apvts.getParameter(id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
    }
    float param(const char* id) const { return pedal->apvts.getRawParameterValue(id)->load(); }

    /** Pictures of the face at scales 1 and 2 into the test output folder. */
    void pictures(const juce::String& name) { tolvane::test::writeFacePictures(*face, "tinsmor", name); }

    std::unique_ptr<TinsmorAudioProcessor> pedal;
    std::unique_ptr<TinsmorAudioProcessorEditor> face;
};

TEST_F(TinsmorFace, OpensOnAMatchingFactoryRowWithoutApplyingIt)
{
    auto& f = open(true,
                   [](TinsmorAudioProcessor& p)
                   {
                       p.applyValues(tinsmor_state::V05::factory(3));
                       p.jumpPending.store(false);
                   });
    EXPECT_EQ(f.presetBox.getSelectedId(), 4);
    EXPECT_EQ(f.presetBox.getText(), "Cattedrale");
    EXPECT_FALSE(pedal->jumpPending.load());
    EXPECT_EQ(pedal->getCurrentProgram(), 0);

    // Within 0.004 of the row it still matches; with a legacy value present it does not.
    auto& g = open(true,
                   [](TinsmorAudioProcessor& p)
                   {
                       auto v = tinsmor_state::V05::factory(3);
                       v.spread += 0.003f;
                       p.applyValues(v);
                   });
    EXPECT_EQ(g.presetBox.getSelectedId(), 4);
    auto& h = open(true,
                   [](TinsmorAudioProcessor& p)
                   {
                       auto v = tinsmor_state::V05::factory(3);
                       v.legacyVoice = true;
                       p.applyValues(v);
                   });
    EXPECT_EQ(h.presetBox.getSelectedId(), PresetBar::kManualId);
}

TEST_F(TinsmorFace, HandEditsShowManualAndTheBloomFootTogglesAtThePress)
{
    auto& f = open();
    f.presetBox.setSelectedId(2, juce::sendNotificationSync); // "Fondale", through the processor
    EXPECT_EQ(pedal->getCurrentProgram(), 1);
    EXPECT_TRUE(pedal->jumpPending.load());
    EXPECT_EQ(f.presetBox.getSelectedId(), 2);

    ASSERT_NE(f.characterChips, nullptr);
    clickSegment(*f.characterChips, 2, 3); // a character chip
    EXPECT_EQ(f.presetBox.getSelectedId(), 2) << "a character is no hand edit";
    EXPECT_EQ(param("character"), 2.0f);
    ASSERT_NE(f.modeSelector, nullptr);
    clickSegment(*f.modeSelector, 3, 4);
    EXPECT_EQ(param("mode"), 8.0f); // Deep + Wall
    EXPECT_EQ(f.presetBox.getSelectedId(), PresetBar::kManualId);

    f.presetBox.setSelectedId(2, juce::sendNotificationSync);
    clickSegment(*f.cavernChips, 2, 3);
    EXPECT_EQ(param("cavern"), 2.0f);
    EXPECT_EQ(f.presetBox.getSelectedId(), PresetBar::kManualId);

    // The bloom foot is a hand edit too: the sound no longer matches the row the box showed.
    f.presetBox.setSelectedId(2, juce::sendNotificationSync);
    EXPECT_EQ(f.bloomFoot.order, tolvane::widgets::FootSwitch::HookOrder::hookFirst);
    f.bloomFoot.mouseDown(mouseAt(f.bloomFoot, {20.0f, 20.0f}));
    EXPECT_EQ(param("bloom"), 1.0f); // at the press, before any release
    EXPECT_EQ(f.presetBox.getSelectedId(), PresetBar::kManualId);
    f.bloomFoot.mouseUp(mouseAt(f.bloomFoot, {20.0f, 20.0f}));
    EXPECT_EQ(param("bloom"), 1.0f);
    EXPECT_EQ(f.presetBox.getSelectedId(), PresetBar::kManualId);
}

TEST_F(TinsmorFace, ChipClicksShowManualWhereTheyShouldAndEachWriteIsOneGesture)
{
    auto& f = open();
    tolvane::test::checkChipRows(f, pedal->apvts,
                                 {{"cavern", f.cavernChips.get(), "cavern", 3, true},
                                  {"character", f.characterChips.get(), "character", 3, false}},
                                 2);

    // The mode row: a click on the one lit segment leaves "mode" as it is, yet is a gesture and a hand edit.
    ASSERT_NE(f.modeSelector, nullptr);
    set("mode", 1.0f); // DEEP alone
    f.presetBox.setSelectedId(2, juce::dontSendNotification);
    tolvane::test::HeardParameter heard(*pedal->apvts.getParameter("mode"));
    clickSegment(*f.modeSelector, 1, 4);
    EXPECT_EQ(heard.events, (std::vector<std::string>{"begin", "end"}));
    EXPECT_EQ(f.presetBox.getSelectedId(), PresetBar::kManualId);
    f.presetBox.setSelectedId(2, juce::dontSendNotification);
    heard.events.clear();
    clickSegment(*f.modeSelector, 2, 4); // DEEP and VIBE
    EXPECT_EQ(heard.events, (std::vector<std::string>{"begin", "set 7", "end"}));
    EXPECT_EQ(f.presetBox.getSelectedId(), PresetBar::kManualId);
    set("mode", 9.0f); // from elsewhere: the row follows at once
    EXPECT_EQ(f.modeSelector->litSet(), 0b1100u);
}

TEST_F(TinsmorFace, AUserPresetIsFoundAgainByANewFace)
{
    auto& f = open();
    set("mode", 5.0f);
    set("space", 0.42f);
    set("bloom", 1.0f);
    f.bar.saveUserPreset("Mine");
    EXPECT_TRUE(presets.folder().getChildFile("UserPresets.xml").existsAsFile());

    // A new processor and face, as after a restart. On the preset's own values it still opens on "- Manual -":
    // user presets are not matched.
    auto& g = open(true,
                   [](TinsmorAudioProcessor& p)
                   {
                       auto v = p.valuesNow();
                       v.mode = 5;
                       v.space = 0.42f;
                       v.bloom = true;
                       p.applyValues(v);
                   });
    EXPECT_EQ(g.presetBox.getSelectedId(), PresetBar::kManualId);
    set("mode", 1.0f);
    set("space", 0.0f);
    set("bloom", 0.0f);
    int found = -1;
    for (int i = 0; i < g.presetBox.getNumItems(); ++i)
        if (g.presetBox.getItemText(i) == "Mine")
            found = g.presetBox.getItemId(i);
    ASSERT_EQ(found, PresetBar::kUserBase);
    pedal->jumpPending.store(false);
    g.presetBox.setSelectedId(found, juce::sendNotificationSync);
    EXPECT_EQ(param("mode"), 5.0f);
    EXPECT_NEAR(param("space"), 0.42f, 1e-6f);
    EXPECT_EQ(param("bloom"), 1.0f);
    EXPECT_TRUE(pedal->jumpPending.load());
}

TEST_F(TinsmorFace, LegacyValuesSavedInAUserPresetComeBackWithIt)
{
    auto& f = open();
    auto v = tinsmor_state::V05::factory(5);
    v.legacyWidth = 0.3f;
    v.legacyRock = true;
    pedal->applyValues(v);
    f.bar.saveUserPreset("Old sound");
    const auto file = presets.folder().getChildFile("UserPresets.xml");
    const auto written = file.loadFileAsString();
    EXPECT_TRUE(written.contains("tinsmorState=\"2\""));
    EXPECT_TRUE(written.contains("legacyWidth=\"0.3\""));
    EXPECT_TRUE(written.contains("legacyRock=\"1\""));
    for (const char* absent : {"legacyWear", "legacyVoice", "legacyBlendRate"})
        EXPECT_FALSE(written.contains(absent)) << absent;

    // A factory pick clears them; the user preset brings them back, and the face then opens on "- Manual -".
    f.presetBox.setSelectedId(6, juce::sendNotificationSync);
    EXPECT_FALSE(pedal->valuesNow().hasLegacy());
    auto& g = open();
    g.presetBox.setSelectedId(PresetBar::kUserBase, juce::sendNotificationSync);
    const auto back = pedal->valuesNow();
    EXPECT_FLOAT_EQ(back.legacyWidth, 0.3f);
    EXPECT_TRUE(back.legacyRock);
    EXPECT_FALSE(back.legacyVoice);
    EXPECT_LT(back.legacyWear, 0.0f);
    EXPECT_EQ(back.mode, v.mode);
    auto& h = open(true, [&back](TinsmorAudioProcessor& p) { p.applyValues(back); });
    EXPECT_EQ(h.presetBox.getSelectedId(), PresetBar::kManualId);
}

TEST_F(TinsmorFace, AnOlderPresetsFileLoadsAsLegacyValuesAndKeepsACopyWhenFirstRewritten)
{
    const auto file = presets.folder().getChildFile("UserPresets.xml");
    const juce::String older = "<TinsmorUserPresets>"
                               "<preset name=\"Sweet\" blend=\"0.7\" width=\"0.4\" spread=\"0.4\" character=\"1\" "
                               "mode=\"3\" rate=\"0.9\"/>"
                               "<PRESET name=\"Worn\" Blend=\"0.9\" character=\"2\" wear=\"0.6\" rock=\"1\"/>"
                               "</TinsmorUserPresets>";
    ASSERT_TRUE(presets.folder().createDirectory());
    ASSERT_TRUE(file.replaceWithText(older));
    auto& f = open();
    ASSERT_EQ(f.presets.size(), 2);
    EXPECT_TRUE(f.presets.readOlderLayout());

    // Width equal to spread is no legacy width; character 1 sets the voice; blend above 0.5 the blend-rate.
    f.presetBox.setSelectedId(PresetBar::kUserBase, juce::sendNotificationSync);
    auto v = pedal->valuesNow();
    EXPECT_FLOAT_EQ(v.blend, 0.7f);
    EXPECT_FLOAT_EQ(v.spread, 0.4f);
    EXPECT_EQ(v.mode, 3);
    EXPECT_EQ(v.character, 1);
    EXPECT_FLOAT_EQ(v.rate, 0.5f) << "the older file had no rate: its own attribute is ignored";
    EXPECT_FLOAT_EQ(v.warp, 0.5f);
    EXPECT_FLOAT_EQ(v.mix, 0.5f);
    EXPECT_FLOAT_EQ(v.space, 0.0f);
    EXPECT_EQ(v.cavern, 0);
    EXPECT_FALSE(v.bloom);
    EXPECT_LT(v.legacyWidth, 0.0f);
    EXPECT_LT(v.legacyWear, 0.0f);
    EXPECT_TRUE(v.legacyVoice);
    EXPECT_TRUE(v.legacyBlendRate);
    EXPECT_FALSE(v.legacyRock);

    // "PRESET" is read; "Blend" is not an attribute of ours (0.5, so no blend-rate); wear counts with character 2.
    f.presetBox.setSelectedId(PresetBar::kUserBase + 1, juce::sendNotificationSync);
    v = pedal->valuesNow();
    EXPECT_FLOAT_EQ(v.blend, 0.5f);
    EXPECT_FALSE(v.legacyBlendRate);
    EXPECT_FLOAT_EQ(v.legacyWear, 0.6f);
    EXPECT_TRUE(v.legacyRock);
    EXPECT_LT(v.legacyWidth, 0.0f) << "width 0.5 against spread 0.5, both by default: none";
    EXPECT_TRUE(v.legacyVoice);

    f.bar.saveUserPreset("New");
    const auto backup = file.getSiblingFile("UserPresets.xml.bak");
    EXPECT_EQ(backup.loadFileAsString(), older);
    const auto current = file.loadFileAsString();
    EXPECT_TRUE(current.contains("tinsmorState=\"2\""));
    EXPECT_TRUE(current.contains("legacyVoice=\"1\""));
    EXPECT_FALSE(f.presets.readOlderLayout());
    f.bar.saveUserPreset("Newer");
    EXPECT_EQ(backup.loadFileAsString(), older) << "a second save leaves the copy alone";
}

TEST_F(TinsmorFace, AFolderNamedLikeTheCopySurvivesASaveThatWritesNothingAndSaysSoOnce)
{
    const auto file = presets.folder().getChildFile("UserPresets.xml");
    const juce::String older = "<TinsmorUserPresets><preset name=\"Sweet\" blend=\"0.7\"/></TinsmorUserPresets>";
    ASSERT_TRUE(presets.folder().createDirectory());
    ASSERT_TRUE(file.replaceWithText(older));
    const auto folder = file.getSiblingFile("UserPresets.xml.bak");
    ASSERT_TRUE(folder.createDirectory());
    ASSERT_TRUE(folder.getChildFile("notes.txt").replaceWithText("mine"));

    auto& f = open();
    std::vector<juce::File> alerts;
    f.bar.onWriteFailure = [&alerts](const juce::File& failed) { alerts.push_back(failed); };
    f.bar.saveUserPreset("New");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], folder);
    EXPECT_EQ(file.loadFileAsString(), older) << "nothing written";
    EXPECT_EQ(folder.getChildFile("notes.txt").loadFileAsString(), "mine");
    EXPECT_EQ(f.presets.size(), 2) << "the change stays, for the next save to try again";
    EXPECT_TRUE(f.presets.readOlderLayout());
}

TEST_F(TinsmorFace, SteppingWrapsFromAbissoAndThePresetIndexHookTakesOnlyEntriesThatExist)
{
    auto& f = open();
    f.presetBox.setSelectedId(16, juce::sendNotificationSync);
    EXPECT_EQ(f.presetBox.getText(), "Abisso");
    f.bar.stepPreset(1);
    EXPECT_EQ(f.presetBox.getText(), "Sheen") << "no user presets";
    f.bar.stepPreset(-1);
    EXPECT_EQ(f.presetBox.getText(), "Abisso");
    f.bar.saveUserPreset("Mine");
    f.presetBox.setSelectedId(16, juce::sendNotificationSync);
    f.bar.stepPreset(1);
    EXPECT_EQ(f.presetBox.getSelectedId(), PresetBar::kUserBase);
    f.bar.markManual();
    f.bar.stepPreset(1);
    EXPECT_EQ(f.presetBox.getText(), "Fondale") << "from \"- Manual -\" the next step lands on the second entry";

    for (const auto& [value, id] : {std::pair{"16", 16}, std::pair{"17", 0}, std::pair{"0", 0}, std::pair{"5x", 5}})
    {
        tolvane::test::ScopedEnvironment index("TOLVANE_PRESET_INDEX", value);
        auto& g = open(true,
                       [](TinsmorAudioProcessor& p)
                       {
                           auto v = p.valuesNow();
                           v.mix = 0.77f; // no factory row: the face opens on "- Manual -"
                           p.applyValues(v);
                       });
        g.tick();
        EXPECT_EQ(g.presetBox.getSelectedId(), id == 0 ? PresetBar::kManualId : id) << value;
        EXPECT_EQ(std::fabs(param("mix") - 0.77f) < 1e-4f, id == 0) << value;
    }
}

TEST_F(TinsmorFace, AWidgetSheetForAPersonToLookAt)
{
    // The mode selector with one and two segments lit, the rose chip rows, the violet lamp lit and dark, a sprite
    // knob and the DIVERGENCE knob, on the enclosure's colour.
    auto& f = open();
    ASSERT_NE(f.cavernChips, nullptr);
    for (const int scale : {1, 2})
    {
        juce::Image sheet(juce::Image::ARGB, scale * 420, scale * 200, true);
        {
            juce::Graphics g(sheet);
            g.addTransform(juce::AffineTransform::scale(static_cast<float>(scale)));
            g.fillAll(tinsmor_ui::col::body1);
            const auto at = [&g](juce::Component& c, int x, int y)
            {
                juce::Graphics::ScopedSaveState saved(g);
                g.setOrigin(x, y);
                c.paintEntireComponent(g, false);
            };
            set("mode", 1.0f);
            at(*f.modeSelector, 10, 10);
            set("mode", 9.0f);
            at(*f.modeSelector, 10, 54);
            at(*f.cavernChips, 240, 16);
            at(*f.characterChips, 240, 60);
            for (const bool on : {false, true})
            {
                f.powerDot.setToggleState(on, juce::dontSendNotification);
                at(f.powerDot, on ? 60 : 10, 110);
            }
            at(f.knobs[0], 120, 100);
            at(f.knobs[2], 220, 96);
        }
        tolvane::test::writeTestPng("tinsmor", sheet, "widget-sheet@" + juce::String(scale) + "x.png");
    }
}

TEST_F(TinsmorFace, ThePresetListWithItsUserHeadingIsPictured)
{
    auto& f = open();
    f.bar.saveUserPreset("Mine");
    EXPECT_TRUE(tolvane::test::pictureOpenPresetList(f, "tinsmor", "presets-list").isValid());
}

TEST_F(TinsmorFace, BypassedWithBloomOnTheVeilDarkensThePedalAndTheBloomLampGoesOut)
{
    open();
    set("bloom", 1.0f);
    const auto running = tolvane::test::writeFacePictures(*face, "tinsmor", "bloom-on");
    set("bypass", 1.0f);
    const auto bypassed = tolvane::test::writeFacePictures(*face, "tinsmor", "bypassed-bloom-on");
    set("bloom", 0.0f);
    const auto bypassedBloomOff = tolvane::test::writeFacePictures(*face, "tinsmor", "bypassed-bloom-off");

    const auto near = [](juce::Colour a, juce::Colour b)
    {
        return std::abs(a.getRed() - b.getRed()) <= 2 && std::abs(a.getGreen() - b.getGreen()) <= 2 &&
               std::abs(a.getBlue() - b.getBlue()) <= 2;
    };
    const juce::Colour veil{0x73140c1c};
    // Plain enclosure (window points): the veil lies over what the running pedal shows there.
    for (const auto& at : {juce::Point<int>{40, 700}, juce::Point<int>{190, 440}, juce::Point<int>{340, 300}})
    {
        const auto under = running.getPixelAt(at.x, at.y);
        const auto shown = bypassed.getPixelAt(at.x, at.y);
        EXPECT_TRUE(near(shown, under.overlaidWith(veil)))
            << at.toString() << ": " << shown.toDisplayString(false) << " over " << under.toDisplayString(false);
    }
    // The bloom lamp (centred at 247, 624) is its dark body under the veil, with no glow round it: bypassed, the
    // lamp's square is the same whether bloom is on or not.
    EXPECT_TRUE(near(bypassed.getPixelAt(247, 624), juce::Colour(0xff2c2440).overlaidWith(veil)))
        << bypassed.getPixelAt(247, 624).toDisplayString(false);
    for (int y = 606; y <= 642; ++y)
        for (int x = 229; x <= 265; ++x)
            ASSERT_EQ(bypassed.getPixelAt(x, y), bypassedBloomOff.getPixelAt(x, y)) << x << ", " << y;
}

TEST_F(TinsmorFace, PicturesOfTheFaceInEachState)
{
    open();
    pictures("default");
    for (int mode = 4; mode <= 9; ++mode)
    {
        set("mode", float(mode));
        pictures("mode-" + juce::String(mode));
    }
    set("bloom", 1.0f);
    set("rate", 1.0f);
    set("warp", 1.0f);
    pictures("bloom-sync-tape100");
    set("bypass", 1.0f);
    pictures("bypassed");
    open(false);
    pictures("mono-output");
}

} // namespace
