#pragma once

#include <filesystem>

#include <gtest/gtest.h>

namespace tolvane::test
{

/** The team's shared reference data (models, test signals, reference renders): the folder `shared/testdata`
    beside the repository. Empty when it is absent (a checkout outside the team's machines). */
std::filesystem::path testdataDir();

/** The repository's own small fixtures, `tests/fixtures`. */
std::filesystem::path fixturesDir();

/** A fresh, empty temporary folder, removed when the test binary ends. */
std::filesystem::path temporaryFolder();

} // namespace tolvane::test

/** Skips the current test when the shared reference data is not on this machine. */
#define TOLVANE_REQUIRE_TESTDATA()                                                                                   \
    do                                                                                                               \
    {                                                                                                                \
        if (::tolvane::test::testdataDir().empty())                                                                  \
            GTEST_SKIP() << "shared test data is not on this machine";                                               \
    } while (false)
