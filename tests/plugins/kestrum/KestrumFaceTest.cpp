// Kestrum's face on the real processor: its chip rows (labels that fit, the card tray's colours, the lit key and
// the dividers), taps and the host's tempo, the dimming of controls that do nothing, what the timer repaints,
// typed clock and knob values, the clock's captions, the v2 presets file (through the real file), the opening
// match and pictures for a person to look at.
#include "framework/platform/SafeXml.h"
#include "plugins/kestrum/PluginEditor.h"
#include "tests/pedal/ChipRowChecks.h"
#include "tests/framework/common/TestHelpers.h"
#include "tests/pedal/FaceAlerts.h"
#include "tests/pedal/PresetBoxes.h"
#include "tests/pedal/PedalRun.h"
#include "tests/pedal/PresetsFolder.h"
#include "tests/pedal/TempoTaps.h"
#include "tests/support/MouseEvents.h"
#include "tests/support/PngOut.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TrayDividers.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using kestrum::KestrumAudioProcessor;
using kestrum_ui::KestrumAudioProcessorEditor;
using tolvane::pedal::PresetBar;
using tolvane::test::dividerAt;
using tolvane::widgets::TrayGeometry;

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

TEST(KestrumChipRow, TheCardTrayIsGraphiteWithATealLamp)
{
    const auto& t = kestrum_ui::kTray;
    struct Case
    {
        const char* what;
        juce::Colour colour;
        juce::uint32 argb;
    };
    for (const Case c : {Case{"lip", t.lip, 0xd9ffffffu}, Case{"slot top", t.slotTop, 0x292b2f33u},
                         Case{"slot bottom", t.slotBottom, 0x142b2f33u}, Case{"shade", t.shade, 0x38000000u},
                         Case{"rim dark", t.bevelDark, 0x66000000u}, Case{"rim light", t.bevelLight, 0x8cffffffu},
                         Case{"divider dark", t.dividerDark, 0x40000000u}, Case{"divider light", t.dividerLight, 0x99ffffffu},
                         Case{"key shadow", t.keyShadow, 0x4c000000u}, Case{"key top", t.key[0], 0xff76787bu},
                         Case{"key middle", t.key[1], 0xff4e5155u}, Case{"key bottom", t.key[2], 0xff2b2f33u},
                         Case{"gloss", t.gloss, 0x61ffffffu}, Case{"edge", t.edge, 0x73000000u},
                         Case{"lamp glow", t.lampGlow, 0x475fbfa8u}, Case{"lamp centre", t.lampCentre, 0xffaaddd1u},
                         Case{"lamp", t.lamp, 0xff5fbfa8u}, Case{"lit label", t.litInk, 0xfffafaf7u},
                         Case{"unlit lamp", t.lampOff, 0x8c3a3c42u}, Case{"lamp lip", t.lampOffGlint, 0x80ffffffu},
                         Case{"label shadow", t.engraveInk, 0xccffffffu}, Case{"unlit label", t.unlitInk, 0xb82b2f33u}})
        EXPECT_EQ(c.colour.getARGB(), c.argb) << c.what;
    EXPECT_FALSE(t.linearLamp);
}

TEST_F(KestrumFace, ThePresetBarKeepsItsCaptionInsideThePlate)
{
    auto& f = open();
    // The caption ends 8 in from the plate, at 362.
    EXPECT_EQ(f.presetBarLook.barArea, tolvane::pedal::FaceChrome::kPresetPlate);
}

TEST_F(KestrumFace, EveryChipClickShowsManualAndEachWriteIsOneGesture)
{
    auto& f = open();
    tolvane::test::checkChipRows(f, pedal->apvts,
                                 {{"play", f.playChips.get(), "play", 3, true},
                                  {"stack", f.stackChips.get(), "stack", 3, true},
                                  {"route", f.routeChips.get(), "route", 3, true}},
                                 1);
}

TEST_F(KestrumFace, TheUpdateChipTakesItsOwnThreeColours)
{
    auto& f = open();
    EXPECT_EQ(f.chip().palette.base, kestrum_ui::col::verd3);
    EXPECT_EQ(f.chip().palette.hover, kestrum_ui::col::verd2);
    EXPECT_EQ(f.chip().palette.text, kestrum_ui::col::verd3);
}

TEST_F(KestrumFace, ChipRowsSitOnTheirParametersWithLabelsThatFit)
{
    open();
    struct Row
    {
        tolvane::widgets::SegChip* chips;
        const char* id;
        juce::Rectangle<int> bounds;
        std::vector<juce::String> labels;
    };
    const std::vector<Row> rows{{face->playChips.get(), "play", {36, 300, 96, 20}, {"@fwd", "@rev", "@both"}},
                                {face->stackChips.get(), "stack", {144, 300, 92, 20}, {"ONE", "OCT", "5THS"}},
                                {face->routeChips.get(), "route", {248, 300, 96, 20}, {"IN", "SOAK", "SELF"}}};
    for (const auto& row : rows)
    {
        ASSERT_NE(row.chips, nullptr) << row.id;
        EXPECT_EQ(row.chips->getBounds(), row.bounds) << row.id;
        EXPECT_EQ(row.chips->labels(), row.labels) << row.id;
        ASSERT_TRUE(row.chips->trayPaint.has_value());
        EXPECT_TRUE(row.chips->getProperties()["tolvane:clickable"]) << row.id;

        // Each word must fit its chip's label box in the chip lettering, or it is cut to an ellipsis.
        const auto geometry = TrayGeometry::of(row.bounds.getWidth(), row.bounds.getHeight(), 3);
        for (int i = 0; i < 3; ++i)
        {
            const auto& label = row.labels[static_cast<std::size_t>(i)];
            if (!label.startsWithChar('@'))
            {
                EXPECT_LE(tolvane::materials::chipdetail::labelFont().getStringWidthFloat(label),
                          geometry.labelArea(i).getWidth() - 2.0f)
                    << label;
            }
        }

        // A click lights the chip under it and shows "- Manual -" without applying anything.
        set("density", 0.61f);
        face->presetBox.setSelectedId(PresetBar::kManualId, juce::dontSendNotification);
        face->presetBox.setSelectedId(1, juce::sendNotificationSync);
        ASSERT_NEAR(param("density"), 0.5f, 1e-4f);
        row.chips->mouseDown(tolvane::test::mouseAt(*row.chips, {static_cast<float>(row.bounds.getWidth()) - 3.0f, 10.0f}));
        EXPECT_EQ(param(row.id), 2.0f) << row.id;
        EXPECT_EQ(row.chips->selected(), 2);
        EXPECT_EQ(face->presetBox.getSelectedId(), PresetBar::kManualId) << row.id;
        EXPECT_NEAR(param("density"), 0.5f, 1e-4f);
    }

    // Applying a preset moves the chips and keeps its own selection.
    face->presetBox.setSelectedId(7, juce::sendNotificationSync); // "Detriti": BOTH, OCT, SELF
    EXPECT_EQ(face->presetBox.getSelectedId(), 7);
    EXPECT_EQ(face->playChips->selected(), 2);
    EXPECT_EQ(face->stackChips->selected(), 1);
    EXPECT_EQ(face->routeChips->selected(), 2);
}

TEST_F(KestrumFace, ALitChipIsAGraphiteKeyWithItsLampAndNoDividerBeside)
{
    open();
    // The play row with REV lit: the key spans the middle third, the left-pointing glyph light on it.
    set("play", 1.0f);
    auto& play = *face->playChips;
    const auto t = TrayGeometry::of(96, 20, 3);
    EXPECT_NEAR(t.key(1).getWidth(), 30.07f, 0.01f);
    EXPECT_NEAR(t.key(1).getHeight(), 14.8f, 0.01f);
    constexpr float scale = 4.0f;
    const auto image = play.createComponentSnapshot(play.getLocalBounds(), true, scale);
    const auto at = [&](float x, float y) { return image.getPixelAt(static_cast<int>(x * scale), static_cast<int>(y * scale)); };
    const float cx = t.segmentX(1) + t.segmentWidth / 2.0f, cy = t.labelArea(1).getCentreY();
    // Under the key's gloss, beside the glyph: graphite. On the glyph's broad right end: the near-white label.
    const auto key = at(cx - 9.0f, cy + 2.0f);
    EXPECT_LT(key.getBrightness(), 0.45f);
    EXPECT_GT(at(cx + 2.5f, cy).getBrightness(), 0.9f);
    EXPECT_LT(at(cx - 2.8f, cy + 3.0f).getBrightness(), 0.45f) << "the glyph points left: its tip is narrow";
    // The lit lamp is teal, the unlit ones grey.
    const auto lamp = at(cx, t.lamp(1).getCentreY());
    EXPECT_GT(lamp.getGreen(), lamp.getRed() + 40);
    const auto dark = at(t.segmentX(0) + t.segmentWidth / 2.0f, t.lamp(0).getCentreY());
    EXPECT_LT(std::abs(int(dark.getGreen()) - int(dark.getRed())), 20);
    EXPECT_FALSE(dividerAt(play, t.segmentX(1)));
    EXPECT_FALSE(dividerAt(play, t.segmentX(2)));

    // The stack row with ONE lit: one divider, before "5THS".
    set("stack", 0.0f);
    const auto s = TrayGeometry::of(92, 20, 3);
    EXPECT_FALSE(dividerAt(*face->stackChips, s.segmentX(1)));
    EXPECT_TRUE(dividerAt(*face->stackChips, s.segmentX(2)));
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
    ASSERT_TRUE(pedal->readings().hostTempo.load());
    face->tick();
    EXPECT_NEAR(face->tapSwitch.getAlpha(), 0.4f, 0.01f);
    face->tapAt(20000.0);
    face->tapAt(20500.0);
    EXPECT_EQ(param("tempo"), 120.0f);
    pedal->setPlayHead(nullptr);
}

// The same taps through the tap switch on the face's own clock.
TEST_F(KestrumFace, TapsOnTheRealClockSetATempoNearTheirSpacing)
{
    open();
    tolvane::test::tapTwiceOnTheRealClock(*face);
    EXPECT_GT(param("tempo"), 100.0f);
    EXPECT_LE(param("tempo"), 150.5f);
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
        for (auto* row : {face->playChips.get(), face->stackChips.get(), face->routeChips.get()})
            EXPECT_NEAR(row->getAlpha(), dim ? 0.35f : 1.0f, 0.01f) << mix;
        EXPECT_EQ(face->knobs[5].getAlpha(), 1.0f);
    }
}

TEST_F(KestrumFace, TheTimerRepaintsTheStripAndTheLampOnlyWhenTheyMove)
{
    open();
    face->tick();
    const auto areas = [&]
    {
        std::vector<juce::Rectangle<int>> nonEmpty;
        for (const auto& r : face->lastRepaint().areas)
            if (!r.isEmpty())
                nonEmpty.push_back(r);
        return nonEmpty;
    };
    ASSERT_FALSE(face->lastRepaint().whole);
    EXPECT_TRUE(areas().empty()) << "nothing plays yet, so nothing is repainted";

    // Fragments start on the clock: the strip and the lamp move, and only their areas are repainted.
    set("density", 1.0f);
    face->tick();
    std::vector<float> sine(48000 * 2);
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.3f * std::sin(0.0576f * static_cast<float>(i));
    std::vector<float> out(sine.size());
    tolvane::test::pedal_run::run(*pedal, sine, out, 64);
    ASSERT_GT(pedal->readings().flash.load(), 0.0f);
    face->tick();
    ASSERT_FALSE(face->lastRepaint().whole);
    EXPECT_EQ(areas(), (std::vector<juce::Rectangle<int>>{kestrum_ui::kStripDamage, kestrum_ui::kLedDamage}));
    EXPECT_GE(*std::max_element(face->playheads.begin(), face->playheads.end()), 0.0f);
    EXPECT_NEAR(face->lampLevel, 0.4f * std::min(pedal->readings().flash.load(), 1.0f), 1e-6f)
        << "the lamp eases toward the flash";

    // A move of the reach fill below 0.0005 is neither shown nor kept.
    const float fill = face->reachFill;
    face->reachFill = fill + 0.0004f;
    face->tick();
    EXPECT_EQ(face->reachFill, fill + 0.0004f);

    // Bypassed, the voices stop and the lamp fades, but the strip is not repainted.
    set("bypass", 1.0f);
    face->tick();
    tolvane::test::pedal_run::run(*pedal, std::vector<float>(640), std::vector<float>(640), 64);
    face->tick();
    EXPECT_EQ(face->playheads[0], -1.0f);
    EXPECT_EQ(areas(), (std::vector<juce::Rectangle<int>>{kestrum_ui::kLedDamage}));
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
    EXPECT_NEAR(param("reach"), 0.5f, 1e-4f);
    EXPECT_NEAR(param("wear"), 0.5f, 1e-4f);

    // A marked older file is copied as it stands.
    face.reset();
    ASSERT_TRUE(v2File().deleteFile());
    writeOlder(" mixLawV2=\"2\"", "<preset name=\"Kept\" mix=\"0.5\"/>");
    reopen();
    face->presetBox.setSelectedId(idOf("Kept"), juce::sendNotificationSync);
    EXPECT_NEAR(param("mix"), 0.5f, 1e-4f);
}

TEST_F(KestrumFace, AnOlderFileTooLargeForTheV2FileIsKeptShownAndToldOnce)
{
    // Halving writes each mix with all its digits: the copy of a file just under the read cap would pass it.
    std::string entries;
    for (int i = 0; i < 2000; ++i)
        entries += "<preset name=\"p" + std::to_string(i) + "\" mix=\"0.3\"/>";
    entries += "<pad note=\"" + std::string(tolvane::kOutsideXmlFileCap - 20 * 1024 - entries.size(), 'x') + "\"/>";
    writeOlder("", juce::String(entries));
    const auto olderSize = olderFile().getSize();
    ASSERT_LT(olderSize, static_cast<juce::int64>(tolvane::kOutsideXmlFileCap));

    open();
    face->setVisible(true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    const auto alerts = tolvane::test::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->getName(), "Presets kept as they were");
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_FALSE(v2File().exists());
    EXPECT_EQ(olderFile().getSize(), olderSize);
    ASSERT_EQ(face->presets.size(), 2000);
    face->presetBox.setSelectedId(idOf("p7"), juce::sendNotificationSync);
    EXPECT_NEAR(param("mix"), 0.15f, 1e-6f) << "on the present law";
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

TEST_F(KestrumFace, TheStripPlacesPlayheadsAndTheReachFillOnItsSpan)
{
    open();
    // Published values are set by hand after the tick that would copy them; the picture is taken at scale 1.
    struct Strip
    {
        float head, fill;
    };
    const auto draw = [&](Strip s)
    {
        face->playheads.fill(-1.0f);
        face->playheads[0] = s.head;
        face->reachFill = s.fill;
        face->lampLevel = 0.0f;
        return face->renderSnapshot(1.0f);
    };
    // Pedal units to the picture's pixels, high in the strip, clear of the playheads' glow.
    const auto pixel = [](const juce::Image& image, int x) { return image.getPixelAt(x + 10, 135 + 60); };
    const auto same = [](const juce::Image& a, const juce::Image& b)
    {
        for (int y = 178; y < 240; ++y)
            for (int x = 58; x < 322; ++x)
                if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                    return false;
        return true;
    };
    const auto bare = draw({-1.0f, 0.0f});

    EXPECT_TRUE(same(draw({-1.0f, 0.0f}), bare));
    EXPECT_TRUE(same(draw({1.4f, 0.0f}), draw({1.0f, 0.0f}))) << "a playhead past the memory stays at its far end";
    EXPECT_NE(pixel(draw({1.4f, 0.0f}), 56), pixel(bare, 56));
    EXPECT_NE(pixel(draw({0.0f, 0.0f}), 304), pixel(bare, 304)) << "on the present-time line";

    EXPECT_TRUE(same(draw({-1.0f, 0.001f}), bare)) << "too small a fill draws nothing";
    const auto thin = draw({-1.0f, 0.01f});
    EXPECT_NE(pixel(thin, 301), pixel(bare, 301)) << "a small fill still shows a band of about five pixels";
    EXPECT_EQ(pixel(thin, 297), pixel(bare, 297));
    EXPECT_TRUE(same(draw({-1.0f, 3.0f}), draw({-1.0f, 1.0f})));
    EXPECT_NE(pixel(draw({-1.0f, 3.0f}), 58), pixel(bare, 58));

    // Bypassed, a tempo lamp the timer has not yet faded still glows under the veil.
    set("bypass", 1.0f);
    face->tick();
    const auto glowAt = [&](float level)
    {
        face->lampLevel = level;
        return face->renderSnapshot(1.0f).getPixelAt(230 + 10, 564 + 60);
    };
    EXPECT_NE(glowAt(0.6f), glowAt(0.0f));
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
