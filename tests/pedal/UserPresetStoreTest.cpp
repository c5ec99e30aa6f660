#include "framework/platform/SafeFiles.h"
#include "framework/platform/SafeXml.h"
#include "pedal/state/PedalParams.h"
#include "plugins/sodrin/SodrinParams.h"
#include "tests/support/AsOrdinaryUser.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using tolvane::pedal::UserPreset;
using tolvane::pedal::UserPresetStore;

namespace
{
tolvane::pedal::PresetStoreConfig sodrinConfig()
{
    return tolvane::pedal::presetStoreConfig(sodrin::kParams, "Sodrin");
}

juce::File freshFile()
{
    return juce::File(tolvane::test::temporaryFolder().string()).getChildFile("Sodrin").getChildFile("UserPresets.xml");
}

UserPreset preset(const juce::String& name, float drive, int cab = 2)
{
    // Knob values are floats, as the parameters hold them.
    return {name, {drive, 0.5f, 0.25f, 1.0f, 0.0f, 0.123456789f, 0.7f, 1.0f, 3, 0, (double)cab, 1}};
}

juce::String text(const juce::File& f)
{
    return f.loadFileAsString();
}
} // namespace

TEST(UserPresetStore, TheDefaultFileIsInTheProductFolderUnderTheConfigFolder)
{
    UserPresetStore store(sodrinConfig());
    EXPECT_EQ(store.file(), juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                                .getChildFile("Sodrin/UserPresets.xml"));
    EXPECT_TRUE(store.file().getFullPathName().startsWith(juce::String(std::getenv("HOME"))));
}

TEST(UserPresetStore, ARoundTripKeepsEverything)
{
    const auto file = freshFile();
    EXPECT_FALSE(file.getParentDirectory().exists());
    {
        UserPresetStore store(sodrinConfig(), file);
        EXPECT_EQ(store.store(preset("Lead", 0.8f)), 0);
        EXPECT_EQ(store.store(preset("Rhythm", 1.0f, 1)), 1);
        EXPECT_FALSE(store.lastWriteFailed());
    }
    ASSERT_TRUE(file.existsAsFile()); // the first store made the folder
    const auto written = text(file);
    EXPECT_TRUE(written.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_TRUE(written.contains("\r\n<SodrinUserPresets>\r\n"));
    EXPECT_FALSE(written.replace("\r\n", "").contains("\n"));
    EXPECT_TRUE(written.contains("drive=\"1.0\""));
    EXPECT_TRUE(written.contains("high=\"1.0\""));
    EXPECT_TRUE(written.contains("weight=\"0.0\""));
    const auto tag = written.fromFirstOccurrenceOf("<preset ", false, false).upToFirstOccurrenceOf("/>", false, false);
    const juce::StringArray order{"name",  "drive", "low",  "mid",  "high", "weight", "presence",
                                  "depth", "mix",   "mode", "gate", "cab",  "dbl"};
    int last = -1;
    for (const auto& a : order)
    {
        const auto at = tag.indexOf(a + "=\"");
        EXPECT_GT(at, last) << a;
        last = at;
    }

    UserPresetStore again(sodrinConfig(), file);
    ASSERT_EQ(again.size(), 2);
    EXPECT_EQ(again.presets()[0].name, "Lead");
    EXPECT_EQ(again.presets()[0].values, preset("Lead", 0.8f).values);
    EXPECT_EQ(again.presets()[1].values, preset("Rhythm", 1.0f, 1).values);
    again.save();
    EXPECT_EQ(text(file), written);
}

TEST(UserPresetStore, ReadsOtherRootsAndFillsWhatIsMissing)
{
    const auto file = freshFile();
    file.getParentDirectory().createDirectory();
    file.replaceWithText("<Whatever><PRESET drive=\"0.3\"/><preset name=\"A\" cab=\"x\" mode=\"2\" low=\"abc\" "
                         "mid=\"nan\"/><other name=\"no\"/></Whatever>");
    UserPresetStore store(sodrinConfig(), file);
    ASSERT_EQ(store.size(), 2);
    const auto& first = store.presets()[0];
    EXPECT_EQ(first.name, "Untitled");
    EXPECT_DOUBLE_EQ(first.values[0], (double)0.3f);
    EXPECT_EQ(first.values[10], 2.0); // "cab" missing
    EXPECT_EQ(first.values[8], 1.0);  // "mode" missing
    const auto& second = store.presets()[1];
    EXPECT_EQ(second.values[10], 0.0); // not a number reads 0
    EXPECT_EQ(second.values[1], 0.0);
    EXPECT_EQ(second.values[2], 0.5); // a non-finite number is no value
    EXPECT_EQ(second.values[8], 2.0);
}

TEST(UserPresetStore, StoringUnderADuplicatedNameChangesTheFirst)
{
    const auto file = freshFile();
    UserPresetStore store(sodrinConfig(), file);
    store.store(preset("Twin", 0.1f));
    store.store(preset("Other", 0.2f));
    // A second "Twin" can only come from a file; put one there.
    auto doc = text(file).replace("name=\"Other\"", "name=\"Twin\"");
    file.replaceWithText(doc);
    store.reload();
    ASSERT_EQ(store.size(), 2);
    EXPECT_EQ(store.store(preset("Twin", 0.9f)), 0);
    EXPECT_FLOAT_EQ((float)store.presets()[0].values[0], 0.9f);
    EXPECT_FLOAT_EQ((float)store.presets()[1].values[0], 0.2f);

    EXPECT_TRUE(store.removeAt(1));
    EXPECT_FALSE(store.removeAt(5));
    EXPECT_EQ(store.size(), 1);
    store.clear();
    UserPresetStore reread(sodrinConfig(), file);
    EXPECT_EQ(reread.size(), 0);
    EXPECT_TRUE(text(file).contains("<SodrinUserPresets/>"));
}

TEST(UserPresetStore, ABrokenFileIsKeptAsideIntact)
{
    for (const auto& broken : {juce::String("<SodrinUserPresets><preset name=\"half"),
                               juce::String::repeatedString("<a>", 100) + juce::String::repeatedString("</a>", 100)})
    {
        const auto file = freshFile();
        file.getParentDirectory().createDirectory();
        file.replaceWithText(broken);
        UserPresetStore store(sodrinConfig(), file);
        EXPECT_EQ(store.size(), 0);
        EXPECT_EQ(text(file), broken); // reading never touches it

        store.store(preset("New", 0.4f));
        EXPECT_FALSE(store.lastWriteFailed());
        const auto aside =
            file.getParentDirectory().findChildFiles(juce::File::findFiles, false, "UserPresets.xml.broken-*");
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(aside[0].loadFileAsString(), broken);
        EXPECT_TRUE(text(file).contains("name=\"New\""));
    }
}

TEST(UserPresetStore, AFileThatCannotBeMovedAsideIsNotOverwritten)
{
    const auto file = freshFile();
    const auto folder = file.getParentDirectory();
    folder.createDirectory();
    file.replaceWithText("not xml at all <");
    UserPresetStore store(sodrinConfig(), file);
    // A move that fails (a read-only folder, for one; the real move is proven above).
    int moves = 0;
    store.moveAside = [&moves](const juce::File&)
    {
        ++moves;
        return juce::File();
    };
    store.store(preset("New", 0.4f));
    EXPECT_EQ(moves, 1);
    EXPECT_TRUE(store.lastWriteFailed());
    EXPECT_EQ(text(file), "not xml at all <");
}

TEST(UserPresetStore, AReadOnlyFileIsNotReplacedAndTheWriteIsToldAsFailed)
{
    // A folder anyone may write in, holding a file its owner made read-only: only the file's mode stops a write.
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("tolvane-readonly-" + juce::String(juce::Time::currentTimeMillis()));
    folder.createDirectory();
    ASSERT_EQ(::chmod(folder.getFullPathName().toRawUTF8(), 0777), 0);
    const auto file = folder.getChildFile("UserPresets.xml");
    {
        UserPresetStore writer(sodrinConfig(), file);
        writer.store(preset("Kept", 0.4f));
        ASSERT_FALSE(writer.lastWriteFailed());
    }
    ASSERT_EQ(::chmod(file.getFullPathName().toRawUTF8(), 0444), 0);
    const auto before = text(file);
    {
        tolvane::test::AsOrdinaryUser ordinary;
        if (ordinary.stopped())
        {
            UserPresetStore store(sodrinConfig(), file);
            EXPECT_EQ(store.size(), 1);
            store.store(preset("New", 0.7f));
            EXPECT_TRUE(store.lastWriteFailed());
        }
    }
    EXPECT_EQ(text(file), before);
    folder.deleteRecursively();
}

namespace
{
/** A store with one knob, one optional knob and an older layout whose presets carried the knob as "old". */
tolvane::pedal::PresetStoreConfig olderLayoutConfig()
{
    using tolvane::pedal::PresetField;
    tolvane::pedal::PresetStoreConfig config;
    config.folder = "Sodrin";
    config.rootTag = "NewUserPresets";
    config.rootAttributes.set("version", 2);
    config.fields = {{"knob", PresetField::f32, 0.5, 0.0, 1.0},
                     {"extra", PresetField::optionalF32, std::numeric_limits<double>::quiet_NaN(), 0.0, 1.0}};
    config.isLegacyLayout = [](const juce::XmlElement& root) { return !root.hasAttribute("version"); };
    config.readLegacy = [](const juce::XmlElement& e)
    { return std::vector<double>{e.getDoubleAttribute("old", 0.5), 0.25}; };
    config.backupBeforeFirstLegacyRewrite = true;
    return config;
}

const char* const kOlderFile = "<OldUserPresets><preset name=\"Old\" old=\"0.75\"/></OldUserPresets>";
} // namespace

TEST(UserPresetStore, AnOptionalKnobIsWrittenOnlyWhenItHasAValue)
{
    const auto file = freshFile();
    UserPresetStore store(olderLayoutConfig(), file);
    store.store({"Both", {0.5, 0.125}});
    store.store({"One", {0.5, std::numeric_limits<double>::quiet_NaN()}});
    const auto written = text(file);
    EXPECT_TRUE(written.contains("version=\"2\""));
    EXPECT_TRUE(written.contains("extra=\"0.125\""));
    EXPECT_EQ(written.indexOf("extra="), written.lastIndexOf("extra=")) << "once, for the preset that has it";

    UserPresetStore again(olderLayoutConfig(), file);
    ASSERT_EQ(again.size(), 2);
    EXPECT_EQ(again.presets()[0].values[1], 0.125);
    EXPECT_TRUE(std::isnan(again.presets()[1].values[1])) << "a missing one reads its fallback";
    EXPECT_FALSE(again.readOlderLayout());
}

TEST(UserPresetStore, AKnobKeptAsAShareOfItsRangeIsReadAndWrittenInItsOwnUnits)
{
    tolvane::pedal::PresetStoreConfig config;
    config.folder = "Shares";
    config.rootTag = "SharesUserPresets";
    tolvane::pedal::PresetField semitones{"interval", tolvane::pedal::PresetField::f32, -12.0, -12.0, 12.0};
    semitones.normalised = true;
    config.fields = {semitones, {"mix", tolvane::pedal::PresetField::f32, 0.0, 0.0, 1.0}};

    const auto file = freshFile();
    UserPresetStore store(config, file);
    store.store({"Fifth", {7.0, 0.25}});
    EXPECT_TRUE(text(file).contains("interval=\"0.7916667\""));
    EXPECT_TRUE(text(file).contains("mix=\"0.25\"")) << "a plain knob stays in its own units";

    // Not clamped while read (applying does that); text that is not a number is a share of 0; none: the fallback.
    file.replaceWithText("<SharesUserPresets><preset name=\"A\" interval=\"0.7916667\"/>"
                         "<preset name=\"B\" interval=\"1.5\"/><preset name=\"C\" interval=\"x\"/>"
                         "<preset name=\"D\"/></SharesUserPresets>");
    UserPresetStore again(config, file);
    ASSERT_EQ(again.size(), 4);
    EXPECT_NEAR(again.presets()[0].values[0], 7.0, 1.0e-5);
    EXPECT_NEAR(again.presets()[1].values[0], 24.0, 1.0e-5);
    EXPECT_EQ(again.presets()[2].values[0], -12.0);
    EXPECT_EQ(again.presets()[3].values[0], -12.0);
}

TEST(UserPresetStore, AnOlderFileIsReadItsOwnWayAndCopiedBesideBeforeItsFirstRewrite)
{
    const auto file = freshFile();
    file.getParentDirectory().createDirectory();
    file.replaceWithText(kOlderFile);
    UserPresetStore store(olderLayoutConfig(), file);
    ASSERT_EQ(store.size(), 1);
    EXPECT_EQ(store.presets()[0].name, "Old");
    EXPECT_EQ(store.presets()[0].values, (std::vector<double>{0.75, 0.25}));
    EXPECT_TRUE(store.readOlderLayout());

    store.store({"New", {0.1, 0.2}});
    EXPECT_FALSE(store.lastWriteFailed());
    EXPECT_FALSE(store.readOlderLayout());
    EXPECT_EQ(text(store.backupFile()), kOlderFile);
    EXPECT_EQ(store.backupFile().getFileName(), "UserPresets.xml.bak");
    EXPECT_TRUE(text(file).contains("version=\"2\""));

    // Later writes, and a later older file, leave the copy that exists as it is.
    store.store({"Newer", {0.3, 0.4}});
    EXPECT_EQ(text(store.backupFile()), kOlderFile);
    file.replaceWithText("<OldUserPresets><preset name=\"Other\"/></OldUserPresets>");
    UserPresetStore later(olderLayoutConfig(), file);
    later.store({"X", {0.0, 0.0}});
    EXPECT_FALSE(later.lastWriteFailed());
    EXPECT_EQ(text(later.backupFile()), kOlderFile);
}

TEST(UserPresetStore, AFolderWhereTheCopyGoesIsNeverRemovedAndNothingIsWritten)
{
    const auto file = freshFile();
    file.getParentDirectory().createDirectory();
    file.replaceWithText(kOlderFile);
    UserPresetStore store(olderLayoutConfig(), file);
    const auto folder = store.backupFile();
    ASSERT_TRUE(folder.createDirectory());
    ASSERT_TRUE(folder.getChildFile("keep.txt").replaceWithText("mine"));

    store.store({"New", {0.1, 0.2}});
    EXPECT_TRUE(store.lastWriteFailed());
    EXPECT_TRUE(store.lastBackupFailed());
    EXPECT_EQ(store.failedFile(), folder);
    EXPECT_EQ(text(file), kOlderFile) << "nothing written";
    EXPECT_EQ(text(folder.getChildFile("keep.txt")), "mine");
    EXPECT_EQ(store.size(), 2) << "the change stays for the next try";
    EXPECT_TRUE(store.readOlderLayout());

    // With the folder gone, the next write makes the copy and converts the file.
    ASSERT_TRUE(folder.deleteRecursively());
    EXPECT_TRUE(store.save());
    EXPECT_EQ(text(folder), kOlderFile);
    EXPECT_TRUE(text(file).contains("name=\"New\""));
}

TEST(UserPresetStore, TwoCopiesOnOneFileKeepEachOthersChanges)
{
    const auto file = freshFile();
    UserPresetStore a(sodrinConfig(), file), b(sodrinConfig(), file);
    a.store(preset("Lead", 0.1f));
    b.store(preset("Rhythm", 0.2f));
    EXPECT_EQ(b.size(), 2) << "the second write found the first";

    // A store reaches the entry of its name in the file, even one this copy never saw.
    a.store(preset("Rhythm", 0.3f));
    b.store(preset("Solo", 0.4f));
    UserPresetStore reread(sodrinConfig(), file);
    ASSERT_EQ(reread.size(), 3);
    EXPECT_FLOAT_EQ(static_cast<float>(reread.presets()[1].values[0]), 0.3f);

    // A removal takes only the entry as this copy knew it: one the other copy changed meanwhile stays.
    EXPECT_EQ(b.indexOf("Rhythm"), 1);
    a.store(preset("Rhythm", 0.5f));
    b.removeAt(1);
    EXPECT_EQ(b.indexOf("Rhythm"), 1) << "changed by the other copy: kept";
    b.removeAt(b.indexOf("Solo"));
    a.removeAt(a.indexOf("Solo")); // gone already: nothing more goes
    EXPECT_EQ(a.size(), 2);

    // Deleting all removes what this copy shows; a preset the other added meanwhile stays.
    b.store(preset("Late", 0.6f));
    a.clear();
    EXPECT_EQ(a.size(), 1);
    UserPresetStore last(sodrinConfig(), file);
    ASSERT_EQ(last.size(), 1);
    EXPECT_EQ(last.presets()[0].name, "Late");
}

TEST(UserPresetStore, TwoProcessesSavingAtOnceLoseNothing)
{
    const auto file = freshFile();
    constexpr int kEach = 200;
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> children;
    for (const char* who : {"A", "B"})
    {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
        {
            // Both start together, once the parent closes the gate.
            ::close(gate[1]);
            char c;
            while (::read(gate[0], &c, 1) > 0)
            {
            }
            UserPresetStore store(sodrinConfig(), file);
            for (int i = 0; i < kEach; ++i)
            {
                store.store(preset(juce::String(who) + " " + juce::String(i), 0.001f * static_cast<float>(i)));
                if (store.lastWriteFailed())
                    ::_exit(1);
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    for (const auto pid : children)
    {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write failed";
    }

    UserPresetStore store(sodrinConfig(), file);
    ASSERT_EQ(store.size(), 2 * kEach);
    for (const char* who : {"A", "B"})
        for (int i = 0; i < kEach; ++i)
        {
            const auto at = store.indexOf(juce::String(who) + " " + juce::String(i));
            ASSERT_GE(at, 0) << who << " " << i;
            EXPECT_FLOAT_EQ(static_cast<float>(store.presets()[static_cast<std::size_t>(at)].values[0]),
                            0.001f * static_cast<float>(i));
        }
}

TEST(UserPresetStore, AMigrationThatWouldPassTheReadCapKeepsTheOlderFileAndShowsItsPresets)
{
    // The older file is copied whole, and halving writes each mix with all its digits: a file just under the
    // cap grows past it.
    const auto older = freshFile();
    older.getParentDirectory().createDirectory();
    constexpr int kPresets = 10000;
    std::string body = "<SodrinUserPresets>";
    for (int i = 0; i < kPresets; ++i)
        body += "<preset name=\"p" + std::to_string(i) + "\" mix=\"0.3\"/>";
    const auto closing = std::string("<pad note=\"\"/></SodrinUserPresets>");
    const auto padding = tolvane::kOutsideXmlFileCap - 64 * 1024 - body.size() - closing.size();
    body += "<pad note=\"" + std::string(padding, 'x') + "\"/></SodrinUserPresets>";
    ASSERT_LT(body.size(), tolvane::kOutsideXmlFileCap);
    ASSERT_TRUE(older.replaceWithText(juce::String::fromUTF8(body.data(), static_cast<int>(body.size()))));

    auto config = sodrinConfig();
    config.v2From = tolvane::pedal::migrations::MixLaw{};
    {
        UserPresetStore store(config, older);
        EXPECT_TRUE(store.migrationRefused());
        EXPECT_FALSE(store.file().exists()) << "no v2 file the reader would refuse";
        ASSERT_EQ(store.size(), kPresets) << "the older presets still show, on the present law";
        EXPECT_FLOAT_EQ(static_cast<float>(store.presets()[0].values[7]), 0.15f);
        store.reload();
        EXPECT_EQ(store.size(), kPresets);

        // The presets alone fit: the first save makes the v2 file of all of them.
        store.store(preset("New", 0.5f));
        EXPECT_FALSE(store.lastWriteFailed());
    }
    EXPECT_EQ(older.getSize(), static_cast<juce::int64>(body.size())) << "the older file as it was";
    UserPresetStore again(config, older);
    EXPECT_FALSE(again.migrationRefused());
    ASSERT_EQ(again.size(), kPresets + 1);
    EXPECT_FLOAT_EQ(static_cast<float>(again.presets()[0].values[7]), 0.15f);
}

TEST(UserPresetStore, AWriteThatWouldPassTheReadCapIsRefusedAndTheFileKept)
{
    const auto file = freshFile();
    file.getParentDirectory().createDirectory();
    const juce::String longName = juce::String::repeatedString("n", 1 << 20);
    juce::String body = "<SodrinUserPresets>";
    for (int i = 0; i < 15; ++i)
        body << "<preset name=\"" << longName << i << "\"/>";
    body << "</SodrinUserPresets>";
    ASSERT_TRUE(file.replaceWithText(body));

    UserPresetStore store(sodrinConfig(), file);
    ASSERT_EQ(store.size(), 15);
    store.store(preset(longName, 0.5f));
    EXPECT_TRUE(store.lastWriteFailed());
    EXPECT_TRUE(store.lastWriteTooLarge());
    EXPECT_EQ(text(file), body);
    UserPresetStore reread(sodrinConfig(), file);
    EXPECT_EQ(reread.size(), 15);
}
