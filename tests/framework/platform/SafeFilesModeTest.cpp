// The file mode of `replaceFileAtomically`: given, the file is created with it from the start; left out,
// the file gets the usual mode as before.
#include "framework/platform/SafeFiles.h"

#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
mode_t modeOf(const juce::File& file)
{
    struct stat info
    {
    };
    EXPECT_EQ(::lstat(file.getFullPathName().toRawUTF8(), &info), 0);
    return info.st_mode & 07777;
}

struct ScopedUmask
{
    explicit ScopedUmask(mode_t mask) : previous(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous); }
    mode_t previous;
};

TEST(SafeFilesMode, AGivenModeHoldsFromTheStartAndLeavesNoTemporaryBehind)
{
    const auto folder = juce::File(juce::String::fromUTF8(tolvane::test::temporaryFolder().c_str()));
    const auto secret = folder.getChildFile("deep").getChildFile("secret.json");
    const auto plain = folder.getChildFile("plain.json");

    ScopedUmask open(0); // the mode, not the umask, keeps the secret private
    ASSERT_TRUE(tolvane::replaceFileAtomically(secret, "{\"a\": 1}", 0600));
    EXPECT_EQ(modeOf(secret), 0600u);
    EXPECT_EQ(secret.loadFileAsString(), "{\"a\": 1}");

    // Replacing a wider file gives the new mode too: the old file is renamed over, not rewritten.
    ASSERT_TRUE(plain.replaceWithText("old"));
    ASSERT_EQ(::chmod(plain.getFullPathName().toRawUTF8(), 0666), 0);
    ASSERT_TRUE(tolvane::replaceFileAtomically(plain, "new", 0600));
    EXPECT_EQ(modeOf(plain), 0600u);
    EXPECT_EQ(plain.loadFileAsString(), "new");

    // A link in the target's place is replaced, never written through.
    const auto elsewhere = folder.getChildFile("elsewhere.txt");
    ASSERT_TRUE(elsewhere.replaceWithText("untouched"));
    const auto link = folder.getChildFile("link.json");
    ASSERT_EQ(::symlink(elsewhere.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE(tolvane::replaceFileAtomically(link, "mine", 0600));
    EXPECT_FALSE(link.isSymbolicLink());
    EXPECT_EQ(elsewhere.loadFileAsString(), "untouched");

    EXPECT_EQ(secret.getParentDirectory().getNumberOfChildFiles(juce::File::findFiles, "*"), 1);
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles, "*"), 3);

    // A folder that cannot be created is a failure, not a write elsewhere.
    EXPECT_FALSE(tolvane::replaceFileAtomically(plain.getChildFile("under-a-file.json"), "x", 0600));
}

TEST(SafeFilesMode, WithoutAModeTheUsualModeStays)
{
    const auto file =
        juce::File(juce::String::fromUTF8(tolvane::test::temporaryFolder().c_str())).getChildFile("usual.json");
    ScopedUmask usual(022);
    ASSERT_TRUE(tolvane::replaceFileAtomically(file, "text"));
    EXPECT_EQ(modeOf(file), 0644u);
    EXPECT_EQ(file.loadFileAsString(), "text");
}
} // namespace
