#include "framework/platform/SafeFiles.h"

#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder))
        names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SafeFiles, ReplacingWritesAWholeNewFileAndLeavesNothingElse)
{
    const auto folder = tolvane::test::temporaryFolder();
    const auto target = folder / "sub" / "state.json";
    ASSERT_TRUE(tolvane::replaceFileAtomically(target, "first", 5)) << "the missing folder is made";
    const auto before = fs::status(target).permissions();
    const auto text = juce::String::fromUTF8("zweite Fassung \xc3\xa4");
    ASSERT_TRUE(tolvane::replaceFileAtomically(juce::File(target.string()), text));
    EXPECT_EQ(readText(target), "zweite Fassung \xc3\xa4");
    EXPECT_EQ(fs::status(target).permissions(), before);
    EXPECT_EQ((fs::status(target).permissions() & fs::perms::owner_read), fs::perms::owner_read);
    EXPECT_EQ(namesIn(target.parent_path()), std::vector<std::string>{"state.json"});

    ASSERT_TRUE(tolvane::replaceFileAtomically(folder / "secret", "s", 1, 0600));
    EXPECT_EQ(fs::status(folder / "secret").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // A folder in the target's place: nothing is replaced, and the temporary copy goes.
    fs::create_directories(folder / "taken" / "state.json" / "inside");
    EXPECT_FALSE(tolvane::replaceFileAtomically(folder / "taken" / "state.json", "x", 1));
    EXPECT_EQ(namesIn(folder / "taken"), std::vector<std::string>{"state.json"});
}

// A writer killed between creating its temporary and renaming it leaves the temporary behind. The next write into
// that folder removes such files, but only ones clearly nobody's work in progress: last written well before this
// program started. Another program's fresh temporary, other names, links and folders stay.
TEST(SafeFiles, TemporariesLeftBehindByAKilledWriterGoAtTheNextWrite)
{
    const auto folder = tolvane::test::temporaryFolder();
    const auto make = [&](const std::string& name, bool old)
    {
        std::ofstream(folder / name) << "half";
        if (old)
            fs::last_write_time(folder / name, fs::last_write_time(folder / name) - std::chrono::hours(1));
    };
    make(".Presets.xml.tmp-k3v9q0zz1abc", true);
    make("..library.json.tmp-0123456789ab", true);
    make(".Presets.xml.tmp-freshwriter1", false); // another program writing right now
    make(".Presets.xml.tmp-short", true);         // not our naming
    make(".Presets.xml.tmp-ABCDEFGHIJKL", true);
    make("Presets.xml.tmp-k3v9q0zz1abc", true); // ours are hidden
    make("old.nam", true);
    fs::create_directory(folder / ".dir.tmp-aaaaaaaaaaaa");
    fs::last_write_time(folder / ".dir.tmp-aaaaaaaaaaaa", fs::last_write_time(folder / "old.nam"));
    fs::create_symlink(folder / "old.nam", folder / ".link.tmp-bbbbbbbbbbbb");

    ASSERT_TRUE(tolvane::replaceFileAtomically(folder / "Presets.xml", "whole", 5));
    EXPECT_EQ(namesIn(folder),
              (std::vector<std::string>{".Presets.xml.tmp-ABCDEFGHIJKL", ".Presets.xml.tmp-freshwriter1",
                                        ".Presets.xml.tmp-short", ".dir.tmp-aaaaaaaaaaaa", ".link.tmp-bbbbbbbbbbbb",
                                        "Presets.xml", "Presets.xml.tmp-k3v9q0zz1abc", "old.nam"}));
    EXPECT_EQ(readText(folder / "old.nam"), "half");
}

TEST(SafeFiles, TwoWritersNeverInterleaveTheirBytes)
{
    const auto target = tolvane::test::temporaryFolder() / "shared.xml";
    const std::string a(200000, 'a');
    const std::string b(150000, 'b');
    std::atomic<bool> writing{true};
    std::atomic<int> torn{0};
    std::thread reader(
        [&]
        {
            while (writing.load())
            {
                const auto text = readText(target);
                if (!text.empty() && text != a && text != b)
                    ++torn;
            }
        });
    const auto writer = [&target](const std::string& text)
    {
        for (int i = 0; i < 100; ++i)
            tolvane::replaceFileAtomically(target, text.data(), text.size());
    };
    std::thread first(writer, a);
    std::thread second(writer, b);
    first.join();
    second.join();
    writing = false;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(namesIn(target.parent_path()), std::vector<std::string>{"shared.xml"});
}

TEST(SafeFiles, TheLockMakesEachReadModifyWriteWhole)
{
    // Two threads with locks of their own (as two programs have) add one to a shared counter file, over and over.
    const auto target = tolvane::test::temporaryFolder() / "counter";
    constexpr int kRounds = 300;
    const auto adder = [&target]
    {
        for (int i = 0; i < kRounds; ++i)
        {
            const tolvane::FileLock lock(target);
            EXPECT_TRUE(lock.held());
            const auto text = tolvane::readRegularFile(target).value_or("0");
            const auto next = std::to_string(std::stoi(text) + 1);
            std::this_thread::yield(); // widens the window another writer would slip into
            tolvane::replaceFileAtomically(target, next.data(), next.size());
        }
    };
    std::thread first(adder);
    std::thread second(adder);
    first.join();
    second.join();
    EXPECT_EQ(readText(target), std::to_string(2 * kRounds));
    EXPECT_EQ(tolvane::FileLock::lockPathFor(target), target.parent_path() / "counter.lock");
}

TEST(SafeFiles, OnlyRegularFilesAreRead)
{
    const auto folder = tolvane::test::temporaryFolder();
    std::ofstream(folder / "plain") << "text";
    fs::create_directory(folder / "folder");
    fs::create_symlink(folder / "plain", folder / "link");
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0644), 0);

    EXPECT_EQ(tolvane::readRegularFile(folder / "plain"), "text");
    EXPECT_EQ(tolvane::readRegularFile(folder / "link"), "text");
    EXPECT_TRUE(tolvane::isRegularFile(folder / "link"));
    struct stat status = {};
    EXPECT_FALSE(tolvane::readRegularFile(folder / "folder", &status));
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_FALSE(tolvane::readRegularFile(folder / "missing"));
    EXPECT_FALSE(tolvane::isRegularFile(folder / "pipe"));

    // Opening a named pipe for reading would wait for a writer: it must come back at once.
    auto read = std::async(std::launch::async, [&] { return tolvane::readRegularFile(folder / "pipe"); });
    if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
    {
        ADD_FAILURE() << "waited on a named pipe";
        const int writer = ::open((folder / "pipe").c_str(), O_WRONLY);
        ::close(writer);
    }
    EXPECT_FALSE(read.get());
}

} // namespace
