#include "framework/platform/ExternalOpen.h"

#include <chrono>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tolvane
{
namespace
{
struct LauncherSlot
{
    std::mutex mutex;
    ExternalLauncher launcher;
};

LauncherSlot& launcherSlot()
{
    static LauncherSlot slot;
    return slot;
}
} // namespace

namespace
{
bool isIPv4Loopback(const juce::String& host)
{
    juce::StringArray parts;
    parts.addTokens(host, ".", "");
    if (parts.size() != 4 || parts[0] != "127")
        return false;

    for (auto& part : parts)
        if (part.isEmpty() || part.length() > 3 || !part.containsOnly("0123456789") || part.getIntValue() > 255)
            return false;
    return true;
}

} // namespace

bool isLoopbackHost(const juce::String& host)
{
    return host.equalsIgnoreCase("localhost") || host == "[::1]" || isIPv4Loopback(host);
}

bool isAllowedExternalAddress(const juce::String& url)
{
    if (url.isEmpty())
        return false;

    for (auto p = url.getCharPointer(); !p.isEmpty(); ++p)
        if (*p <= 0x20 || *p == 0x7f)
            return false;

    const auto lower = url.toLowerCase();
    if (lower.startsWith("mailto:"))
        return url.length() > 7;

    const bool https = lower.startsWith("https://");
    if (!https && !lower.startsWith("http://"))
        return false;

    const auto rest = url.substring(https ? 8 : 7);
    const int end = rest.indexOfAnyOf("/?#");
    const auto authority = end < 0 ? rest : rest.substring(0, end);

    // Whatever precedes the last "@" is user information, not the host.
    auto host = authority.fromLastOccurrenceOf("@", false, false);
    if (host.startsWithChar('['))
        host = host.upToFirstOccurrenceOf("]", true, false);
    else
        host = host.upToFirstOccurrenceOf(":", false, false);

    if (host.isEmpty())
        return false;
    if (https)
        return true;

    // Browsers read a backslash in an http address as a path separator, which could move the host.
    if (authority.containsChar('\\'))
        return false;

    return isLoopbackHost(host);
}

ExternalLauncher setExternalLauncher(ExternalLauncher launcher)
{
    auto& slot = launcherSlot();
    std::lock_guard<std::mutex> guard(slot.mutex);
    std::swap(slot.launcher, launcher);
    return launcher;
}

namespace
{
/** The launcher tests installed, or none. */
ExternalLauncher currentLauncher()
{
    auto& slot = launcherSlot();
    std::lock_guard<std::mutex> guard(slot.mutex);
    return slot.launcher;
}

bool launch(const juce::StringArray& argv)
{
    const auto launcher = currentLauncher();
    return launcher ? launcher(argv) : spawnDetached(argv);
}
} // namespace

bool openExternal(const juce::String& url)
{
    if (!isAllowedExternalAddress(url))
        return false;
    return launch({"xdg-open", url});
}

bool openExternalWatched(const juce::String& url, std::function<void()> failed, int watchMs)
{
    if (!isAllowedExternalAddress(url))
        return false;
    if (const auto installed = currentLauncher())
        return installed({"xdg-open", url});
    const auto started = std::chrono::steady_clock::now();
    return spawnDetached({"xdg-open", url},
                         [started, watchMs, failed = std::move(failed)](int status)
                         {
                             const auto ran = std::chrono::steady_clock::now() - started;
                             if (status != 0 && ran < std::chrono::milliseconds(watchMs) && failed)
                                 failed();
                         });
}

bool openFolder(const juce::File& folder)
{
    if (!folder.isDirectory())
        return false;
    return launch({"xdg-open", folder.getFullPathName()});
}

bool spawnDetached(const juce::StringArray& argv, std::function<void(int exitStatus)> ended)
{
    if (argv.isEmpty() || argv[0].isEmpty())
        return false;

    std::vector<std::string> storage;
    for (auto& arg : argv)
        storage.push_back(arg.toStdString());

    std::vector<char*> pointers;
    for (auto& arg : storage)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);

    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // The child starts with no signal blocked and every signal at its default action.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);

    pid_t pid = 0;
    const int error = posix_spawnp(&pid, pointers[0], &actions, &attributes, pointers.data(), environ);

    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);

    if (error != 0)
        return false;

    // xdg-open may run the browser in the foreground; reap it whenever it ends, without holding anyone up.
    try
    {
        std::thread(
            [pid, ended = std::move(ended)]
            {
                int status = 0;
                const bool reaped = ::waitpid(pid, &status, 0) == pid;
                if (ended)
                    ended(reaped && WIFEXITED(status) ? WEXITSTATUS(status) : -1);
            })
            .detach();
    }
    catch (const std::system_error&)
    {
        // No thread for the reaper: the finished child stays a zombie until this program ends.
    }
    return true;
}

} // namespace tolvane
