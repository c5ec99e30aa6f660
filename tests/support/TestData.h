#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace tolvane::test
{

/** The team's shared reference data (models, test signals, reference renders): the folder `shared/testdata`
    beside the repository. Empty when it is absent (a checkout outside the team's machines). */
std::filesystem::path testdataDir();

/** The repository's own small fixtures, `tests/fixtures`. */
std::filesystem::path fixturesDir();

/** Where a suite writes pictures for a person to look at (snapshots, sheets): `<area>` under the folder named
    by TOLVANE_TEST_OUTPUT when it is set and not empty, otherwise the build tree's `tests/output/<area>`.
    The folder is created; it is not emptied. */
std::filesystem::path outputFolder (const std::string& area);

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
