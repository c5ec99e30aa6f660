// Removing a model from the library: its files, its state member and its tone's picture.
#include "amp/library/Library.h"
#include "tests/amp/library/LibraryFixtures.h"

#include <gtest/gtest.h>

namespace vantrel::test
{
namespace
{

namespace fs = std::filesystem;

Library::Source toneSource(std::int64_t toneId)
{
    Library::Source source;
    source.service = "tone3000";
    source.toneId = toneId;
    source.modelId = toneId * 10;
    return source;
}

TEST(LibraryRemove, FilesStateAndTheLastPictureOfATone)
{
    TestLibrary t;
    t.add("a.nam", namText());
    t.add("b.nam", namText());
    t.add("c.nam", namText());
    ASSERT_EQ(t.library.entries().size(), 3u); // writes the sidecars
    t.library.setSource("a.nam", toneSource(7));
    t.library.setSource("b.nam", toneSource(7));
    t.library.setFavorite("c.nam", true);
    ASSERT_TRUE(t.library.setPicture(7, "jpeg", 4));

    EXPECT_TRUE(t.library.remove("a.nam"));
    EXPECT_FALSE(fs::exists(t.folder / "a.nam"));
    EXPECT_FALSE(fs::exists(Library::sidecarPath(t.folder / "a.nam")));
    EXPECT_FALSE(t.library.readState().contains("a.nam"));
    EXPECT_TRUE(fs::exists(t.library.picturePath(7))) << "b.nam still uses the tone's picture";

    EXPECT_TRUE(t.library.remove("b.nam"));
    EXPECT_FALSE(fs::exists(t.library.picturePath(7))) << "the tone's last model is gone";
    EXPECT_TRUE(t.library.readState().contains("c.nam"));
    ASSERT_EQ(t.library.entries().size(), 1u);
}

TEST(LibraryRemove, UnsafeNamesDeleteNothing)
{
    TestLibrary t;
    t.add("a.nam", namText());
    writeText(t.folder.parent_path() / "outside.nam", namText());
    for (const std::string name : {"", ".", "..", "../outside.nam", "sub/a.nam"})
        EXPECT_FALSE(t.library.remove(name)) << name;
    EXPECT_TRUE(fs::exists(t.folder / "a.nam"));
    EXPECT_TRUE(fs::exists(t.folder.parent_path() / "outside.nam"));
}

TEST(LibraryRemove, ALinkGoesAsTheLinkNeverItsTarget)
{
    TestLibrary t;
    const auto target = t.folder.parent_path() / "kept.nam";
    writeText(target, namText());
    fs::create_symlink(target, t.folder / "link.nam");
    EXPECT_TRUE(t.library.remove("link.nam"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(t.folder / "link.nam")));
    EXPECT_TRUE(fs::exists(target));
}

TEST(LibraryRemove, WhatCannotBeDeletedKeepsItsStateAndPicture)
{
    // A folder in the model's place cannot be unlinked: the same outcome as a file without permission.
    TestLibrary t;
    fs::create_directories(t.folder / "stuck.nam" / "inside");
    nlohmann::json state;
    state["stuck.nam"] = {{"favorite", true}, {"pack", "P"}, {"source", {{"service", "tone3000"}, {"toneId", 9}}}};
    ASSERT_TRUE(t.library.writeState(state));
    ASSERT_TRUE(t.library.setPicture(9, "jpeg", 4));

    EXPECT_FALSE(t.library.remove("stuck.nam"));
    EXPECT_TRUE(fs::is_directory(t.folder / "stuck.nam" / "inside"));
    EXPECT_EQ(t.library.readState(), state);
    EXPECT_TRUE(fs::exists(t.library.picturePath(9)));
}

} // namespace
} // namespace vantrel::test
