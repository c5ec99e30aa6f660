// The shared snapshot hook: what the environment asks for, what is refused, and how the PNG lands.
#include "framework/snapshot/Snapshot.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace
{
using tolvane::snapshot::fromEnvironment;

using Env = tolvane::test::ScopedEnvironment;

class Swatch : public juce::Component
{
public:
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::orange); }
};

TEST(Snapshot, NothingIsAskedWithoutAFolder)
{
    Env dir("TOLVANE_SNAPSHOT_DIR", std::nullopt);
    EXPECT_FALSE(fromEnvironment("vantrel").asked);
    Env empty("TOLVANE_SNAPSHOT_DIR", "");
    EXPECT_FALSE(fromEnvironment("vantrel").asked);
}

TEST(Snapshot, NamesFoldersScalesAndTicks)
{
    const auto folder = tolvane::test::temporaryFolder().string();
    struct Case
    {
        std::optional<std::string> dir, name, scale, ticks;
        const char* file; // nullptr: refused
        float expectedScale;
        int expectedTick;
    };
    const Case cases[] = {
        {folder, std::nullopt, std::nullopt, std::nullopt, "vantrel.png", 2.0f, 3},
        {folder, "face-a", "1.5", "7", "face-a.png", 1.5f, 7},
        {folder, "a/b", "8", "4", nullptr, 8.0f, 4},
        {folder, "a\\b", "0", "3", nullptr, 2.0f, 3},
        {folder, "..", "-1", "x", nullptr, 2.0f, 3},
        {folder, "x..y", "8.01", "", nullptr, 2.0f, 3},
        {"relative/folder", std::nullopt, "nan", std::nullopt, nullptr, 2.0f, 3},
        {folder, std::nullopt, "inf", std::nullopt, "vantrel.png", 2.0f, 3},
        {folder, std::nullopt, "2x", std::nullopt, "vantrel.png", 2.0f, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.dir.value_or("") + " / " + c.name.value_or("(default)") + " / " + c.scale.value_or(""));
        Env dir("TOLVANE_SNAPSHOT_DIR", c.dir);
        Env name("TOLVANE_SNAPSHOT_NAME", c.name);
        Env scale("TOLVANE_SNAPSHOT_SCALE", c.scale);
        Env ticks("TOLVANE_SNAPSHOT_TICKS", c.ticks);
        const auto request = fromEnvironment("vantrel");
        EXPECT_TRUE(request.asked);
        EXPECT_FLOAT_EQ(request.scale, c.expectedScale);
        EXPECT_EQ(request.tick, c.expectedTick);
        if (c.file == nullptr)
        {
            EXPECT_EQ(request.file, juce::File());
            EXPECT_TRUE(request.refusal.isNotEmpty());
        }
        else
        {
            EXPECT_EQ(request.file, juce::File(folder).getChildFile(c.file));
            EXPECT_TRUE(request.refusal.isEmpty());
        }
    }

    Env dir("TOLVANE_SNAPSHOT_DIR", folder);
    Env scale("TOLVANE_SNAPSHOT_SCALE", "3");
    EXPECT_FLOAT_EQ(fromEnvironment("sodrin", false).scale, 2.0f) << "a face that keeps scale 2";
}

TEST(Snapshot, WritesThroughASiblingAndReplacesAnOldPicture)
{
    const auto folder = juce::File(tolvane::test::temporaryFolder().string());
    const auto file = folder.getChildFile("face.png");
    ASSERT_TRUE(file.replaceWithText("not a picture"));

    Swatch swatch;
    swatch.setSize(40, 30);
    tolvane::snapshot::Request request;
    request.asked = true;
    request.file = file;
    request.scale = 1.5f;
    ASSERT_TRUE(tolvane::snapshot::take(swatch, request));
    const auto image = juce::ImageFileFormat::loadFrom(file);
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getWidth(), 60);
    EXPECT_EQ(image.getHeight(), 45);
    EXPECT_EQ(image.getPixelAt(30, 20).getARGB(), juce::Colours::orange.getARGB());
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1) << "no temporary left";

    request.file = juce::File();
    request.refusal = "refused";
    EXPECT_FALSE(tolvane::snapshot::take(swatch, request));

    // A folder that cannot be written: the old picture is gone and nothing new is there.
    const auto locked = folder.getChildFile("locked");
    ASSERT_TRUE(locked.createDirectory());
    const auto old = locked.getChildFile("face.png");
    ASSERT_TRUE(old.replaceWithText("old"));
    ASSERT_TRUE(locked.setReadOnly(true, false));
    juce::String why;
    const bool written = tolvane::snapshot::write(swatch, old, 1.0f, &why);
    locked.setReadOnly(false, false);
    if (::geteuid() != 0) // root writes anyway
    {
        EXPECT_FALSE(written);
        EXPECT_TRUE(why.isNotEmpty());
    }
}

} // namespace
