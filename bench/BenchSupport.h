#pragma once

#include <cstdlib>
#include <filesystem>

namespace tolvane::bench
{

/** The team's shared reference data (models, test signals), or an empty path when it is not on this machine. */
inline std::filesystem::path testdataDir()
{
    if (const char* overridden = std::getenv ("TOLVANE_TESTDATA"))
        return std::filesystem::is_directory (overridden) ? std::filesystem::path (overridden)
                                                          : std::filesystem::path();
    const std::filesystem::path dir = TOLVANE_TESTDATA_DIR;
    return std::filesystem::is_directory (dir) ? dir : std::filesystem::path();
}

} // namespace tolvane::bench
