// The four model slots: loading, refusing, rig B following rig A, clearing, and keeping previews.
#include "amp/engine/loading/ModelLoading.h"
#include "tests/amp/processor/SlotFixtures.h"
#include "tests/amp/processor/VantrelProcessorProbe.h"

using Probe = vantrel::VantrelProcessorProbe;

namespace
{
namespace fs = std::filesystem;
using namespace vantrel;
using namespace vantrel::test;

using Slots = SlotTest;

TEST_F(Slots, RigBsCabinetWaitsForRigBsAmpWithoutReadingAnything)
{
    const auto cab = write("cab.wav", kCab);
    const int before = processor->stateRevision();
    EXPECT_FALSE(processor->load(fileOf(cab), CabinetB));
    EXPECT_EQ(processor->lastErrorSentence(), "Choose the second guitarist's amp first");
    EXPECT_EQ(processor->lastErrorSlotIndex(), 3);
    EXPECT_GT(processor->stateRevision(), before);
    EXPECT_TRUE(processor->reads.empty());
    EXPECT_TRUE(processor->slotPaths()[CabinetB].isEmpty());
}

TEST_F(Slots, ARefusalLeavesTheSlotAndItsStagesAsTheyWere)
{
    const auto amp = write("amp.nam", kAmp);
    const auto cab = write("cab.wav", kCab);
    const auto broken = write("broken.nam", "kind=broken\n");
    ASSERT_TRUE(processor->load(fileOf(amp), AmpA));
    ASSERT_TRUE(processor->load(fileOf(cab), CabinetA));
    ASSERT_TRUE(processor->load(fileOf(amp), AmpB));
    ASSERT_TRUE(processor->load(fileOf(cab), CabinetB));

    struct Case
    {
        Slot slot;
        std::function<bool()> attempt;
        juce::String sentence;
    };
    const std::vector<Case> cases{
        {AmpA, [&] { return processor->load(fileOf(cab), AmpA); },
         "That is a cabinet, not an amp capture. Load it on the CABINET plate."},
        {AmpB, [&] { return processor->load(fileOf(cab), AmpB); },
         "That is a cabinet, not an amp capture. Load it on the CABINET plate."},
        {CabinetA, [&] { return processor->load(fileOf(amp), CabinetA); },
         "That is an amp capture, not a cabinet. Load it on the CAPTURE plate."},
        {CabinetB, [&] { return processor->load(fileOf(amp), CabinetB); },
         "That is an amp capture, not a cabinet. Load it on the CAPTURE plate."},
        {AmpA, [&] { return processor->load(fileOf(broken), AmpA); }, "That file is not readable as a model."},
        {CabinetA, [&] { return processor->load(fileOf(folder / "gone.wav"), CabinetA); },
         "That file is no longer where it was."},
        {AmpB, [&] { return processor->loadNamed("Missing.nam", AmpB); }, "\"Missing.nam\" is not in the library"},
    };
    const auto stages = [&]
    {
        return std::vector<Model*>{Probe::rig(*processor).engineA.amp.requested.load(),
                                   Probe::rig(*processor).engineA.cabinet.requested.load(),
                                   Probe::rig(*processor).engineB.amp.requested.load(),
                                   Probe::rig(*processor).engineB.cabinet.requested.load(),
                                   Probe::rig(*processor).twin.amp.requested.load(),
                                   Probe::rig(*processor).twin.cabinet.requested.load()};
    };
    for (const Case& c : cases)
    {
        const auto before = stages();
        const auto paths = processor->slotPaths();
        const int living = ModelLog::get().alive.load();
        EXPECT_FALSE(c.attempt()) << c.sentence;
        EXPECT_EQ(processor->lastErrorSentence(), c.sentence);
        EXPECT_EQ(processor->lastErrorSlotIndex(), static_cast<int>(c.slot));
        EXPECT_EQ(stages(), before) << c.sentence;
        EXPECT_EQ(processor->slotPaths(), paths) << c.sentence;
        EXPECT_EQ(ModelLog::get().alive.load(), living) << "the refused model is destroyed at once";
    }
}

TEST_F(Slots, ALoadAppliesDefaultKnobsPreparesForRigAAndClearsItsOwnSentence)
{
    processor->setPlayConfigDetails(2, 2, 44100.0, 256);
    processor->prepareToPlay(44100.0, 256);
    const auto knobAmp = write("knobs.nam", kKnobAmp);
    const auto cab = write("cab.wav", kCab);

    processor->load(fileOf(cab), AmpA);         // a sentence for slot 0
    processor->load(fileOf(knobAmp), CabinetA); // then one for slot 1
    ASSERT_EQ(processor->lastErrorSlotIndex(), 1);
    ASSERT_TRUE(processor->load(fileOf(knobAmp), AmpA));
    EXPECT_FALSE(processor->lastErrorSentence().isEmpty()) << "a sentence of another slot stays";
    ASSERT_TRUE(processor->load(fileOf(cab), CabinetA));
    EXPECT_TRUE(processor->lastErrorSentence().isEmpty());

    TestModel* model = amp(Probe::rig(*processor).engineA);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->knobValues, (std::vector<float>{5.0f, 0.5f, 0.0f}));
    EXPECT_EQ(model->snapped, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(model->info().sampleRate, 44100.0);
    EXPECT_EQ(model->preparedBlock, 256);
    EXPECT_EQ(processor->rigKnobValues()[0], (std::vector<float>{5.0f, 0.5f, 0.0f}));
    EXPECT_EQ(processor->slotPaths()[AmpA], juce::String(knobAmp.string()));
    EXPECT_TRUE(processor->slotNames()[AmpA].isEmpty());
    EXPECT_TRUE(processor->slotHasModel(AmpA));
    EXPECT_FALSE(Probe::rig(*processor).rigBOwnAmp.load()) << "load leaves rig B to syncRight";
}

TEST_F(Slots, ALibraryLoadRemembersTheNameUntilAPathLoadReplacesIt)
{
    writeLibrary("Plexi.nam", kAmp);
    const auto other = write("other.nam", kAmp);
    ASSERT_TRUE(processor->loadNamed("Plexi.nam", AmpA));
    EXPECT_EQ(processor->slotNames()[AmpA], "Plexi.nam");
    EXPECT_EQ(processor->slotPaths()[AmpA].toStdString(), (libraryRoot / "Plexi.nam").string());

    ASSERT_TRUE(processor->load(fileOf(other), AmpA));
    EXPECT_TRUE(processor->slotNames()[AmpA].isEmpty());
    EXPECT_FALSE(processor->loadNamed("../other.nam", AmpA)) << "names never leave the library folder";
}

TEST_F(Slots, RigBCopiesRigAUntilItHasAnAmpOfItsOwn)
{
    const auto ampA = write("a.nam", kKnobAmp);
    const auto cabA = write("cabA.wav", kCab);
    const auto ampB = write("b.nam", kAmp);
    ASSERT_TRUE(processor->load(fileOf(ampA), AmpA));
    ASSERT_TRUE(processor->load(fileOf(cabA), CabinetA));
    processor->setKnob(0, 0, 7.0f);
    processor->syncRight();

    // Copies are fresh reads of rig A's files, in rig B and in the twin, with rig A's knob values.
    const auto& rig = Probe::rig(*processor);
    ASSERT_NE(amp(rig.engineB), nullptr);
    EXPECT_NE(amp(rig.engineB), amp(rig.engineA));
    EXPECT_NE(amp(rig.twin), amp(rig.engineB));
    EXPECT_EQ(amp(rig.engineB)->file, ampA.string());
    EXPECT_EQ(amp(rig.engineB)->knobValues[0], 7.0f);
    EXPECT_EQ(amp(rig.twin)->knobValues[0], 7.0f);
    EXPECT_EQ(cab(rig.engineB)->file, cabA.string());
    EXPECT_EQ(cab(rig.twin)->file, cabA.string());
    EXPECT_TRUE(processor->slotPaths()[AmpB].isEmpty());
    EXPECT_FALSE(rig.rigBOwnAmp.load());

    // An amp of rig B's own drops the copied cabinet: rig B plays without one until slot 3 is filled.
    const int readsBefore = processor->reads[ampB.string()];
    ASSERT_TRUE(processor->load(fileOf(ampB), AmpB));
    EXPECT_EQ(processor->reads[ampB.string()], readsBefore + 2) << "the model and its twin";
    EXPECT_EQ(cab(rig.engineB), nullptr);
    EXPECT_EQ(cab(rig.twin), nullptr);
    EXPECT_EQ(amp(rig.engineB)->file, ampB.string());
    EXPECT_EQ(amp(rig.twin)->file, ampB.string());
    EXPECT_NE(amp(rig.twin), amp(rig.engineB));
    processor->syncRight();
    EXPECT_TRUE(rig.rigBOwnAmp.load());
    EXPECT_EQ(amp(rig.engineB)->file, ampB.string());
    EXPECT_EQ(cab(rig.engineB), nullptr);
}

TEST_F(Slots, ClearingSlot2EmptiesSlot3AndRigBCopiesRigAAgain)
{
    const auto ampA = write("a.nam", kKnobAmp);
    const auto cabA = write("cabA.wav", kCab);
    const auto ampB = write("b.nam", kKnobAmp);
    const auto cabB = write("cabB.wav", kCab);
    ASSERT_TRUE(processor->load(fileOf(ampA), AmpA));
    ASSERT_TRUE(processor->load(fileOf(cabA), CabinetA));
    processor->setKnob(0, 2, 0.25f);
    ASSERT_TRUE(processor->load(fileOf(ampB), AmpB));
    ASSERT_TRUE(processor->load(fileOf(cabB), CabinetB));
    processor->syncRight();
    processor->setKnob(1, 0, 9.0f);
    processor->load(fileOf(ampB), CabinetB); // a sentence for slot 3
    Probe::remeasurePending(*processor) = false;

    processor->clearSlot(AmpB);
    EXPECT_TRUE(processor->slotPaths()[AmpB].isEmpty());
    EXPECT_TRUE(processor->slotPaths()[CabinetB].isEmpty());
    EXPECT_TRUE(processor->rigKnobValues()[1].empty());
    EXPECT_FALSE(Probe::rig(*processor).rigBOwnAmp.load());
    const auto& rig = Probe::rig(*processor);
    EXPECT_EQ(amp(rig.engineB)->file, ampA.string());
    EXPECT_EQ(amp(rig.engineB)->knobValues, (std::vector<float>{5.0f, 0.5f, 0.25f}));
    EXPECT_EQ(amp(rig.twin)->knobValues, (std::vector<float>{5.0f, 0.5f, 0.25f}));
    EXPECT_EQ(cab(rig.engineB)->file, cabA.string());
    EXPECT_TRUE(Probe::remeasurePending(*processor).load());
    EXPECT_FALSE(processor->lastErrorSentence().isEmpty()) << "slot 3's sentence is not slot 2's to clear";

    processor->clearSlot(CabinetB);
    EXPECT_TRUE(processor->lastErrorSentence().isEmpty());

    // Clearing rig A's amp empties rig B's copy as well.
    processor->clearSlot(AmpA);
    EXPECT_EQ(amp(rig.engineA), nullptr);
    EXPECT_EQ(amp(rig.engineB), nullptr);
    EXPECT_EQ(amp(rig.twin), nullptr);
    EXPECT_TRUE(processor->rigKnobValues()[0].empty());
    EXPECT_EQ(cab(rig.engineB)->file, cabA.string());
}

TEST_F(Slots, AFailedCopyEmptiesRigBSilently)
{
    const auto ampA = write("a.nam", kAmp);
    ASSERT_TRUE(processor->load(fileOf(ampA), AmpA));
    processor->syncRight();
    ASSERT_NE(amp(Probe::rig(*processor).engineB), nullptr);

    fs::remove(ampA);
    processor->syncRight();
    EXPECT_EQ(amp(Probe::rig(*processor).engineB), nullptr);
    EXPECT_EQ(amp(Probe::rig(*processor).twin), nullptr);
    EXPECT_NE(amp(Probe::rig(*processor).engineA), nullptr) << "rig A keeps playing what it has";
    EXPECT_TRUE(processor->lastErrorSentence().isEmpty());
    EXPECT_EQ(processor->twinOf(ampA.string()), nullptr);
    EXPECT_EQ(processor->twinOf({}), nullptr);
}

TEST_F(Slots, ANewRigAAmpStartsAtTheOutputLevelTheControlAsks)
{
    Host host(*processor);
    host.prepare();
    const auto signal = [](int t) { return 0.1f * std::sin(0.03f * static_cast<float>(t)); };
    const auto level = [](const std::vector<float>& out, std::size_t from, std::size_t to)
    {
        float peak = 0.0f;
        for (std::size_t i = from; i < to; ++i)
            peak = std::max(peak, std::fabs(out[i]));
        return peak;
    };
    int t = 0;
    const auto play = [&](int samples)
    {
        const auto out = host.render(signal, t, samples);
        t += samples;
        return out;
    };
    play(4096);

    // Without a model change the output level glides to a new setting...
    setParameter(*processor, "output", 1.0f);
    const auto gliding = play(512);
    const float settled = level(play(48000), 40000, 48000);
    EXPECT_LT(level(gliding, 0, 256), 0.6f * settled);

    // ...while a new amp in rig A starts right at it.
    setParameter(*processor, "output", 0.0f);
    play(48000);
    setParameter(*processor, "output", 1.0f);
    ASSERT_TRUE(processor->load(fileOf(write("a.nam", kAmp)), AmpA));
    const auto snapped = play(512);
    EXPECT_NEAR(level(snapped, 0, 256), settled, 0.05f * settled);
}

/** A preview as the TONE3000 panel makes one: a file in a fresh preview folder of the slot, loaded and noted. */
fs::path startPreview(SlotProcessor& processor,
                      Slot slot,
                      const std::string& text,
                      const LibraryEntry::Source& source,
                      const std::string& fileName = "Tone Preview.nam")
{
    const fs::path previewFolder = processor.previewFolders().newPreviewFolder(slot);
    const fs::path file = previewFolder / fileName;
    std::ofstream(file) << text;
    std::ofstream(previewFolder / "tone.jpg") << "JPEGBYTES";
    EXPECT_TRUE(processor.load(juce::File(file.string()), slot));
    Probe::preview(processor)[slot] =
        PreviewInfo{file.string(), fs::path(fileName).stem().string(), source, (previewFolder / "tone.jpg").string()};
    return file;
}

LibraryEntry::Source toneSource(std::int64_t modelId)
{
    LibraryEntry::Source source;
    source.service = "tone3000";
    source.toneId = 77;
    source.modelId = modelId;
    source.toneTitle = "Crunch Pack";
    return source;
}

TEST_F(Slots, LeavingAPreviewRemovesItsFilesExceptTheNextPreviewsFolder)
{
    processor->previewFolders().claim();
    const fs::path first = startPreview(*processor, AmpA, kAmp, toneSource(1));
    const fs::path second = startPreview(*processor, AmpA, kAmp, toneSource(2));
    EXPECT_FALSE(fs::exists(first.parent_path())) << "the first preview's folder went";
    EXPECT_TRUE(fs::exists(second));
    EXPECT_EQ(processor->previews()[AmpA].path, second.string());

    // A file from elsewhere ends the preview: the slot's preview folders all go.
    ASSERT_TRUE(processor->load(fileOf(write("own.nam", kAmp)), AmpA));
    EXPECT_TRUE(processor->previews()[AmpA].path.empty());
    EXPECT_FALSE(fs::exists(second));

    // Emptying a previewing slot forgets everything the slot knew.
    const fs::path third = startPreview(*processor, CabinetA, kCab, toneSource(3));
    processor->clearSlot(CabinetA);
    EXPECT_TRUE(processor->previews()[CabinetA].path.empty());
    EXPECT_TRUE(processor->slotPaths()[CabinetA].isEmpty());
    EXPECT_FALSE(fs::exists(third));
}

TEST_F(Slots, KeepingAPreviewImportsItWithItsSourceAndPicture)
{
    processor->previewFolders().claim();
    EXPECT_EQ(processor->keepPreview(AmpA).error, "Nothing is being previewed here.");
    EXPECT_TRUE(processor->lastErrorSentence().isEmpty());

    const fs::path file = startPreview(*processor, AmpA, kAmp, toneSource(501));
    Model* playing = Probe::rig(*processor).engineA.amp.requested.load();
    const ImportResult result = processor->keepPreview(AmpA);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.name, "Tone Preview.nam");
    EXPECT_EQ(processor->slotNames()[AmpA], "Tone Preview.nam");
    EXPECT_EQ(processor->slotPaths()[AmpA].toStdString(), (libraryRoot / "Tone Preview.nam").string());
    EXPECT_EQ(Probe::rig(*processor).engineA.amp.requested.load(), playing) << "nothing is reloaded";
    EXPECT_TRUE(processor->previews()[AmpA].path.empty());
    EXPECT_FALSE(fs::exists(file.parent_path()));
    EXPECT_EQ(processor->modelLibrary().source("Tone Preview.nam"), toneSource(501));
    EXPECT_TRUE(fs::is_regular_file(processor->modelLibrary().picturePath(77)));
    const auto entries = processor->modelLibrary().entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].pack, "Crunch Pack");
    EXPECT_GT(entries[0].lastLoadedAt, 0);
}

TEST_F(Slots, KeepingAPreviewAlreadyInTheLibraryImportsNothing)
{
    processor->previewFolders().claim();
    writeLibrary("Known.nam", kAmp);
    processor->modelLibrary().setSource("Known.nam", toneSource(900));
    const fs::path file = startPreview(*processor, AmpB, kAmp, toneSource(900));
    const fs::path cabFile = startPreview(*processor, CabinetB, kCab, LibraryEntry::Source{}, "Room.wav");

    processor->keepPreviews();
    EXPECT_EQ(processor->slotNames()[AmpB], "Known.nam");
    EXPECT_FALSE(fs::exists(file.parent_path()));
    EXPECT_FALSE(fs::exists(libraryRoot / "Tone Preview.nam")) << "the model was already there";
    EXPECT_EQ(processor->slotNames()[CabinetB], "Room.wav") << "the cabinet without a source was imported";
    EXPECT_FALSE(fs::exists(cabFile));
}

TEST_F(Slots, APreviewThatCannotBeImportedStaysInItsSlot)
{
    processor->previewFolders().claim();
    const fs::path file = startPreview(*processor, AmpA, kAmp, toneSource(5));
    std::ofstream(file) << "kind=broken\n"; // the library's reader now refuses it
    const ImportResult result = processor->keepPreview(AmpA);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(processor->lastErrorSentence(), juce::String(result.error));
    EXPECT_FALSE(result.error.empty());
    EXPECT_EQ(processor->lastErrorSlotIndex(), 0);
    EXPECT_EQ(processor->previews()[AmpA].path, file.string());
    EXPECT_TRUE(fs::exists(file));
}

TEST(SlotsWithRealModels, CapturesAndCabinetsLoadIntoBothRigs)
{
    TOLVANE_REQUIRE_TESTDATA();
    const fs::path models = tolvane::test::testdataDir() / "models";

    VantrelProcessor processor;
    const juce::File lstm((models / "lstm.nam").string());
    const juce::File wavenet((models / "wavenet.nam").string());
    const juce::File cab((models / "synthetic_cab_48k_pcm24.wav").string());
    EXPECT_FALSE(processor.load(lstm, CabinetA));
    EXPECT_EQ(processor.lastErrorSentence(), "That is an amp capture, not a cabinet. Load it on the CAPTURE plate.");
    ASSERT_TRUE(processor.load(lstm, AmpA)) << processor.lastErrorSentence();
    ASSERT_TRUE(processor.load(cab, CabinetA)) << processor.lastErrorSentence();
    processor.syncRight();
    EXPECT_NE(Probe::rig(processor).engineB.amp.requested.load(), nullptr) << "rig B copies rig A's capture";
    ASSERT_TRUE(processor.load(wavenet, AmpB)) << processor.lastErrorSentence();
    processor.syncRight();
    EXPECT_TRUE(processor.slotHasModel(AmpB));
    EXPECT_FALSE(processor.slotHasModel(CabinetB));
    EXPECT_NE(Probe::rig(processor).twin.amp.requested.load(), Probe::rig(processor).engineB.amp.requested.load());

    const FaceState face = processor.state();
    EXPECT_EQ(face.ampFile, "lstm.nam");
    EXPECT_EQ(face.ampBFile, "wavenet.nam");
    EXPECT_TRUE(face.ampSub.startsWith("NAM")) << face.ampSub;
    EXPECT_EQ(face.cabFile, "synthetic_cab_48k_pcm24.wav");
    EXPECT_TRUE(face.cabSub.startsWith("IR"));

    // The saved state brings the same files back in a fresh processor.
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    VantrelProcessor fresh;
    fresh.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    EXPECT_TRUE(fresh.lastErrorSentence().isEmpty()) << fresh.lastErrorSentence();
    EXPECT_EQ(fresh.slotPaths(), processor.slotPaths());
    EXPECT_TRUE(fresh.slotHasModel(AmpB));
}

} // namespace
