// User presets on a whole processor: calling one up, and telling whether the sound still equals it.
#include "tests/amp/processor/SlotFixtures.h"
#include "tests/amp/processor/VantrelProcessorProbe.h"

using Probe = vantrel::VantrelProcessorProbe;

namespace
{
using namespace vantrel;
using namespace vantrel::test;

using UserPresets = SlotTest;

float valueOf(VantrelProcessor& processor, const char* id)
{
    return processor.parameterTree().getRawParameterValue(id)->load();
}

/** Saves the current sound the way the preset panel does, and makes it the current preset. */
void saveAs(VantrelProcessor& processor, const juce::String& name)
{
    processor.keepPreviews();
    ASSERT_EQ(processor.userPresets().save(name, processor.sessionTree()), name);
    Probe::currentPreset(processor) = name;
}

// A preset never switches the amp on or off, nor the separate tracks: both keep the values they have when it is
// applied, whatever they were when it was saved. Everything else comes back.
TEST_F(UserPresets, ApplyingKeepsEngagedAndSplit)
{
    const auto plexi = write("Plexi.nam", kAmp);
    const auto other = write("Other.nam", kAmp);
    for (const float savedSwitches : {0.0f, 1.0f})
    {
        ASSERT_TRUE(processor->load(fileOf(plexi), AmpA));
        setParameter(*processor, "engaged", savedSwitches);
        setParameter(*processor, "split", savedSwitches);
        setParameter(*processor, "bass", 4.5f);
        saveAs(*processor, "Crunch");

        Probe::currentPreset(*processor).clear();
        ASSERT_TRUE(processor->load(fileOf(other), AmpA));
        setParameter(*processor, "engaged", 1.0f - savedSwitches);
        setParameter(*processor, "split", 1.0f - savedSwitches);
        setParameter(*processor, "bass", -3.0f);

        processor->applyPreset("Crunch");
        EXPECT_EQ(valueOf(*processor, "engaged"), 1.0f - savedSwitches);
        EXPECT_EQ(valueOf(*processor, "split"), 1.0f - savedSwitches);
        EXPECT_FLOAT_EQ(valueOf(*processor, "bass"), 4.5f);
        EXPECT_EQ(processor->slotPaths()[AmpA], fileOf(plexi).getFullPathName());
        EXPECT_EQ(processor->currentPresetName(), "Crunch");
        EXPECT_TRUE(processor->currentPresetMatches());
    }
}

// The preset is looked up in the file as it is now, and a name that is not there changes nothing.
TEST_F(UserPresets, ApplyingReadsTheFileAndIgnoresUnknownNames)
{
    const auto plexi = write("Plexi.nam", kAmp);
    ASSERT_TRUE(processor->load(fileOf(plexi), AmpA));
    setParameter(*processor, "mid", 2.0f);
    PresetStore elsewhere(processor->userPresets().file); // another instance sharing the file
    ASSERT_EQ(elsewhere.save("From elsewhere", processor->sessionTree()), "From elsewhere");
    processor->clearSlot(AmpA);
    setParameter(*processor, "mid", 0.0f);

    processor->applyPreset("Nowhere");
    EXPECT_TRUE(processor->currentPresetName().isEmpty());
    EXPECT_TRUE(processor->slotPaths()[AmpA].isEmpty());

    processor->applyPreset("From elsewhere");
    EXPECT_EQ(processor->currentPresetName(), "From elsewhere");
    EXPECT_FLOAT_EQ(valueOf(*processor, "mid"), 2.0f);
    EXPECT_EQ(processor->slotPaths()[AmpA], fileOf(plexi).getFullPathName());
}

// Parameters and session properties count; the on/off switch, the track split and the preset's name do not.
TEST_F(UserPresets, MatchingFollowsParametersAndSlots)
{
    const auto plexi = write("Plexi.nam", kAmp);
    const auto room = write("Room.wav", kCab);
    ASSERT_TRUE(processor->load(fileOf(plexi), AmpA));
    setParameter(*processor, "treble", 1.25f);
    EXPECT_FALSE(processor->currentPresetMatches()) << "no preset chosen";
    saveAs(*processor, "Clean");
    EXPECT_TRUE(processor->currentPresetMatches());

    setParameter(*processor, "treble", 1.26f);
    EXPECT_FALSE(processor->currentPresetMatches());
    setParameter(*processor, "treble", 1.25f);
    EXPECT_TRUE(processor->currentPresetMatches());

    setParameter(*processor, "engaged", 0.0f);
    setParameter(*processor, "split", 1.0f);
    EXPECT_TRUE(processor->currentPresetMatches());

    ASSERT_TRUE(processor->load(fileOf(room), CabinetA));
    EXPECT_FALSE(processor->currentPresetMatches()) << "a cabinet the preset does not have";
    processor->clearSlot(CabinetA);
    EXPECT_TRUE(processor->currentPresetMatches());

    Probe::currentPreset(*processor) = "Deleted meanwhile";
    EXPECT_FALSE(processor->currentPresetMatches());
}

// A preset written before a parameter or the knob texts existed still matches while those sit at their defaults.
TEST_F(UserPresets, WhatAnOlderPresetLacksCountsAsItsDefault)
{
    const auto capture = write("Capture.nam", kKnobAmp);
    ASSERT_TRUE(processor->load(fileOf(capture), AmpA));
    saveAs(*processor, "Old");

    // Make it an older preset: no "levelb" parameter and no knob text.
    auto& state = processor->userPresets().presets.front().state;
    state.removeChild(state.getChildWithProperty("id", "levelb"), nullptr);
    state.removeProperty("ampKnobs", nullptr);
    ASSERT_TRUE(processor->userPresets().write());
    processor->userPresets().reload();
    EXPECT_TRUE(processor->currentPresetMatches());

    setParameter(*processor, "levelb", 3.0f);
    EXPECT_FALSE(processor->currentPresetMatches());
    setParameter(*processor, "levelb", 0.0f);
    processor->setKnob(0, 0, 6.0f);
    EXPECT_FALSE(processor->currentPresetMatches());
}

// Turning a knob of a knob capture after calling its preset up changes the sound; turning it back restores it.
TEST_F(UserPresets, KnobTurnsCount)
{
    const auto capture = write("Capture.nam", kKnobAmp);
    ASSERT_TRUE(processor->load(fileOf(capture), AmpA));
    processor->setKnob(0, 2, 0.5f);
    saveAs(*processor, "Toned");
    processor->setKnob(0, 2, -0.25f);

    processor->applyPreset("Toned");
    ASSERT_TRUE(processor->currentPresetMatches());
    processor->setKnob(0, 0, 7.0f);
    EXPECT_FALSE(processor->currentPresetMatches());
    processor->setKnob(0, 0, 5.0f);
    EXPECT_TRUE(processor->currentPresetMatches());
}

// A presets file nested far deeper than ours ever are would overflow the stack of the XML parser: the program starts
// without its presets, and the file is moved aside, not lost, when the next preset is saved.
TEST(UserPresetsFile, ADeeplyNestedFileNeitherStopsTheStartNorIsLost)
{
    const auto folder = tolvane::test::temporaryFolder();
    const juce::File presetsFile((folder / "Presets.xml").string());
    const ScopedVariable libraryVariable("TOLVANE_VANTREL_LIBRARY", (folder / "Captures").string());
    const ScopedVariable presetsVariable("TOLVANE_VANTREL_PRESETS", presetsFile.getFullPathName().toStdString());
    const auto deep = "<VantrelUserPresets version=\"1\"><preset name=\"Deep\">" +
                      juce::String::repeatedString("<a>", 200000) + juce::String::repeatedString("</a>", 200000) +
                      "</preset></VantrelUserPresets>";
    ASSERT_TRUE(presetsFile.replaceWithText(deep));

    VantrelProcessor processor;
    EXPECT_TRUE(processor.userPresets().presets.empty());
    ASSERT_EQ(processor.userPresets().save("Fresh", processor.sessionTree()), "Fresh");
    const auto aside = presetsFile.getParentDirectory().findChildFiles(juce::File::findFiles, false,
                                                                       "Presets.xml.broken-*");
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(aside[0].loadFileAsString() == deep);
    processor.userPresets().reload();
    ASSERT_EQ(processor.userPresets().presets.size(), 1u);
    EXPECT_EQ(processor.userPresets().presets[0].name, "Fresh");
}

} // namespace
