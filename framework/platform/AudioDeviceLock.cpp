#include "framework/platform/AudioDeviceLock.h"

#include "framework/platform/SafeFiles.h"
#include "framework/text/EnvironmentVariable.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

namespace tolvane
{
namespace
{

bool plainWord(const std::string& name)
{
    if (name.empty() || name.size() > 64 || name == "." || name == "..")
        return false;
    for (const char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
              c == '.'))
            return false;
    return true;
}

/** The user's own runtime folder when it is one (a folder of ours that nobody else may enter), else /tmp. */
std::string lockFolder()
{
    if (const auto runtime = environmentVariable("XDG_RUNTIME_DIR"); runtime && !runtime->empty())
    {
        struct stat s
        {
        };
        if (::stat(runtime->c_str(), &s) == 0 && S_ISDIR(s.st_mode) && s.st_uid == ::getuid() &&
            (s.st_mode & 077) == 0)
            return *runtime;
    }
    return "/tmp";
}

} // namespace

std::string AudioDeviceLock::pathForRunningServer()
{
    const auto named = environmentVariable("JACK_DEFAULT_SERVER");
    const std::string server = named && !named->empty() ? *named : "default";
    if (!plainWord(server))
        return {};
    // jackd (JACK 2 on Linux) listens on this socket while it runs.
    const std::string socket = "/dev/shm/jack_" + server + "_" + std::to_string(::getuid()) + "_0";
    struct stat s
    {
    };
    if (::stat(socket.c_str(), &s) != 0 || !S_ISSOCK(s.st_mode))
        return {};
    return lockFolder() + "/tolvane-jack-" + server + "-" + std::to_string(::getuid()) + ".lock";
}

AudioDeviceLock::AudioDeviceLock(std::chrono::milliseconds patience)
{
    const auto path = pathForRunningServer();
    if (path.empty())
        return;
    // Only a file of our own: /tmp is shared with everyone.
    struct stat s
    {
    };
    const int file = openLockFile(path, 0600, &s);
    if (file < 0)
        return;
    if (s.st_uid != ::getuid())
    {
        ::close(file);
        return;
    }
    const auto giveUp = std::chrono::steady_clock::now() + patience;
    while (::flock(file, LOCK_EX | LOCK_NB) != 0)
    {
        if (std::chrono::steady_clock::now() >= giveUp)
        {
            ::close(file);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    fd = file;
}

AudioDeviceLock::~AudioDeviceLock()
{
    if (fd >= 0)
        ::close(fd); // lets go of the lock
}

} // namespace tolvane
