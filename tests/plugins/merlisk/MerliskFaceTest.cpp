// Merlisk's face on the real processor: the opening preset match and stepping, TONE and PLAYER dimming with the
// cached drawing rebuilt on a change, the player foot's tap, hold and keyboard click, the chip rows, presets
// through the real file (and a broken file moved aside), and pictures for a person to look at.
#include "plugins/merlisk/PluginEditor.h"
#include "tests/pedal/ChipRowChecks.h"
#include "tests/pedal/FacePictures.h"
#include "tests/pedal/PresetsFolder.h"
#include "tests/support/MouseEvents.h"
#include "tests/support/TrayDividers.h"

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
        l.inputBuses.add(stereo ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono());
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

TEST_F(MerliskFace, ThePresetBarKeepsItsCaptionInsideThePlate)
{
    auto& f = open();
    // The caption ends 8 in from the plate, at 362.
    EXPECT_EQ(f.presetBarLook.barArea, tolvane::pedal::FaceChrome::kPresetPlate);
}

TEST_F(MerliskFace, EveryChipClickShowsManualAndEachWriteIsOneGesture)
{
    auto& f = open();
    tolvane::test::checkChipRows(f, pedal->apvts,
                                 {{"engine", f.engineChips.get(), "engine", 3, true},
                                  {"range", f.rangeChips.get(), "range", 3, true},
                                  {"attack", f.attackChips.get(), "attack", 3, true}},
                                 1);
}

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

TEST_F(MerliskFace, LaysItsControlsOutWhereTheDrawingExpectsThem)
{
    auto& f = open();
    using R = juce::Rectangle<int>;
    const std::vector<std::pair<juce::Component*, R>> places{
        {&f.prevButton, R{54, 18, 26, 28}},    {&f.presetBox, R{84, 18, 170, 28}},
        {&f.nextButton, R{258, 18, 26, 28}},   {&f.presetsButton, R{292, 18, 78, 28}},
        {&f.powerDot, R{18, 17, 30, 30}},      {&f.knobs[0], R{45, 354, 64, 64}},
        {&f.knobs[2], R{271, 354, 64, 64}},    {&f.knobs[3], R{45, 470, 64, 64}},
        {&f.knobs[5], R{271, 470, 64, 64}},    {f.engineChips.get(), R{36, 304, 97, 20}},
        {f.rangeChips.get(), R{141, 304, 97, 20}}, {f.attackChips.get(), R{247, 304, 97, 20}},
        {&f.bypassFoot, R{110, 637, 46, 46}},  {&f.playerFoot, R{224, 637, 46, 46}}};
    for (const auto& [component, bounds] : places)
    {
        ASSERT_NE(component, nullptr);
        EXPECT_EQ(component->getBounds(), bounds) << component->getName();
    }
    EXPECT_EQ(f.chip().getBounds(), R(288, 646, 64, 28)) << "between the feet and the right edge";
    // Slot 3 is TONE and slot 4 CHARACTER, although "character" comes first among the parameters.
    set("tone", 0.25f);
    set("character", 0.75f);
    EXPECT_NEAR(f.knobs[3].getValue(), 0.25, 1e-6);
    EXPECT_NEAR(f.knobs[4].getValue(), 0.75, 1e-6);
}

TEST_F(MerliskFace, ToneAndPlayerDimAndTheCacheIsRebuiltOnAMaskChange)
{
    auto& f = open();
    ticks(2);
    EXPECT_EQ(f.drawnDimMask(), 1u << 5) << "PLAYER dims while the second player is off";
    f.renderSnapshot(1.0f);
    const int before = f.staticRebuilds();

    set("second", 1.0f);
    f.tick();
    EXPECT_EQ(f.drawnDimMask(), 0u);
    EXPECT_TRUE(f.lastRepaint().whole);
    for (int i = 0; i < 3; ++i)
    {
        f.renderSnapshot(1.0f);
        f.tick();
    }
    EXPECT_EQ(f.staticRebuilds(), before + 1);

    set("down", 0.0f); // no octave at all: TONE has nothing to shape
    f.tick();
    EXPECT_EQ(f.drawnDimMask(), 1u << 3);
    EXPECT_NEAR(f.knobs[3].getAlpha(), 0.35f, 0.005f);
    EXPECT_EQ(f.knobs[4].getAlpha(), 1.0f);
    struct Case
    {
        int slot;
        float down, up;
        bool second, dim;
    };
    for (const Case c : {Case{3, 0.0f, 0.0f, true, true}, Case{3, 0.0f, 0.1f, true, false},
                         Case{3, 0.001f, 0.001f, true, true}, Case{3, 0.0f, 0.0015f, true, false},
                         Case{3, 0.0015f, 0.0f, false, false},
                         Case{5, 0.5f, 0.0f, false, true}, Case{5, 0.5f, 0.0f, true, false},
                         Case{0, 0.0f, 0.0f, false, false}, Case{4, 0.0f, 0.0f, false, false}})
        EXPECT_EQ(merlisk_ui::slotDim(c.slot, c.down, c.up, c.second), c.dim) << c.slot;
}

TEST_F(MerliskFace, PlayerFootLatchesOnATapAndIsMomentaryWhenHeld)
{
    auto& f = open();
    auto& foot = f.playerFoot;
    EXPECT_FALSE(foot.reservePopupClick);
    // The player changes at the press; a release after 401 ms or more puts it back, one within 400 ms keeps it.
    struct Case
    {
        int heldMs;
        bool startOn, afterRelease;
    };
    for (const auto c : {Case{0, false, true}, Case{400, false, true}, Case{401, false, false}, Case{400, true, false},
                         Case{401, true, true}, Case{3000, false, false}})
    {
        SCOPED_TRACE(testing::Message() << c.heldMs << (c.startOn ? " from on" : " from off"));
        set("second", c.startOn ? 1.0f : 0.0f);
        const auto t0 = juce::Time(1'700'000'000'000LL);
        foot.mouseDown(mouseAt(foot, {23.0f, 23.0f}, juce::ModifierKeys::leftButtonModifier, t0));
        EXPECT_EQ(param("second"), c.startOn ? 0.0f : 1.0f);
        foot.mouseUp(mouseAt(foot, {23.0f, 23.0f}, juce::ModifierKeys::leftButtonModifier,
                             t0 + juce::RelativeTime::milliseconds(c.heldMs)));
        EXPECT_EQ(param("second"), c.afterRelease ? 1.0f : 0.0f);
    }
    // The same through the face's own clock: a press held past the limit is momentary.
    set("second", 0.0f);
    foot.mouseDown(mouseAt(foot, {23.0f, 23.0f}));
    EXPECT_EQ(param("second"), 1.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(tolvane::widgets::HoldFoot::latchLimitMs + 30));
    foot.mouseUp(mouseAt(foot, {23.0f, 23.0f}));
    EXPECT_EQ(param("second"), 0.0f);
    // The keyboard's click flips it once, whatever else the message loop brings.
    foot.triggerClick();
    runMessagesFor(60);
    EXPECT_EQ(param("second"), 1.0f);
    foot.triggerClick();
    runMessagesFor(60);
    EXPECT_EQ(param("second"), 0.0f);
}

/** The sum of red, green and blue at (x, y) of `image`, drawn at `scale` (x and y in component units). */
int inkAt(const juce::Image& image, float scale, float x, float y)
{
    const auto c = image.getPixelAt(juce::roundToInt(scale * x), juce::roundToInt(scale * y));
    return (c.getRed() + c.getGreen() + c.getBlue()) * c.getAlpha() / 255; // over black
}

/** The areas the face's last tick repainted, leaving out empty ones. */
std::vector<juce::Rectangle<int>> repaintedAreas(const MerliskAudioProcessorEditor& face)
{
    std::vector<juce::Rectangle<int>> areas;
    for (const auto& a : face.lastRepaint().areas)
        if (!a.isEmpty())
            areas.push_back(a);
    return areas;
}

TEST_F(MerliskFace, ChipRowGroovesStandOnlyBetweenUnlitSegments)
{
    auto& f = open();
    ASSERT_NE(f.engineChips, nullptr);
    auto& row = *f.engineChips;
    ASSERT_EQ(row.getBounds(), juce::Rectangle<int>(36, 304, 97, 20));
    // Grooves stand at the left edges of segments 1 (x 32.5) and 2 (x 64.5), never beside the lit key.
    struct Case
    {
        int selected;
        bool grooveBefore1, grooveBefore2;
    };
    for (const auto c : {Case{0, false, true}, Case{1, false, false}, Case{2, true, false}})
    {
        SCOPED_TRACE(c.selected);
        set("engine", static_cast<float>(c.selected));
        ASSERT_EQ(row.selected(), c.selected);
        EXPECT_EQ(tolvane::test::dividerAt(row, 32.5f), c.grooveBefore1);
        EXPECT_EQ(tolvane::test::dividerAt(row, 64.5f), c.grooveBefore2);
    }

    // No labels: the tray alone, nothing as light as a key. A value past the labels lights the last one.
    auto& range = *pedal->apvts.getParameter("range");
    tolvane::widgets::SegChip bare(range, {}, merlisk_ui::kFaceInk);
    bare.setSize(97, 20);
    const auto tray = bare.createComponentSnapshot(bare.getLocalBounds(), true, 1.0f);
    int lightest = 0;
    for (int y = 0; y < tray.getHeight(); ++y)
        for (int x = 0; x < tray.getWidth(); ++x)
            lightest = std::max(lightest, inkAt(tray, 1.0f, float(x), float(y)));
    EXPECT_GT(lightest, 0) << "the tray is drawn";
    EXPECT_LT(lightest, 200) << "and no key";
    set("range", 2.0f);
    tolvane::widgets::SegChip two(range, {"A", "B"}, merlisk_ui::kFaceInk);
    EXPECT_EQ(two.selected(), 1);
}

TEST_F(MerliskFace, TheTickFollowsThePlayingAndRepaintsTheDisplay)
{
    auto& f = open();
    ticks(2);
    EXPECT_FALSE(f.active);
    EXPECT_TRUE(repaintedAreas(f).empty());

    // A pick at a peak of 0.1: the meter rises 0.6 of the way to (20 log10 0.1 + 55) / 40, phase runs at 1/30.
    set("attack", 1.0f); // SWELL: the strings rise along an S-curve over half a second from the pick
    f.tick();
    pedal->showMeterForTest(0.1f, 1);
    f.tick();
    EXPECT_TRUE(f.active);
    EXPECT_NEAR(f.phase, 1.0f / 30.0f, 1e-6f);
    EXPECT_NEAR(f.meter, 0.6f * 0.875f, 1e-5f);
    EXPECT_EQ(f.sinceOnset, 0.0f);
    EXPECT_EQ(f.envelope, 0.0f);
    ASSERT_FALSE(f.lastRepaint().whole);
    ASSERT_EQ(repaintedAreas(f).size(), 1u);
    EXPECT_EQ(repaintedAreas(f).front(), juce::Rectangle<int>(62, 160, 256, 130));
    ticks(7); // 7/30 s of the half second: (3 - 2J) J^2 at J = 7/15
    EXPECT_NEAR(f.envelope, 0.4501f, 0.001f);
    ticks(8);
    EXPECT_EQ(f.envelope, 1.0f);

    // PICK swings at 2.2 Hz and dies away: a quarter swing after the pick it is past 1, later it settles there.
    set("attack", 0.0f);
    f.tick();
    pedal->showMeterForTest(0.1f, 1);
    f.tick();
    EXPECT_NEAR(f.envelope, 0.0f, 1e-6f);
    ticks(4);
    EXPECT_GT(f.envelope, 1.0f);
    ticks(30);
    EXPECT_NEAR(f.envelope, 1.0f, 0.01f);

    // Bypassed: the meter and the shape rest, one last repaint clears the display, then nothing.
    set("bypass", 1.0f);
    f.tick();
    EXPECT_FALSE(f.active);
    EXPECT_EQ(f.meter, 0.0f);
    EXPECT_EQ(f.envelope, 1.0f);
    EXPECT_TRUE(f.lastRepaint().whole); // the state changed
    set("bypass", 0.0f);
    f.tick();
    pedal->showMeterForTest(0.001f, 0); // below the playing threshold
    f.tick();
    EXPECT_FALSE(f.active);
    EXPECT_EQ(repaintedAreas(f).size(), 1u) << "one last repaint once playing stops";
    f.tick();
    EXPECT_TRUE(repaintedAreas(f).empty());
}

TEST_F(MerliskFace, StringsShowTheVoicesThatSoundAndRepeatFrameForFrame)
{
    // Below the root string at the display's left (editor x 120): the one-octave-down string, unless it is
    // silent or the pedal is bypassed.
    auto lightestBelowRoot = [](const juce::Image& image)
    {
        int most = 0;
        for (int y = 232; y <= 262; ++y)
            most = std::max(most, inkAt(image, 1.0f, 120.0f, static_cast<float>(y)));
        return most;
    };
    struct Case
    {
        float down, bypass;
        bool string;
    };
    for (const auto c : {Case{0.5f, 0.0f, true}, Case{0.5f, 1.0f, false}, Case{0.0f, 0.0f, false}})
    {
        SCOPED_TRACE(testing::Message() << "down " << c.down << " bypass " << c.bypass);
        auto& f = open(true,
                       [&](MerliskAudioProcessor& p)
                       {
                           for (const auto& [id, v] : {std::pair{"down", c.down}, {"bypass", c.bypass}})
                           {
                               auto* q = p.apvts.getParameter(id);
                               q->setValueNotifyingHost(q->convertTo0to1(v));
                           }
                       });
        f.tick();
        const int most = lightestBelowRoot(f.renderSnapshot(1.0f));
        if (c.string)
            EXPECT_GT(most, 500);
        else
            EXPECT_LT(most, 300);
    }

    // Broken strings (POLY, CHARACTER 0.5) while playing: the same phase gives the same frame; a ninth of a
    // second on, the gaps and the swing have moved.
    auto& f = open();
    set("down", 1.0f);
    set("character", 0.5f);
    f.tick();
    f.animationFrozen = true;
    f.phase = 2.0f;
    f.meter = 0.8f;
    auto display = [&f] { return f.renderSnapshot(1.0f).getClippedImage({62, 160, 256, 130}); };
    auto same = [](const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                    return false;
        return true;
    };
    const auto first = display();
    EXPECT_TRUE(same(first, display()));
    f.phase = 2.0f + 1.0f / 9.0f;
    EXPECT_FALSE(same(first, display()));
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

/** The ids of a preset box's entries, in order (headings and separators have none). */
std::vector<int> boxIds(const juce::ComboBox& box)
{
    std::vector<int> ids;
    for (int i = 0; i < box.getNumItems(); ++i)
        ids.push_back(box.getItemId(i));
    return ids;
}

TEST_F(MerliskFace, UserPresetSurvivesARestartThroughTheFile)
{
    auto& f = open();
    std::vector<int> factory{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    auto withManual = factory;
    withManual.push_back(PresetBar::kManualId);
    EXPECT_EQ(boxIds(f.presetBox), withManual);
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
    auto withUser = factory;
    withUser.insert(withUser.end(), {101, PresetBar::kManualId});
    EXPECT_EQ(boxIds(g.presetBox), withUser);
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

    // Deleting them all leaves an empty root in the file and the box on "- Manual -".
    face->bar.deleteAll();
    EXPECT_EQ(face->presetBox.getSelectedId(), PresetBar::kManualId);
    const auto emptied = presetsFile().loadFileAsString();
    EXPECT_TRUE(emptied.contains("<MerliskUserPresets")) << emptied;
    EXPECT_FALSE(emptied.contains("<preset")) << emptied;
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
    auto with = [](std::vector<std::pair<const char*, float>> values)
    {
        return [values](MerliskAudioProcessor& p)
        {
            for (const auto& [id, v] : values)
            {
                auto* q = p.apvts.getParameter(id);
                q->setValueNotifyingHost(q->convertTo0to1(v));
            }
        };
    };
    open();
    pictures("default");

    // Playing, the animation held where the test puts it.
    auto& playing = open(true, with({{"up", 0.7f}}));
    playing.animationFrozen = true;
    playing.phase = 0.3f;
    playing.meter = 0.8f;
    pictures("playing");

    auto& twelve = open(true, with({{"range", 2.0f}, {"second", 1.0f}, {"up", 0.5f}}));
    twelve.animationFrozen = true;
    twelve.phase = 0.6f;
    twelve.meter = 0.6f;
    pictures("12str-second");

    open(true, with({{"engine", 1.0f}, {"character", 0.5f}, {"down", 1.0f}}));
    pictures("mono-character");

    open(true, with({{"bypass", 1.0f}}));
    pictures("bypassed");

    open(false);
    pictures("mono-output");
}

} // namespace
