#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel
{

/** Outcome of importing one file into the library. */
struct ImportResult
{
    /** The file is now in the library. */
    bool ok = false;

    /** When `ok`: the entry's name in the library (the file name it was given); otherwise "". */
    std::string name;

    /** When not `ok`: one sentence for the player; otherwise "". */
    std::string error;
};

/** Outcome of importing the player's choice of files and zip archives. */
struct ImportBatch
{
    /** Library names of the files that came in, in the order they were imported. */
    std::vector<std::string> imported;

    /** One sentence for each file or archive that did not come in, in the order met. */
    std::vector<std::string> errors;

    /** How many files the player chose. */
    std::int32_t requested = 0;
};

} // namespace vantrel
