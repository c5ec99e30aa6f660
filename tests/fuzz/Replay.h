#pragma once

// Every kept input of a fuzz target goes through the target again: the findings a fuzzer once reported (mended
// since) and the seeds the fuzzers start from.

#include "fuzz/DeepInputs.h"
#include "fuzz/Targets.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tolvane::fuzz
{
/** A target prints as its name in test output. */
inline void PrintTo(const Target& target, std::ostream* stream)
{
    *stream << target.name;
}
} // namespace tolvane::fuzz

namespace tolvane::fuzz::test
{

/** The kept inputs of the target `name`, in name order: its findings, then its seeds. */
inline std::vector<std::filesystem::path> keptInputs(std::string_view name)
{
    std::vector<std::filesystem::path> files;
    for (const std::filesystem::path& folder :
         {tolvane::test::fixturesDir() / "fuzz" / name, std::filesystem::path(TOLVANE_FUZZ_SEEDS_DIR) / name})
    {
        std::vector<std::filesystem::path> here;
        if (std::filesystem::is_directory(folder))
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                if (entry.is_regular_file())
                    here.push_back(entry.path());
        std::sort(here.begin(), here.end());
        files.insert(files.end(), here.begin(), here.end());
    }
    return files;
}

inline std::vector<std::uint8_t> bytesOf(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

inline std::string targetName(const ::testing::TestParamInfo<Target>& info)
{
    return std::string(info.param.name);
}

class Replay : public ::testing::TestWithParam<Target>
{
};

/** Runs every kept input and every deep input (made by `deepInputs`) through the target; a fault shows as a crash or a
 * sanitizer report, as under the fuzzer. */
inline void replayAll(const Target& target)
{
    const auto files = keptInputs(target.name);
    ASSERT_FALSE(files.empty()) << "the target " << target.name << " has no seeds";
    for (const auto& file : files)
    {
        SCOPED_TRACE(file.string());
        const auto bytes = bytesOf(file);
        EXPECT_EQ(target.run(bytes.data(), bytes.size()), 0);
    }
    for (const auto& input : deepInputs(target.name))
    {
        SCOPED_TRACE("deep input " + input.name);
        EXPECT_EQ(target.run(reinterpret_cast<const std::uint8_t*>(input.bytes.data()), input.bytes.size()), 0);
    }
}

} // namespace tolvane::fuzz::test
