#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace tolvane
{

/** The most a reader takes from one file unless it names its own cap: far above any settings, presets or state
    file, well below what would hurt the program. */
inline constexpr std::size_t kDefaultReadCap = std::size_t{64} << 20;

/** Reads a whole file, but only a regular one of at most `maxBytes`: it is opened without blocking (a named pipe
    never waits for a writer) and read only when its `fstat` shows a regular file whose size is within the cap.
    The text grows in bounded steps as bytes actually arrive, never by the size the file claims (a sparse file can
    claim a hundred gigabytes), and reading stops as soon as more than `maxBytes` arrived. nullopt when the file
    cannot be opened or read, is anything but a regular file (after following links), or is larger than the cap.
    When `status` is given it receives the open file's `fstat`, also for a file of another kind. Plain C++; any
    thread. */
std::optional<std::string> readRegularFile(const std::filesystem::path& path,
                                           struct stat* status = nullptr,
                                           std::size_t maxBytes = kDefaultReadCap);

/** True when `path` (after following links) is a regular file. */
bool isRegularFile(const std::filesystem::path& path);

} // namespace tolvane
