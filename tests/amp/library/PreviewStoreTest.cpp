#include "amp/library/PreviewStore.h"
#include "tests/amp/library/LibraryFixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace vantrel::test
{
namespace
{

namespace fs = std::filesystem;

constexpr std::int64_t kTwoDaysAgo = 2 * 86400;

std::int64_t secondsAgo(std::int64_t seconds)
{
    return unixSeconds() - seconds;
}

TEST(PreviewStore, nothingExistsUntilClaimThenTheMarkerIsHeld)
{
    const auto root = tolvane::test::temporaryFolder();
    PreviewStore store(root);
    EXPECT_EQ(store.dir.parent_path(), root / "t3k_preview");
    const auto instance = store.dir.filename().string();
    EXPECT_EQ(instance.size(), 32u);
    EXPECT_EQ(instance.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(PreviewStore(root).dir, store.dir);
    EXPECT_EQ(store.lockFd, -1);

    store.sweep();
    EXPECT_FALSE(fs::exists(root / "t3k_preview"));

    store.claim();
    ASSERT_NE(store.lockFd, -1);
    EXPECT_TRUE(fs::is_regular_file(store.dir / ".alive"));
    EXPECT_EQ(fcntl(store.lockFd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC) << "programs started later do not hold it";
    const int fd = store.lockFd;
    store.claim();
    EXPECT_EQ(store.lockFd, fd);

    // Another descriptor of the same marker cannot take the lock while the store holds it.
    const int probe = ::open((store.dir / ".alive").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0);
    store.release();
    EXPECT_EQ(store.lockFd, -1);
    EXPECT_EQ(::flock(probe, LOCK_EX | LOCK_NB), 0);
    ::close(probe);
}

TEST(PreviewStore, previewFoldersTakeTheFirstFreeNumberAndPruneKeepsOne)
{
    PreviewStore store(tolvane::test::temporaryFolder());
    store.claim();
    EXPECT_EQ(store.slotDir(Slot::AmpA), store.dir / "0");
    EXPECT_EQ(store.slotDir(Slot::CabinetB), store.dir / "3");

    const auto first = store.newPreviewFolder(Slot::AmpA);
    EXPECT_EQ(first, store.dir / "0" / "1");
    const auto second = store.newPreviewFolder(Slot::AmpA);
    EXPECT_EQ(second, store.dir / "0" / "2");
    store.prune(Slot::AmpA, second / "model.nam");
    EXPECT_FALSE(fs::exists(first));
    EXPECT_TRUE(fs::exists(second));
    const auto third = store.newPreviewFolder(Slot::AmpA);
    EXPECT_EQ(third, first);
    store.prune(Slot::AmpA, third / "model.nam");
    EXPECT_FALSE(fs::exists(second));

    EXPECT_EQ(store.newPreviewFolder(Slot::AmpB), store.dir / "2" / "1");
    store.prune(Slot::AmpB, tolvane::test::temporaryFolder() / "elsewhere.nam");
    EXPECT_TRUE(fs::is_directory(store.slotDir(Slot::AmpB)));
    EXPECT_TRUE(fs::is_empty(store.slotDir(Slot::AmpB)));

    store.prune(Slot::AmpA, {});
    EXPECT_FALSE(fs::exists(store.slotDir(Slot::AmpA)));
    store.prune(Slot::CabinetA, {});

    // A slot folder that cannot be made gives an empty path.
    writeText(store.slotDir(Slot::CabinetA), "a file where the folder should be");
    EXPECT_TRUE(store.newPreviewFolder(Slot::CabinetA).empty());
}

TEST(PreviewStore, sweepRemovesStrayEntriesOnlyWhenADayOldAndNeverFollowsLinks)
{
    const auto root = tolvane::test::temporaryFolder();
    const auto base = root / "t3k_preview";
    const auto outside = tolvane::test::temporaryFolder();
    writeText(outside / "precious.nam", "keep me");

    fs::create_directories(base / "young");
    fs::create_directories(base / "old");
    writeText(base / "old" / "model.nam", "x");
    setModified(base / "old", secondsAgo(kTwoDaysAgo));
    writeText(base / "stray-file", "x");
    setModified(base / "stray-file", secondsAgo(kTwoDaysAgo));
    // Old links to a folder outside: the links go, what they point to stays.
    fs::create_directory_symlink(outside, base / "old-link");
    setModified(base / "old-link", secondsAgo(kTwoDaysAgo));
    fs::create_directory_symlink(outside, base / "young-link");
    // A crashed instance whose folder holds a link to the outside folder, and one whose marker is a link.
    fs::create_directories(base / "crashed");
    writeText(base / "crashed" / ".alive", "");
    fs::create_directory_symlink(outside, base / "crashed" / "0");
    fs::create_directories(base / "linked-marker");
    fs::create_symlink(outside / "precious.nam", base / "linked-marker" / ".alive");

    PreviewStore(root).sweep();

    EXPECT_TRUE(fs::exists(base / "young"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(base / "old")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(base / "stray-file")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(base / "old-link")));
    EXPECT_TRUE(fs::is_symlink(base / "young-link"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(base / "crashed")));
    EXPECT_TRUE(fs::exists(base / "linked-marker")) << "a linked marker is no marker; the folder is young";
    EXPECT_EQ(readText(outside / "precious.nam"), "keep me");
}

/** A child process that claims a store under `root`, reports its folder on `report`, and then either waits until
    the parent closes the write end of `hold` (a running instance, which ends normally) or dies at once without
    releasing anything. */
pid_t startInstance(const fs::path& root, int report, const int (&hold)[2], bool crash)
{
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    ::close(hold[1]);
    // Only plain system calls and the store from here; _exit skips the parent's handlers.
    PreviewStore store(root);
    store.claim();
    store.newPreviewFolder(Slot::AmpA);
    const auto dir = store.dir.string() + "\n";
    if (store.lockFd == -1 || ::write(report, dir.data(), dir.size()) != static_cast<ssize_t>(dir.size()))
        ::_exit(1);
    if (crash)
        ::raise(SIGKILL);
    char byte = 0;
    while (::read(hold[0], &byte, 1) > 0)
    {
    }
    store.close();
    ::_exit(0);
}

std::string readLine(int fd)
{
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    char c = 0;
    while (std::chrono::steady_clock::now() < deadline)
    {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        if (::read(fd, &c, 1) != 1 || c == '\n')
            break;
        line.push_back(c);
    }
    return line;
}

/** Waits at most 20 s for the child; kills it when it takes longer. Returns its wait status. */
int finish(pid_t pid)
{
    int status = 0;
    for (int i = 0; i < 2000; ++i)
    {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

TEST(PreviewStore, twoProcessesKeepTheLiveInstanceAndSweepTheCrashedOne)
{
    const auto root = tolvane::test::temporaryFolder();
    int report[2] = {-1, -1};
    int hold[2] = {-1, -1};
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(hold, O_CLOEXEC), 0);

    const pid_t live = startInstance(root, report[1], hold, false);
    ASSERT_GT(live, 0);
    const auto liveDir = fs::path(readLine(report[0]));
    const pid_t crashed = startInstance(root, report[1], hold, true);
    ASSERT_GT(crashed, 0);
    const auto crashedDir = fs::path(readLine(report[0]));
    ::close(hold[0]);
    const int crashedStatus = finish(crashed);
    EXPECT_TRUE(WIFSIGNALED(crashedStatus));

    ASSERT_FALSE(liveDir.empty());
    ASSERT_FALSE(crashedDir.empty());
    EXPECT_TRUE(fs::exists(liveDir / "0" / "1"));
    EXPECT_TRUE(fs::exists(crashedDir / "0" / "1")) << "a crash leaves the folder behind";

    // A new instance starts: the crashed folder goes, the running one stays.
    PreviewStore next(root);
    next.sweep();
    EXPECT_TRUE(fs::exists(liveDir / "0" / "1"));
    EXPECT_FALSE(fs::exists(crashedDir));

    // The new instance claims its own folder too; the running one then ends normally and removes only its own
    // folder, so the shared parent stays while the new instance has something in it.
    next.claim();
    ::close(hold[1]);
    EXPECT_EQ(finish(live), 0);
    EXPECT_FALSE(fs::exists(liveDir));
    EXPECT_TRUE(fs::exists(root / "t3k_preview"));
    next.close();
    EXPECT_FALSE(fs::exists(root / "t3k_preview")) << "removed once empty";
    ::close(report[0]);
    ::close(report[1]);
}

} // namespace
} // namespace vantrel::test
