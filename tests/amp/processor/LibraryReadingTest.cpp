// The amp's own library with the program's model readers, no stand-in: the processor as the player starts it,
// over a library folder of its own, with models from the shared test data.
#include "amp/library/Import.h"
#include "amp/processor/Choose.h"
#include "tests/amp/processor/SlotFixtures.h"
#include "tests/amp/processor/VantrelProcessorProbe.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

using Probe = vantrel::VantrelProcessorProbe;

namespace
{
using namespace vantrel;
using namespace vantrel::test;
namespace fs = std::filesystem;

fs::path sharedModel(const std::string& name)
{
    return tolvane::test::testdataDir() / "models" / name;
}

std::vector<std::string> namesOf(const std::vector<LibraryEntry>& entries)
{
    std::vector<std::string> names;
    for (const auto& entry : entries)
        names.push_back(entry.name);
    return names;
}

nlohmann::json readJson(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return nlohmann::json::parse(in, nullptr, false);
}

/** Sets the file's modification time to `seconds` since 1970. */
void setModified(const fs::path& path, std::int64_t seconds)
{
    const timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

/** The real processor over a fresh library folder (and presets file) of its own; the library folder exists
    before the processor starts, and holds the shared models named in `copied`. */
class RealLibrary : public ::testing::Test
{
protected:
    void SetUp() override { TOLVANE_REQUIRE_TESTDATA(); }

    fs::path folder = tolvane::test::temporaryFolder();
    fs::path libraryRoot = folder / "Captures";
    ScopedVariable libraryVariable{"TOLVANE_VANTREL_LIBRARY", libraryRoot.string()};
    ScopedVariable presetsVariable{"TOLVANE_VANTREL_PRESETS", (folder / "Presets.xml").string()};

    /** Copies shared models into the library folder by hand, as a player does with a file manager. */
    void copyIn(const std::vector<std::string>& names) const
    {
        fs::create_directories(libraryRoot);
        for (const auto& name : names)
            fs::copy_file(sharedModel(name), libraryRoot / name);
    }
};

TEST_F(RealLibrary, StartedOverThreeCopiedModelsListsAllThree)
{
    copyIn({"lstm.nam", "wavenet.nam", "synthetic_cab_48k_pcm24.wav"});
    VantrelProcessor processor;
    ASSERT_EQ(processor.modelLibrary().root, libraryRoot);

    const auto entries = processor.modelLibrary().entries();
    ASSERT_EQ(namesOf(entries), (std::vector<std::string>{"lstm.nam", "synthetic_cab_48k_pcm24.wav", "wavenet.nam"}));
    EXPECT_EQ(entries[0].format, "NAM");
    EXPECT_EQ(entries[0].embeddedName, "Test LSTM");
    EXPECT_EQ(entries[0].gearMake, "Darkglass Electronics");
    EXPECT_TRUE(entries[0].hasLoudness);
    EXPECT_EQ(entries[1].format, "IR");
    EXPECT_EQ(entries[2].embeddedName, "Test Model");
    EXPECT_EQ(namesOf(processor.modelLibrary().filtered(true)), (std::vector<std::string>{"lstm.nam", "wavenet.nam"}));

    // What the library lists, a slot loads by name.
    ASSERT_TRUE(processor.loadNamed("wavenet.nam", AmpA)) << processor.lastErrorSentence();
    ASSERT_TRUE(processor.loadNamed("synthetic_cab_48k_pcm24.wav", CabinetA)) << processor.lastErrorSentence();
    EXPECT_TRUE(processor.slotHasModel(AmpA));
    EXPECT_TRUE(processor.slotHasModel(CabinetA));
}

TEST_F(RealLibrary, AModelCopiedInByHandGetsAFreshSidecarAndAStaleOneIsRenewed)
{
    copyIn({"lstm.nam"});
    VantrelProcessor processor;
    const auto sidecar = libraryRoot / "lstm.nam.json";
    ASSERT_FALSE(fs::exists(sidecar));

    const auto first = processor.modelLibrary().entries();
    ASSERT_EQ(namesOf(first), std::vector<std::string>{"lstm.nam"});
    const auto written = readJson(sidecar);
    EXPECT_EQ(written.value("version", 0), 3);
    EXPECT_EQ(written.value("format", ""), "NAM");
    EXPECT_EQ(written.value("embeddedName", ""), "Test LSTM");
    EXPECT_EQ(written.value("sizeBytes", 0u), fs::file_size(libraryRoot / "lstm.nam"));
    EXPECT_GE(fs::last_write_time(sidecar), fs::last_write_time(libraryRoot / "lstm.nam"));

    // The model changes after its sidecar was written (a newer copy of the capture): it stays listed, read again.
    setModified(sidecar, 1600000000);
    fs::copy_file(sharedModel("wavenet.nam"), libraryRoot / "lstm.nam", fs::copy_options::overwrite_existing);
    setModified(libraryRoot / "lstm.nam", 1700000000);
    const auto second = processor.modelLibrary().entries();
    ASSERT_EQ(namesOf(second), std::vector<std::string>{"lstm.nam"});
    EXPECT_EQ(second[0].embeddedName, "Test Model") << "the new file was read";
    EXPECT_EQ(readJson(sidecar).value("embeddedName", ""), "Test Model");
    EXPECT_GE(fs::last_write_time(sidecar), fs::last_write_time(libraryRoot / "lstm.nam"));
}

TEST_F(RealLibrary, ImportsACaptureAndAZipOfTwo)
{
    VantrelProcessor processor;
    const auto single = importFiles(processor.modelLibrary(), {juce::File(sharedModel("BossLSTM-2x8.nam").string())});
    EXPECT_TRUE(single.errors.empty()) << single.errors.front();
    EXPECT_EQ(single.imported, std::vector<std::string>{"BossLSTM-2x8.nam"});

    const auto zip = folder / "Two Amps.zip";
    {
        juce::ZipFile::Builder builder;
        for (const char* name : {"lstm.nam", "wavenet.nam"})
            builder.addEntry(new juce::FileInputStream(juce::File(sharedModel(name).string())), 9,
                             juce::String("Two Amps/") + name, juce::Time::getCurrentTime());
        juce::FileOutputStream out(juce::File(zip.string()));
        ASSERT_TRUE(out.openedOk());
        ASSERT_TRUE(builder.writeToStream(out, nullptr));
    }
    const auto packed = importFiles(processor.modelLibrary(), {juce::File(zip.string())});
    EXPECT_TRUE(packed.errors.empty()) << packed.errors.front();
    EXPECT_EQ(packed.imported, (std::vector<std::string>{"lstm.nam", "wavenet.nam"}));

    const auto entries = processor.modelLibrary().entries();
    ASSERT_EQ(namesOf(entries), (std::vector<std::string>{"BossLSTM-2x8.nam", "lstm.nam", "wavenet.nam"}));
    EXPECT_EQ(entries[0].pack, "");
    EXPECT_EQ(entries[1].pack, "Two Amps");
    EXPECT_EQ(entries[2].pack, "Two Amps");
    for (const auto& entry : entries)
    {
        EXPECT_EQ(entry.format, "NAM") << entry.name;
        EXPECT_TRUE(entry.hasLoudness) << entry.name;
        EXPECT_TRUE(fs::is_regular_file(libraryRoot / (entry.name + ".json"))) << entry.name;
    }
}

TEST_F(RealLibrary, AModelThatCarriesNoLoudnessIsListedWithAMeasuredOne)
{
    copyIn({"tw40_blues_deluxe_deerinkstudios.json"});
    VantrelProcessor processor;
    const auto entries = processor.modelLibrary().entries();
    ASSERT_EQ(namesOf(entries), std::vector<std::string>{"tw40_blues_deluxe_deerinkstudios.json"});
    EXPECT_TRUE(entries[0].hasLoudness);
    EXPECT_TRUE(entries[0].loudnessMeasured);
    EXPECT_LT(entries[0].loudnessDb, 0.0);
}

TEST_F(RealLibrary, CanStepWithTwoModelsInTheFolder)
{
    copyIn({"lstm.nam", "wavenet.nam"});
    VantrelProcessor processor;
    EXPECT_TRUE(canStep(processor, AmpA));
    ASSERT_TRUE(choose(processor, AmpA, "lstm.nam")) << processor.lastErrorSentence();
    EXPECT_TRUE(canStep(processor, AmpA)) << "the other capture is still there to step to";
    EXPECT_FALSE(canStep(processor, CabinetA)) << "no cabinet in the folder";
}

TEST_F(RealLibrary, KeepingAPreviewKeepsThePreviewedModel)
{
    VantrelProcessor processor;
    processor.previewFolders().claim();
    const fs::path previewFolder = processor.previewFolders().newPreviewFolder(AmpA);
    ASSERT_FALSE(previewFolder.empty());
    const fs::path file = previewFolder / "Tone Preview.nam";
    fs::copy_file(sharedModel("lstm.nam"), file);
    ASSERT_TRUE(processor.load(juce::File(file.string()), AmpA)) << processor.lastErrorSentence();
    LibraryEntry::Source source;
    source.service = "tone3000";
    source.toneId = 12;
    source.modelId = 34;
    source.toneTitle = "Clean Pack";
    Probe::preview(processor)[AmpA] = PreviewInfo{file.string(), "Tone Preview", source, {}};
    Model* playing = Probe::rig(processor).engineA.amp.requested.load();

    const ImportResult kept = processor.keepPreview(AmpA);
    ASSERT_TRUE(kept.ok) << kept.error;
    EXPECT_EQ(kept.name, "Tone Preview.nam");
    EXPECT_EQ(Probe::rig(processor).engineA.amp.requested.load(), playing) << "the playing model stays";
    EXPECT_EQ(processor.slotNames()[AmpA], "Tone Preview.nam");
    EXPECT_FALSE(fs::exists(file));

    const auto entries = processor.modelLibrary().entries();
    ASSERT_EQ(namesOf(entries), std::vector<std::string>{"Tone Preview.nam"});
    EXPECT_EQ(entries[0].embeddedName, "Test LSTM");
    EXPECT_EQ(entries[0].pack, "Clean Pack");
    EXPECT_EQ(entries[0].source, source);
    EXPECT_GT(entries[0].lastLoadedAt, 0);
}

} // namespace
