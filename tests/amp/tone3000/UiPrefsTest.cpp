// The session preferences: two stores sharing one file as two programs would, saving only real changes,
// memory mode, files that cannot be read back, and a lock another program holds too long.
#include "amp/tone3000/t3k/UiPrefs.h"

#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using namespace t3k::ui;

juce::File freshSettings()
{
    return juce::File(juce::String::fromUTF8(tolvane::test::temporaryFolder().c_str()))
        .getChildFile("T3K")
        .getChildFile(UiPrefs::kFileName);
}

/** A lock of this test run alone, so no running program of the family is disturbed: a file in the run's own
    temporary folder (JUCE takes an absolute name as the path). */
juce::String testLockName()
{
    static const auto folder = tolvane::test::temporaryFolder();
    return juce::String::fromUTF8((folder / (std::string(UiPrefs::kLockName) + "-test")).c_str());
}

ino_t inodeOf(const juce::File& file)
{
    struct stat info
    {
    };
    EXPECT_EQ(::stat(file.getFullPathName().toRawUTF8(), &info), 0);
    return info.st_ino;
}

struct Recorder final : UiPrefs::Listener
{
    void prefChanged(const juce::String& key) override { keys.add(key); }
    juce::StringArray keys;
};

/** One program's view of the settings: its own file object, lock and store. */
struct Program
{
    explicit Program(const juce::File& settings)
        : file(UiPrefs::openSettingsFile(settings)), lock(testLockName()), prefs(file.get(), &lock)
    {
        prefs.addListener(&heard);
    }

    ~Program() { prefs.removeListener(&heard); }

    std::unique_ptr<juce::PropertiesFile> file;
    juce::InterProcessLock lock;
    UiPrefs prefs;
    Recorder heard;
};

juce::StringArray keys(std::initializer_list<const char*> names)
{
    juce::StringArray list;
    for (auto* name : names)
        list.add(name);
    return list;
}

TEST(UiPrefs, TwoProgramsOnOneFileSeeEachOthersChanges)
{
    const auto settings = freshSettings();
    Program one(settings), two(settings);
    ASSERT_TRUE(one.prefs.hasFile());

    one.prefs.set("A", "1");
    EXPECT_EQ(one.heard.keys, keys({"A"}));
    EXPECT_TRUE(settings.existsAsFile()); // on disk as soon as set returns

    // The other program learns of A first, then of its own B.
    two.prefs.set("B", "2");
    EXPECT_EQ(two.heard.keys, keys({"A", "B"}));
    EXPECT_EQ(two.prefs.get("A"), "1");

    // `get` answers from memory; `sync` takes in the other program's changes.
    EXPECT_EQ(one.prefs.get("B"), "");
    one.prefs.sync();
    EXPECT_EQ(one.prefs.get("B"), "2");
    EXPECT_EQ(one.heard.keys, keys({"A", "B"}));

    // A removal elsewhere and a changed value are reported in the order the keys were held.
    two.prefs.remove("A");
    two.prefs.set("B", "3");
    one.heard.keys.clear();
    one.prefs.sync();
    EXPECT_EQ(one.heard.keys, keys({"A", "B"}));
    EXPECT_EQ(one.prefs.get("A"), "");

    // Keys compare case-sensitively; the file is the framework's XML form.
    one.prefs.set("b", "lower");
    EXPECT_EQ(one.prefs.get("B"), "3");
    const auto xml = juce::parseXML(settings);
    ASSERT_NE(xml, nullptr);
    EXPECT_TRUE(xml->hasTagName("PROPERTIES"));
    EXPECT_EQ(xml->getNumChildElements(), 2);

    one.heard.keys.clear();
    one.prefs.sync(); // nothing new on disk: nothing to report
    EXPECT_TRUE(one.heard.keys.isEmpty());
}

TEST(UiPrefs, TheSameValueAgainWritesAndNotifiesNothing)
{
    const auto settings = freshSettings();
    Program one(settings);
    one.prefs.set("view", "browse");
    const auto written = inodeOf(settings); // every save puts a new file in place

    one.heard.keys.clear();
    one.prefs.set("view", "browse");
    one.prefs.remove("absent");
    EXPECT_EQ(inodeOf(settings), written);
    EXPECT_TRUE(one.heard.keys.isEmpty());

    one.prefs.set("view", "mine");
    EXPECT_NE(inodeOf(settings), written);
    EXPECT_EQ(one.heard.keys, keys({"view"}));
}

TEST(UiPrefs, MemoryModeNeverTouchesTheDisk)
{
    const auto config = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
    const auto before = config.findChildFiles(juce::File::findFilesAndDirectories, true).size();

    UiPrefs prefs;
    Recorder heard;
    prefs.addListener(&heard);
    EXPECT_FALSE(prefs.hasFile());

    prefs.set("A", "1");
    prefs.set("A", "1");
    prefs.set("B", "2");
    prefs.remove("missing");
    prefs.remove("A");
    prefs.sync();
    EXPECT_EQ(heard.keys, keys({"A", "B", "A"}));
    EXPECT_EQ(prefs.get("A"), "");
    EXPECT_EQ(prefs.get("B"), "2");
    prefs.removeListener(&heard);

    EXPECT_EQ(config.findChildFiles(juce::File::findFilesAndDirectories, true).size(), before);
}

TEST(UiPrefs, ListenersMayLeaveDuringANotification)
{
    UiPrefs prefs;
    struct Leaving final : UiPrefs::Listener
    {
        UiPrefs* prefs = nullptr;
        int calls = 0;
        void prefChanged(const juce::String&) override
        {
            ++calls;
            prefs->removeListener(this);
        }
    } leaving;
    leaving.prefs = &prefs;
    Recorder staying;
    prefs.addListener(&leaving);
    prefs.addListener(&staying);

    prefs.notify(keys({"A", "B"}));
    EXPECT_EQ(leaving.calls, 1);
    EXPECT_EQ(staying.keys, keys({"A", "B"}));
    prefs.removeListener(&staying);
}

TEST(UiPrefs, AFileThatCannotBeReadBackIsMovedAsideBeforeItIsReplaced)
{
    const auto settings = freshSettings();
    const auto folder = settings.getParentDirectory();
    const auto asideCount = [&] { return folder.getNumberOfChildFiles(juce::File::findFiles, "*.broken-*"); };

    {
        Program one(settings);
        one.prefs.set("A", "1");

        // Another program (or a disk fault) leaves something that is not a settings file.
        ASSERT_TRUE(settings.replaceWithText("<PROPERTIES><VALUE name=\"B\" val="));
        one.heard.keys.clear();
        one.prefs.sync();
        EXPECT_TRUE(one.heard.keys.isEmpty());
        EXPECT_EQ(one.prefs.get("A"), "1"); // memory is left as it was
        EXPECT_EQ(asideCount(), 0);

        one.prefs.set("C", "3");
        EXPECT_EQ(asideCount(), 1);
        const auto reread = juce::parseXML(settings);
        ASSERT_NE(reread, nullptr);
        EXPECT_EQ(reread->getNumChildElements(), 2); // A and C
    }

    // Opening a file JUCE's parser must not see (nested past our limit) moves it aside first.
    juce::String deep = "<PROPERTIES>";
    for (int i = 0; i < 500; ++i)
        deep << "<x>";
    ASSERT_TRUE(settings.replaceWithText(deep));
    Program two(settings);
    EXPECT_EQ(asideCount(), 2);
    EXPECT_EQ(two.prefs.get("A"), "");
    two.prefs.set("D", "4");
    EXPECT_EQ(two.prefs.get("D"), "4");
}

TEST(UiPrefs, ALockHeldElsewhereDelaysAChangeByHalfASecondAtMost)
{
    const auto settings = freshSettings();
    Program one(settings);

    // Another process holds the lock file the way JUCE's inter-process lock does (an fcntl write lock).
    const juce::File lockFile(testLockName());
    ASSERT_TRUE(lockFile.create());
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Only async-signal-safe calls here: the test binary has other threads.
        ::close(release[1]); // or the read below would never see the parent let go
        const int fd = ::open(lockFile.getFullPathName().toRawUTF8(), O_RDWR);
        struct flock lock
        {
        };
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        const char held = (fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0) ? 'y' : 'n';
        (void)!::write(ready[1], &held, 1);
        char ignored;
        (void)!::read(release[0], &ignored, 1);
        ::_exit(0);
    }

    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    EXPECT_EQ(held, 'y');

    const auto start = std::chrono::steady_clock::now();
    one.prefs.set("A", "1");
    const auto took = std::chrono::steady_clock::now() - start;

    ::close(release[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    for (int fd : {ready[0], ready[1], release[0]})
        ::close(fd);
    lockFile.deleteFile();

    EXPECT_GE(took, std::chrono::milliseconds(450));
    EXPECT_LT(took, std::chrono::milliseconds(2000));
    EXPECT_EQ(one.heard.keys, keys({"A"}));
    EXPECT_TRUE(settings.loadFileAsString().contains("\"A\""));
}
} // namespace
