#include "amp/library/Import.h"
#include "tests/amp/library/LibraryFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace vantrel::test
{
namespace
{

namespace fs = std::filesystem;

/** Writes a zip archive with JUCE's builder: entries (path in the archive, bytes), deflated unless `stored`. */
void writeZip(const fs::path& zip, const std::vector<std::pair<std::string, std::string>>& entries, bool stored = false)
{
    juce::ZipFile::Builder builder;
    for (const auto& [path, bytes] : entries)
        builder.addEntry(new juce::MemoryInputStream(bytes.data(), bytes.size(), true), stored ? 0 : 9,
                         juce::String::fromUTF8(path.c_str()), juce::Time::getCurrentTime());
    juce::FileOutputStream out(juce::File(zip.string()));
    ASSERT_TRUE(out.openedOk());
    ASSERT_TRUE(builder.writeToStream(out, nullptr));
}

/** Rewrites the uncompressed size in every local and central header of the archive to `claimed`. */
void lieAboutSizes(const fs::path& zip, std::uint32_t claimed)
{
    auto bytes = readText(zip);
    const auto patch = [&bytes, claimed](std::size_t at)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<char>((claimed >> (8 * i)) & 0xff);
    };
    for (std::size_t at = 0; at + 4 <= bytes.size(); ++at)
    {
        if (bytes.compare(at, 4, std::string("PK\x03\x04", 4)) == 0)
            patch(at + 22);
        else if (bytes.compare(at, 4, std::string("PK\x01\x02", 4)) == 0)
            patch(at + 24);
    }
    writeText(zip, bytes);
}

/** The player's choice, as the file chooser hands it over. */
ImportBatch choose(const Library& library, const std::vector<fs::path>& chosen)
{
    juce::Array<juce::File> files;
    for (const auto& path : chosen)
        files.add(juce::File(juce::String::fromUTF8(path.c_str())));
    return vantrel::importFiles(library, files);
}

std::string namedModel(const std::string& name)
{
    return namText({{"name", name}});
}

struct ImportFixture : ::testing::Test
{
    TestLibrary t;
    fs::path incoming = tolvane::test::temporaryFolder();

    fs::path file(const std::string& name, const std::string& text) const
    {
        writeText(incoming / name, text);
        return incoming / name;
    }

    std::string pack(const std::string& name) const
    {
        return t.library.readState().value(name, nlohmann::json::object()).value("pack", "");
    }

    void expectNoScratchLeft() const
    {
        EXPECT_FALSE(fs::exists(t.folder.parent_path() / "import")) << "scratch folder left behind";
    }
};

using LibraryImport = ImportFixture;
using LibraryImportFiles = ImportFixture;

TEST_F(LibraryImport, copiesUnderAFreeNameWithItsSidecarAndPack)
{
    const auto source = file("Plexi.nam", namedModel("Plexi"));
    const auto before = unixSeconds();
    const auto first = t.library.import(source, "");
    const auto second = t.library.import(source, "Big Pack");
    const auto after = unixSeconds();

    EXPECT_TRUE(first.ok);
    EXPECT_EQ(first.name, "Plexi.nam");
    EXPECT_EQ(first.error, "");
    EXPECT_TRUE(second.ok);
    EXPECT_EQ(second.name, "Plexi (2).nam");
    EXPECT_EQ(readText(t.folder / "Plexi (2).nam"), readText(source));
    EXPECT_TRUE(fs::exists(source)) << "the source is only read";

    const auto sidecar = nlohmann::json::parse(readText(t.folder / "Plexi (2).nam.json"));
    EXPECT_EQ(sidecar["name"], "Plexi (2).nam");
    EXPECT_EQ(sidecar["embeddedName"], "Plexi");
    EXPECT_EQ(sidecar["sizeBytes"], fs::file_size(source));
    EXPECT_GE(sidecar["importedAt"].get<std::int64_t>(), before);
    EXPECT_LE(sidecar["importedAt"].get<std::int64_t>(), after);

    EXPECT_EQ(pack("Plexi.nam"), "");
    EXPECT_EQ(pack("Plexi (2).nam"), "Big Pack");
    const auto entries = t.library.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "Plexi (2).nam");
    EXPECT_EQ(entries[0].pack, "Big Pack");
    EXPECT_EQ(t.reader.count(), 2) << "the scan reads the sidecars import wrote";
}

TEST_F(LibraryImport, namesTheLibraryKeepsForItselfAreRenamed)
{
    // A model called like the state file or like a sidecar would be read as one; a model sitting where a new
    // model's sidecar would go makes that name taken too.
    t.add("Lead.nam.json", aidaText("by hand"));
    const std::pair<std::string, std::string> cases[] = {
        {".library.json", ".library (2).json"},
        {"Amp.nam.json", "Amp.nam (2).json"},
        {"Cab.WAV.Json", "Cab.WAV (2).Json"},
        {"Lead.nam", "Lead (2).nam"},
    };
    for (const auto& [name, expected] : cases)
    {
        const auto result =
            t.library.import(file(name, name.find(".nam") != std::string::npos ? namText() : aidaText()), "");
        EXPECT_TRUE(result.ok) << name;
        EXPECT_EQ(result.name, expected) << name;
    }
    EXPECT_FALSE(fs::exists(t.library.statePath()));
    EXPECT_EQ(readText(t.folder / "Lead.nam.json"), aidaText("by hand"));
    const auto entries = t.library.entries();
    std::set<std::string> listed;
    for (const auto& entry : entries)
        listed.insert(entry.name);
    EXPECT_EQ(listed, (std::set<std::string>{"Amp.nam (2).json", "Cab.WAV (2).Json", "Lead (2).nam", "Lead.nam.json"}));
}

TEST_F(LibraryImport, failuresAreSentences)
{
    EXPECT_EQ(t.library.import(incoming / "gone.nam", "").error, "That file is no longer where it was.");
    EXPECT_EQ(t.library.import(incoming, "").error, "That file is no longer where it was.");
    EXPECT_EQ(t.library.import(file("notes.txt", "hi"), "").error,
              "Vantrel plays NAM captures, AIDA-X models and WAV cabinets.");
    EXPECT_EQ(t.library.import(file("bad.json", "[1]"), "").error, "That file is not a capture this pedal plays.");

    Library silent(t.folder,
                   [](const fs::path&)
                   {
                       LoadResult result;
                       result.status = LoadResult::kDamaged;
                       return result;
                   });
    EXPECT_EQ(silent.import(file("a.nam", namText()), "").error, "That file could not be read.");

    writeText(t.folder.parent_path() / "blocker", "a file where the library folder should be");
    Library blocked(t.folder.parent_path() / "blocker" / "Captures", t.reader.loader());
    const auto result = blocked.import(file("b.nam", namText()), "");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.name, "");
    EXPECT_EQ(result.error, "The capture library could not be created.");
    EXPECT_TRUE(fs::is_empty(t.folder));
}

TEST_F(LibraryImportFiles, packsKeepLeafNamesAndDropFoldersHiddenFilesAndMacMetadata)
{
    const auto zip = incoming / "British Amps.zip";
    writeZip(zip, {{"Pack/", ""},
                   {"Pack/a.nam", namedModel("first")},
                   {"Other\\a.nam", namedModel("second")},
                   {"__MACOSX/Pack/._a.nam", "mac metadata"},
                   {"Pack/.hidden.nam", namText()},
                   {"Pack/readme.txt", "read me"},
                   {"Pack/cab.wav", "RIFF"},
                   {"../../escape.nam", namedModel("escape")}});
    const auto batch = choose(t.library, {zip});

    EXPECT_EQ(batch.requested, 1);
    EXPECT_TRUE(batch.errors.empty()) << batch.errors.front();
    EXPECT_EQ(std::set<std::string>(batch.imported.begin(), batch.imported.end()),
              (std::set<std::string>{"a.nam", "a 2.nam", "cab.wav", "escape.nam"}));
    for (const auto& name : batch.imported)
        EXPECT_EQ(pack(name), "British Amps") << name;
    const auto entries = t.library.entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].embeddedName, "second") << "the second a.nam was unpacked as a 2.nam";
    EXPECT_EQ(entries[1].embeddedName, "first");
    EXPECT_FALSE(fs::exists(incoming.parent_path() / "escape.nam"));
    expectNoScratchLeft();
}

TEST_F(LibraryImportFiles, aPackOfTwoThousandModelsWritesTheStateOnceAndGivesEachAFreeName)
{
    // The most entries an archive may hold. Ten of its names are in the folder already, one of them twice.
    constexpr int kModels = 2000;
    std::vector<std::pair<std::string, std::string>> members;
    for (int i = 0; i < kModels; ++i)
        members.emplace_back("Pack/Amp " + std::to_string(i) + ".nam", namedModel("Amp " + std::to_string(i)));
    const auto zip = incoming / "Huge Pack.zip";
    writeZip(zip, members, true);
    for (int i = 0; i < 10; ++i)
        t.add("Amp " + std::to_string(i) + ".nam", namText());
    t.add("Amp 0 (2).nam", namText());

    // The state file is written once the whole archive is in: no model of it is read after a write.
    int readsAfterAWrite = 0;
    const auto fake = t.reader.loader();
    const Library watched(t.folder,
                          [&](const fs::path& path)
                          {
                              readsAfterAWrite += fs::exists(t.library.statePath()) ? 1 : 0;
                              return fake(path);
                          });
    const auto batch = choose(watched, {zip});
    EXPECT_TRUE(batch.errors.empty()) << batch.errors.front();
    EXPECT_EQ(readsAfterAWrite, 0);

    ASSERT_EQ(batch.imported.size(), static_cast<std::size_t>(kModels));
    EXPECT_EQ(batch.imported[0], "Amp 0 (3).nam");
    EXPECT_EQ(batch.imported[1], "Amp 1 (2).nam");
    EXPECT_EQ(batch.imported[10], "Amp 10.nam");
    EXPECT_EQ(std::set<std::string>(batch.imported.begin(), batch.imported.end()).size(), batch.imported.size());
    const auto state = t.library.readState();
    int packed = 0;
    for (const auto& name : batch.imported)
        packed += state.value(name, nlohmann::json::object()).value("pack", "") == "Huge Pack" ? 1 : 0;
    EXPECT_EQ(packed, kModels);
    const auto entries = t.library.entries();
    EXPECT_EQ(entries.size(), static_cast<std::size_t>(kModels + 11));
    EXPECT_EQ(t.reader.count(), kModels + 11) << "every imported model is listed from the sidecar import wrote";
    expectNoScratchLeft();
}

TEST_F(LibraryImportFiles, unpackedFilesComeInInNaturalOrder)
{
    const auto zip = incoming / "Amps.zip";
    writeZip(zip, {{"Amp 10.nam", namText()}, {"Amp 2.nam", namText()}, {"amp 1.nam", namText()}});
    EXPECT_EQ(choose(t.library, {zip}).imported, (std::vector<std::string>{"amp 1.nam", "Amp 2.nam", "Amp 10.nam"}));
    expectNoScratchLeft();
}

TEST_F(LibraryImportFiles, sentencesCarryTheFileNameWhenSeveralWereChosen)
{
    const auto good = file("Good.nam", namText());
    const auto refused = file("Refused.json", R"({"neither":"model"})");
    const auto fakeZip = file("Fake.zip", "this is no archive at all");
    const auto brokenZip = file("Broken.zip", std::string("PK\x03\x04", 4) + "and then nothing a zip needs");
    const auto emptyZip = incoming / "Pictures.zip";
    writeZip(emptyZip, {{"readme.txt", "hi"}, {"cover.jpg", "\xFF\xD8"}});

    const auto alone = choose(t.library, {incoming / "Deleted.nam"});
    EXPECT_EQ(alone.errors, (std::vector<std::string>{"That file is no longer where it was."}));
    EXPECT_EQ(choose(t.library, {fakeZip}).errors,
              (std::vector<std::string>{"Vantrel plays NAM captures, AIDA-X models and WAV cabinets."}));

    const auto batch =
        choose(t.library, {incoming / "Deleted.nam", good, refused, fakeZip, brokenZip, emptyZip, incoming});
    EXPECT_EQ(batch.requested, 7);
    EXPECT_EQ(batch.imported, (std::vector<std::string>{"Good.nam"}));
    EXPECT_EQ(batch.errors, (std::vector<std::string>{
                                "Deleted.nam: That file is no longer where it was.",
                                "Refused.json: That file is not a capture this pedal plays.",
                                "Fake.zip: Vantrel plays NAM captures, AIDA-X models and WAV cabinets.",
                                "Broken.zip: That zip could not be read.",
                                "Pictures.zip: There were no captures or cabinets in that zip.",
                                std::string(incoming.filename()) + ": That file is no longer where it was.",
                            }));
    expectNoScratchLeft();
}

TEST_F(LibraryImportFiles, refusedUnpackedFilesNameThemselves)
{
    const auto zip = incoming / "Mixed.zip";
    writeZip(zip, {{"ok.nam", namText()}, {"bad.json", "[]"}});
    const auto batch = choose(t.library, {zip});
    EXPECT_EQ(batch.imported, (std::vector<std::string>{"ok.nam"}));
    EXPECT_EQ(batch.errors, (std::vector<std::string>{"bad.json: That file is not a capture this pedal plays."}));
    expectNoScratchLeft();
}

TEST_F(LibraryImportFiles, archiveSizeIsCheckedBeforeOpening)
{
    // A sparse file of 512 MiB and one byte: refused by its size, nothing of it is read.
    const auto overLimit = file("OverLimit.zip", std::string("PK\x03\x04", 4));
    fs::resize_file(overLimit, 536870913);
    EXPECT_EQ(choose(t.library, {overLimit}).errors,
              (std::vector<std::string>{"OverLimit.zip: That zip is too large to be a capture pack."}));

    // An archive of exactly the largest size is accepted; one byte less of allowance refuses it.
    const auto zip = incoming / "Exact.zip";
    writeZip(zip, {{"a.nam", namText()}});
    detail::ZipLimits limits;
    limits.archiveBytes = fs::file_size(zip);
    EXPECT_EQ(detail::unzip(zip, incoming / "exact", limits).files.size(), 1u);
    limits.archiveBytes -= 1;
    const auto refused = detail::unzip(zip, incoming / "less", limits);
    EXPECT_EQ(refused.error, "That zip is too large to be a capture pack.");
    EXPECT_FALSE(fs::exists(incoming / "less")) << "refused before anything is made";
    expectNoScratchLeft();
}

TEST_F(LibraryImportFiles, bytesActuallyUnpackedAreCappedWhateverTheHeadersClaim)
{
    detail::ZipLimits limits;
    limits.entryBytes = 64 * 1024;
    limits.unpackedBytes = 100 * 1024;
    const std::string padding(40 * 1024, ' ');
    const auto model = [&padding](const std::string& name) { return namText({{"name", name}, {"pad", padding}}); };

    // An entry that is honest about being too large is passed over; so is one whose headers claim 100 bytes
    // but which inflates to a megabyte.
    const auto honest = incoming / "Honest.zip";
    writeZip(honest, {{"huge.nam", std::string(70 * 1024, ' ') + namText()}, {"fine.nam", model("fine")}});
    const auto liar = incoming / "Liar.zip";
    writeZip(liar, {{"bomb.nam", std::string(1 << 20, ' ') + namText()}, {"fine.nam", model("fine")}});
    lieAboutSizes(liar, 100);
    ASSERT_EQ(juce::ZipFile(juce::File(liar.string())).getEntry(0)->uncompressedSize, 100);

    // Three entries of about 40 KiB each: the third would pass the archive's total and ends the unpacking.
    const auto heavy = incoming / "Heavy.zip";
    writeZip(heavy, {{"one.nam", model("one")}, {"two.nam", model("two")}, {"three.nam", model("three")}});
    lieAboutSizes(heavy, 10);

    const auto batch = detail::importFiles(t.library, {honest, liar, heavy}, limits);
    EXPECT_EQ(batch.imported, (std::vector<std::string>{"fine.nam", "fine (2).nam", "one.nam", "two.nam"}));
    EXPECT_EQ(batch.errors, (std::vector<std::string>{"Heavy.zip: That zip is too large to be a capture pack."}));
    expectNoScratchLeft();

    // Stored (not deflated) entries are counted the same way.
    const auto storedLiar = incoming / "Stored.zip";
    writeZip(storedLiar, {{"big.nam", std::string(200 * 1024, ' ')}}, true);
    lieAboutSizes(storedLiar, 100);
    const auto scratch = incoming / "scratch";
    const auto unzipped = detail::unzip(storedLiar, scratch, limits);
    EXPECT_TRUE(unzipped.files.empty());
    EXPECT_EQ(unzipped.error, "");
    EXPECT_TRUE(fs::is_empty(scratch)) << "the partial file is removed";
}

TEST_F(LibraryImportFiles, entryCountAndUnwritableScratchAreRefused)
{
    const auto zip = incoming / "Three.zip";
    writeZip(zip, {{"a.nam", namText()}, {"b.nam", namText()}, {"c.nam", namText()}});
    detail::ZipLimits limits;
    limits.maxEntries = 2;
    EXPECT_EQ(detail::importFiles(t.library, {zip}, limits).errors,
              (std::vector<std::string>{"Three.zip: That zip could not be read."}));

    // A file where the scratch folder should be: nothing can be unpacked, and that file is left alone. What failed
    // is a write, and the sentence says so.
    writeText(t.folder.parent_path() / "import", "not a folder");
    const auto batch = choose(t.library, {zip});
    EXPECT_TRUE(batch.imported.empty());
    EXPECT_EQ(batch.errors, (std::vector<std::string>{"Three.zip: Vantrel cannot write to the folder " +
                                                      (t.folder.parent_path() / "import").string() + "."}));
    EXPECT_EQ(readText(t.folder.parent_path() / "import"), "not a folder");
}

TEST_F(LibraryImportFiles, linksInsideArchivesAreNeverFollowed)
{
    const auto target = file("target.nam", namText());
    fs::create_symlink(target, incoming / "link.nam");
    juce::ZipFile::Builder builder;
    builder.addFile(juce::File((incoming / "link.nam").string()), 9, "link.nam");
    builder.addFile(juce::File(target.string()), 9, "real.nam");
    {
        juce::FileOutputStream out(juce::File((incoming / "Links.zip").string()));
        ASSERT_TRUE(builder.writeToStream(out, nullptr));
    }
    ASSERT_TRUE(juce::ZipFile(juce::File((incoming / "Links.zip").string())).getEntry(0)->isSymbolicLink);
    EXPECT_EQ(choose(t.library, {incoming / "Links.zip"}).imported, (std::vector<std::string>{"real.nam"}));
    expectNoScratchLeft();
}

} // namespace
} // namespace vantrel::test
