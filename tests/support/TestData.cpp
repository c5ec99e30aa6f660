#include "tests/support/TestData.h"

#include <cstdlib>
#include <random>
#include <string>
#include <system_error>

namespace tolvane::test
{
namespace
{
struct TemporaryRoot
{
    std::filesystem::path path;

    TemporaryRoot()
    {
        std::random_device device;
        const auto base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100 && path.empty(); ++attempt)
        {
            std::string name = "tolvane-test-";
            name += std::to_string (device());
            auto candidate = base / name;
            if (std::filesystem::create_directory (candidate))
                path = candidate;
        }
    }

    ~TemporaryRoot()
    {
        std::error_code ignored;
        if (! path.empty())
            std::filesystem::remove_all (path, ignored);
    }
};

TemporaryRoot& temporaryRoot()
{
    static TemporaryRoot root;
    return root;
}
} // namespace

std::filesystem::path testdataDir()
{
    if (const char* overridden = std::getenv ("TOLVANE_TESTDATA"))
        return std::filesystem::is_directory (overridden) ? std::filesystem::path (overridden)
                                                          : std::filesystem::path();
    const std::filesystem::path dir = TOLVANE_TESTDATA_DIR;
    return std::filesystem::is_directory (dir) ? dir : std::filesystem::path();
}

std::filesystem::path fixturesDir()
{
    return TOLVANE_FIXTURES_DIR;
}

std::filesystem::path outputFolder (const std::string& area)
{
    const auto* overridden = std::getenv ("TOLVANE_TEST_OUTPUT");
    const std::filesystem::path root = overridden != nullptr && overridden[0] != 0 ? std::filesystem::path (overridden)
                                                                                   : std::filesystem::path (TOLVANE_TEST_OUTPUT_ROOT);
    auto folder = root / area;
    std::error_code ignored;
    std::filesystem::create_directories (folder, ignored);
    return folder;
}

std::filesystem::path temporaryFolder()
{
    static int counter = 0;
    std::string name = "t";
    name += std::to_string (++counter);
    auto folder = temporaryRoot().path / name;
    std::filesystem::create_directories (folder);
    return folder;
}

} // namespace tolvane::test
