#pragma once

// Files opened as an ordinary user would open them. The superuser (the CI runs the suites as root) reads and writes
// wherever it likes whatever a mode says, so a test of a refused file takes the identity of "nobody" for a while.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace tolvane::test
{

/** While it lives, the effective user and group are "nobody" when the process runs as root (effective ids only, so
    it can come back); anyone else is left as is, since the mode bits already stop them. `stopped()` says whether
    modes now stop this process: false only when root could not switch. */
struct AsOrdinaryUser
{
    AsOrdinaryUser()
    {
        if (::geteuid() != 0)
            return;
        switched = ::setegid(65534) == 0 && ::seteuid(65534) == 0;
        if (!switched)
        {
            [[maybe_unused]] const int group = ::setegid(0);
        }
    }
    ~AsOrdinaryUser()
    {
        if (switched)
        {
            [[maybe_unused]] const int user = ::seteuid(0), group = ::setegid(0);
        }
    }
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

    bool stopped() const { return switched || ::geteuid() != 0; }

    bool switched = false;
};

/** Makes `folder` and every folder above it up to the temporary root readable and searchable by anyone, so that
    an ordinary user reaches what a test put there. */
inline void reachableByAnyone(const std::filesystem::path& folder)
{
    for (auto p = folder; p.has_relative_path() && p != std::filesystem::temp_directory_path(); p = p.parent_path())
        ::chmod(p.c_str(), 0755);
}

} // namespace tolvane::test
