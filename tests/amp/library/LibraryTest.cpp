#include "amp/library/Library.h"
#include "tests/amp/library/LibraryFixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

namespace vantrel::test
{
namespace
{

namespace fs = std::filesystem;

std::vector<std::string> namesOf(const std::vector<LibraryEntry>& entries)
{
    std::vector<std::string> names;
    for (const auto& entry : entries)
        names.push_back(entry.name);
    return names;
}

ino_t inodeOf(const fs::path& path)
{
    struct stat info
    {
    };
    ::stat(path.c_str(), &info);
    return info.st_ino;
}

TEST(LibraryRoot, followsTheEnvironmentOrTheApplicationDataFolder)
{
    const std::string home = std::getenv("HOME");
    ::unsetenv("TOLVANE_VANTREL_LIBRARY");
    EXPECT_EQ(vantrelLibraryRoot(), fs::path(home) / ".config/Tolvane/Vantrel/Captures");
    ::setenv("TOLVANE_VANTREL_LIBRARY", "", 1);
    EXPECT_EQ(vantrelLibraryRoot(), fs::path(home) / ".config/Tolvane/Vantrel/Captures");
    ::setenv("TOLVANE_VANTREL_LIBRARY", "~/My Captures", 1);
    EXPECT_EQ(vantrelLibraryRoot(), fs::path(home) / "My Captures");
    ::setenv("TOLVANE_VANTREL_LIBRARY", "/srv/captures", 1);
    EXPECT_EQ(vantrelLibraryRoot(), fs::path("/srv/captures"));
    ::unsetenv("TOLVANE_VANTREL_LIBRARY");
    EXPECT_FALSE(fs::exists(vantrelLibraryRoot())) << "computing the path creates nothing";
}

TEST(LibraryNames, safeNamesAndExtensions)
{
    for (const char* unsafe : {"", ".", "..", "a/b.nam", "../x.nam", "a\\b.nam", "/abs.nam"})
        EXPECT_FALSE(Library::isSafeName(unsafe)) << unsafe;
    for (const char* safe : {"..a", "a.nam", ".hidden.nam", "Plexi (2).nam", "Ampère.nam"})
        EXPECT_TRUE(Library::isSafeName(safe)) << safe;

    const std::pair<const char*, const char*> extensions[] = {
        {"A.NAM", ".nam"}, {"dir/b.Json", ".json"}, {"x.tar.GZ", ".gz"}, {".hidden", ""},
        {"plain", ""},     {"..a", ".a"},           {"Ä.WAV", ".wav"},
    };
    for (const auto& [path, extension] : extensions)
        EXPECT_EQ(Library::lowerExt(path), extension) << path;
    EXPECT_EQ(Library::sidecarPath("/lib/Plexi.nam"), fs::path("/lib/Plexi.nam.json"));
}

TEST(LibraryResolve, onlySafeNamesOfRegularFilesInTheFolder)
{
    TestLibrary t;
    t.add("Plexi.nam", namText());
    t.add("Ampère.nam", namText());
    fs::create_directory(t.folder / "Folder.nam");
    fs::create_symlink(t.folder / "Plexi.nam", t.folder / "Link.nam");
    writeText(t.folder.parent_path() / "outside.nam", namText());

    EXPECT_EQ(t.library.resolve("Plexi.nam").toStdString(), (t.folder / "Plexi.nam").string());
    EXPECT_EQ(t.library.resolve("Ampère.nam").toStdString(), (t.folder / "Ampère.nam").string());
    EXPECT_EQ(t.library.resolve("Link.nam").toStdString(), (t.folder / "Link.nam").string());
    for (const char* name : {"Folder.nam", "missing.nam", "../outside.nam", "", ".."})
        EXPECT_TRUE(t.library.resolve(name).isEmpty()) << name;
}

TEST(LibraryScan, missingOrEmptyFolderGivesNothing)
{
    TestLibrary t;
    EXPECT_TRUE(t.library.entries().empty());
    Library missing(t.folder / "nowhere", t.reader.loader());
    EXPECT_TRUE(missing.entries().empty());
    EXPECT_FALSE(fs::exists(t.folder / "nowhere"));
    EXPECT_EQ(t.reader.count(), 0);
}

TEST(LibraryScan, listsModelsOnlyAndWritesMissingSidecars)
{
    TestLibrary t;
    t.add("Plexi.NAM", namText());
    t.add("Rig.json", aidaText("Rig"));
    t.add("cab.wav", "RIFF");
    t.add(".hidden.nam", namText());
    t.add("notes.txt", "hello");
    t.add("cab.aif", "FORM");
    t.add("junk.json", R"({"a":1})");
    fs::create_directory(t.folder / "sub.nam");
    t.add("sub.nam/inner.nam", namText());

    EXPECT_EQ(namesOf(t.library.entries()), (std::vector<std::string>{"cab.wav", "Plexi.NAM", "Rig.json"}));
    EXPECT_TRUE(fs::exists(t.folder / "Plexi.NAM.json"));
    EXPECT_TRUE(fs::exists(t.folder / "Rig.json.json"));
    EXPECT_TRUE(fs::exists(t.folder / "cab.wav.json"));
    EXPECT_FALSE(fs::exists(t.folder / "junk.json.json")) << "no sidecar for a file that does not load";
    EXPECT_FALSE(fs::exists(t.folder / ".hidden.nam.json"));

    // The sidecars now stand in for the models: the next scan loads nothing (the refused file is tried again)
    // and lists the sidecars of Plexi.NAM and Rig.json as nothing of their own.
    const int loadsBefore = t.reader.count();
    const auto again = t.library.entries();
    EXPECT_EQ(namesOf(again), (std::vector<std::string>{"cab.wav", "Plexi.NAM", "Rig.json"}));
    EXPECT_EQ(t.reader.count(), loadsBefore + 1);
    EXPECT_EQ(again[0].format, "IR");
    EXPECT_EQ(again[2].format, "AIDA-X");
    EXPECT_TRUE(again[2].loudnessMeasured);
}

TEST(LibraryScan, sidecarHoldsTheModelsInformationInByteOrder)
{
    TestLibrary t;
    t.add("Plexi.nam", namText({{"name", "Plexi Lead"},
                                {"gear_make", "Marshall"},
                                {"gear_model", "JCM800"},
                                {"gear_type", "amp"},
                                {"tone_type", "crunch"},
                                {"sample_rate", 48000.0},
                                {"loudness", -20.5}}));
    setModified(t.folder / "Plexi.nam", 1700000000);
    const auto size = fs::file_size(t.folder / "Plexi.nam");

    const auto entries = t.library.entries();
    ASSERT_EQ(entries.size(), 1u);
    const std::string expected = R"({"embeddedName":"Plexi Lead","format":"NAM","gearMake":"Marshall",)"
                                 R"("gearModel":"JCM800","gearType":"amp","hasLoudness":true,"importedAt":1700000000,)"
                                 R"("loudnessDb":-20.5,"loudnessMeasured":false,"name":"Plexi.nam","sizeBytes":)" +
                                 std::to_string(size) +
                                 R"(,"toneType":"crunch","trainedSampleRate":48000.0,"version":3})";
    EXPECT_EQ(readText(t.folder / "Plexi.nam.json"), expected);
    EXPECT_FALSE(fs::exists(t.folder / "Plexi.nam.json.tmp"));

    // Read back from the sidecar, the entry is the same as the one made from the loaded model.
    const auto fromSidecar = t.library.entries();
    EXPECT_EQ(t.reader.count(), 1);
    EXPECT_EQ(fromSidecar, entries);
    EXPECT_EQ(fromSidecar[0].embeddedName, "Plexi Lead");
    EXPECT_EQ(fromSidecar[0].importedAt, 1700000000);
    EXPECT_EQ(fromSidecar[0].sizeBytes, size);
}

TEST(LibraryScan, sidecarsAreReplacedWholeNotRewrittenInPlace)
{
    TestLibrary t;
    t.add("Plexi.nam", namText());
    setModified(t.folder / "Plexi.nam", 1700000000);
    t.library.entries();
    const auto sidecar = t.folder / "Plexi.nam.json";
    const auto before = inodeOf(sidecar);
    // A reader that still has the old sidecar open keeps whole old content; the new one arrives by rename.
    setModified(sidecar, 1600000000);
    t.library.entries();
    EXPECT_EQ(t.reader.count(), 2);
    EXPECT_NE(inodeOf(sidecar), before);
    EXPECT_FALSE(fs::exists(t.folder / "Plexi.nam.json.tmp"));
}

TEST(LibraryScan, reloadsWhenTheModelIsNewerButNotWhenTheSidecarIs)
{
    TestLibrary t;
    t.add("Plexi.nam", namText());
    setModified(t.folder / "Plexi.nam", 1700000000);
    t.library.entries();
    ASSERT_EQ(t.reader.count(), 1);

    setModified(t.folder / "Plexi.nam.json", 1800000000);
    t.library.entries();
    EXPECT_EQ(t.reader.count(), 1) << "a newer sidecar stays current";

    setModified(t.folder / "Plexi.nam", 1900000000);
    const auto entries = t.library.entries();
    EXPECT_EQ(t.reader.count(), 2) << "a newer model is loaded again";
    EXPECT_EQ(entries.at(0).importedAt, 1900000000) << "importedAt becomes the model file's time";
}

TEST(LibraryScan, unusableSidecarsAreReplacedByVersionThree)
{
    const char* unusable[] = {
        R"({"version":2,"format":"NAM"})",
        R"({"version":3,"format":""})",
        R"({"version":3})",
        R"({"version":"3","format":"NAM"})",
        R"({"version":3,"format":5})",
        R"([1,2,3])",
        "not json at all",
    };
    for (const char* text : unusable)
    {
        TestLibrary t;
        t.add("Amp.nam", namText({{"name", "Amp"}}));
        t.add("Amp.nam.json", text);
        const auto entries = t.library.entries();
        ASSERT_EQ(entries.size(), 1u) << text;
        EXPECT_EQ(entries[0].embeddedName, "Amp") << text;
        EXPECT_EQ(t.reader.count(), 1) << text;
        const auto rewritten = nlohmann::json::parse(readText(t.folder / "Amp.nam.json"));
        EXPECT_EQ(rewritten["version"], 3) << text;
        EXPECT_EQ(rewritten["format"], "NAM") << text;
    }
}

TEST(LibraryScan, sidecarValuesOfTheWrongTypeTakeTheirDefaults)
{
    TestLibrary t;
    t.add("Amp.nam", namText());
    setModified(t.folder / "Amp.nam", 1700000000);
    t.add("Amp.nam.json", R"({"version":3,"format":"NAM","loudnessDb":"loud","hasLoudness":1,)"
                          R"("sizeBytes":-5,"gearMake":7,"trainedSampleRate":null})");
    const auto entries = t.library.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(t.reader.count(), 0);
    EXPECT_EQ(entries[0].loudnessDb, 0.0);
    EXPECT_FALSE(entries[0].hasLoudness);
    EXPECT_EQ(entries[0].sizeBytes, 0u);
    EXPECT_EQ(entries[0].gearMake, "");
    EXPECT_EQ(entries[0].trainedSampleRate, -1.0);
}

TEST(LibraryScan, failedLoadsAreLeftOutAndTriedAgain)
{
    TestLibrary t;
    t.add("broken.nam", "{ not a model");
    EXPECT_TRUE(t.library.entries().empty());
    EXPECT_TRUE(t.library.entries().empty());
    EXPECT_EQ(t.reader.count(), 2);
    EXPECT_FALSE(fs::exists(t.folder / "broken.nam.json"));
}

TEST(LibraryScan, sortsByNameIgnoringAsciiCase)
{
    TestLibrary t;
    for (const char* name : {"b.nam", "A.nam", "a2.nam", "a.nam.nam", "_x.nam", "Z.nam", "é.nam"})
        t.add(name, namText());
    EXPECT_EQ(namesOf(t.library.entries()),
              (std::vector<std::string>{"_x.nam", "A.nam", "a.nam.nam", "a2.nam", "b.nam", "Z.nam", "é.nam"}));
}

TEST(LibraryScan, mergesTheStateFile)
{
    TestLibrary t;
    for (const char* name : {"a.nam", "b.nam", "c.nam", "d.nam"})
        t.add(name, namText());
    writeText(t.library.statePath(),
              R"({"entries":{"a.nam":{"pack":"Big%20Pack","favorite":true,"lastLoadedAt":1700000001,)"
              R"("source":{"service":"tone3000","toneId":7,"modelId":9,"creator":"ann"}},)"
              R"("b.nam":{"pack":"100%"},"c.nam":{"pack":"%zz%4"},"d.nam":"not an object",)"
              R"("gone.nam":{"favorite":true}},"version":1})");
    const auto entries = t.library.entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].pack, "Big Pack");
    EXPECT_TRUE(entries[0].favorite);
    EXPECT_EQ(entries[0].lastLoadedAt, 1700000001);
    EXPECT_EQ(entries[0].source.service, "tone3000");
    EXPECT_EQ(entries[0].source.toneId, 7);
    EXPECT_EQ(entries[0].source.modelId, 9);
    EXPECT_EQ(entries[0].source.creator, "ann");
    EXPECT_EQ(entries[1].pack, "100%");
    EXPECT_EQ(entries[2].pack, "%zz%4");
    EXPECT_FALSE(entries[3].favorite);
    EXPECT_EQ(entries[3].pack, "");
}

TEST(LibraryScan, modelFilesNamedLikeSidecarsAreListedAndNeverOverwritten)
{
    TestLibrary t;
    // An AIDA-X model that happens to be called like the sidecar of Amp.nam, next to Amp.nam itself, and a
    // second one with no model of that name beside it.
    const auto aida = aidaText("Lead");
    t.add("Amp.nam.json", aida);
    t.add("Amp.nam", namText({{"name", "Amp"}}));
    t.add("Solo.wav.json", aidaText("Solo"));
    // An ordinary sidecar whose model is gone.
    t.add("Gone.nam.json", R"({"format":"NAM","version":3})");

    EXPECT_EQ(namesOf(t.library.entries()), (std::vector<std::string>{"Amp.nam", "Amp.nam.json", "Solo.wav.json"}));
    EXPECT_EQ(readText(t.folder / "Amp.nam.json"), aida) << "the model is not replaced by a sidecar";
    EXPECT_TRUE(fs::exists(t.folder / "Amp.nam.json.json"));
    EXPECT_TRUE(fs::exists(t.folder / "Solo.wav.json.json"));
    EXPECT_EQ(t.reader.count(), 3) << "the orphaned sidecar is never handed to the reader";

    // Amp.nam cannot get a sidecar, so it is loaded at each scan; the two others are read from theirs.
    const auto again = t.library.entries();
    EXPECT_EQ(namesOf(again), (std::vector<std::string>{"Amp.nam", "Amp.nam.json", "Solo.wav.json"}));
    EXPECT_EQ(again[1].embeddedName, "Lead");
    EXPECT_EQ(t.reader.count(), 4);
    EXPECT_EQ(readText(t.folder / "Amp.nam.json"), aida);
}

TEST(LibraryScan, withoutALoaderReadsModelsAsTheAmpDoes)
{
    TOLVANE_REQUIRE_TESTDATA();
    const auto folder = tolvane::test::temporaryFolder() / "Captures";
    fs::create_directories(folder);
    fs::copy_file(tolvane::test::testdataDir() / "models" / "lstm.nam", folder / "lstm.nam");
    writeText(folder / "Notes.nam", "not a model");
    const Library library(folder);

    const auto entries = library.entries();
    ASSERT_EQ(namesOf(entries), std::vector<std::string>{"lstm.nam"});
    EXPECT_EQ(entries[0].format, "NAM");
    EXPECT_EQ(entries[0].embeddedName, "Test LSTM");
    EXPECT_EQ(entries[0].trainedSampleRate, 48000.0);
    EXPECT_TRUE(fs::exists(folder / "lstm.nam.json"));
    EXPECT_FALSE(fs::exists(folder / "Notes.nam.json")) << "a file the readers refuse gets no sidecar";
    EXPECT_NE(loadLibraryModel(folder / "Notes.nam").status, LoadResult::kBuilt);
    EXPECT_FALSE(loadLibraryModel(folder / "Notes.nam").message.empty());
}

TEST(LibraryScan, namedPipesInTheFolderAreNeverWaitedOn)
{
    TestLibrary t;
    t.add("Plexi.nam", namText());
    t.add("Lead.nam", namText());
    const std::vector<fs::path> pipes{t.folder / "Plexi.nam.json", t.folder / ".library.json", t.folder / "Pipe.nam",
                                      t.folder / "Orphan.nam.json", t.folder / "Lead.nam.json"};
    for (const auto& pipe : pipes)
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0) << pipe;

    std::vector<LibraryEntry> entries;
    EXPECT_TRUE(finishesWithoutWaitingOnPipes([&] { entries = t.library.entries(); }, pipes));
    EXPECT_EQ(namesOf(entries), (std::vector<std::string>{"Lead.nam", "Plexi.nam"}));

    // Reading and changing the state, and an import whose name has a pipe where its sidecar goes, do not wait
    // either.
    writeText(t.folder.parent_path() / "Orphan.nam", namText());
    ImportResult imported;
    EXPECT_TRUE(finishesWithoutWaitingOnPipes(
        [&]
        {
            t.library.setFavorite("Plexi.nam", true);
            imported = t.library.import(t.folder.parent_path() / "Orphan.nam", {});
        },
        pipes));
    EXPECT_TRUE(imported.ok) << imported.error;
    EXPECT_EQ(imported.name, "Orphan.nam");
    EXPECT_TRUE(t.library.readState()["Plexi.nam"].value("favorite", false));
}

TEST(LibraryScan, aSidecarNestedTooDeepIsRebuiltFromItsModel)
{
    TestLibrary t;
    t.add("Plexi.nam", namText({{"name", "Plexi Lead"}}));
    for (const bool closed : {true, false})
    {
        t.add("Plexi.nam.json", deepJson(100000, closed));
        setModified(t.folder / "Plexi.nam", 1700000000);
        const auto entries = t.library.entries();
        ASSERT_EQ(namesOf(entries), std::vector<std::string>{"Plexi.nam"});
        EXPECT_EQ(entries[0].embeddedName, "Plexi Lead");
        EXPECT_EQ(nlohmann::json::parse(readText(t.folder / "Plexi.nam.json")).value("version", 0), 3);
    }
}

TEST(LibraryScan, filteredSplitsAmpsFromCabinets)
{
    TestLibrary t;
    t.add("Plexi.nam", namText());
    t.add("Rig.aidax", aidaText());
    t.add("Cab.wav", "RIFF");
    EXPECT_EQ(namesOf(t.library.filtered(true)), (std::vector<std::string>{"Plexi.nam", "Rig.aidax"}));
    EXPECT_EQ(namesOf(t.library.filtered(false)), (std::vector<std::string>{"Cab.wav"}));
}

} // namespace
} // namespace vantrel::test
