#pragma once

#include "framework/text/RegularFile.h"

#include <juce_core/juce_core.h>

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace tolvane
{

/** Replaces `target` with `length` bytes through a temporary sibling that is renamed over it, so a reader never
    sees half a file and a failed write leaves the old file alone.

    The temporary file gets a fresh random name ("<name>.tmp-<random>", with a leading dot added to a name that
    has none, so scans pass it over) and is created exclusively, so two programs replacing the same file at once
    never write into each other's copy: the last rename wins with a whole file. It is synced before the rename,
    so a crash cannot leave an empty file behind. `mode` is the new file's permission bits before the umask.
    Creates the parent folder when missing. Returns false when anything fails; the temporary file is then
    removed. The first successful write into a folder in a run also removes the temporaries a killed writer
    left there: files of that naming last written more than a few seconds before this program started (no
    writer keeps one that long, so another program sharing the folder never loses its copy). Any thread. */
bool replaceFileAtomically(const std::filesystem::path& target, const void* bytes, std::size_t length,
                           mode_t mode = 0644);

/** The file mode `replaceFileAtomically` gives a file when the caller names none (0644 before the umask). */
inline constexpr int kDefaultFileMode = -1;

/** The same for `text`, written as UTF-8 as given. `fileMode` (for example 0600 for a file holding a secret),
    when given, is the mode the temporary file is created with, so the text never exists on disk under looser
    permissions, not even for a moment. */
bool replaceFileAtomically(const juce::File& target, const juce::String& text, int fileMode = kDefaultFileMode);

/** Writes all `length` bytes to the open file `fd`, again after an interrupted or short write. False when a
    write fails. */
bool writeAll(int fd, const char* bytes, std::size_t length);

/** Opens the lock file at `path` for an `flock`, creating it with `mode` (before the umask) when missing: never
    through a link, never blocking on something that is not a file, and only when it is a plain file. The open
    descriptor, or -1; `info`, when given, receives the file's status (its owner, for a lock in a shared folder). */
int openLockFile(const std::filesystem::path& path, mode_t mode, struct stat* info = nullptr);

/** An advisory lock held around a read-modify-write of a file that several programs share (the library state,
    the presets): an exclusive `flock` on the lock file "<name>.lock" beside it, created when missing.

    Waits as long as another holder keeps it; every holder keeps it only for one read-modify-write. Locks of the
    same file taken by two threads of one program exclude each other too; one thread must never take the same
    lock twice. When the lock file cannot be made (a read-only folder) the change goes ahead without it and
    `held()` is false. Released when destroyed. */
class FileLock
{
public:
    /** Locks the lock file of `target` (creating its folder when missing). */
    explicit FileLock(const std::filesystem::path& target);
    ~FileLock();

    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    /** Whether the lock was obtained. */
    bool held() const noexcept { return fd >= 0; }

    /** The lock file of `target`: "<name>.lock" in the same folder. */
    static std::filesystem::path lockPathFor(const std::filesystem::path& target);

private:
    int fd = -1;
};

/** Moves a file that exists but cannot be used out of the way, to "<name>.broken-<unix time>" beside it,
    before something writes a fresh one. Returns the new location, or a default `juce::File` when the file
    could not be moved. */
juce::File moveAsideBroken(const juce::File& file);

} // namespace tolvane
