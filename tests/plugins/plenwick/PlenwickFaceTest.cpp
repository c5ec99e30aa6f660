// Plenwick's face on the real processor: readouts, the LOAD chip and its sample menu, user files read for the
// roar (and the ones refused), presets that follow the knobs, a user preset found again after a restart, the
// tick's meters and repaints, and pictures for a person to look at.
#include "plugins/plenwick/PluginEditor.h"
#include "tests/pedal/FacePictures.h"
#include "tests/pedal/PresetsFolder.h"
#include "tests/support/FileTraps.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{
using plenwick::PlenwickAudioProcessor;
using plenwick_ui::PlenwickAudioProcessorEditor;
using tolvane::pedal::PresetBar;

TEST(PlenwickFaceText, ReadoutsCaptionsAndAwards)
{
    struct Heckle
    {
        float value;
        const char* text;
    };
    for (const Heckle& c :
         {Heckle{0.0f, "MERCIFUL"}, Heckle{0.004f, "MERCIFUL"}, Heckle{0.01f, "1"}, Heckle{0.5f, "50"},
          Heckle{0.995f, "100"}, Heckle{0.996f, "TOUGH ROOM"}, Heckle{1.0f, "TOUGH ROOM"}})
        EXPECT_EQ(plenwick_ui::heckleText(c.value), c.text) << c.value;

    EXPECT_EQ(plenwick_ui::loadCaption(""), "LOAD");
    EXPECT_EQ(plenwick_ui::loadCaption("rain"), "RAIN");
    EXPECT_EQ(plenwick_ui::loadCaption("TenLetters"), "TENLETTERS");
    EXPECT_EQ(plenwick_ui::loadCaption("stadium crowd at night"), "STADIUM CR");
    EXPECT_EQ(plenwick_ui::loadCaption("the example (rain)"), "THE EXAMPL");

    EXPECT_EQ(plenwick_ui::awardName(0.2499f), "UNRELEASED");
    EXPECT_EQ(plenwick_ui::awardName(0.25f), "GOLD");
    EXPECT_EQ(plenwick_ui::awardName(0.5f), "PLATINUM");
    EXPECT_EQ(plenwick_ui::awardName(1.0f), "DOUBLE PLATINUM");
    // Gold exactly at 0.25, platinum from 0.5.
    EXPECT_EQ(plenwick_ui::recordColours(0.25f).first, juce::Colour(0xffb8862a));
    EXPECT_EQ(plenwick_ui::recordColours(0.7f).first, juce::Colour(0xffa9b3c2));
    EXPECT_EQ(plenwick_ui::recordColours(0.0f).first, juce::Colour(0xff17150f));

    // The LOAD chip: the caption right of the lamp dot when there is room for both, else centred on the whole chip
    // with no dot. A 72 x 20 chip is 71 wide inside.
    using Chip = plenwick_ui::PlenwickLoadChipLookAndFeel;
    struct Fit
    {
        float textWidth, left;
        bool dot;
    };
    for (const Fit& c :
         {Fit{35.8f, 8.5f, true}, Fit{35.9f, 17.1f, true}, Fit{49.4f, 17.1f, true}, Fit{49.5f, 0.5f, false}})
    {
        const auto layout = Chip::layout(72.0f, 20.0f, c.textWidth);
        EXPECT_FLOAT_EQ(layout.text.getX(), c.left) << c.textWidth;
        EXPECT_EQ(layout.dot, c.dot) << c.textWidth;
    }
    Chip unset;
    juce::TextButton chip("LOAD");
    chip.setSize(72, 20);
    juce::Image picture(juce::Image::ARGB, 72, 20, true);
    juce::Graphics g(picture);
    unset.drawButtonBackground(g, chip, {}, false, true); // an empty isLit draws the unlit chip, pressed
    EXPECT_GT(picture.getPixelAt(36, 10).getAlpha(), 0);
}

/** Writes `seconds` of a sine at `rate` in `channels` channels as a 16-bit WAV file. */
void writeWav(const juce::File& file, double rate, int channels, double seconds)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    auto stream = file.createOutputStream();
    ASSERT_NE(stream, nullptr);
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), rate, static_cast<unsigned int>(channels), 16, {}, 0));
    ASSERT_NE(writer, nullptr);
    stream.release();
    const int length = static_cast<int>(seconds * rate);
    juce::AudioBuffer<float> buffer(channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample(c, i,
                             (c == 0 ? 0.4f : -0.2f) *
                                 static_cast<float>(std::sin(2.0 * std::numbers::pi * 330.0 * i / rate)));
    writer->writeFromAudioSampleBuffer(buffer, 0, length);
}

class PlenwickFace : public ::testing::Test
{
protected:
    tolvane::test::PresetsFolder presets{"ThePlenwick"}; // before the face and the pedal: emptied after them
    std::unique_ptr<PlenwickAudioProcessor> pedal;
    std::unique_ptr<PlenwickAudioProcessorEditor> face;
    juce::File scratch = juce::File::createTempFile("plenwick-files");
    std::vector<juce::String> problems;

    void SetUp() override { scratch.createDirectory(); }
    void TearDown() override
    {
        face.reset();
        pedal.reset();
        scratch.deleteRecursively();
    }

    PlenwickAudioProcessorEditor& open(std::function<void(PlenwickAudioProcessor&)> before = {})
    {
        face.reset();
        pedal = std::make_unique<PlenwickAudioProcessor>();
        pedal->setRateAndBufferSizeDetails(48000.0, 64);
        pedal->prepareToPlay(48000.0, 64);
        if (before)
            before(*pedal);
        face = std::make_unique<PlenwickAudioProcessorEditor>(*pedal);
        face->reportRoarProblem = [this](const juce::String& message) { problems.push_back(message); };
        return *face;
    }
    void set(const char* id, float plain)
    {
        auto* parameter = pedal->apvts.getParameter(id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
    }
    float param(const char* id) const { return pedal->apvts.getRawParameterValue(id)->load(); }
    /** Chooses `file` through the chooser's answer, as the real chooser would hand it over. */
    void choose(const juce::File& file)
    {
        face->chooseRoarFile = [file](std::function<void(const juce::File&)> answer) { answer(file); };
        face->sampleMenuChosen(1);
    }
    void pictures(const juce::String& name) { tolvane::test::writeFacePictures(*face, "plenwick", name, 820); }
};

TEST_F(PlenwickFace, AUserFileBecomesTheRoarSampleAndShowsOnTheChip)
{
    auto& f = open();
    EXPECT_EQ(f.loadButton.getButtonText(), "LOAD");
    EXPECT_EQ(f.getWidth(), 380);
    EXPECT_EQ(f.getHeight(), 820);
    // The 820-high bar: "<", the box, ">" and the menu button in one row at y 20.
    EXPECT_EQ(f.prevButton.getBounds(), juce::Rectangle<int>(20, 20, 24, 24));
    EXPECT_EQ(f.presetBox.getBounds(), juce::Rectangle<int>(48, 20, 178, 24));
    EXPECT_EQ(f.nextButton.getBounds(), juce::Rectangle<int>(230, 20, 24, 24));
    EXPECT_EQ(f.presetsButton.getBounds(), juce::Rectangle<int>(262, 20, 66, 24));
    EXPECT_EQ(f.presetBarLook.barArea, juce::Rectangle<float>(10.0f, 12.0f, 360.0f, 40.0f));
    EXPECT_FALSE(f.powerDot.isVisible());

    // Ten seconds of stereo at 44.1 kHz: the first six are read (264600 samples), averaged to mono.
    const auto wav = scratch.getChildFile("stadium crowd at night.wav");
    writeWav(wav, 44100.0, 2, 10.0);
    const auto read = plenwick_ui::readRoarFile(wav);
    ASSERT_TRUE(read.problem.isEmpty()) << read.problem;
    EXPECT_EQ(read.samples.size(), 264600u);
    EXPECT_EQ(read.rate, 44100.0);
    EXPECT_NEAR(read.samples[1000], 0.1f * std::sin(2.0 * std::numbers::pi * 330.0 * 1000 / 44100.0), 1e-3);

    choose(wav);
    EXPECT_TRUE(problems.empty());
    ASSERT_TRUE(pedal->hasRoarSample());
    EXPECT_EQ(pedal->roarSample().size(), 144000u);
    EXPECT_EQ(pedal->roarName(), "stadium crowd at night");
    EXPECT_EQ(f.loadButton.getButtonText(), "STADIUM CR");
    ASSERT_NE(f.loadChipLook.isLit, nullptr);
    EXPECT_TRUE(f.loadChipLook.isLit());

    // The example, then clear: the chip follows each.
    f.sampleMenuChosen(2);
    EXPECT_EQ(pedal->roarName(), "the example (rain)");
    EXPECT_EQ(pedal->roarSample().size(), 135600u); // 5.65 s at 48 kHz, read whole, at 24 kHz
    EXPECT_EQ(f.loadButton.getButtonText(), "THE EXAMPL");
    f.sampleMenuChosen(3);
    EXPECT_FALSE(pedal->hasRoarSample());
    EXPECT_EQ(f.loadButton.getButtonText(), "LOAD");
    EXPECT_FALSE(f.loadChipLook.isLit());
    f.sampleMenuChosen(0); // dismissed
    EXPECT_FALSE(pedal->hasRoarSample());
}

TEST_F(PlenwickFace, AFileThatCannotBeUsedIsToldAndChangesNothing)
{
    auto& f = open();
    const auto good = scratch.getChildFile("held.wav");
    writeWav(good, 48000.0, 1, 0.5);
    choose(good);
    ASSERT_TRUE(pedal->hasRoarSample());
    const auto held = pedal->roarSample();

    const auto text = scratch.getChildFile("notes.wav");
    text.replaceWithText("these are words, not a recording");
    const auto tiny = scratch.getChildFile("tiny.wav");
    writeWav(tiny, 48000.0, 1, 8.0 / 48000.0);
    const auto folder = scratch.getChildFile("folder.wav");
    folder.createDirectory();
    struct Refusal
    {
        juce::File file;
        const char* why;
    };
    // Frames larger than JUCE's readers take at a time made them loop for ever: refused from the header.
    const auto huge = tolvane::test::writeHugeFrameFiles(scratch.getFullPathName().toStdString());
    const auto fileOf = [](const std::filesystem::path& p) { return juce::File(juce::String(p.string())); };
    for (const Refusal& c :
         {Refusal{text, "That file could not be read as audio."}, Refusal{tiny, "It holds fewer than 9 samples."},
          Refusal{folder, "It is not a regular file."},
          Refusal{fileOf(huge[0]), "That file has 3000 channels; files of 1 to 64 channels are read."},
          Refusal{fileOf(huge[1]), "That file has 2000 channels; files of 1 to 64 channels are read."},
          Refusal{fileOf(huge[2]),
                  "That file's samples are 1024-bit; 8, 16, 24 and 32-bit files (float only as 32) are read."}})
    {
        problems.clear();
        choose(c.file);
        ASSERT_EQ(problems.size(), 1u) << c.file.getFileName();
        EXPECT_TRUE(problems[0].startsWith(c.file.getFileName())) << problems[0];
        EXPECT_TRUE(problems[0].endsWith(c.why)) << problems[0];
        EXPECT_EQ(pedal->roarSample(), held);
        EXPECT_EQ(pedal->roarName(), "held");
        EXPECT_EQ(f.loadButton.getButtonText(), "HELD");
    }

    // Cancelled, or gone before it was read: nothing to tell.
    problems.clear();
    choose(juce::File());
    choose(scratch.getChildFile("missing.wav"));
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(pedal->roarName(), "held");
}

TEST_F(PlenwickFace, ThePresetBoxFollowsTheCrowdKnobs)
{
    auto& f = open();
    EXPECT_EQ(f.presetBox.getSelectedId(), 1); // the defaults are "Arena Rock"

    // Within 0.002 of "Tough Room" selects it on the next tick; 0.0021 away on one value does not.
    set("adulation", 0.25f);
    set("heckle", 0.85f);
    set("encore", 0.4f + 0.0021f);
    f.tick();
    EXPECT_EQ(f.presetBox.getSelectedId(), 0);
    EXPECT_EQ(f.presetBox.getTextWhenNothingSelected(), "Manual");
    set("encore", 0.401f);
    f.tick();
    EXPECT_EQ(f.presetBox.getSelectedId(), 7);
    EXPECT_EQ(f.presetBox.getText(), "Tough Room");
    // The feedback never changes the selection.
    set("feedback", 0.9f);
    f.tick();
    EXPECT_EQ(f.presetBox.getSelectedId(), 7);

    // Stepping goes through the processor's programs: from "Tough Room" to "Unplugged"; after "Critics' Night"
    // was stepped to and a typed value cleared the box, ">" goes on to "Humble Brag".
    f.nextButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_EQ(f.presetBox.getSelectedId(), 8);
    EXPECT_EQ(pedal->getCurrentProgram(), 7);
    EXPECT_EQ(f.presetBarLook.indexText(f.presetBox), "08");
    for (int i = 0; i < 4; ++i)
        f.bar.stepPreset(1); // 8 -> 1 -> 2 -> 3 -> 4
    EXPECT_EQ(f.presetBox.getText(), "Critics' Night");
    EXPECT_EQ(param("heckle"), 1.0f);
    f.bar.markManual();
    EXPECT_EQ(f.presetBox.getSelectedId(), 0);
    f.bar.stepPreset(1);
    EXPECT_EQ(f.presetBox.getText(), "Humble Brag");
}

TEST_F(PlenwickFace, ThePresetIndexHookAppliesAFactoryPreset)
{
    const tolvane::test::ScopedEnvironment index("TOLVANE_PRESET_INDEX", "8");
    auto& f = open();
    f.tick();
    EXPECT_EQ(f.presetBox.getText(), "Unplugged");
    EXPECT_NEAR(param("adulation"), 0.55f, 1e-6f);
    EXPECT_NEAR(param("heckle"), 0.4f, 1e-6f);
    EXPECT_EQ(param("encore"), 0.0f);
}

TEST_F(PlenwickFace, AUserPresetIsFoundAgainAfterARestart)
{
    auto& f = open();
    set("adulation", 0.12f);
    set("heckle", 0.34f);
    set("encore", 0.56f);
    set("feedback", 0.78f);
    f.bar.saveUserPreset("Mine");
    const auto file = presets.folder().getChildFile("UserPresets.xml");
    ASSERT_TRUE(file.existsAsFile());
    const auto root = juce::parseXML(file);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getTagName(), "ThePlenwickUserPresets");
    EXPECT_FALSE(file.loadFileAsString().contains("feedback")); // never stored

    // A new processor and face, as after a restart: the preset is listed and applies its three values.
    auto& g = open();
    int found = -1;
    for (int i = 0; i < g.presetBox.getNumItems(); ++i)
        if (g.presetBox.getItemText(i) == "Mine")
            found = g.presetBox.getItemId(i);
    ASSERT_EQ(found, PresetBar::kLegacyUserBase);
    set("feedback", 0.3f);
    g.presetBox.setSelectedId(found, juce::sendNotificationSync);
    EXPECT_NEAR(param("adulation"), 0.12f, 1e-6f);
    EXPECT_NEAR(param("heckle"), 0.34f, 1e-6f);
    EXPECT_NEAR(param("encore"), 0.56f, 1e-6f);
    EXPECT_NEAR(param("feedback"), 0.3f, 1e-6f);
    EXPECT_EQ(g.presetBarLook.indexText(g.presetBox), "09");
}

TEST_F(PlenwickFace, TheTickDrivesMetersSweepStatusAndSmallRepaints)
{
    auto& f = open();
    auto& crowd = pedal->readingsForFaceTests();
    struct Status
    {
        float crowdLevel, booLevel;
        int index;
    };
    // The boo outranks a cheering crowd; the crowd meter is min(1.6 x level, 1).
    for (const Status& c :
         {Status{1.0f, 1.0f, 0}, Status{1.0f, 0.0f, 1}, Status{0.25f, 0.0f, 2}, Status{0.0f, 0.0f, -1}})
    {
        crowd.crowdLevel.store(c.crowdLevel);
        crowd.booLevel.store(c.booLevel);
        for (int i = 0; i < 120; ++i)
            f.tick();
        EXPECT_EQ(f.statusIndex, c.index) << c.crowdLevel << " " << c.booLevel;
    }
    crowd.encoreEnergy.store(0.01f); // 4 x sqrt = 0.4
    f.tick();
    EXPECT_EQ(f.statusIndex, 3);

    // Quiet and still: nothing is repainted. A fame that moves repaints the record only.
    crowd.encoreEnergy.store(0.0f);
    for (int i = 0; i < 400; ++i)
        f.tick();
    EXPECT_FALSE(f.lastRepaint().whole);
    EXPECT_TRUE(f.lastRepaint().areas.empty() ||
                (f.lastRepaint().areas.size() == 1 && f.lastRepaint().areas[0].isEmpty()));
    crowd.fame.store(0.3f);
    f.tick();
    ASSERT_FALSE(f.lastRepaint().whole);
    EXPECT_NE(
        std::find(f.lastRepaint().areas.begin(), f.lastRepaint().areas.end(), juce::Rectangle<int>(124, 319, 152, 127)),
        f.lastRepaint().areas.end());

    // Switching on lights all eight lamps for 11 ticks (the highest at 0.68), and bypassed shows no status.
    set("bypass", 1.0f);
    f.tick();
    EXPECT_EQ(f.statusIndex, -1);
    set("bypass", 0.0f);
    for (int i = 0; i < 11; ++i)
    {
        f.tick();
        EXPECT_EQ(f.meterSegments[6], 1.0f) << i;
        EXPECT_NEAR(f.meterSegments[7], 0.68f, 1e-5f) << i;
    }
    f.tick();
    EXPECT_EQ(f.meterSegments[0], 0.0f);
}

TEST_F(PlenwickFace, TheSecondRecordIsSolidVinylWhileItSlidesOut)
{
    // At fame 0.8 the second record stands halfway out (18, -3.5 from the main one at 190, 375) at half its
    // opacity. Its disc is not faded: 40.7 right of its centre, past the main record, it shows the same colour
    // as the main record's disc 40.7 right of the main centre (the same spot of the same gradient, clear of
    // sheen, grooves and label).
    auto& f = open();
    pedal->readingsForFaceTests().fame.store(0.8f);
    const auto image = f.renderSnapshot(2.0f);
    const auto behind = image.getPixelAt(2 * 208 + 81, 743);
    const auto front = image.getPixelAt(2 * 190 + 81, 750);
    EXPECT_NEAR(behind.getRed(), front.getRed(), 2);
    EXPECT_NEAR(behind.getGreen(), front.getGreen(), 2);
    EXPECT_NEAR(behind.getBlue(), front.getBlue(), 2);
    tolvane::test::writeTestPng("plenwick", image.getClippedImage({220, 560, 400, 300}), "second-record@2x.png");
}

TEST_F(PlenwickFace, PicturesOfTheFaceInEachState)
{
    auto& f = open();
    pictures("default");
    set("bypass", 1.0f);
    pictures("bypassed");
    set("bypass", 0.0f);
    f.tick();
    pictures("lamp-sweep");
    for (int i = 0; i < 12; ++i)
        f.tick();

    auto& crowd = pedal->readingsForFaceTests();
    crowd.crowdLevel.store(0.4f);
    for (int i = 0; i < 60; ++i)
        f.tick();
    for (const float fame : {0.25f, 0.5f, 0.8f, 1.0f})
    {
        crowd.fame.store(fame);
        pictures("fame-" + juce::String(fame, 2));
    }
    crowd.booLevel.store(1.0f);
    for (int i = 0; i < 30; ++i)
        f.tick();
    pictures("booing");
    crowd.booLevel.store(0.0f);
    crowd.crowdLevel.store(0.0f);
    crowd.fame.store(0.0f);
    for (int i = 0; i < 60; ++i)
        f.tick();

    const auto wav = scratch.getChildFile("stadium crowd at night.wav");
    writeWav(wav, 48000.0, 1, 1.0);
    choose(wav);
    set("heckle", 1.0f);
    pictures("load-lit-tough-room");
    set("heckle", 0.0f);
    pictures("merciful");

    // The presets menu, a child of the face, over the picture.
    f.bar.saveUserPreset("My Lead");
    ASSERT_TRUE(tolvane::test::openPresetsMenuOver(f));
    tolvane::test::writeTestPng("plenwick", f.renderSnapshot(2.0f), "presets-menu@2x.png");
    juce::PopupMenu::dismissAllActiveMenus();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
}

} // namespace
