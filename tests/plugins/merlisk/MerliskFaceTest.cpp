// Merlisk's face on the real processor: the opening preset match and stepping, TONE and PLAYER dimming with the
// cached drawing rebuilt on a change, the player foot's tap, hold and keyboard click, the chip rows, presets
// through the real file (and a broken file moved aside), and pictures for a person to look at.
#include "plugins/merlisk/PluginEditor.h"
#include "tests/pedal/FacePictures.h"
#include "tests/pedal/PresetsFolder.h"
#include "tests/support/MouseEvents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <type_traits>

namespace
{
using merlisk::MerliskAudioProcessor;
using merlisk_ui::MerliskAudioProcessorEditor;
using tolvane::pedal::PresetBar;
using tolvane::test::mouseAt;

static_assert(std::is_same_v<merlisk_ui::PlayerFoot, tolvane::widgets::HoldFoot>);

void runMessagesFor(int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}

class MerliskFace : public ::testing::Test
{
protected:
    tolvane::test::PresetsFolder presets{"Merlisk"}; // before the face and the pedal: emptied again after them
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        face.reset();
    }

    MerliskAudioProcessorEditor& open(bool stereo = true, std::function<void(MerliskAudioProcessor&)> before = {})
    {
        face.reset();
        pedal = std::make_unique<MerliskAudioProcessor>();
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add(juce::AudioChannelSet::stereo());
        l.outputBuses.add(stereo ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono());
        EXPECT_TRUE(pedal->setBusesLayout(l));
        pedal->setRateAndBufferSizeDetails(48000.0, 256);
        pedal->prepareToPlay(48000.0, 256);
        if (before)
            before(*pedal);
        face = std::make_unique<MerliskAudioProcessorEditor>(*pedal);
        return *face;
    }
    void set(const char* id, float plain)
    {
        auto* parameter = pedal->apvts.getParameter(id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
    }
    float param(const char* id) const { return pedal->apvts.getRawParameterValue(id)->load(); }
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            face->tick();
    }
    void pictures(const juce::String& name) { tolvane::test::writeFacePictures(*face, "merlisk", name, 752); }
    juce::File presetsFile() const { return presets.folder().getChildFile("UserPresets.xml"); }

    std::unique_ptr<MerliskAudioProcessor> pedal;
    std::unique_ptr<MerliskAudioProcessorEditor> face;
};

TEST_F(MerliskFace, OpensOnTheMatchingFactoryRowAndStepsFromManual)
{
    EXPECT_EQ(open().presetBox.getSelectedId(), 1);
    auto atTwinLeadUp = [](float off)
    {
        return [off](MerliskAudioProcessor& p)
        {
            p.setCurrentProgram(1);
            auto* dry = p.apvts.getParameter("dry");
            dry->setValueNotifyingHost(dry->convertTo0to1(0.71f + off));
        };
    };
    EXPECT_EQ(open(true, atTwinLeadUp(0.0f)).presetBox.getSelectedId(), 2);
    EXPECT_EQ(open(true, atTwinLeadUp(0.002f)).presetBox.getSelectedId(), 2);
    auto& f = open(true, atTwinLeadUp(0.003f)); // the knobs move in steps of 0.001: the next one past 0.002
    EXPECT_EQ(f.presetBox.getSelectedId(), PresetBar::kManualId);

    // ">" from "- Manual -" goes to the second entry, "<" to the last; from the last ">" wraps to the first.
    f.nextButton.triggerClick();
    runMessagesFor(50);
    EXPECT_EQ(f.presetBox.getSelectedId(), 2);
    EXPECT_NEAR(param("up"), 0.5f, 1e-6f);
    f.presetBox.setSelectedId(PresetBar::kManualId, juce::dontSendNotification);
    f.prevButton.triggerClick();
    runMessagesFor(50);
    EXPECT_EQ(f.presetBox.getSelectedId(), 14);
    f.nextButton.triggerClick();
    runMessagesFor(50);
    EXPECT_EQ(f.presetBox.getSelectedId(), 1);

    // "Bass Player" sets its nine values and leaves the second player's switch.
    set("second", 1.0f);
    f.presetBox.setSelectedId(4, juce::sendNotificationSync);
    EXPECT_NEAR(param("dry"), 0.55f, 1e-6f);
    EXPECT_NEAR(param("down"), 0.56f, 1e-6f);
    EXPECT_EQ(param("engine"), 1.0f);
    EXPECT_EQ(param("range"), 1.0f);
    EXPECT_EQ(param("second"), 1.0f);
}

TEST_F(MerliskFace, ToneAndPlayerDimAndTheCacheIsRebuiltOnAMaskChange)
{
    auto& f = open();
    ticks(2);
    EXPECT_EQ(f.knobDimMask, 1u << 5) << "PLAYER dims while the second player is off";
    f.renderSnapshot(1.0f);
    const int before = f.staticRebuilds();

    set("second", 1.0f);
    f.tick();
    EXPECT_EQ(f.knobDimMask, 0u);
    EXPECT_TRUE(f.lastRepaint().whole);
    for (int i = 0; i < 3; ++i)
    {
        f.renderSnapshot(1.0f);
        f.tick();
    }
    EXPECT_EQ(f.staticRebuilds(), before + 1);

    set("down", 0.0f); // no octave at all: TONE has nothing to shape
    f.tick();
    EXPECT_EQ(f.knobDimMask, 1u << 3);
    EXPECT_NEAR(f.knobs[3].getAlpha(), 0.35f, 0.005f);
    EXPECT_EQ(f.knobs[4].getAlpha(), 1.0f);
    struct Case
    {
        int slot;
        float down, up;
        bool second, dim;
    };
    for (const Case c : {Case{3, 0.0f, 0.0f, true, true}, Case{3, 0.0f, 0.1f, true, false},
                         Case{5, 0.5f, 0.0f, false, true}, Case{5, 0.5f, 0.0f, true, false},
                         Case{0, 0.0f, 0.0f, false, false}, Case{4, 0.0f, 0.0f, false, false}})
        EXPECT_EQ(merlisk_ui::slotDim(c.slot, c.down, c.up, c.second), c.dim) << c.slot;
}

TEST_F(MerliskFace, PlayerFootLatchesOnATapAndIsMomentaryWhenHeld)
{
    auto& f = open();
    auto& foot = f.playerFoot;
    EXPECT_FALSE(foot.reservePopupClick);
    // A tap: on at the press, still on after the release.
    foot.mouseDown(mouseAt(foot, {23.0f, 23.0f}));
    EXPECT_EQ(param("second"), 1.0f);
    foot.mouseUp(mouseAt(foot, {23.0f, 23.0f}));
    EXPECT_EQ(param("second"), 1.0f);
    // A hold longer than the latch limit: back off at the release.
    foot.mouseDown(mouseAt(foot, {23.0f, 23.0f}));
    EXPECT_EQ(param("second"), 0.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(tolvane::widgets::HoldFoot::latchLimitMs + 30));
    foot.mouseUp(mouseAt(foot, {23.0f, 23.0f}));
    EXPECT_EQ(param("second"), 1.0f);
    // The keyboard's click flips it once.
    foot.triggerClick();
    runMessagesFor(30);
    EXPECT_EQ(param("second"), 0.0f);
}

TEST_F(MerliskFace, ChipRowsShowAndSetTheirChoices)
{
    auto& f = open();
    ASSERT_NE(f.engineChips, nullptr);
    f.presetBox.setSelectedId(3, juce::sendNotificationSync);
    const float third = float(f.engineChips->getWidth()) / 3.0f;
    f.engineChips->mouseDown(mouseAt(*f.engineChips, {third * 2.5f, 10.0f}));
    EXPECT_EQ(param("engine"), 2.0f);
    EXPECT_EQ(f.presetBox.getSelectedId(), PresetBar::kManualId);
    set("range", 2.0f);
    runMessagesFor(30);
    EXPECT_EQ(f.rangeChips->selected(), 2);
    EXPECT_EQ(f.attackChips->labels().size(), 3u);
}

TEST_F(MerliskFace, UserPresetSurvivesARestartThroughTheFile)
{
    auto& f = open();
    set("dry", 0.3f);
    set("down", 0.9f);
    set("tone", 0.12f);
    set("engine", 2.0f);
    set("attack", 1.0f);
    set("second", 1.0f);
    f.bar.saveUserPreset("Low Choir");
    ASSERT_TRUE(presetsFile().existsAsFile());
    const auto text = presetsFile().loadFileAsString();
    EXPECT_TRUE(text.contains("<MerliskUserPresets"));
    EXPECT_FALSE(text.contains("second"));
    EXPECT_FALSE(text.contains("bypass"));
    int at = 0;
    for (const char* a : {"name=\"Low Choir\"", "dry=\"0.3", "down=", "up=", "character=", "tone=", "player=",
                          "engine=\"2\"", "range=\"0\"", "attack=\"1\""})
    {
        const int next = text.indexOf(at, a);
        EXPECT_GT(next, at) << a;
        at = std::max(at, next);
    }

    auto& g = open();
    ASSERT_EQ(g.presets.size(), 1);
    g.presetBox.setSelectedId(101, juce::sendNotificationSync);
    EXPECT_NEAR(param("dry"), 0.3f, 1e-6f);
    EXPECT_NEAR(param("tone"), 0.12f, 1e-6f);
    EXPECT_EQ(param("engine"), 2.0f);
    EXPECT_EQ(param("attack"), 1.0f);
    EXPECT_EQ(param("second"), 0.0f);
    // A face opened on those values finds the user preset, after the factory rows.
    EXPECT_EQ(open(true, [](MerliskAudioProcessor& p) {
                  for (const auto& [id, v] : {std::pair{"dry", 0.3f}, {"down", 0.9f}, {"tone", 0.12f},
                                              {"engine", 2.0f}, {"attack", 1.0f}})
                  {
                      auto* q = p.apvts.getParameter(id);
                      q->setValueNotifyingHost(q->convertTo0to1(v));
                  }
              }).presetBox.getSelectedId(),
              101);
}

TEST_F(MerliskFace, MissingValuesReadTheirDefaultsAndABrokenFileIsMovedAside)
{
    presets.folder().createDirectory();
    presetsFile().replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<MerliskUserPresets>\r\n"
                                  "  <PRESET name=\"Bare\"/>\r\n  <preset engine=\"7\"/>\r\n</MerliskUserPresets>\r\n");
    auto& f = open();
    ASSERT_EQ(f.presets.size(), 2);
    set("dry", 0.1f);
    f.presetBox.setSelectedId(101, juce::sendNotificationSync);
    EXPECT_NEAR(param("dry"), 0.71f, 1e-6f);
    EXPECT_NEAR(param("tone"), 0.5f, 1e-6f);
    EXPECT_NEAR(param("player"), 0.5f, 1e-6f);
    f.presetBox.setSelectedId(102, juce::sendNotificationSync);
    EXPECT_EQ(param("engine"), 2.0f); // out of range: the last engine
    EXPECT_EQ(f.presets.presets()[1].name, "Untitled");

    presetsFile().replaceWithText("<MerliskUserPresets><preset name=");
    auto& g = open();
    EXPECT_EQ(g.presets.size(), 0);
    g.bar.saveUserPreset("Fresh");
    EXPECT_TRUE(presetsFile().loadFileAsString().contains("Fresh"));
    EXPECT_EQ(presets.folder().findChildFiles(juce::File::findFiles, false, "UserPresets.xml.broken-*").size(), 1);
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    runMessagesFor(50);
}

TEST_F(MerliskFace, Pictures)
{
    open();
    pictures("default");

    auto& playing = open();
    set("up", 0.7f);
    playing.animationFrozen = true;
    playing.phase = 0.3f;
    playing.meter = 0.8f;
    pictures("playing");

    auto& twelve = open();
    set("range", 2.0f);
    set("second", 1.0f);
    set("up", 0.5f);
    twelve.animationFrozen = true;
    twelve.phase = 0.6f;
    twelve.meter = 0.6f;
    pictures("12str-second");

    open();
    set("engine", 1.0f);
    set("character", 0.5f);
    pictures("mono-character");

    open();
    set("bypass", 1.0f);
    pictures("bypassed");

    open(false);
    pictures("mono-output");
}

} // namespace
