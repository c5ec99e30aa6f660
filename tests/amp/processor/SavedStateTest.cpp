// The saved state: the block the host stores, the session tree, and restoring both in a fresh processor.
#include "tests/amp/processor/SlotFixtures.h"
#include "tests/amp/processor/VantrelProcessorProbe.h"

#include <cmath>
#include <sys/stat.h>

using Probe = vantrel::VantrelProcessorProbe;

namespace
{
namespace fs = std::filesystem;
using namespace vantrel;
using namespace vantrel::test;

using SavedState = SlotTest;

juce::MemoryBlock saved(VantrelProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

void restore(VantrelProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
}

float parameterValue(VantrelProcessor& processor, const char* id)
{
    return processor.parameterTree().getRawParameterValue(id)->load();
}

TEST_F(SavedState, TheBlockIsOneLineOfXmlInTheBinaryContainer)
{
    writeLibrary("Plexi.nam", kKnobAmp);
    ASSERT_TRUE(processor->loadNamed("Plexi.nam", AmpA));
    const juce::MemoryBlock block = saved(*processor);
    ASSERT_GT(block.getSize(), 9u);
    const auto* bytes = static_cast<const std::uint8_t*>(block.getData());
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 4), (std::vector<std::uint8_t>{0x56, 0x43, 0x32, 0x21}));
    const std::uint32_t length = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | static_cast<std::uint32_t>(bytes[7]) << 24;
    EXPECT_EQ(length, block.getSize() - 9);
    EXPECT_EQ(bytes[block.getSize() - 1], 0);
    const std::string text(reinterpret_cast<const char*>(bytes) + 8, length);
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMS", 0), 0u) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_NE(text.find("ampKnobs=\"Gain=5|#1=0.5|Tone=0\""), std::string::npos) << text;
    EXPECT_NE(text.find("ampName=\"Plexi.nam\""), std::string::npos);
}

TEST_F(SavedState, AFreshProcessorGetsBackSlotsNamesKnobsParametersAndPreset)
{
    writeLibrary("Plexi.nam", kKnobAmp);
    writeLibrary("Second.nam", kKnobAmp);
    const auto cab = write("cabs/Room.wav", kCab);
    const auto cabB = write("cabs/Hall.wav", kCab);
    ASSERT_TRUE(processor->loadNamed("Plexi.nam", AmpA));
    ASSERT_TRUE(processor->load(fileOf(cab), CabinetA));
    ASSERT_TRUE(processor->loadNamed("Second.nam", AmpB));
    ASSERT_TRUE(processor->load(fileOf(cabB), CabinetB));
    processor->syncRight();
    processor->setKnob(0, 0, 7.25f);
    processor->setKnob(0, 1, 0.125f);
    processor->setKnob(1, 2, -0.5f);
    setParameter(*processor, "bass", 4.5f);
    setParameter(*processor, "second", 2.0f);
    Probe::currentPreset(*processor) = "Gig";
    const juce::MemoryBlock block = saved(*processor);

    processor.reset();
    auto fresh = makeProcessor();
    restore(*fresh, block);
    EXPECT_EQ(fresh->slotNames()[AmpA], "Plexi.nam");
    EXPECT_EQ(fresh->slotPaths()[AmpA].toStdString(), (libraryRoot / "Plexi.nam").string());
    EXPECT_TRUE(fresh->slotNames()[CabinetA].isEmpty());
    EXPECT_EQ(fresh->slotPaths()[CabinetA].toStdString(), cab.string());
    EXPECT_EQ(fresh->slotNames()[AmpB], "Second.nam");
    EXPECT_EQ(fresh->slotPaths()[CabinetB].toStdString(), cabB.string());
    EXPECT_TRUE(Probe::rig(*fresh).rigBOwnAmp.load());
    EXPECT_EQ(fresh->rigKnobValues()[0], (std::vector<float>{7.25f, 0.125f, 0.0f}));
    EXPECT_EQ(fresh->rigKnobValues()[1], (std::vector<float>{5.0f, 0.5f, -0.5f}));
    EXPECT_EQ(amp(Probe::rig(*fresh).engineA)->knobValues, fresh->rigKnobValues()[0]);
    EXPECT_EQ(amp(Probe::rig(*fresh).engineB)->knobValues, fresh->rigKnobValues()[1]);
    EXPECT_EQ(amp(Probe::rig(*fresh).twin)->knobValues, fresh->rigKnobValues()[1]);
    EXPECT_FLOAT_EQ(parameterValue(*fresh, "bass"), 4.5f);
    EXPECT_FLOAT_EQ(parameterValue(*fresh, "second"), 2.0f);
    EXPECT_EQ(fresh->currentPresetName(), "Gig");
    EXPECT_TRUE(fresh->lastErrorSentence().isEmpty()) << fresh->lastErrorSentence();
    EXPECT_FALSE(Probe::usePendingKnobs(*fresh));
    EXPECT_TRUE(Probe::pendingKnobs(*fresh)[0].empty());

    // A load after the restore starts from the knob defaults again.
    ASSERT_TRUE(fresh->loadNamed("Plexi.nam", AmpA));
    EXPECT_EQ(fresh->rigKnobValues()[0], (std::vector<float>{5.0f, 0.5f, 0.0f}));
}

TEST_F(SavedState, ARestoreAfterTheLibraryMovedFindsModelsByName)
{
    writeLibrary("Plexi.nam", kKnobAmp);
    ASSERT_TRUE(processor->loadNamed("Plexi.nam", AmpA));
    processor->setKnob(0, 0, 2.5f);
    const juce::MemoryBlock block = saved(*processor);
    processor.reset();

    const fs::path moved = folder / "Elsewhere" / "Library";
    fs::create_directories(moved.parent_path());
    fs::rename(libraryRoot, moved);
    const ScopedVariable movedLibrary("TOLVANE_VANTREL_LIBRARY", moved.string());
    auto fresh = makeProcessor();
    restore(*fresh, block);
    EXPECT_TRUE(fresh->lastErrorSentence().isEmpty()) << fresh->lastErrorSentence();
    EXPECT_EQ(fresh->slotPaths()[AmpA].toStdString(), (moved / "Plexi.nam").string());
    EXPECT_EQ(fresh->rigKnobValues()[0], (std::vector<float>{2.5f, 0.5f, 0.0f}));
}

TEST_F(SavedState, ANameGoneFromTheLibraryFallsBackToThePathThenToASentence)
{
    writeLibrary("Plexi.nam", kAmp);
    ASSERT_TRUE(processor->loadNamed("Plexi.nam", AmpA));
    const juce::MemoryBlock block = saved(*processor);

    // The file stays where the state says, but the library no longer knows the name: the path is used.
    const ScopedVariable otherLibrary("TOLVANE_VANTREL_LIBRARY", (folder / "Empty").string());
    auto fresh = makeProcessor();
    restore(*fresh, block);
    EXPECT_EQ(fresh->slotPaths()[AmpA].toStdString(), (libraryRoot / "Plexi.nam").string());
    EXPECT_TRUE(fresh->slotNames()[AmpA].isEmpty());

    fs::remove(libraryRoot / "Plexi.nam");
    auto third = makeProcessor();
    restore(*third, block);
    EXPECT_EQ(third->lastErrorSentence(), "\"Plexi.nam\" is not in the library");
    EXPECT_EQ(third->lastErrorSlotIndex(), 0);
    EXPECT_EQ(amp(Probe::rig(*third).engineA), nullptr);
}

TEST_F(SavedState, EachSlotKeepsItsOwnRefusal)
{
    // A state whose capture and cabinet were both deleted: each slot says why, not only the later one.
    writeLibrary("Plexi.nam", kAmp);
    const auto cab = write("Greenback.wav", kCab);
    ASSERT_TRUE(processor->loadNamed("Plexi.nam", AmpA));
    ASSERT_TRUE(processor->load(fileOf(cab), CabinetA));
    const juce::MemoryBlock block = saved(*processor);
    fs::remove(libraryRoot / "Plexi.nam");
    fs::remove(cab);

    auto fresh = makeProcessor();
    restore(*fresh, block);
    EXPECT_EQ(fresh->slotErrors()[AmpA], "\"Plexi.nam\" is not in the library");
    EXPECT_EQ(fresh->slotErrors()[CabinetA], "That file is no longer where it was.");
    EXPECT_EQ(fresh->lastErrorSentence(), fresh->slotErrors()[CabinetA]) << "the latest refusal is still the last one";
    const auto face = fresh->state();
    EXPECT_EQ(face.slotErrors[AmpA], fresh->slotErrors()[AmpA]);
    EXPECT_EQ(face.slotErrors[CabinetA], fresh->slotErrors()[CabinetA]);

    // A slot that loads, or is emptied, forgets only its own.
    writeLibrary("Plexi.nam", kAmp);
    ASSERT_TRUE(fresh->loadNamed("Plexi.nam", AmpA));
    EXPECT_TRUE(fresh->slotErrors()[AmpA].isEmpty());
    EXPECT_EQ(fresh->slotErrors()[CabinetA], "That file is no longer where it was.");
    fresh->clearSlot(CabinetA);
    EXPECT_TRUE(fresh->slotErrors()[CabinetA].isEmpty());
    EXPECT_TRUE(fresh->lastErrorSentence().isEmpty());
}

TEST_F(SavedState, ASavedPathIsOpenedOnlyWhenItNamesARegularFile)
{
    const fs::path fifo = folder / "pipe.nam";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path directory = folder / "folder.nam";
    fs::create_directories(directory);
    const auto link = folder / "link.nam";
    fs::create_symlink(write("real.nam", kAmp), link);

    for (const std::string& path : {fifo.string(), directory.string(), std::string("relative/amp.nam")})
    {
        juce::ValueTree tree = processor->sessionTree();
        tree.setProperty("ampPath", juce::String(path), nullptr);
        processor->restoreTree(tree); // a FIFO would block here for ever if it were opened
        EXPECT_EQ(processor->lastErrorSentence(), "That file could not be opened.") << path;
        EXPECT_EQ(processor->reads.count(path), 0u) << path;
        EXPECT_TRUE(processor->slotPaths()[AmpA].isEmpty()) << path;
    }

    juce::ValueTree tree = processor->sessionTree();
    tree.setProperty("ampPath", juce::String(link.string()), nullptr);
    processor->restoreTree(tree);
    EXPECT_EQ(processor->slotPaths()[AmpA].toStdString(), link.string()) << "a link to a regular file counts";

    tree.setProperty("ampPath", juce::String((folder / "gone.nam").string()), nullptr);
    processor->restoreTree(tree);
    EXPECT_EQ(processor->lastErrorSentence(), "That file is no longer where it was.")
        << "a missing file keeps its own sentence";
}

TEST_F(SavedState, APreviewDoesNotComeBackInANewRun)
{
    processor->previewFolders().claim();
    const fs::path previewFolder = processor->previewFolders().newPreviewFolder(CabinetA);
    const fs::path file = write(previewFolder / "Boutique Cab.wav", kCab);
    ASSERT_TRUE(processor->load(fileOf(file), CabinetA));
    Probe::preview(*processor)[CabinetA] = PreviewInfo{file.string(), "Boutique Cab", {}, {}};
    const juce::ValueTree tree = processor->sessionTree();
    EXPECT_EQ(tree.getProperty("cabPreview").toString(), "Boutique Cab");
    EXPECT_EQ(tree.getProperty("cabPreviewPath").toString().toStdString(), file.string());
    EXPECT_EQ(tree.getProperty("cabPath").toString(), "");
    EXPECT_FALSE(tree.hasProperty("ampPreview"));

    // The same run still plays it: nothing changes.
    processor->restoreTree(tree);
    EXPECT_EQ(processor->previews()[CabinetA].path, file.string());
    EXPECT_TRUE(processor->lastErrorSentence().isEmpty());

    auto fresh = makeProcessor();
    const auto own = write("own.wav", kCab);
    ASSERT_TRUE(fresh->load(fileOf(own), CabinetA));
    fresh->restoreTree(tree);
    EXPECT_EQ(fresh->lastErrorSentence(), "\"Boutique Cab\" was a preview, not kept. Find it in TONE3000.");
    EXPECT_EQ(fresh->lastErrorSlotIndex(), 1);
    EXPECT_TRUE(fresh->slotPaths()[CabinetA].isEmpty());
    EXPECT_EQ(cab(Probe::rig(*fresh).engineA), nullptr);

    juce::ValueTree unnamed = tree.createCopy();
    unnamed.removeProperty("cabPreview", nullptr);
    fresh->restoreTree(unnamed);
    EXPECT_EQ(fresh->lastErrorSentence(), "A preview was not kept. Find it in TONE3000.");
}

TEST_F(SavedState, EmptyRigBKeysMakeRigBCopyRigAAgain)
{
    const auto ampA = write("a.nam", kAmp);
    const auto ampB = write("b.nam", kAmp);
    ASSERT_TRUE(processor->load(fileOf(ampA), AmpA));
    const juce::ValueTree withoutRigB = processor->sessionTree();
    ASSERT_TRUE(processor->load(fileOf(ampB), AmpB));
    processor->syncRight();
    ASSERT_TRUE(Probe::rig(*processor).rigBOwnAmp.load());

    processor->restoreTree(withoutRigB);
    EXPECT_TRUE(processor->slotPaths()[AmpB].isEmpty());
    EXPECT_FALSE(Probe::rig(*processor).rigBOwnAmp.load());
    EXPECT_EQ(amp(Probe::rig(*processor).engineB)->file, ampA.string());
}

TEST_F(SavedState, KnobsAndParametersMissingFromTheStateTakeTheirDefaults)
{
    const auto knobAmp = write("k.nam", kKnobAmp);
    setParameter(*processor, "treble", 6.0f);
    setParameter(*processor, "mix", 0.25f);
    juce::ValueTree tree = processor->sessionTree();
    tree.removeChild(tree.getChildWithProperty("id", "treble"), nullptr);
    tree.setProperty("ampPath", juce::String(knobAmp.string()), nullptr);
    tree.setProperty("ampKnobs", "Tone=0.75|#1=9|Gain=oops", nullptr);
    const juce::String before = tree.toXmlString();

    setParameter(*processor, "mix", 0.5f);
    processor->restoreTree(tree);
    EXPECT_EQ(parameterValue(*processor, "treble"), 0.0f) << "missing: the default, not the current value";
    EXPECT_FLOAT_EQ(parameterValue(*processor, "mix"), 0.25f);
    EXPECT_EQ(processor->rigKnobValues()[0], (std::vector<float>{5.0f, 1.0f, 0.75f})) << "clamped, or the default";
    EXPECT_EQ(tree.toXmlString(), before) << "the given tree is not changed";
}

TEST_F(SavedState, BlocksThatAreNotStatesChangeNothing)
{
    writeLibrary("Plexi.nam", kAmp);
    ASSERT_TRUE(processor->loadNamed("Plexi.nam", AmpA));
    setParameter(*processor, "bass", 3.0f);
    const juce::MemoryBlock good = saved(*processor);
    const auto* bytes = static_cast<const char*>(good.getData());

    std::vector<std::string> blocks{
        std::string(bytes, 8),                                            // header only
        std::string("XC2!") + std::string(bytes + 4, good.getSize() - 4), // another magic number
        std::string(bytes, 4) + std::string(4, '\0') + std::string(bytes + 8, good.getSize() - 8), // zero length
        std::string(bytes, 8) + "not xml at all" + std::string(1, '\0'),
    };
    setParameter(*processor, "bass", -2.0f);
    for (const std::string& block : blocks)
    {
        processor->setStateInformation(block.data(), static_cast<int>(block.size()));
        EXPECT_FLOAT_EQ(parameterValue(*processor, "bass"), -2.0f);
        EXPECT_EQ(processor->slotNames()[AmpA], "Plexi.nam");
    }
    processor->setStateInformation(nullptr, 0);
    processor->setStateInformation(good.getData(), static_cast<int>(good.getSize()));
    EXPECT_FLOAT_EQ(parameterValue(*processor, "bass"), 3.0f);
}

/** A state block around the given XML text, as the framework's container holds it. */
juce::MemoryBlock blockOf(const std::string& xml)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out(block, false);
    out.writeInt(0x21324356);
    out.writeInt(static_cast<int>(xml.size()));
    out.write(xml.data(), xml.size());
    out.writeByte(0);
    out.flush();
    return block;
}

TEST_F(SavedState, AStateNestedTooDeeplyIsRefusedWithoutCrashing)
{
    writeLibrary("Plexi.nam", kAmp);
    ASSERT_TRUE(processor->loadNamed("Plexi.nam", AmpA));
    setParameter(*processor, "bass", 3.0f);
    juce::MemoryBlock good = saved(*processor);

    // The saved text with 100,000 nested elements inside its root.
    std::string xml(static_cast<const char*>(good.getData()) + 8, good.getSize() - 9);
    const auto close = xml.rfind("</PARAMS>");
    ASSERT_NE(close, std::string::npos);
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    for (int i = 0; i < 100000; ++i)
        deep += "</a>";
    xml.insert(close, deep);

    setParameter(*processor, "bass", -2.0f);
    restore(*processor, blockOf(xml));
    EXPECT_FLOAT_EQ(parameterValue(*processor, "bass"), -2.0f);
    EXPECT_EQ(processor->slotNames()[AmpA], "Plexi.nam");

    // The depth of what we save is far from the limit: a state of our own comes back.
    restore(*processor, good);
    EXPECT_FLOAT_EQ(parameterValue(*processor, "bass"), 3.0f);
}

TEST_F(SavedState, AForeignRootLeavesTheProcessorAsItWas)
{
    writeLibrary("Plexi.nam", kAmp);
    ASSERT_TRUE(processor->loadNamed("Plexi.nam", AmpA));
    setParameter(*processor, "bass", 3.0f);
    setParameter(*processor, "mix", 0.25f);
    Probe::currentPreset(*processor) = "Gig";
    const int counter = processor->stateRevision();

    const std::string foreign = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <OTHER ampPath=\"\" ampName=\"\">"
                                "<PARAM id=\"bass\" value=\"-6\"/></OTHER>";
    restore(*processor, blockOf(foreign));
    processor->restoreTree(juce::ValueTree("SOMETHING"));
    EXPECT_FLOAT_EQ(parameterValue(*processor, "bass"), 3.0f);
    EXPECT_FLOAT_EQ(parameterValue(*processor, "mix"), 0.25f);
    EXPECT_EQ(processor->slotNames()[AmpA], "Plexi.nam");
    EXPECT_EQ(processor->currentPresetName(), "Gig");
    EXPECT_EQ(processor->stateRevision(), counter);

    const juce::MemoryBlock after = saved(*processor);
    const std::string text(static_cast<const char*>(after.getData()) + 8, after.getSize() - 9);
    EXPECT_NE(text.find("?> <PARAMS "), std::string::npos) << text;
    EXPECT_EQ(text.find("OTHER"), std::string::npos) << text;
    EXPECT_EQ(processor->parameterTree().state.getType().toString(), "PARAMS");
}

TEST_F(SavedState, ValuesThatAreNotFiniteGetTheDefaultAndOthersAreClamped)
{
    struct Case
    {
        const char* id;
        const char* saved;
        float restored;
    };
    const Case cases[] = {
        {"input", "nan", 0.5f},  {"output", "inf", 0.5f}, {"mix", "-inf", 1.0f},   {"spread", "NaN", 0.7f},
        {"time", "1e999", 8.0f}, {"bass", "40", 12.0f},   {"mid", "-1e9", -12.0f}, {"treble", "oops", 0.0f},
        {"gate", "7", 2.0f},     {"feel", "12.5", 12.5f}, {"pickup", "-3", -1.0f},
    };
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMS>";
    for (const Case& c : cases)
        xml += std::string("<PARAM id=\"") + c.id + "\" value=\"" + c.saved + "\"/>";
    xml += "</PARAMS>";

    for (const Case& c : cases)
        setParameter(*processor, c.id, c.restored == 0.0f ? 1.0f : 0.0f); // anything but what should come back
    restore(*processor, blockOf(xml));
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(parameterValue(*processor, c.id), c.restored) << c.id << " saved as " << c.saved;

    // What is saved next holds numbers only.
    const juce::ValueTree tree = processor->sessionTree();
    for (const Case& c : cases)
    {
        const double value = tree.getChildWithProperty("id", c.id).getProperty("value");
        EXPECT_TRUE(std::isfinite(value)) << c.id;
        EXPECT_FLOAT_EQ(static_cast<float>(value), c.restored) << c.id;
    }
}

TEST_F(SavedState, StoredValuesThatAreNoFiniteNumberTakeTheDefaultAndOthersTheRange)
{
    // Blocks as a host hands them back, through the binary container (a fuzzer's first find).
    const std::pair<const char*, float> cases[] = {{"nan", 0.0f}, {"inf", 0.0f}, {"-inf", 0.0f},
                                                   {"1e300", 12.0f}, {"-40", -12.0f}, {"4.5", 4.5f}};
    for (const auto& [text, expected] : cases)
    {
        SCOPED_TRACE(text);
        setParameter(*processor, "bass", 3.0f);
        juce::ValueTree tree = processor->sessionTree();
        tree.getChildWithProperty("id", "bass").setProperty("value", juce::String(text), nullptr);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary(*tree.createXml(), block);
        restore(*processor, block);
        EXPECT_NEAR(parameterValue(*processor, "bass"), expected, 1e-5f);
    }
}

TEST_F(SavedState, SetParamChildUpdatesOrAppends)
{
    juce::ValueTree tree("PARAMS");
    VantrelProcessor::setParamChild(tree, "bass", 1.5f);
    VantrelProcessor::setParamChild(tree, "mid", -3.0f);
    VantrelProcessor::setParamChild(tree, "bass", 2.5f);
    ASSERT_EQ(tree.getNumChildren(), 2);
    EXPECT_EQ(tree.getChild(0).getType().toString(), "PARAM");
    EXPECT_EQ(tree.getChild(0).getProperty("id").toString(), "bass");
    EXPECT_TRUE(tree.getChild(0).getProperty("value").isDouble());
    EXPECT_DOUBLE_EQ(static_cast<double>(tree.getChild(0).getProperty("value")), 2.5);
    EXPECT_EQ(tree.getChild(1).getProperty("id").toString(), "mid");
}

} // namespace
