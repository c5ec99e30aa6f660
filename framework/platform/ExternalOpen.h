#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace tolvane
{

/** True for a host name that can only mean this machine: "localhost", "[::1]" or a dotted 127.x.y.z address. */
bool isLoopbackHost(const juce::String& host);

/** Whether `url` is an address the programs may hand to the desktop: "https://" with a host, "mailto:"
    with a recipient, or "http://" to this machine (localhost, 127.x.x.x, [::1]). Whitespace and control
    characters are refused anywhere, as is a backslash in an http address. Case of the scheme is ignored. */
bool isAllowedExternalAddress(const juce::String& url);

/** Opens `url` in the user's browser or mail program: the only way any program does so. Addresses from the
    versions feed, the update cache and other outside input come through here, so anything that
    `isAllowedExternalAddress` refuses is dropped. The address is passed to `xdg-open` as one argument of
    an argument list, never through a shell. Fire-and-forget: returns whether the program was started.
    Any thread. */
bool openExternal(const juce::String& url);

/** `openExternal`, and told when the desktop's opener fails: `failed` runs (on a thread of its own) when the
    opener, started, ends with an error within `watchMs` (xdg-open finds no browser, say). Returns whether the
    opener was started; when it was not, `failed` is not called. A launcher installed for tests reports only
    through the return value. Any thread. */
bool openExternalWatched(const juce::String& url, std::function<void()> failed, int watchMs = 5000);

/** Shows `folder` in the user's file manager: `xdg-open` with the folder's absolute path as its one argument,
    through the same launcher as `openExternal`, never a shell. False, starting nothing, when `folder` is not an
    existing folder. */
bool openFolder(const juce::File& folder);

/** Starts a program with an argument list (`argv[0]` is looked up on PATH), returning whether it started. */
using ExternalLauncher = std::function<bool(const juce::StringArray& argv)>;

/** Replaces what `openExternal` uses to start `xdg-open` (tests record the arguments in place of opening a
    browser); an empty function restores the real launcher. Returns the launcher that was installed. */
ExternalLauncher setExternalLauncher(ExternalLauncher launcher);

/** The real launcher: `posix_spawnp` with the arguments as given, in a new session, with no descriptor
    beyond standard input, output and error passed on (an open audio device or socket must not end up held
    by a browser). The child is reaped in the background; the caller does not wait for it. `ended`, when
    given, is called from the reaping thread with the child's exit status (-1 when it did not exit normally). */
bool spawnDetached(const juce::StringArray& argv, std::function<void(int exitStatus)> ended = {});

} // namespace tolvane
