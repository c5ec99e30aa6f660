// Knob controls of knob captures and the snapshot the face reads.
#include "tests/amp/processor/SlotFixtures.h"
#include "tests/amp/processor/VantrelProcessorProbe.h"

using Probe = vantrel::VantrelProcessorProbe;

namespace
{
namespace fs = std::filesystem;
using namespace vantrel;
using namespace vantrel::test;

using KnobControls = SlotTest;
using FaceSnapshot = SlotTest;

LibraryEntry::Source toneModel(std::int64_t modelId, const std::string& service = "tone3000")
{
    LibraryEntry::Source source;
    source.service = service;
    source.modelId = modelId;
    return source;
}

TEST_F(KnobControls, KnownToneCapturesGetLabelsForTheirUnnamedKnobs)
{
    writeLibrary("Two.nam", "kind=amp\nknobs=:0:1:0,:0:1:0,Tone:0:1:0\n");
    writeLibrary("Named.nam", "kind=amp\nknobs=Drive:0:1:0,:0:1:0\n");
    writeLibrary("Elsewhere.nam", "kind=amp\nknobs=:0:1:0\n");
    processor->modelLibrary().setSource("Two.nam", toneModel(56369));
    processor->modelLibrary().setSource("Named.nam", toneModel(154518));
    processor->modelLibrary().setSource("Elsewhere.nam", toneModel(56369, "othersite"));

    ASSERT_TRUE(processor->loadNamed("Two.nam", AmpA));
    const auto specs = processor->knobSpecs(0);
    ASSERT_EQ(specs.size(), 3u);
    EXPECT_EQ(specs[0].label, "gain");
    EXPECT_EQ(specs[1].label, "character");
    EXPECT_EQ(specs[2].label, "");
    EXPECT_EQ(Probe::knobSourceModel(*processor)[0], 56369);
    EXPECT_EQ(amp(Probe::rig(*processor).engineA)->info().knobs[0].label, "") << "the model's own specs stay";

    ASSERT_TRUE(processor->loadNamed("Named.nam", AmpA));
    EXPECT_EQ(processor->knobSpecs(0)[0].label, "") << "a knob with a key keeps its own label";
    EXPECT_EQ(processor->knobSpecs(0)[1].label, "master");

    ASSERT_TRUE(processor->loadNamed("Elsewhere.nam", AmpA));
    EXPECT_EQ(processor->knobSpecs(0)[0].label, "");

    // A file loaded by path is found in the library by its resolved path.
    ASSERT_TRUE(processor->load(fileOf(libraryRoot / "Two.nam"), AmpA));
    EXPECT_EQ(processor->knobSpecs(0)[1].label, "character");

    // Rig B's controls count only while rig B has an amp of its own.
    processor->syncRight();
    EXPECT_TRUE(processor->knobSpecs(1).empty());
}

TEST_F(KnobControls, APreviewTakesItsModelFromThePreviewSourceAndCanReportIt)
{
    processor->previewFolders().claim();
    const fs::path file =
        write(processor->previewFolders().newPreviewFolder(AmpB) / "p.nam", "kind=amp\nknobs=:0:1:0\n");
    ASSERT_TRUE(processor->load(fileOf(file), AmpB));
    Probe::preview(*processor)[AmpB] = PreviewInfo{file.string(), "p", toneModel(52724), {}};
    processor->syncRight();

    const ScopedVariable report("TOLVANE_VANTREL_T3K_REPORT", "1");
    testing::internal::CaptureStdout();
    EXPECT_EQ(processor->knobSpecs(1)[0].label, "drive");
    processor->knobSpecs(1); // the same model again: nothing worked out, nothing printed
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "KNOB_SOURCE slot=2 model=52724 labels=drive,\n");
}

TEST_F(KnobControls, ATurnReachesRigBsCopiesOnlyWhileRigBCopiesRigA)
{
    const auto ampA = write("a.nam", kKnobAmp);
    ASSERT_TRUE(processor->load(fileOf(ampA), AmpA));
    processor->syncRight();
    const auto& rig = Probe::rig(*processor);

    processor->setKnob(0, 0, 12.0f); // beyond the range: the nearer end
    EXPECT_EQ(processor->rigKnobValues()[0][0], 10.0f);
    for (const TestModel* model : {amp(rig.engineA), amp(rig.engineB), amp(rig.twin)})
    {
        EXPECT_EQ(model->knobValues[0], 10.0f);
        EXPECT_FALSE(model->snapped[0]) << "a playing model glides";
    }

    processor->setKnob(0, 2, 0.123456f);
    EXPECT_EQ(processor->rigKnobValues()[0][2], 0.1235f);

    const int counter = processor->stateRevision();
    processor->setKnob(0, 2, 0.12345f); // rounds to the value it already has
    EXPECT_EQ(processor->stateRevision(), counter);
    processor->setKnob(0, 7, 1.0f);
    processor->setKnob(2, 0, 1.0f);
    EXPECT_EQ(processor->stateRevision(), counter);

    ASSERT_TRUE(processor->load(fileOf(write("b.nam", kKnobAmp)), AmpB));
    processor->syncRight();
    processor->setKnob(0, 1, 0.75f);
    EXPECT_EQ(amp(rig.engineA)->knobValues[1], 0.75f);
    EXPECT_EQ(amp(rig.engineB)->knobValues[1], 0.5f);
    processor->setKnob(1, 1, 0.25f);
    EXPECT_EQ(amp(rig.engineB)->knobValues[1], 0.25f);
    EXPECT_EQ(amp(rig.twin)->knobValues[1], 0.25f);
    EXPECT_EQ(amp(rig.engineA)->knobValues[1], 0.75f);
}

TEST(FaceLines, DisplayNameAndSubtitle)
{
    ModelInfo info;
    info.name = "Plexi Crunch.nam";
    info.format = "NAM";
    EXPECT_EQ(VantrelProcessor::displayName(info), "Plexi Crunch");
    EXPECT_EQ(VantrelProcessor::subtitle(info), "NAM");
    info.embeddedName = "JCM 800";
    EXPECT_EQ(VantrelProcessor::displayName(info), "JCM 800");

    const std::vector<std::pair<double, juce::String>> rates{
        {48000.0, "NAM  48 kHz"}, {44100.0, "NAM  44.1 kHz"}, {192000.0, "NAM  192 kHz"}, {20000.0, "NAM  20 kHz"}};
    for (const auto& [rate, expected] : rates)
    {
        info.trainedSampleRate = rate;
        EXPECT_EQ(VantrelProcessor::subtitle(info), expected);
    }
    info.format = "IR";
    info.resampled = true;
    EXPECT_EQ(VantrelProcessor::subtitle(info), "IR  20 kHz  RESAMPLED");
}

TEST_F(FaceSnapshot, ShowsWhatTheStagesPlayAndWhatTheSlotsHold)
{
    processor->previewFolders().claim();
    const auto ampA = write("Plexi.nam", "kind=amp\ngear=amp_cab\nrate=44100\nknobs=Gain:0:10:5\n");
    const fs::path cabPreview = write(processor->previewFolders().newPreviewFolder(CabinetA) / "Room.wav", kCab);
    ASSERT_TRUE(processor->load(fileOf(ampA), AmpA));
    ASSERT_TRUE(processor->load(fileOf(cabPreview), CabinetA));
    Probe::preview(*processor)[CabinetA] = PreviewInfo{cabPreview.string(), "Room", {}, {}};
    processor->syncRight();
    processor->load(fileOf(ampA), CabinetB); // a sentence for slot 3

    FaceState face = processor->state();
    EXPECT_EQ(face.ampName, "Plexi");
    EXPECT_EQ(face.ampSub, "NAM  44.1 kHz");
    EXPECT_EQ(face.ampFile, "Plexi.nam");
    EXPECT_EQ(face.cabName, "Room");
    EXPECT_EQ(face.cabFile, "") << "a previewed slot shows no file";
    EXPECT_TRUE(face.ampLoaded && face.cabLoaded && face.ampHasCab);
    EXPECT_EQ(face.previewing, (std::array<bool, 4>{false, true, false, false}));
    EXPECT_FALSE(face.rigBOwnAmp);
    EXPECT_FALSE(face.ampBLoaded);
    EXPECT_EQ(face.ampBName, "") << "rig B's lines only for an amp of its own";
    EXPECT_EQ(face.errorSlot, 3);
    EXPECT_EQ(face.error, "Choose the second guitarist's amp first");
    EXPECT_EQ(face.ampKnobSpecs.size(), 1u);
    EXPECT_EQ(face.ampKnobValues, std::vector<float>{5.0f});
    EXPECT_TRUE(face.ampBKnobSpecs.empty());
    EXPECT_EQ(face.counter, processor->stateRevision());
    EXPECT_EQ(face.revision, face.counter);

    const auto ampB = write("Bassman.nam", "kind=amp\nembedded=Tweed\n");
    ASSERT_TRUE(processor->load(fileOf(ampB), AmpB));
    processor->syncRight();
    face = processor->state();
    EXPECT_TRUE(face.rigBOwnAmp && face.ampBLoaded);
    EXPECT_FALSE(face.cabBLoaded);
    EXPECT_EQ(face.ampBName, "Tweed");
    EXPECT_EQ(face.ampBFile, "Bassman.nam");
    EXPECT_FALSE(face.ampBHasCab);
    EXPECT_GT(face.counter, 0);
}

} // namespace
