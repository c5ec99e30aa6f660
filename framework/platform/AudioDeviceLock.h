#pragma once

#include <chrono>
#include <string>

namespace tolvane
{

/** Held by a program while it opens or closes its audio device on a running JACK server.

    libjack 1.9.21 (Debian 12's) can hang a client for good in jack_client_close: when a client closes while its
    notification thread is taking in the news of another client opening or closing, that thread dies holding a
    mutex the close then waits on. JUCE's device set-up opens and closes several clients, and quitting closes one,
    so two of our programs starting or quitting at the same moment (a session bringing up a board and a pedal
    together) could meet there. Each takes this lock around those steps, so ours never do them at once.

    The lock is an flock on a file per JACK server in the user's runtime folder, so a program that dies lets go
    of it. A program that has waited `patience` goes on without it: one stuck inside libjack holds the others up
    only that long. Without a JACK server there is nothing to guard, and the lock is not taken at all. */
class AudioDeviceLock
{
public:
    explicit AudioDeviceLock(std::chrono::milliseconds patience = std::chrono::seconds(10));
    ~AudioDeviceLock();
    AudioDeviceLock(const AudioDeviceLock&) = delete;
    AudioDeviceLock& operator=(const AudioDeviceLock&) = delete;

    /** True when this program holds the lock (false without a JACK server, or when it gave up waiting). */
    bool held() const noexcept { return fd >= 0; }

    /** The lock file for the JACK server the environment names (JACK_DEFAULT_SERVER, else "default"), or empty
        when that server is not running or its name is not a plain file-name word. */
    static std::string pathForRunningServer();

private:
    int fd = -1;
};

} // namespace tolvane
