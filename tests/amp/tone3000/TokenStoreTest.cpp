// The token store: the record's JSON, the file's protection, sharing between stores, and files that are
// not a record.
#include "amp/tone3000/t3k/TokenStore.h"

#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using namespace t3k::ui;

juce::File freshFolder()
{
    return juce::File(juce::String::fromUTF8(tolvane::test::temporaryFolder().c_str()));
}

mode_t modeOf(const juce::File& file)
{
    struct stat info
    {
    };
    EXPECT_EQ(::lstat(file.getFullPathName().toRawUTF8(), &info), 0) << file.getFullPathName();
    return info.st_mode & 07777;
}

/** Sets the process umask for one scope. */
struct ScopedUmask
{
    explicit ScopedUmask(mode_t mask) : previous(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous); }
    mode_t previous;
};

const Tokens kRecord{"access-1", "refresh-1", 1765000000123};

TEST(TokenStore, RecordsParseOnlyInTheirExpectedShape)
{
    EXPECT_EQ(parseTokens(tokensToJson(kRecord)), kRecord);
    EXPECT_EQ(parseTokens(R"({"access_token":"a"})"), (Tokens{"a", "", 0}));
    EXPECT_EQ(parseTokens(R"({"access_token":"a","refresh_token":"r","expires_at":1.7e12})"),
              (Tokens{"a", "r", 1700000000000}));

    for (const char* text : {"", "not json", "[1, 2]", "\"text\"", R"({"refresh_token":"r"})", R"({"access_token":""})",
                             R"({"access_token":42})", R"({"access_token":"a","refresh_token":["r"]})",
                             R"({"access_token":"a","expires_at":"soon"})", R"({"access_token":"a")"})
        EXPECT_FALSE(parseTokens(text).has_value()) << text;

    juce::String deep = R"({"access_token":"a","x":)";
    for (int i = 0; i < 200; ++i)
        deep << "[";
    EXPECT_FALSE(parseTokens(deep).has_value());
}

TEST(TokenStore, FolderAndFileAreTheUsersOnly)
{
    const auto file = freshFolder().getChildFile("Tolvane").getChildFile("TONE3000").getChildFile("tokens.json");
    TokenStore store(file);
    EXPECT_FALSE(store.read().has_value());

    {
        // A wide-open umask does not widen what the store creates.
        ScopedUmask open(0);
        ASSERT_TRUE(store.write(kRecord));
    }
    EXPECT_EQ(modeOf(file.getParentDirectory()), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(store.read(), kRecord);

    // Only the record is left in the folder: no temporary file, no copy.
    EXPECT_EQ(file.getParentDirectory().getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1);

    // A folder someone left wider is narrowed before the next record goes in.
    ASSERT_EQ(::chmod(file.getParentDirectory().getFullPathName().toRawUTF8(), 0755), 0);
    ASSERT_TRUE(store.write(kRecord));
    EXPECT_EQ(modeOf(file.getParentDirectory()), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);
}

TEST(TokenStore, ASecondStoreSeesEveryChangeAtOnce)
{
    const auto file = freshFolder().getChildFile("TONE3000").getChildFile("tokens.json");
    TokenStore here(file), there(file);

    ASSERT_TRUE(here.write(kRecord));
    EXPECT_EQ(there.read(), kRecord);

    const Tokens refreshed{"access-2", "refresh-2", 1765000060000};
    ASSERT_TRUE(there.write(refreshed));
    EXPECT_EQ(here.read(), refreshed);

    ASSERT_TRUE(here.erase());
    EXPECT_FALSE(there.read().has_value());
    EXPECT_TRUE(there.erase()); // nothing to erase is no failure
}

TEST(TokenStore, AFileThatIsNotARecordReadsAsSignedOutAndIsReplacedWhole)
{
    const auto folder = freshFolder().getChildFile("TONE3000");
    const auto file = folder.getChildFile("tokens.json");
    TokenStore store(file);
    ASSERT_TRUE(store.write(kRecord));

    for (const char* text : {"{\"access_token\": \"cut off", "[]", "{\"access_token\": 7}"})
    {
        ASSERT_TRUE(file.replaceWithText(text));
        EXPECT_FALSE(store.read().has_value()) << text;
    }

    ASSERT_TRUE(store.write(kRecord));
    EXPECT_EQ(store.read(), kRecord);
    // Not copied aside: a second copy of a secret would linger.
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1);
}

TEST(TokenStore, SymbolicLinksAreNeverFollowed)
{
    const auto root = freshFolder();
    const auto elsewhere = root.getChildFile("elsewhere.json");
    ASSERT_TRUE(elsewhere.replaceWithText(tokensToJson(kRecord)));

    const auto file = root.getChildFile("TONE3000").getChildFile("tokens.json");
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    ASSERT_EQ(::symlink(elsewhere.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);

    TokenStore store(file);
    EXPECT_FALSE(store.read().has_value());

    // A write replaces the link itself; the file it pointed to is untouched.
    const Tokens mine{"access-3", "refresh-3", 5};
    ASSERT_TRUE(store.write(mine));
    EXPECT_FALSE(file.isSymbolicLink());
    EXPECT_EQ(store.read(), mine);
    EXPECT_EQ(parseTokens(elsewhere.loadFileAsString()), kRecord);

    // A linked folder is not written through either.
    const auto linkedFolder = root.getChildFile("linked");
    ASSERT_EQ(
        ::symlink(file.getParentDirectory().getFullPathName().toRawUTF8(), linkedFolder.getFullPathName().toRawUTF8()),
        0);
    TokenStore throughLink(linkedFolder.getChildFile("tokens.json"));
    EXPECT_FALSE(throughLink.read().has_value());
    EXPECT_FALSE(throughLink.write(kRecord));
    EXPECT_EQ(store.read(), mine);
}

TEST(TokenStore, MemoryModeNeverTouchesTheDisk)
{
    TokenStore store;
    EXPECT_TRUE(store.inMemory());
    EXPECT_FALSE(store.read().has_value());
    ASSERT_TRUE(store.write(kRecord));
    EXPECT_EQ(store.read(), kRecord);
    ASSERT_TRUE(store.write({"", "refresh", 1}));
    EXPECT_FALSE(store.read().has_value()); // an empty access token is no record
    ASSERT_TRUE(store.write(kRecord));
    ASSERT_TRUE(store.erase());
    EXPECT_FALSE(store.read().has_value());
    EXPECT_FALSE(TokenStore::defaultFile().exists());
    EXPECT_FALSE(TokenStore::defaultFile().getParentDirectory().exists());
}

TEST(TokenStore, TheUsualFileLivesUnderTheApplicationDataFolder)
{
    const auto file = TokenStore::defaultFile();
    EXPECT_EQ(file.getFileName(), "tokens.json");
    EXPECT_EQ(file.getParentDirectory().getFileName(), "TONE3000");
    EXPECT_EQ(file.getParentDirectory().getParentDirectory(),
              juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getChildFile("Tolvane"));
}
} // namespace
