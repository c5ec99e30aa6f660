// The lock our programs share while they open or close their audio device on a running JACK server. A listening
// socket where jackd keeps its own stands in for the server here; the JACK first-start checks take the lock
// through a real server and a real program.
#include "framework/platform/AudioDeviceLock.h"

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

namespace
{
using namespace std::chrono_literals;
using tolvane::AudioDeviceLock;

/** A socket named as jackd names its own, for a server of this test's own name. */
class FakeServer
{
public:
    explicit FakeServer(const std::string& name)
        : path("/dev/shm/jack_" + name + "_" + std::to_string(::getuid()) + "_0")
    {
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof(address.sun_path) - 1);
        ::unlink(path.c_str());
        EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    }
    ~FakeServer()
    {
        ::close(fd);
        ::unlink(path.c_str());
    }

private:
    std::string path;
    int fd = -1;
};

struct DeviceLock : ::testing::Test
{
    std::string server = "tolvane-lock-test-" + std::to_string(::getpid());
    std::filesystem::path runtime = tolvane::test::temporaryFolder() / "runtime";
    std::optional<tolvane::test::ScopedEnvironment> serverName, runtimeFolder;

    void SetUp() override
    {
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        serverName.emplace("JACK_DEFAULT_SERVER", server.c_str());
        runtimeFolder.emplace("XDG_RUNTIME_DIR", runtime.c_str());
    }
    std::filesystem::path lockFile() const
    {
        return runtime / ("tolvane-jack-" + server + "-" + std::to_string(::getuid()) + ".lock");
    }
};

TEST_F(DeviceLock, WithoutAServerNothingIsTakenOrMade)
{
    const AudioDeviceLock lock;
    EXPECT_FALSE(lock.held());
    EXPECT_TRUE(AudioDeviceLock::pathForRunningServer().empty());
    EXPECT_FALSE(std::filesystem::exists(lockFile()));
}

TEST_F(DeviceLock, OneProgramAtATimeAndAWaiterGoesOnOnceTheHolderLetsGo)
{
    FakeServer running(server);
    EXPECT_EQ(AudioDeviceLock::pathForRunningServer(), lockFile().string());

    auto first = std::make_unique<AudioDeviceLock>();
    ASSERT_TRUE(first->held());
    struct stat info
    {
    };
    ASSERT_EQ(::stat(lockFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Out of patience while it is held: the program goes on without it.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(AudioDeviceLock(100ms).held());
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);

    // A waiter takes it as soon as the holder lets go, long before its patience runs out.
    auto waiter = std::async(std::launch::async,
                             []
                             {
                                 const auto asked = std::chrono::steady_clock::now();
                                 const AudioDeviceLock lock(10s);
                                 return std::make_pair(lock.held(), std::chrono::steady_clock::now() - asked);
                             });
    std::this_thread::sleep_for(200ms);
    first.reset();
    const auto [held, waited] = waiter.get();
    EXPECT_TRUE(held);
    EXPECT_GE(waited, 150ms);
    EXPECT_LT(waited, 5s);
    EXPECT_TRUE(AudioDeviceLock().held());
}

TEST_F(DeviceLock, ANameThatIsNotAPlainWordOrALinkInPlaceOfTheFileIsNotUsed)
{
    for (const char* name : {"../escape", "a/b", "..", "with space"})
    {
        tolvane::test::ScopedEnvironment odd("JACK_DEFAULT_SERVER", name);
        EXPECT_TRUE(AudioDeviceLock::pathForRunningServer().empty()) << name;
    }

    FakeServer running(server);
    const auto target = runtime / "someone-elses";
    std::ofstream(target) << "kept";
    std::filesystem::create_symlink(target, lockFile());
    EXPECT_FALSE(AudioDeviceLock(50ms).held());
    std::ifstream kept(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
}

TEST_F(DeviceLock, ARuntimeFolderOthersCanEnterIsPassedOverForTmp)
{
    FakeServer running(server);
    std::filesystem::permissions(runtime, std::filesystem::perms::all);
    EXPECT_EQ(AudioDeviceLock::pathForRunningServer().rfind("/tmp/tolvane-jack-" + server, 0), 0u);
}
} // namespace
