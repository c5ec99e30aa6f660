// Quasmel's face on the real processor: tap tempo through the tap switch's clock, the host tempo taking over,
// the dimming at mix zero and with nothing burning, the opening match, the pass display's drawing, the readouts,
// a user preset through the real file across a restart, a presets file that cannot be written, and pictures to
// look at.
#include "plugins/quasmel/PluginEditor.h"
#include "tests/pedal/ChipRowChecks.h"
#include "tests/framework/common/TestHelpers.h"
#include "tests/pedal/FaceAlerts.h"
#include "tests/pedal/FacePictures.h"
#include "tests/pedal/PedalRun.h"
#include "tests/pedal/PresetBoxes.h"
#include "tests/pedal/PresetsFolder.h"
#include "tests/support/PngOut.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestData.h"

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

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        tolvane::test::runMessagesFor(20);
        face.reset();
    }
    QuasmelAudioProcessorEditor& open()
    {
        face.reset();
        pedal = tolvane::test::pedal_run::makeProcessor<QuasmelAudioProcessor>(
            juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), false, 48000.0, 64);
        return reopen();
    }
    /** A new face over the same processor, as when the window is opened again. */
    QuasmelAudioProcessorEditor& reopen()
    {
        face.reset();
        face = std::make_unique<QuasmelAudioProcessorEditor>(*pedal);
        face->clock = [this] { return now; };
        face->tick();
        return *face;
    }
    void set(const char* id, float plain) { tolvane::test::pedal_run::setParam(pedal->apvts, id, plain); }
    float param(const char* id) const { return pedal->apvts.getRawParameterValue(id)->load(); }
    void press() { face->tempoFoot.onPress(); }
    int idOf(const juce::String& name) const { return tolvane::test::presetItemId(face->presetBox, name); }
    juce::File presetsFile() const { return presets.folder().getChildFile("UserPresets.xml"); }
    /** Sets what the timer would have read from the processor, as the live layer draws it. */
    void show(float meter, float phase, float duck, float led)
    {
        face->shownMeter = meter;
        face->shownPhase = phase;
        face->shownDuck = duck;
        face->shownLed = led;
    }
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

TEST_F(QuasmelFace, ThePresetBarKeepsItsCaptionInsideThePlate)
{
    auto& f = open();
    // The caption ends 8 in from the plate, at 362.
    EXPECT_EQ(f.presetBarLook.barArea, tolvane::pedal::FaceChrome::kPresetPlate);
}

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
    ASSERT_TRUE(pedal->readings().hostTempo.load());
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

// The chip rows: drift and duck follow the mix like the wet knobs; the character row fades whenever nothing burns,
// and while dry unless the dry signal is burnt. The tap switch and the knobs' mask are not touched by the burn.
TEST_F(QuasmelFace, TheChipRowsDimWithTheMixAndTheBurn)
{
    open();
    struct Case
    {
        float mix, burn, dry;
        bool wetRowsDim, characterDims;
    };
    for (const Case c : {Case{0.4f, 0.55f, 0.0f, false, false}, Case{0.4f, 0.02f, 0.02f, false, true},
                         Case{0.4f, 0.03f, 0.0f, false, false}, Case{0.4f, 0.0f, 0.03f, false, false},
                         Case{0.005f, 0.55f, 0.0f, true, true}, Case{0.005f, 0.55f, 0.03f, true, false},
                         Case{0.005f, 0.0f, 0.02f, true, true}, Case{0.006f, 0.55f, 0.0f, false, false}})
    {
        SCOPED_TRACE(testing::Message() << "mix " << c.mix << " burn " << c.burn << " dry " << c.dry);
        set("mix", c.mix);
        set("burnw", c.burn);
        set("dryburn", c.dry);
        face->tick();
        const float wet = c.wetRowsDim ? 0.35f : 1.0f;
        EXPECT_NEAR(face->shiftChips->getAlpha(), wet, 0.01f);
        EXPECT_NEAR(face->duckChips->getAlpha(), wet, 0.01f);
        EXPECT_NEAR(face->weightChips->getAlpha(), c.characterDims ? 0.35f : 1.0f, 0.01f);
        EXPECT_EQ(face->dimmedMask(), c.wetRowsDim ? 0b011011u : 0u);
    }
}

// The preset box opens on the first factory row the values hold (knobs within 0.002, the whole-number fields
// equal), never on a user preset, and every row leaves the dry unburnt, so any dry burn opens on "- Manual -".
TEST_F(QuasmelFace, EveryChipClickShowsManualAndEachWriteIsOneGesture)
{
    auto& f = open();
    tolvane::test::checkChipRows(f, pedal->apvts,
                                 {{"shift", f.shiftChips.get(), "shift", 3, true},
                                  {"weight", f.weightChips.get(), "weight", 3, true},
                                  {"duck", f.duckChips.get(), "duck", 3, true}},
                                 1);
}

TEST_F(QuasmelFace, TheUpdateChipTakesItsOwnThreeColours)
{
    auto& f = open();
    EXPECT_EQ(f.chip().palette.base, quasmel_ui::col::verd3);
    EXPECT_EQ(f.chip().palette.hover, quasmel_ui::col::verd2);
    EXPECT_EQ(f.chip().palette.text, quasmel_ui::col::verd3);

    // A picture with an update shown, for a person to look at the chip in its own colours.
    tolvane::UpdateInfo info;
    info.available = true;
    info.version = "9.9.9";
    f.onUpdateInfo(info);
    ASSERT_TRUE(f.chip().isVisible());
    pictures("update-chip");
}

TEST_F(QuasmelFace, TheOpeningMatchLooksAtTheFactoryRowsOnly)
{
    open();
    for (int row = 0; row < 10; ++row)
    {
        SCOPED_TRACE(row);
        pedal->setCurrentProgram(row);
        EXPECT_EQ(reopen().presetBox.getSelectedId(), row + 1);
        set("dryburn", 0.003f);
        EXPECT_EQ(reopen().presetBox.getSelectedId(), PresetBar::kManualId);
    }

    struct Nudge
    {
        const char* id;
        float by;
        int opensOn;
    };
    constexpr int sparks = 8;
    for (const Nudge n : {Nudge{"mix", -0.002f, sparks}, Nudge{"mix", 0.003f, PresetBar::kManualId},
                          Nudge{"dryburn", 0.002f, sparks}, Nudge{"burnw", -0.003f, PresetBar::kManualId},
                          Nudge{"bed", 1.0f, PresetBar::kManualId}, Nudge{"duck", 1.0f, PresetBar::kManualId}})
    {
        SCOPED_TRACE(n.id);
        pedal->setCurrentProgram(sparks - 1);
        set(n.id, param(n.id) + n.by);
        EXPECT_EQ(reopen().presetBox.getSelectedId(), n.opensOn);
    }

    // A user preset holding the values the pedal opens with is still not named.
    set("mix", 0.77f);
    face->bar.saveUserPreset("Mine");
    EXPECT_EQ(reopen().presetBox.getSelectedId(), PresetBar::kManualId);
}

// The heat bar on its card (pedal y 126..172 at full level, a bar 16.1 high when fully ducked, nothing at all for a
// product of 0.01 or less) and the playhead held to the card's ends, read off the drawn face.
TEST_F(QuasmelFace, ThePassDisplayDrawsTheLevelAndThePlayheadWithinTheCard)
{
    open();
    const auto draw = [this](float meter, float phase, float duck)
    {
        show(meter, phase, duck, 0.0f);
        return face->renderSnapshot(1.0f);
    };
    const auto quiet = draw(0.0f, 0.0f, 1.0f);
    const auto changedAt = [&quiet](const juce::Image& image, float pedalY)
    {
        const int y = 60 + static_cast<int>(pedalY);
        return image.getPixelAt(190, y) != quiet.getPixelAt(190, y);
    };

    const auto full = draw(1.0f, 0.0f, 1.0f);
    // The bar's edge is 1.4 high on its top, so the row above the top is partly covered.
    EXPECT_FALSE(changedAt(full, 124.0f)) << "above the bar's top at 126";
    EXPECT_TRUE(changedAt(full, 125.0f));
    EXPECT_TRUE(changedAt(full, 171.0f));
    EXPECT_FALSE(changedAt(full, 172.0f)) << "below its foot at 172";

    const auto ducked = draw(1.0f, 0.0f, 0.0f);
    EXPECT_FALSE(changedAt(ducked, 154.0f)) << "top at 172 - 16.1";
    EXPECT_TRUE(changedAt(ducked, 155.0f));

    const auto faint = draw(0.028f, 0.0f, 0.0f); // h = 0.0098
    EXPECT_FALSE(changedAt(faint, 171.0f));

    const auto same = [](const juce::Image& a, const juce::Image& b)
    {
        for (int y = 178; y < 240; ++y)
            for (int x = 50; x < 330; ++x)
                if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                    return false;
        return true;
    };
    EXPECT_TRUE(same(draw(0.0f, -0.5f, 1.0f), quiet)) << "before the pass the playhead stays at x 56";
    const auto end = draw(0.0f, 1.0f, 1.0f);
    EXPECT_FALSE(same(end, quiet));
    EXPECT_TRUE(same(draw(0.0f, 3.0f, 1.0f), end)) << "past the pass it stays at x 304";
}

// The bypass veil covers the pedal but for the knobs and feet drawn at full opacity: a knob dimmed at mix zero and
// the tap foot dimmed under a host's tempo are veiled with the rest.
TEST_F(QuasmelFace, TheVeilLeavesHolesOnlyOverTheUndimmedControls)
{
    open();
    const auto veiled = [this](const juce::Component& c)
    {
        const auto centre = c.getBounds().getCentre().toFloat() - juce::Point<float>(10.0f, 60.0f);
        return tolvane::pedal::FaceChrome::bypassVeilPath(face->enclosure()).contains(centre);
    };
    set("bypass", 1.0f);
    face->tick();
    for (const auto& knob : face->knobs)
        EXPECT_FALSE(veiled(knob));
    EXPECT_FALSE(veiled(face->bypassFoot));
    EXPECT_FALSE(veiled(face->tempoFoot));
    EXPECT_TRUE(veiled(*face->shiftChips)) << "the body between them is veiled";

    set("mix", 0.0f);
    HostTempo host;
    set("bypass", 0.0f);
    pedal->setPlayHead(&host);
    tolvane::test::pedal_run::run(*pedal, std::vector<float>(64), std::vector<float>(64), 64, false);
    set("bypass", 1.0f);
    face->tick();
    EXPECT_TRUE(veiled(face->knobs[0])) << "BED dims at mix zero";
    EXPECT_FALSE(veiled(face->knobs[2])) << "DRY does not";
    EXPECT_FALSE(veiled(face->knobs[5])) << "nor MIX";
    EXPECT_TRUE(veiled(face->tempoFoot)) << "the tap foot is dimmed while the host gives the tempo";
    EXPECT_FALSE(veiled(face->bypassFoot));
    pedal->setPlayHead(nullptr);
}

TEST(QuasmelReadouts, BedNamesItsPatternTheOthersAWholePerCent)
{
    struct Case
    {
        std::size_t knob;
        float value;
        const char* text;
    };
    for (const Case c :
         {Case{0, 3.0f, "1 X R"}, Case{0, 7.0f, "2 X R"}, Case{0, 3.9f, "1 X R"}, Case{0, -2.0f, "1 X 2"},
          Case{0, 12.0f, "2 X R"}, Case{0, std::nanf(""), "1 X 2"}, Case{1, 0.0f, "0"}, Case{5, 1.0f, "100"},
          Case{3, 0.254f, "25"}, Case{4, -0.5f, "-50"}, Case{2, std::numeric_limits<float>::infinity(), "0"}})
    {
        SCOPED_TRACE(testing::Message() << c.knob << " at " << c.value);
        EXPECT_EQ(QuasmelAudioProcessorEditor::readout(c.knob, c.value), c.text);
    }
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
    ASSERT_TRUE(
        file.replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<QuasmelUserPresets><preset "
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
    ASSERT_TRUE(presets.folder()
                    .getChildFile("UserPresets.xml")
                    .replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<QuasmelUserPresets><preset "
                                     "name=\"Bare\"/></QuasmelUserPresets>"));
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

TEST_F(QuasmelFace, AReadOnlyPresetsFileIsToldOnceByName)
{
    ASSERT_TRUE(presets.folder().createDirectory());
    ASSERT_TRUE(presetsFile().replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<QuasmelUserPresets>"
                                              "<preset name=\"Old\" bed=\"4\"/></QuasmelUserPresets>"));
    presetsFile().setReadOnly(true);
    auto& f = open();
    f.setVisible(true);
    const auto save = tolvane::test::saveAsOrdinaryUser(f, "New");
    ASSERT_TRUE(save.ran);
    tolvane::test::runMessagesFor(100);
    EXPECT_EQ(tolvane::test::visibleAlerts().size(), 1u);
    EXPECT_EQ(save.told, presetsFile());
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    tolvane::test::runMessagesFor(50);
    presetsFile().setReadOnly(false);
}

TEST_F(QuasmelFace, TheOpenMenuIsPicturedAtScale2WhenAsked)
{
    const auto png = juce::File(tolvane::test::outputFolder("quasmel").string()).getChildFile("menu-hook.png");
    png.deleteFile();
    tolvane::test::ScopedEnvironment asked{"TOLVANE_PRESETS_MENU_PNG", png.getFullPathName().toRawUTF8()};
    auto& f = open();
    EXPECT_TRUE(tolvane::test::openPresetsMenuOver(f));
    const auto image = juce::ImageFileFormat::loadFrom(png);
    EXPECT_EQ(image.getWidth(), 760);
    EXPECT_EQ(image.getHeight(), 1504);
}

TEST_F(QuasmelFace, Pictures)
{
    open();
    pictures("default");
    show(1.0f, 0.5f, 1.0f, 1.0f);
    pictures("heat-high-tap-lit");

    set("mix", 0.0f);
    face->tick();
    pictures("dry");
    set("dryburn", 0.8f);
    face->tick();
    pictures("dry-burn");
    set("mix", 0.4f);
    set("dryburn", 0.0f);
    set("burnw", 0.0f);
    face->tick();
    pictures("no-burn");
    set("burnw", 0.55f);

    HostTempo host;
    pedal->setPlayHead(&host);
    tolvane::test::pedal_run::run(*pedal, std::vector<float>(64), std::vector<float>(64), 64, false);
    face->tick();
    pictures("host-tempo");
    set("bypass", 1.0f);
    face->tick();
    pictures("bypassed-host-tempo");
    set("bypass", 0.0f);
    pedal->setPlayHead(nullptr);
    tolvane::test::pedal_run::run(*pedal, std::vector<float>(64), std::vector<float>(64), 64, false);
    set("bypass", 1.0f);
    face->tick();
    pictures("bypassed");
    set("bypass", 0.0f);

    face->bar.saveUserPreset("Slow embers");
    face->tick();
    EXPECT_TRUE(tolvane::test::openPresetsMenuOver(*face));
    pictures("presets-menu");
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
