#include "amp/processor/PresetStore.h"

#include "tests/amp/library/LibraryFixtures.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <thread>

namespace
{
using vantrel::PresetStore;

/** A small session tree as the processor saves it: parameters plus session properties. */
juce::ValueTree sessionTree(float bass, bool engaged = true)
{
    juce::ValueTree tree("PARAMS");
    auto param = [&](const char* id, double value)
    {
        juce::ValueTree child("PARAM");
        child.setProperty("id", id, nullptr);
        child.setProperty("value", value, nullptr);
        tree.appendChild(child, nullptr);
    };
    param("input", 0.5);
    param("engaged", engaged ? 1.0 : 0.0);
    param("bass", bass);
    param("split", 1.0);
    tree.setProperty("ampPath", "/models/Plexi.nam", nullptr);
    tree.setProperty("ampName", "Plexi", nullptr);
    tree.setProperty("preset", "Old name", nullptr);
    return tree;
}

/** A presets file whose one preset nests `depth` elements deep: well formed, but far deeper than ours ever are. */
juce::String deepPresets(int depth)
{
    return "<VantrelUserPresets version=\"1\"><preset name=\"Deep\">" + juce::String::repeatedString("<a>", depth) +
           juce::String::repeatedString("</a>", depth) + "</preset></VantrelUserPresets>";
}

class PresetStoreTest : public ::testing::Test
{
protected:
    juce::File folder{juce::String(tolvane::test::temporaryFolder().string())};
    juce::File presetsFile = folder.getChildFile("Presets.xml");
    PresetStore store{presetsFile};

    std::vector<juce::String> namesOnDisk() const
    {
        PresetStore reader(presetsFile);
        reader.reload();
        std::vector<juce::String> names;
        for (const auto& preset : reader.presets)
            names.push_back(preset.name);
        return names;
    }
};

TEST(PresetStoreNames, CleanName)
{
    const juce::String sixty = juce::String::repeatedString("abcdef", 10);
    // 39 letters, a space, then more: the cut lands after the space, which goes too.
    const juce::String spaceAtCut = juce::String::repeatedString("x", 39) + "  tail";
    const juce::String umlauts = juce::String::repeatedString(juce::String::fromUTF8("\xc3\xbc"), 50);

    const struct
    {
        juce::String input, expected;
    } cases[] = {
        {"Crunch", "Crunch"},
        {"   ", ""},
        {"  Lead tone \t", "Lead tone"},
        {"Two\r\nlines", "Two  lines"},
        {"Tab\tbetween", "Tab between"},
        {"\n\nStart", "Start"},
        {sixty, sixty.substring(0, 40)},
        {spaceAtCut, juce::String::repeatedString("x", 39)},
        {umlauts, juce::String::repeatedString(juce::String::fromUTF8("\xc3\xbc"), 40)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PresetStore::cleanName(c.input), c.expected) << c.input;
}

// Session properties compare as text, one direction at a time; the preset name and the children are left out.
TEST(PresetStates, StatesMatchComparesPropertiesAsText)
{
    juce::ValueTree a("PARAMS"), b("PARAMS");
    a.setProperty("ampPath", "/m/a.nam", nullptr);
    a.setProperty("ampKnobs", "drive=0.5", nullptr);
    a.setProperty("preset", "Mine", nullptr);
    b.setProperty("ampPath", "/m/a.nam", nullptr);
    b.setProperty("ampKnobs", "drive=0.5", nullptr);
    b.setProperty("cabPath", "", nullptr);
    b.appendChild(juce::ValueTree("PARAM"), nullptr);
    EXPECT_TRUE(vantrel::statesMatch(a, b));
    EXPECT_TRUE(vantrel::statesMatch(b, a)) << "an empty property equals a missing one";

    b.setProperty("cabPath", "/m/c.wav", nullptr);
    EXPECT_TRUE(vantrel::statesMatch(a, b));
    EXPECT_FALSE(vantrel::statesMatch(b, a));

    a.setProperty("cabPath", "/m/c.wav", nullptr);
    a.setProperty("ampKnobs", "drive=0.6", nullptr);
    EXPECT_FALSE(vantrel::statesMatch(a, b));

    // A number and its text are the same property value.
    a.setProperty("ampKnobs", 2.5, nullptr);
    b.setProperty("ampKnobs", "2.5", nullptr);
    EXPECT_TRUE(vantrel::statesMatch(a, b));
}

TEST_F(PresetStoreTest, FileFormat)
{
    // A stale temporary from an interrupted write, longer than the new file, must not leak into it.
    const auto stale = presetsFile.getSiblingFile(".Presets.xml.tmp-000000000000");
    stale.replaceWithText(juce::String::repeatedString("stale ", 500));

    juce::ValueTree small("PARAMS");
    juce::ValueTree param("PARAM");
    param.setProperty("id", "bass", nullptr);
    param.setProperty("value", 2.5, nullptr);
    small.appendChild(param, nullptr);
    small.setProperty("ampName", "Plexi & Co, the long evening capture at the hall", nullptr);
    small.setProperty("ampPath", "/models/Plexi.nam", nullptr);

    ASSERT_EQ(store.save("Clean", small), "Clean");
    ASSERT_EQ(store.save("Lead", small), "Lead");
    ASSERT_EQ(store.presets.size(), 2u);
    store.presets[1].state = {}; // a preset without a state writes no child element
    ASSERT_TRUE(store.write());

    const juce::String expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                  "\r\n"
                                  "<VantrelUserPresets version=\"1\">\r\n"
                                  "  <preset name=\"Clean\">\r\n"
                                  "    <PARAMS ampName=\"Plexi &amp; Co, the long evening capture at the hall\"\r\n"
                                  "            ampPath=\"/models/Plexi.nam\">\r\n"
                                  "      <PARAM id=\"bass\" value=\"2.5\"/>\r\n"
                                  "    </PARAMS>\r\n"
                                  "  </preset>\r\n"
                                  "  <preset name=\"Lead\"/>\r\n"
                                  "</VantrelUserPresets>\r\n";
    EXPECT_EQ(presetsFile.loadFileAsString(), expected);
    EXPECT_EQ(folder.findChildFiles(juce::File::findFiles, false, ".Presets.xml.tmp-*"), juce::Array<juce::File>{stale})
        << "no temporary file of ours is left behind";

    // Read back: the state-less preset is dropped, the other comes back whole.
    store.reload();
    ASSERT_EQ(store.presets.size(), 1u);
    EXPECT_EQ(store.presets[0].name, "Clean");
    EXPECT_EQ(store.presets[0].state.toXmlString(), small.toXmlString());
}

TEST_F(PresetStoreTest, SaveCleansNameAndState)
{
    EXPECT_EQ(store.save("   ", sessionTree(1.0f)), "Untitled");
    EXPECT_EQ(store.save("Verse\r\nlead", sessionTree(1.0f)), "Verse  lead");
    EXPECT_EQ(store.save(juce::String::repeatedString("n", 60), sessionTree(1.0f)), juce::String::repeatedString("n", 40));
    EXPECT_EQ(namesOnDisk(), (std::vector<juce::String>{"Untitled", "Verse  lead", juce::String::repeatedString("n", 40)}));

    // The amp switch, the track split and the preset name never travel with a preset; the rest does.
    store.reload();
    const auto& saved = store.find("Untitled")->state;
    EXPECT_FALSE(saved.hasProperty("preset"));
    EXPECT_EQ(saved["ampName"].toString(), "Plexi");
    ASSERT_EQ(saved.getNumChildren(), 2);
    EXPECT_EQ(saved.getChild(0)["id"].toString(), "input");
    EXPECT_EQ(saved.getChild(1)["id"].toString(), "bass");
    EXPECT_EQ(store.find("untitled"), nullptr); // names compare exactly
}

TEST_F(PresetStoreTest, SavingAgainReplacesInPlace)
{
    store.save("A", sessionTree(1.0f));
    store.save("B", sessionTree(2.0f));
    store.save("C", sessionTree(3.0f));
    ASSERT_EQ(store.save("B", sessionTree(-4.0f)), "B");

    EXPECT_EQ(namesOnDisk(), (std::vector<juce::String>{"A", "B", "C"}));
    store.reload();
    EXPECT_EQ(store.find("B")->state.getChild(1)["value"].toString(), "-4.0");
}

TEST_F(PresetStoreTest, SaveKeepsPresetsWrittenByAnotherInstance)
{
    PresetStore other(presetsFile);
    store.save("Mine", sessionTree(1.0f));
    other.save("Theirs", sessionTree(2.0f)); // `other` never read "Mine" before, but reloads first
    store.save("Mine too", sessionTree(3.0f));
    EXPECT_EQ(namesOnDisk(), (std::vector<juce::String>{"Mine", "Theirs", "Mine too"}));
}

TEST_F(PresetStoreTest, ReloadSkipsWhatItCannotUse)
{
    presetsFile.replaceWithText(R"(<?xml version="1.0" encoding="UTF-8"?>
<vantreluserpresets version="7">
  <PRESET name="  First  "><PARAMS a="1"/></PRESET>
  <preset name="First"><PARAMS a="2"/></preset>
  <preset name="No state"/>
  <preset><PARAMS a="3"/></preset>
  <preset name="   "><PARAMS a="4"/></preset>
  <other name="Not a preset"><PARAMS a="5"/></other>
  <preset name="Text first">some text<PARAMS a="6"/></preset>
</vantreluserpresets>)");
    store.reload();

    ASSERT_EQ(store.presets.size(), 2u);
    EXPECT_EQ(store.presets[0].name, "First");
    EXPECT_EQ(store.presets[0].state["a"].toString(), "1");
    EXPECT_EQ(store.presets[1].name, "Text first");
    EXPECT_EQ(store.presets[1].state["a"].toString(), "6");
}

TEST_F(PresetStoreTest, MissingForeignOrBrokenFilesGiveNoPresets)
{
    store.presets.push_back({"Stale", sessionTree(0.0f)});
    store.reload(); // no file
    EXPECT_TRUE(store.presets.empty());

    const juce::String foreign("<?xml version=\"1.0\"?><Other><preset name=\"x\"><P/></preset></Other>");
    for (const juce::String& text : {juce::String(), juce::String("<notclosed"), foreign, deepPresets(200000)})
    {
        presetsFile.replaceWithText(text);
        store.reload();
        EXPECT_TRUE(store.presets.empty()) << text.substring(0, 80);
    }

    presetsFile.deleteFile();
    presetsFile.createDirectory();
    store.reload();
    EXPECT_TRUE(store.presets.empty());
}

TEST_F(PresetStoreTest, UnreadableFileIsMovedAsideBeforeWriting)
{
    for (const juce::String& text : {juce::String("<VantrelUserPresets><preset name=\"Half"), juce::String("<Other/>"),
                                    deepPresets(200000)})
    {
        presetsFile.replaceWithText(text);
        ASSERT_EQ(store.save("Fresh", sessionTree(1.0f)), "Fresh") << text.substring(0, 80);

        const auto aside = folder.findChildFiles(juce::File::findFiles, false, "Presets.xml.broken-*");
        ASSERT_EQ(aside.size(), 1) << text.substring(0, 80);
        EXPECT_TRUE(aside[0].loadFileAsString() == text) << "the copy aside is the file as it was";
        EXPECT_EQ(namesOnDisk(), std::vector<juce::String>{"Fresh"});

        aside[0].deleteFile();
        presetsFile.deleteFile();
    }

    // A good file is never moved aside.
    store.save("Second", sessionTree(1.0f));
    store.save("Third", sessionTree(1.0f));
    EXPECT_TRUE(folder.findChildFiles(juce::File::findFiles, false, "Presets.xml.broken-*").isEmpty());
}

TEST_F(PresetStoreTest, FailedWritesLeaveTheFileWhole)
{
    ASSERT_EQ(store.save("Kept", sessionTree(1.0f)), "Kept");
    const auto before = presetsFile.loadFileAsString();

    // The new file cannot be written whole (a file size limit stops it part way).
    {
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit previous{};
        ::getrlimit(RLIMIT_FSIZE, &previous);
        rlimit small = previous;
        small.rlim_cur = 64;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const auto saved = store.save("Lost", sessionTree(2.0f));
        ::setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
        EXPECT_EQ(saved, "");
    }
    EXPECT_EQ(presetsFile.loadFileAsString(), before);
    EXPECT_NE(store.find("Lost"), nullptr); // the list in memory keeps the change
    EXPECT_TRUE(folder.findChildFiles(juce::File::findFiles, false, ".Presets.xml.tmp-*").isEmpty())
        << "the partial copy is removed";

    // The folder cannot be created (a file is in its place).
    const auto blocker = folder.getChildFile("blocker");
    ASSERT_TRUE(blocker.replaceWithText("x"));
    PresetStore nowhere(blocker.getChildFile("Presets.xml"));
    EXPECT_EQ(nowhere.save("Any", sessionTree(1.0f)), "");
    EXPECT_FALSE(PresetStore().write());
}

TEST_F(PresetStoreTest, ANamedPipeInPlaceOfTheFileIsNeverWaitedOn)
{
    const auto pipe = std::filesystem::path(presetsFile.getFullPathName().toStdString());
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    juce::String saved;
    EXPECT_TRUE(vantrel::test::finishesWithoutWaitingOnPipes(
        [&]
        {
            store.reload();
            saved = store.save("Fresh", sessionTree(1.0f));
        },
        {pipe}));
    EXPECT_EQ(saved, "Fresh");
    EXPECT_EQ(namesOnDisk(), std::vector<juce::String>{"Fresh"});
}

TEST_F(PresetStoreTest, TwoProgramsSavingAtOnceKeepEveryPreset)
{
    // The amp program and the amp inside the board, each with a store of its own over the one file, save preset
    // after preset at the same time.
    constexpr int kRounds = 100;
    const auto writer = [this](const juce::String& prefix)
    {
        PresetStore own(presetsFile);
        for (int i = 0; i < kRounds; ++i)
            own.save(prefix + juce::String(i), sessionTree(static_cast<float>(i)));
    };
    std::thread first(writer, "Amp ");
    std::thread second(writer, "Board ");
    first.join();
    second.join();

    PresetStore reader(presetsFile);
    reader.reload();
    int found = 0;
    for (int i = 0; i < kRounds; ++i)
        for (const char* prefix : {"Amp ", "Board "})
            if (const auto* preset = reader.find(prefix + juce::String(i));
                preset != nullptr && static_cast<float>(preset->state.getChildWithProperty("id", "bass")["value"]) == i)
                ++found;
    EXPECT_EQ(found, 2 * kRounds) << "no preset of either program is lost";
    EXPECT_TRUE(folder.findChildFiles(juce::File::findFiles, false, "Presets.xml.broken-*").isEmpty())
        << "the file was never found broken";
    EXPECT_TRUE(folder.findChildFiles(juce::File::findFiles, false, "*.tmp*").isEmpty());
    std::cout << "two writers, " << kRounds << " saves each: " << found << " of " << 2 * kRounds
              << " presets kept, no broken copy\n";
}

TEST_F(PresetStoreTest, MissingFolderIsCreated)
{
    PresetStore deeper(folder.getChildFile("a/b/Presets.xml"));
    EXPECT_EQ(deeper.save("Deep", sessionTree(1.0f)), "Deep");
    EXPECT_TRUE(folder.getChildFile("a/b/Presets.xml").existsAsFile());
}

TEST_F(PresetStoreTest, DefaultFileLocation)
{
    const auto library = folder.getChildFile("Library/Captures");
    ::setenv("TOLVANE_VANTREL_LIBRARY", library.getFullPathName().toRawUTF8(), 1);
    ::setenv("TOLVANE_VANTREL_PRESETS", "", 1);
    EXPECT_EQ(PresetStore::defaultFile(), folder.getChildFile("Library/Presets.xml"));

    const auto elsewhere = folder.getChildFile("shared/Mine.xml");
    ::setenv("TOLVANE_VANTREL_PRESETS", elsewhere.getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ(PresetStore::defaultFile(), elsewhere);

    ::unsetenv("TOLVANE_VANTREL_PRESETS");
    ::unsetenv("TOLVANE_VANTREL_LIBRARY");
    EXPECT_EQ(PresetStore::defaultFile(),
              juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                  .getChildFile("Tolvane/Vantrel/Presets.xml"));
}
} // namespace
