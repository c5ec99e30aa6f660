#pragma once

// The player's sentence for a write the file system refused, and the test that tells such a refusal from other
// failures. Any thread; touches only the folder it is asked about.

#include <filesystem>
#include <string>

namespace vantrel
{

/** True when the file system refuses to create a file in `folder`: no permission, a read-only file system, or a
    path that cannot be a folder. A folder that does not exist yet is judged by the nearest existing one it would
    be made in. Tried for real: a probe file is created exclusively and removed at once, so the
    answer holds for whoever runs the program (a superuser writes where the folder's mode bits say no). */
bool refusesWrites(const std::filesystem::path& folder);

/** "Vantrel cannot write to the library folder <folder>." */
std::string cannotWriteLibrary(const std::filesystem::path& folder);

/** "Vantrel cannot write to the folder <folder>." (presets, the scratch folder of a zip) */
std::string cannotWriteFolder(const std::filesystem::path& folder);

/** After a write into `folder` failed: the library's cannot-write sentence when the file system refuses writes
    there, else `otherwise`. */
std::string libraryWriteFailure(const std::filesystem::path& folder, std::string otherwise);

/** The same with the plain folder sentence. */
std::string folderWriteFailure(const std::filesystem::path& folder, std::string otherwise);

} // namespace vantrel
