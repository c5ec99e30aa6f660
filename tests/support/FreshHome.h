#pragma once

// A home of its own for every test of a binary: HOME and XDG_CONFIG_HOME point into a new temporary folder from
// the start of each test to its end. Whatever one test leaves under the home (a token file, a settings file) is
// never seen by the next, so a suite passes the same run as one process or test by test.
// A binary opts in with `TOLVANE_FRESH_HOME_FOR_EVERY_TEST();` in one of its source files.

#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace tolvane::test
{

class FreshHomeListener final : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart(const ::testing::TestInfo&) override
    {
        saved = {get("HOME"), get("XDG_CONFIG_HOME")};
        home = temporaryFolder() / "home";
        std::filesystem::create_directories(home / ".config");
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    }

    void OnTestEnd(const ::testing::TestInfo&) override
    {
        put("HOME", saved.first);
        put("XDG_CONFIG_HOME", saved.second);
    }

private:
    static std::optional<std::string> get(const char* name)
    {
        const char* value = std::getenv(name);
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }

    static void put(const char* name, const std::optional<std::string>& value)
    {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }

    std::pair<std::optional<std::string>, std::optional<std::string>> saved;
    std::filesystem::path home;
};

/** Appends the listener before the tests run (gtest owns it from then on). */
inline bool installFreshHome()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshHomeListener());
    return true;
}

} // namespace tolvane::test

#define TOLVANE_FRESH_HOME_FOR_EVERY_TEST()                                                                            \
    [[maybe_unused]] static const bool tolvaneFreshHomeInstalled = ::tolvane::test::installFreshHome()
