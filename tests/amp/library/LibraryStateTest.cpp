#include "amp/library/Library.h"
#include "tests/amp/library/LibraryFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>
#include <vector>

namespace vantrel::test
{
namespace
{

namespace fs = std::filesystem;

/** The names in the folder, sorted, leaving out the state's lock file (it stays for the next writer). */
std::vector<std::string> filesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder))
        if (item.path().filename() != ".library.json.lock")
            names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

Library::Source fullSource()
{
    Library::Source source;
    source.service = "tone3000";
    source.toneId = 4711;
    source.modelId = 9001;
    source.toneTitle = "Bright Plexi";
    source.creator = "ann";
    source.creatorName = "Ann Example";
    source.gear = "amp";
    source.format = "nam";
    source.license = "CC-BY";
    source.url = "https://example.com/tones/4711";
    source.image = "https://example.com/4711.jpg";
    return source;
}

TEST(LibraryState, namesOutsideTheLibraryNeverGainState)
{
    TestLibrary t;
    t.add("a.nam", namText());
    fs::create_directory(t.folder / "Folder.nam");
    t.library.markLoaded("missing.nam");
    t.library.setFavorite("../a.nam", true);
    t.library.setSource("Folder.nam", fullSource());
    EXPECT_FALSE(fs::exists(t.library.statePath()));
    EXPECT_TRUE(t.library.readState().empty());
}

TEST(LibraryState, fileIsCompactWithKeysInByteOrder)
{
    TestLibrary t;
    for (const char* name : {"a.nam", "B.nam", "b.nam"})
        t.add(name, namText());

    t.library.setFavorite("a.nam", true);
    EXPECT_EQ(readText(t.library.statePath()), R"({"entries":{"a.nam":{"favorite":true}},"version":1})");

    Library::Source first;
    first.service = "first";
    t.library.setSource("b.nam", first);
    t.library.setSource("b.nam", fullSource());
    t.library.setFavorite("B.nam", false);
    EXPECT_EQ(readText(t.library.statePath()),
              R"({"entries":{"B.nam":{"favorite":false},"a.nam":{"favorite":true},)"
              R"("b.nam":{"source":{"creator":"ann","creatorName":"Ann Example","format":"nam","gear":"amp",)"
              R"("image":"https://example.com/4711.jpg","license":"CC-BY","modelId":9001,"service":"tone3000",)"
              R"("toneId":4711,"toneTitle":"Bright Plexi","url":"https://example.com/tones/4711"}}},"version":1})");
    EXPECT_EQ(t.library.source("b.nam"), fullSource());
    EXPECT_EQ(t.library.source("a.nam"), Library::Source{});

    // An empty source still writes all eleven keys.
    t.library.setSource("a.nam", {});
    EXPECT_EQ(t.library.readState()["a.nam"]["source"].size(), 11u);
    EXPECT_EQ(filesIn(t.folder), (std::vector<std::string>{".library.json", "B.nam", "a.nam", "b.nam"}))
        << "no temporary file is left behind";
}

TEST(LibraryState, markLoadedRecordsNowInWholeSeconds)
{
    TestLibrary t;
    t.add("a.nam", namText());
    const auto before = unixSeconds();
    t.library.markLoaded("a.nam");
    const auto after = unixSeconds();
    const auto stored = t.library.readState()["a.nam"]["lastLoadedAt"];
    ASSERT_TRUE(stored.is_number_integer());
    EXPECT_GE(stored.get<std::int64_t>(), before);
    EXPECT_LE(stored.get<std::int64_t>(), after);
}

TEST(LibraryState, sourceFromTakesDefaultsForWhatIsMissingOrMistyped)
{
    EXPECT_EQ(Library::sourceFrom(nlohmann::json::array()), Library::Source{});
    EXPECT_EQ(Library::sourceFrom("tone3000"), Library::Source{});
    const auto source =
        Library::sourceFrom(nlohmann::json::parse(R"({"service":"tone3000","toneId":"12","modelId":5})"));
    EXPECT_EQ(source.service, "tone3000");
    EXPECT_EQ(source.toneId, 0);
    EXPECT_EQ(source.modelId, 5);
}

TEST(LibraryState, findSourceTakesTheFirstNameWhoseFileIsStillThere)
{
    TestLibrary t;
    EXPECT_EQ(t.library.findSource("tone3000", 9001), "") << "no state file";
    for (const char* name : {"b.nam", "a.nam", "c.nam"})
        t.add(name, namText());
    auto other = fullSource();
    other.modelId = 1;
    t.library.setSource("b.nam", fullSource());
    t.library.setSource("a.nam", fullSource());
    t.library.setSource("c.nam", other);

    EXPECT_EQ(t.library.findSource("tone3000", 9001), "a.nam");
    EXPECT_EQ(t.library.findSource("tone3000", 1), "c.nam");
    EXPECT_EQ(t.library.findSource("elsewhere", 9001), "");
    EXPECT_EQ(t.library.findSource("tone3000", 2), "");
    fs::remove(t.folder / "a.nam");
    EXPECT_EQ(t.library.findSource("tone3000", 9001), "b.nam");
}

TEST(LibraryState, membersOfTheWrongTypeAreReplacedByObjects)
{
    TestLibrary t;
    t.add("a.nam", namText());
    t.add("b.nam", namText());
    writeText(t.library.statePath(), R"({"entries":{"a.nam":"text","b.nam":{"favorite":1,"pack":"P"}},"version":1})");
    EXPECT_EQ(t.library.entries().at(1).favorite, false);
    t.library.setFavorite("a.nam", true);
    EXPECT_EQ(t.library.readState(),
              nlohmann::json::parse(R"({"a.nam":{"favorite":true},"b.nam":{"favorite":1,"pack":"P"}})"));
}

TEST(LibraryState, aStateFileThatCannotBeReadIsMovedAsideBeforeAFreshOneIsWritten)
{
    // Not JSON; JSON that is not an object; an object whose entries are not an object; a model file that
    // carries the state file's name; a state nested far deeper than ours ever is (it would overflow the stack of
    // a recursive parser). None of them is understood, and none is silently replaced.
    const std::string unreadable[] = {
        R"({"entries":{"a.nam":{"favorite":true}},"vers)",
        R"([{"a.nam":{"favorite":true}}])",
        R"({"entries":["a.nam"],"version":1})",
        aidaText("Hidden model"),
        R"({"entries":{"a.nam":{"favorite":)" + deepJson(100000) + "}},\"version\":1}",
        R"({"entries":{"a.nam":)" + deepObject(100000) + R"(},"version":1})",
        R"({"entries":{"a.nam":{"favorite":)" + deepJson(100000, false),
    };
    for (const auto& text : unreadable)
    {
        TestLibrary t;
        t.add("a.nam", namText());
        writeText(t.library.statePath(), text);
        EXPECT_TRUE(t.library.readState().empty()) << text.substr(0, 80);
        EXPECT_EQ(t.library.findSource("", 0), "") << text.substr(0, 80);
        ASSERT_EQ(t.library.entries().size(), 1u);

        const auto before = unixSeconds();
        t.library.setFavorite("a.nam", true);
        const auto after = unixSeconds();

        EXPECT_EQ(readText(t.library.statePath()), R"({"entries":{"a.nam":{"favorite":true}},"version":1})")
            << text.substr(0, 80);
        std::vector<std::string> aside;
        for (const auto& name : filesIn(t.folder))
            if (name.rfind(".library.json.broken-", 0) == 0)
                aside.push_back(name);
        ASSERT_EQ(aside.size(), 1u) << text.substr(0, 80);
        const auto stamp = std::stoll(aside[0].substr(std::string(".library.json.broken-").size()));
        EXPECT_GE(stamp, before);
        EXPECT_LE(stamp, after);
        EXPECT_TRUE(readText(t.folder / aside[0]) == text) << "the copy aside is the file as it was";

        // The moved copy is kept; the fresh file is now understood and is simply replaced from here on.
        t.library.setFavorite("a.nam", false);
        EXPECT_EQ(filesIn(t.folder), (std::vector<std::string>{".library.json", aside[0], "a.nam", "a.nam.json"}))
            << "no further copy and no temporary file";
    }
}

TEST(LibraryState, markingALoadListsTheLibraryFromItsOwnReadOfTheState)
{
    // A sound state file, a broken one (moved aside as by every write) and none at all; a name that does not
    // resolve marks nothing and lists as a fresh look does.
    for (const std::string stateText :
         std::vector<std::string>{R"({"entries":{"b.nam":{"pack":"P","favorite":true}},"version":1})", "{broken", ""})
        for (const std::string name : std::vector<std::string>{"a.nam", "missing.nam"})
        {
            SCOPED_TRACE(stateText + " / " + name);
            TestLibrary t;
            t.add("a.nam", namText());
            t.add("b.nam", namText());
            if (!stateText.empty())
                writeText(t.library.statePath(), stateText);
            t.library.entries(); // sidecars in place

            const auto& reads = t.library.reads();
            const int scans = reads.folderScans, sidecars = reads.sidecarReads, states = reads.stateReads;
            const auto listed = t.library.markLoadedAndList(name);
            EXPECT_EQ(reads.folderScans - scans, 1);
            EXPECT_EQ(reads.sidecarReads - sidecars, 2);
            EXPECT_EQ(reads.stateReads - states, stateText == "{broken" && name == "a.nam" ? 2 : 1)
                << "a file that could not be understood is looked at once more before it is moved aside";

            const auto fresh = t.library.listing();
            EXPECT_EQ(listed.state, fresh.state);
            ASSERT_EQ(listed.entries.size(), fresh.entries.size());
            for (std::size_t i = 0; i < fresh.entries.size(); ++i)
            {
                EXPECT_EQ(listed.entries[i].name, fresh.entries[i].name);
                EXPECT_EQ(listed.entries[i].pack, fresh.entries[i].pack);
                EXPECT_EQ(listed.entries[i].favorite, fresh.entries[i].favorite);
                EXPECT_EQ(listed.entries[i].lastLoadedAt, fresh.entries[i].lastLoadedAt);
            }
            EXPECT_EQ(fresh.entries[0].lastLoadedAt > 0, name == "a.nam");
        }
}

TEST(LibraryState, aStateWithoutEntriesIsReplacedWithoutACopy)
{
    TestLibrary t;
    t.add("a.nam", namText());
    writeText(t.library.statePath(), R"({"version":1})");
    t.library.setFavorite("a.nam", true);
    EXPECT_EQ(filesIn(t.folder), (std::vector<std::string>{".library.json", "a.nam"}));
}

TEST(LibraryState, twoProgramsChangingTheStateAtOnceKeepEveryChange)
{
    // Two writers with a library object each over one folder (the amp program and the amp inside the board),
    // each changing its own models round after round, while a reader reads the file throughout.
    constexpr int kRounds = 200;
    TestLibrary t;
    for (int i = 0; i < kRounds; ++i)
        for (const char* prefix : {"A", "B"})
            t.add(prefix + std::to_string(i) + ".nam", namText());

    std::atomic<bool> writing{true};
    std::atomic<int> reads{0};
    std::atomic<int> brokenReads{0};
    std::thread reader(
        [&]
        {
            while (writing.load())
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                const auto text = readText(t.library.statePath());
                if (text.empty())
                    continue;
                ++reads;
                if (nlohmann::json::parse(text, nullptr, false).is_discarded())
                    ++brokenReads;
            }
        });
    const auto writer = [&](const std::string& prefix)
    {
        const Library library(t.folder, t.reader.loader());
        for (int i = 0; i < kRounds; ++i)
        {
            const auto name = prefix + std::to_string(i) + ".nam";
            library.setFavorite(name, true);
            Library::Source source;
            source.service = "tone3000";
            source.modelId = i + 1;
            library.setSource(name, source);
            library.markLoaded(name);
        }
    };
    std::thread first(writer, "A");
    std::thread second(writer, "B");
    first.join();
    second.join();
    writing = false;
    reader.join();

    EXPECT_EQ(brokenReads.load(), 0) << "of " << reads.load() << " reads";
    const auto state = t.library.readState();
    int complete = 0;
    for (int i = 0; i < kRounds; ++i)
        for (const char* prefix : {"A", "B"})
        {
            const auto name = prefix + std::to_string(i) + ".nam";
            const auto member = state.value(name, nlohmann::json::object());
            const bool whole = member.value("favorite", false) && member.value("lastLoadedAt", 0) > 0 &&
                               Library::sourceFrom(member.value("source", nlohmann::json())).modelId == i + 1;
            complete += whole ? 1 : 0;
        }
    EXPECT_EQ(complete, 2 * kRounds) << "every change of both writers is in the file";
    for (const auto& name : filesIn(t.folder))
        EXPECT_EQ(name.find(".library.json."), std::string::npos) << "no broken copy, no temporary file: " << name;
    RecordProperty("rounds", kRounds);
    std::cout << "two writers, " << kRounds << " rounds of three changes each, " << reads.load()
              << " reads: no broken copy, " << complete << " of " << 2 * kRounds << " entries whole\n";
}

TEST(LibraryState, writeStateCreatesTheLibraryFolder)
{
    TestLibrary t;
    Library fresh(t.folder / "new" / "Captures");
    EXPECT_TRUE(fresh.writeState(nlohmann::json::object()));
    EXPECT_EQ(readText(fresh.statePath()), R"({"entries":{},"version":1})");

    writeText(t.folder / "file", "x");
    Library blocked(t.folder / "file" / "Captures");
    EXPECT_FALSE(blocked.writeState(nlohmann::json::object()));
}

TEST(LibraryPictures, storedByToneThroughATemporaryFile)
{
    TestLibrary t;
    Library fresh(t.folder / "fresh");
    EXPECT_EQ(fresh.picturePath(4711), t.folder / "fresh" / ".tone_pictures" / "4711.jpg");
    EXPECT_FALSE(fs::exists(t.folder / "fresh")) << "computing the path creates nothing";

    const std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + std::string("\0 picture bytes", 15);
    EXPECT_TRUE(fresh.setPicture(12, jpeg.data(), jpeg.size()));
    EXPECT_EQ(readText(fresh.picturePath(12)), jpeg);
    EXPECT_EQ(filesIn(t.folder / "fresh" / ".tone_pictures"), (std::vector<std::string>{"12.jpg"}));

    EXPECT_TRUE(fresh.setPicture(12, "new", 3));
    EXPECT_EQ(readText(fresh.picturePath(12)), "new");

    EXPECT_FALSE(fresh.setPicture(13, jpeg.data(), 0));
    EXPECT_FALSE(fresh.setPicture(13, nullptr, 4));
    EXPECT_FALSE(fresh.setPicture(0, jpeg.data(), jpeg.size()));
    EXPECT_FALSE(fresh.setPicture(-4, jpeg.data(), jpeg.size()));
    EXPECT_EQ(filesIn(t.folder / "fresh" / ".tone_pictures"), (std::vector<std::string>{"12.jpg"}));
}

} // namespace
} // namespace vantrel::test
