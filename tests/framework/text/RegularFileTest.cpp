#include "framework/text/RegularFile.h"

#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace
{

namespace fs = std::filesystem;

TEST(RegularFile, TheCallersCapHoldsWhateverTheFileClaims)
{
    const auto folder = tolvane::test::temporaryFolder();
    const auto small = folder / "small";
    std::ofstream(small) << std::string(1000, 'x');
    EXPECT_EQ(tolvane::readRegularFile(small, nullptr, 1000)->size(), 1000u);
    EXPECT_FALSE(tolvane::readRegularFile(small, nullptr, 999));
    EXPECT_EQ(tolvane::readRegularFile(small, nullptr, SIZE_MAX)->size(), 1000u);

    // A sparse file claiming 100 GB takes no disk and must take no memory: it is refused before a byte is read,
    // under the default cap as under a larger one (then the bytes read stop one past the cap).
    for (const char* name : {"Presets.xml", ".library.json", "A.nam.json", "UserPresets.xml"})
    {
        const auto sparse = folder / name;
        const int fd = ::open(sparse.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t{100} << 30), 0);
        ::close(fd);
        struct stat info = {};
        EXPECT_FALSE(tolvane::readRegularFile(sparse, &info)) << name;
        EXPECT_EQ(info.st_size, off_t{100} << 30);
        fs::remove(sparse);
    }
}

} // namespace
