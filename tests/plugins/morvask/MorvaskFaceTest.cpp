// Morvask's face on the real processor: the third lamps, the read-outs and the pitch display, the dimming in
// unison and on a mono output, the older pedals' preset bar with its tags, the v2 presets file and its one-time
// migration (through the real files), typed values, and pictures for a person to look at.
#include "plugins/morvask/PluginEditor.h"
#include "tests/framework/common/TestHelpers.h"
#include "tests/pedal/FaceAlerts.h"
#include "tests/pedal/PresetBoxes.h"
#include "tests/pedal/FacePictures.h"
#include "tests/pedal/PedalRun.h"
#include "tests/pedal/PresetsFolder.h"
#include "tests/support/MouseEvents.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

namespace
{
using morvask::MorvaskAudioProcessor;
using morvask::Param;
using morvask_ui::MorvaskAudioProcessorEditor;
using tolvane::pedal::PresetBar;

class MorvaskFace : public ::testing::Test
{
protected:
    tolvane::test::PresetsFolder presets{"Morvask"}; // before the face and the pedal: emptied again after them
    tolvane::test::ScopedEnvironment noUpdates{"TOLVANE_NO_UPDATE_CHECK", "1"};

    void TearDown() override { face.reset(); }
    MorvaskAudioProcessorEditor& open(const juce::AudioChannelSet& out = juce::AudioChannelSet::stereo())
    {
        face.reset();
        pedal = tolvane::test::pedal_run::makeProcessor<MorvaskAudioProcessor>(out, out, false, 48000.0, 64);
        face = std::make_unique<MorvaskAudioProcessorEditor>(*pedal);
        face->tick();
        return *face;
    }
    void restart()
    {
        face.reset();
        pedal.reset();
        open();
    }
    void set(const char* id, float plain) { tolvane::test::pedal_run::setParam(pedal->apvts, id, plain); }
    float param(const char* id) const { return pedal->apvts.getRawParameterValue(id)->load(); }
    juce::File olderFile() const { return presets.folder().getChildFile("UserPresets.xml"); }
    juce::File v2File() const { return presets.folder().getChildFile("UserPresets.v2.xml"); }
    void write(const juce::File& file, const juce::String& rootAttributes, const juce::String& entries)
    {
        ASSERT_TRUE(presets.folder().createDirectory());
        ASSERT_TRUE(file.replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<MorvaskUserPresets" +
                                         rootAttributes + ">" + entries + "</MorvaskUserPresets>"));
    }
    int idOf(const juce::String& name) const { return tolvane::test::presetItemId(face->presetBox, name); }
    void paintOnce()
    {
        juce::Image image(juce::Image::ARGB, 40, 40, true);
        juce::Graphics g(image);
        face->paintEntireComponent(g, false);
    }
    void type(std::size_t knob, const juce::String& text)
    {
        auto& k = face->knobs[knob];
        k.mouseDoubleClick(tolvane::test::mouseAt(k, {32.0f, 32.0f}));
        ASSERT_NE(k.typedEditor, nullptr);
        EXPECT_EQ(k.typedEditor->getWidth(), 52);
        k.typedEditor->setText(text);
        k.commitTyped();
    }

    std::unique_ptr<MorvaskAudioProcessor> pedal;
    std::unique_ptr<MorvaskAudioProcessorEditor> face;
};
} // namespace

TEST(MorvaskFaceTexts, LampsReadOutsWavesAndTags)
{
    struct Lamp
    {
        float interval;
        bool unison, minor, major;
    };
    const Lamp lamps[] = {{7, false, false, false}, {4, false, false, true},  {-4, false, false, true},
                          {9, false, false, true},  {3, false, true, false},  {-3, false, true, false},
                          {8, false, true, false},  {-8, false, true, false}, {0, false, false, false},
                          {4, true, false, false},  {3, true, false, false}};
    for (const auto& c : lamps)
    {
        const auto l = morvask_ui::thirdLamps(c.interval, c.unison);
        EXPECT_EQ(l.minor, c.minor) << c.interval;
        EXPECT_EQ(l.major, c.major) << c.interval;
    }

    const auto cents = [](const char* n) { return juce::String::fromUTF8(n) + juce::String::fromUTF8("\xc2\xa2"); };
    EXPECT_EQ(morvask_ui::readout(Param::detune, 12.4f), cents("+12"));
    EXPECT_EQ(morvask_ui::readout(Param::detune, -0.4f), cents("0"));
    EXPECT_EQ(morvask_ui::readout(Param::detune, -7.0f), cents("-7"));
    EXPECT_EQ(morvask_ui::readout(Param::interval, 7.0f), "+5TH");
    EXPECT_EQ(morvask_ui::readout(Param::interval, 0.0f), "UNI");
    EXPECT_EQ(morvask_ui::readout(Param::interval, -12.0f), "-OCT");
    EXPECT_EQ(morvask_ui::readout(Param::mix, 0.5f), "50");

    // The voice wave against the reference: 6 above at unison, 37.2 above an octave up, 25.2 below an octave
    // down and anything lower; above an octave up it stays there.
    const float ref = morvask_ui::kReferenceOffset;
    EXPECT_NEAR(ref - morvask_ui::waveOffset(1.0f), 6.0f, 1e-4f);
    EXPECT_NEAR(ref - morvask_ui::waveOffset(2.0f), 37.2f, 1e-4f);
    EXPECT_NEAR(morvask_ui::waveOffset(0.5f) - ref, 25.2f, 1e-4f);
    EXPECT_NEAR(morvask_ui::waveOffset(0.3f) - ref, 25.2f, 1e-4f);
    EXPECT_NEAR(morvask_ui::waveOffset(3.0f), morvask_ui::waveOffset(2.0f), 1e-4f);

    EXPECT_EQ(morvask_ui::indexTag(1), "01");
    EXPECT_EQ(morvask_ui::indexTag(15), "15");
    EXPECT_EQ(morvask_ui::indexTag(100), "16");
    EXPECT_EQ(morvask_ui::indexTag(103), "19");
    EXPECT_EQ(morvask_ui::indexTag(0), "--");
    EXPECT_EQ(morvask_ui::indexTag(40), "--");
}

TEST_F(MorvaskFace, DeclaresItsFormAndBar)
{
    auto& f = open();
    EXPECT_EQ(f.getWidth(), 380);
    EXPECT_EQ(f.getHeight(), 752);
    EXPECT_EQ(f.facePolicy().timerMs, 41);
    EXPECT_TRUE(f.facePolicy().liveArea.isEmpty());
    EXPECT_EQ(f.productId(), "morvask");
    EXPECT_EQ(f.version(), "0.3.21");
    EXPECT_FALSE(f.powerDot.isVisible());
    EXPECT_EQ(f.prevButton.getBounds(), juce::Rectangle<int>(20, 20, 24, 24));
    EXPECT_EQ(f.presetBox.getBounds(), juce::Rectangle<int>(48, 20, 178, 24));
    EXPECT_EQ(f.nextButton.getBounds(), juce::Rectangle<int>(230, 20, 24, 24));
    EXPECT_EQ(f.presetsButton.getBounds(), juce::Rectangle<int>(262, 20, 66, 24));
    EXPECT_EQ(f.voiceChips.getBounds(), juce::Rectangle<int>(52, 274, 276, 24));
    EXPECT_EQ(f.knobs[5].getBounds(), juce::Rectangle<int>(271, 502, 64, 64));
    EXPECT_EQ(f.bypassFoot.getBounds(), juce::Rectangle<int>(167, 637, 46, 46));
    EXPECT_FALSE(f.bar.policy().headings);
}

TEST_F(MorvaskFace, UnisonDimsTheIntervalOnceAndAMonoOutputDimsSpread)
{
    auto& f = open();
    paintOnce();
    const int before = f.staticRebuilds();
    EXPECT_EQ(f.dimMask, 0u);

    set("voice", 2.0f);
    f.tick();
    EXPECT_NEAR(f.knobs[0].getAlpha(), 0.35f, 0.01f);
    EXPECT_EQ(f.dimMask, 1u);
    EXPECT_TRUE(f.lastRepaint().whole);
    paintOnce();
    f.tick();
    paintOnce();
    EXPECT_EQ(f.staticRebuilds(), before + 1) << "the cache is dropped once for the change";
    EXPECT_EQ(f.voiceChips.selected, 2);

    set("voice", 0.0f);
    f.tick();
    EXPECT_FLOAT_EQ(f.knobs[0].getAlpha(), 1.0f);

    open(juce::AudioChannelSet::mono());
    EXPECT_NEAR(face->knobs[4].getAlpha(), 0.35f, 0.01f);
    EXPECT_EQ(face->dimMask, 16u);
    EXPECT_FLOAT_EQ(face->knobs[0].getAlpha(), 1.0f);
}

TEST_F(MorvaskFace, TheWavesRunOnlyWhileThePedalDoes)
{
    auto& f = open();
    const float phase = f.wavePhase;
    f.tick();
    EXPECT_NEAR(f.wavePhase, phase + 0.012f, 1e-6f);
    ASSERT_FALSE(f.lastRepaint().whole);
    const auto& areas = f.lastRepaint().areas;
    EXPECT_NE(std::find(areas.begin(), areas.end(), juce::Rectangle<int>(90, 172, 200, 92)), areas.end());

    set("bypass", 1.0f);
    f.tick();
    f.tick();
    const float still = f.wavePhase;
    f.tick();
    EXPECT_EQ(f.wavePhase, still);
    const auto& after = f.lastRepaint().areas;
    EXPECT_EQ(std::find(after.begin(), after.end(), juce::Rectangle<int>(90, 172, 200, 92)), after.end())
        << "the waves stand still while bypassed";
}

TEST_F(MorvaskFace, FactoryStepsTagsAndTypedValues)
{
    auto& f = open();
    EXPECT_EQ(f.presetBox.getSelectedId(), 0) << "the defaults are no factory preset";
    EXPECT_EQ(f.presetBox.getTextWhenNothingSelected(), "Manual");
    f.presetBox.setSelectedId(15, juce::sendNotificationSync);
    EXPECT_EQ(pedal->getCurrentProgram(), 14);
    EXPECT_EQ(param("dir"), 2.0f);
    f.bar.stepPreset(1);
    tolvane::test::runMessagesFor(20);
    EXPECT_EQ(f.presetBox.getSelectedId(), 1);
    EXPECT_EQ(f.presetBox.getText(), "Fifth Above");
    EXPECT_EQ(f.presetBarLook.indexText(f.presetBox), "01");
    EXPECT_EQ(param("voice"), 0.0f);

    type(0, "13");
    EXPECT_EQ(param("interval"), 12.0f);
    type(2, "-30");
    EXPECT_FLOAT_EQ(param("detune"), -20.0f);
    type(2, "nan");
    EXPECT_FLOAT_EQ(param("detune"), -20.0f);
    f.tick();
    EXPECT_EQ(f.presetBarLook.indexText(f.presetBox), "--");
}

TEST_F(MorvaskFace, AnOlderPresetsFileIsHalvedOnceIntoTheV2File)
{
    // The files hold each knob as its share of the range: interval 0.6666667 is +4, detune 0.575 is +3 cents.
    write(olderFile(), "", "<preset name=\"Old\" interval=\"0.6666667\" glide=\"0.2\" detune=\"0.575\" "
                           "filter=\"0.4\" spread=\"0.5\" mix=\"0.8\" key=\"1\" voice=\"2\" dir=\"2\"/>"
                           "<preset name=\"NoMix\"/>");
    const auto olderText = olderFile().loadFileAsString();
    open();
    ASSERT_TRUE(v2File().existsAsFile());
    EXPECT_EQ(olderFile().loadFileAsString(), olderText) << "the older file is left untouched";
    const auto doc = juce::parseXML(v2File());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->getTagName(), "MorvaskUserPresets");
    EXPECT_EQ(doc->getStringAttribute("mixLawV2"), "2");

    const int old = idOf("Old");
    ASSERT_EQ(old, PresetBar::kLegacyUserBase);
    face->presetBox.setSelectedId(old, juce::sendNotificationSync);
    EXPECT_EQ(face->presetBarLook.indexText(face->presetBox), "16");
    EXPECT_NEAR(param("mix"), 0.4f, 1.0e-4f) << "0.8 on the earlier law is 0.4 now";
    EXPECT_EQ(param("interval"), 4.0f);
    EXPECT_NEAR(param("detune"), 3.0f, 1.0e-4f);
    EXPECT_NEAR(param("glide"), 0.2f, 1.0e-4f);
    EXPECT_EQ(param("voice"), 2.0f);
    EXPECT_EQ(param("dir"), 2.0f);
    face->tick();
    EXPECT_EQ(face->presetBox.getSelectedId(), old) << "the applied values match the preset they came from";
    face->presetBox.setSelectedId(idOf("NoMix"), juce::sendNotificationSync);
    EXPECT_EQ(param("mix"), 0.0f) << "an absent value reads 0";
    EXPECT_EQ(param("interval"), -12.0f) << "an absent share is the bottom of the range";
    EXPECT_FLOAT_EQ(param("detune"), -20.0f);
    EXPECT_EQ(param("voice"), 0.0f);

    // The v2 file keeps the older file's shares, only the mix halved.
    const auto* copied = doc->getChildByAttribute("name", "Old");
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->getStringAttribute("interval"), "0.6666667");
    EXPECT_EQ(copied->getStringAttribute("detune"), "0.575");

    // A second start halves nothing and leaves both files alone.
    const auto v2Text = v2File().loadFileAsString();
    restart();
    EXPECT_EQ(v2File().loadFileAsString(), v2Text);
    face->presetBox.setSelectedId(idOf("Old"), juce::sendNotificationSync);
    EXPECT_NEAR(param("mix"), 0.4f, 1.0e-4f);
}

TEST_F(MorvaskFace, WithBothFilesTheOlderIsIgnored)
{
    write(olderFile(), "", "<preset name=\"Older\" mix=\"0.8\"/>");
    write(v2File(), " mixLawV2=\"2\"", "<preset name=\"Newer\" mix=\"0.6\"/>");
    open();
    EXPECT_EQ(idOf("Older"), 0);
    face->presetBox.setSelectedId(idOf("Newer"), juce::sendNotificationSync);
    EXPECT_NEAR(param("mix"), 0.6f, 1.0e-4f);
}

TEST_F(MorvaskFace, ASavedPresetSurvivesARestart)
{
    open();
    set("interval", -5.0f);
    set("detune", 4.5f);
    set("mix", 0.65f);
    set("voice", 1.0f);
    set("dir", 2.0f);
    face->bar.saveUserPreset("Mine");
    ASSERT_TRUE(v2File().existsAsFile());
    EXPECT_FALSE(olderFile().exists());
    const auto doc = juce::parseXML(v2File());
    ASSERT_NE(doc, nullptr);
    const auto* mineEntry = doc->getFirstChildElement();
    ASSERT_NE(mineEntry, nullptr);
    // Written as shares of the ranges: -5 semitones of -12..12, 4.5 cents of -20..20.
    EXPECT_NEAR(mineEntry->getDoubleAttribute("interval"), 7.0 / 24.0, 1.0e-6);
    EXPECT_NEAR(mineEntry->getDoubleAttribute("detune"), 24.5 / 40.0, 1.0e-6);
    EXPECT_NEAR(mineEntry->getDoubleAttribute("mix"), 0.65, 1.0e-6);
    EXPECT_EQ(mineEntry->getStringAttribute("key"), "0") << "a preset the player saves starts with key 0";

    restart();
    set("voice", 0.0f);
    const int mine = idOf("Mine");
    ASSERT_EQ(mine, PresetBar::kLegacyUserBase);
    face->presetBox.setSelectedId(mine, juce::sendNotificationSync);
    EXPECT_EQ(param("interval"), -5.0f);
    EXPECT_NEAR(param("detune"), 4.5f, 1.0e-4f);
    EXPECT_NEAR(param("mix"), 0.65f, 1.0e-4f);
    EXPECT_EQ(param("voice"), 1.0f);
    EXPECT_EQ(param("dir"), 2.0f);
}

TEST_F(MorvaskFace, AReadOnlyPresetsFileIsAnsweredByOneAlertNamingIt)
{
    write(v2File(), " mixLawV2=\"2\"", "<preset name=\"Kept\" mix=\"0.6\"/>");
    const auto before = v2File().loadFileAsString();
    ASSERT_TRUE(v2File().setReadOnly(true));
    auto& f = open();
    f.setVisible(true);
    const auto save = tolvane::test::saveAsOrdinaryUser(f, "New");
    ASSERT_TRUE(save.ran);
    tolvane::test::runMessagesFor(100);
    const auto alerts = tolvane::test::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->getName(), "Presets not saved");
    EXPECT_EQ(save.told, v2File());
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    tolvane::test::runMessagesFor(50);
    EXPECT_EQ(v2File().loadFileAsString(), before) << "the file stays as the player left it";
    EXPECT_EQ(idOf("New"), 0) << "the list shows what the file holds";
    EXPECT_NE(idOf("Kept"), 0);
    v2File().setReadOnly(false);
}

TEST_F(MorvaskFace, APresetsKeyIsCarriedButNeverAppliedNorCompared)
{
    // "Keyed" holds the defaults (interval +7, detune 0, filter and mix 0.5, voice "2", dir "Both") with key 3.
    write(v2File(), " mixLawV2=\"2\"",
          "<preset name=\"Keyed\" interval=\"0.7916667\" glide=\"0.0\" detune=\"0.5\" filter=\"0.5\" "
          "spread=\"0.0\" mix=\"0.5\" key=\"3\" voice=\"1\" dir=\"1\"/>");
    open();
    EXPECT_EQ(face->presetBox.getSelectedId(), PresetBar::kLegacyUserBase) << "the key is not compared";

    const auto entry = [this](const juce::String& name)
    {
        const auto doc = juce::parseXML(v2File());
        const auto* e = doc != nullptr ? doc->getChildByAttribute("name", name) : nullptr;
        return e != nullptr ? e->getStringAttribute("key", "missing") : juce::String("no entry");
    };
    // Every rewrite of the list keeps it, across a restart too.
    set("mix", 0.3f);
    face->bar.saveUserPreset("Other");
    EXPECT_EQ(entry("Keyed"), "3");
    EXPECT_EQ(entry("Other"), "0");
    restart();
    face->bar.deleteUserPreset(tolvane::test::presetItemId(face->presetBox, "Other") - PresetBar::kLegacyUserBase,
                               "Other");
    EXPECT_EQ(entry("Keyed"), "3");
    EXPECT_EQ(entry("Other"), "no entry");

    // Saving over the name stores the sound as it stands now, with key 0.
    face->bar.saveUserPreset("Keyed");
    EXPECT_EQ(entry("Keyed"), "0");
}

TEST_F(MorvaskFace, TheKnobsAndTheFaceShareOneLookInTheFaceColours)
{
    auto& f = open();
    auto& look = f.knobs[0].getLookAndFeel();
    EXPECT_EQ(&look, &f.getLookAndFeel());
    for (const auto& knob : f.knobs)
        EXPECT_EQ(&knob.getLookAndFeel(), &look);
    struct Expected
    {
        int id;
        juce::uint32 argb;
    };
    const Expected colours[] = {{juce::Slider::textBoxOutlineColourId, 0x00000000},
                                {juce::ComboBox::backgroundColourId, 0xff17140c},
                                {juce::ComboBox::textColourId, 0xffd9d4cc},
                                {juce::ComboBox::outlineColourId, 0xff2e2a1e},
                                {juce::ComboBox::arrowColourId, 0xff6a6a70},
                                {juce::PopupMenu::backgroundColourId, 0xff17140c},
                                {juce::PopupMenu::textColourId, 0xffd9d4cc},
                                {juce::PopupMenu::highlightedBackgroundColourId, 0xff9a6314},
                                {juce::TextButton::buttonColourId, 0xff17140c},
                                {juce::TextButton::textColourOffId, 0xffd9d4cc}};
    for (const auto& c : colours)
        EXPECT_EQ(look.findColour(c.id).getARGB(), c.argb) << std::hex << c.id;
}

TEST_F(MorvaskFace, TheStaticLayerSitsWhereThePedalFramePutsIt)
{
    // Probes in face pixels, the pedal frame moved by (10, 60): the amber rule under the title spans pedal x 76 to
    // 284 at y 77, and the brass ring of the maker's mark, radius 7 round (146, 658), is open in its middle.
    const auto image = open().renderSnapshot(1.0f);
    const auto at = [&image](int x, int y) { return image.getPixelAt(x, y); };
    const auto amber = [](juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 130 && c.getBlue() < 100; };
    const auto brass = [](juce::Colour c) { return c.getRed() > 120 && c.getRed() > c.getBlue() + 50; };
    EXPECT_TRUE(amber(at(190, 137))) << at(190, 137).toString();
    EXPECT_FALSE(amber(at(80, 137))) << "the rule fades out to pedal x 76";
    EXPECT_FALSE(amber(at(300, 137)));
    EXPECT_TRUE(brass(at(163, 718))) << at(163, 718).toString();
    EXPECT_TRUE(brass(at(148, 718))) << at(148, 718).toString();
    EXPECT_FALSE(brass(at(156, 718))) << "inside the ring";
    EXPECT_FALSE(brass(at(166, 718))) << "outside the ring";
}

TEST_F(MorvaskFace, Pictures)
{
    open();
    tolvane::test::writeFacePictures(*face, "morvask", "default", 752);
    set("voice", 2.0f);
    tolvane::test::writeFacePictures(*face, "morvask", "uni", 752);
    set("voice", 1.0f);
    set("interval", 4.0f);
    tolvane::test::writeFacePictures(*face, "morvask", "major-third", 752);
    set("bypass", 1.0f);
    tolvane::test::writeFacePictures(*face, "morvask", "bypassed", 752);
    set("bypass", 0.0f);
    face->tick();
    ASSERT_TRUE(tolvane::test::openPresetsMenuOver(*face));
    tolvane::test::writeFacePictures(*face, "morvask", "presets-menu", 752);
}
