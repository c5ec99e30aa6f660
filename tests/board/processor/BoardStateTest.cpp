// The board's state block (structure, the nested amp, the mix-law migration, bad blocks) and its settings file
// (tunings, writes counted on the folder, broken files kept aside).
#include "framework/platform/DoorPropertiesFile.h"
#include "tests/amp/processor/SlotFixtures.h"
#include "tests/board/processor/BoardHarness.h"

#include "tests/amp/processor/VantrelProcessorProbe.h"
#include "tuner/Tunings.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

using Probe = vantrel::VantrelProcessorProbe;

namespace
{
namespace fs = std::filesystem;
using board::BoardProcessor;
using board::test::setParam;

//======================================================================================================================
// Blocks

juce::MemoryBlock saved(juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

void restore(juce::AudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
}

std::unique_ptr<juce::XmlElement> xmlOf(const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary(block.getData(), static_cast<int>(block.getSize()));
}

juce::MemoryBlock blockOf(const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(xml, block);
    return block;
}

/** Every board parameter's plain value, by id. */
std::map<juce::String, float> values(BoardProcessor& b)
{
    std::map<juce::String, float> all;
    for (auto* parameter : b.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            all[ranged->getParameterID()] = ranged->convertFrom0to1(ranged->getValue());
    return all;
}

float ampValue(const BoardProcessor& b, const char* id)
{
    return b.amp->parameterTree().getRawParameterValue(id)->load();
}

void setAmp(BoardProcessor& b, const char* id, float value)
{
    auto* parameter = b.amp->parameterTree().getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

/** Moves every board parameter off its default (knobs, switches, chain, master) and pins two pedals. */
void disturb(BoardProcessor& b)
{
    int n = 0;
    for (auto* parameter : b.getParameters())
    {
        const float v = parameter->getValue();
        parameter->setValueNotifyingHost(std::fmod(v + 0.137f * static_cast<float>(++n % 5 + 1), 1.0f));
    }
    b.parameters.state.setProperty("pinned", "01000010", nullptr);
}

/** Boards whose amp reads model descriptions from a library of the test's own. */
class BoardState : public ::testing::Test
{
protected:
    fs::path folder = tolvane::test::temporaryFolder();
    fs::path libraryRoot = folder / "Captures";
    vantrel::test::ScopedVariable libraryVariable{"TOLVANE_VANTREL_LIBRARY", libraryRoot.string()};
    vantrel::test::ScopedVariable presetsVariable{"TOLVANE_VANTREL_PRESETS", (folder / "Presets.xml").string()};

    static std::unique_ptr<BoardProcessor> makeBoard()
    {
        return std::make_unique<BoardProcessor>(
            []
            {
                auto amp = std::make_unique<vantrel::test::SlotProcessor>(vantrel::VantrelProcessor::Edition::board);
                Probe::library(*amp) = vantrel::Library(amp->modelLibrary().root, &vantrel::test::readDescription);
                return std::unique_ptr<vantrel::VantrelProcessor>(std::move(amp));
            });
    }

    void writeLibrary(const std::string& name, const std::string& text) const
    {
        fs::create_directories(libraryRoot);
        std::ofstream(libraryRoot / name) << text;
    }
};

TEST_F(BoardState, AFreshBlockHoldsTheTreeThePinsTheMarkAndTheAmpsOwnBlockLast)
{
    auto b = makeBoard();
    const juce::MemoryBlock block = saved(*b);
    const auto xml = xmlOf(block);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "PARAMS");
    ASSERT_EQ(xml->getNumAttributes(), 2);
    EXPECT_EQ(xml->getAttributeName(0), "pinned");
    EXPECT_EQ(xml->getAttributeValue(0), "00000000");
    EXPECT_EQ(xml->getAttributeName(1), "mixLawV2");
    EXPECT_EQ(xml->getAttributeValue(1), "2");

    int params = 0;
    for (auto* child : xml->getChildWithTagNameIterator("PARAM"))
    {
        ++params;
        EXPECT_NE(b->parameters.getParameter(child->getStringAttribute("id")), nullptr);
    }
    EXPECT_EQ(params, 41);
    EXPECT_EQ(xml->getNumChildElements(), 42);

    const auto* amp = xml->getChildElement(41);
    ASSERT_EQ(amp->getTagName(), "VANTREL");
    ASSERT_EQ(amp->getNumAttributes(), 1);
    const juce::String text = amp->getStringAttribute("state");
    EXPECT_TRUE(text.matchesWildcard("*.*", false));
    EXPECT_FALSE(text.containsAnyOf("/=")) << "JUCE's own alphabet, not RFC 4648";
    juce::MemoryBlock decoded;
    ASSERT_TRUE(decoded.fromBase64Encoding(text));
    EXPECT_EQ(decoded, saved(*b->amp));
    EXPECT_EQ(text.upToFirstOccurrenceOf(".", false, false).getIntValue(), static_cast<int>(decoded.getSize()));

    // Saving changes nothing: a second block is the same bytes.
    EXPECT_EQ(saved(*b), block);
}

TEST_F(BoardState, WriteThenReadChangesNoParameterNoPinAndNoAmpSetting)
{
    writeLibrary("Plexi.nam", vantrel::test::kKnobAmp);
    auto b = makeBoard();
    disturb(*b);
    ASSERT_TRUE(b->amp->loadNamed("Plexi.nam", vantrel::AmpA));
    setAmp(*b, "bass", 4.5f);
    setAmp(*b, "engaged", 1.0f);
    const auto before = values(*b);
    const juce::MemoryBlock block = saved(*b);

    auto fresh = makeBoard();
    restore(*fresh, block);
    EXPECT_EQ(values(*fresh), before);
    EXPECT_EQ(fresh->parameters.state.getProperty("pinned").toString(), "01000010");
    EXPECT_TRUE(fresh->isPinned(1) && fresh->isPinned(6) && !fresh->isPinned(0));
    EXPECT_FLOAT_EQ(ampValue(*fresh, "bass"), 4.5f);
    EXPECT_EQ(ampValue(*fresh, "engaged"), 1.0f);
    EXPECT_EQ(fresh->amp->slotNames()[vantrel::AmpA], "Plexi.nam");
    EXPECT_EQ(saved(*fresh), block);

    // Restoring into the board that wrote it leaves it as it was.
    restore(*b, block);
    EXPECT_EQ(values(*b), before);
    EXPECT_EQ(saved(*b), block);
}

TEST(BoardStateRealAmp, WriteThenReadBringsBackTheRealAmpsModelAndSettings)
{
    TOLVANE_REQUIRE_TESTDATA();
    const auto model = tolvane::test::testdataDir() / "models" / "BossWN-nano.nam";
    ASSERT_TRUE(fs::exists(model));

    BoardProcessor b;
    ASSERT_TRUE(b.amp->load(juce::File(model.string()), vantrel::AmpA));
    setAmp(b, "treble", -3.0f);
    setParam(b, "fessa_k3", 0.42f);
    const juce::MemoryBlock block = saved(b);

    BoardProcessor fresh;
    restore(fresh, block);
    EXPECT_EQ(fresh.amp->slotPaths()[vantrel::AmpA], juce::File(model.string()).getFullPathName());
    EXPECT_TRUE(fresh.amp->slotHasModel(vantrel::AmpA));
    EXPECT_FLOAT_EQ(ampValue(fresh, "treble"), -3.0f);
    EXPECT_FLOAT_EQ(fresh.parameters.getRawParameterValue("fessa_k3")->load(), 0.42f);
}

TEST_F(BoardState, OldBlocksHaveTheReverbMixHalvedOnceAndNothingElseTouched)
{
    struct Case
    {
        const char* name;
        const char* mark;  // "mixLawV2" on the root, nullptr for none
        const char* value; // "value" of "fessa_k3", nullptr for none
        float expected;
    };
    const std::vector<Case> cases{
        {"before the change", nullptr, "0.3", 0.15f}, {"marked, any value", "1", "0.3", 0.3f},
        {"marked as now", "2", "0.3", 0.3f},          {"no value", nullptr, nullptr, 0.0f},
        {"not a number", nullptr, "loud", 0.0f},
    };
    auto source = makeBoard();
    disturb(*source);
    const auto original = xmlOf(saved(*source));

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto xml = std::make_unique<juce::XmlElement>(*original);
        xml->removeAttribute("mixLawV2");
        if (c.mark != nullptr)
            xml->setAttribute("mixLawV2", c.mark);
        auto* fessa = xml->getChildByAttribute("id", "fessa_k3");
        ASSERT_NE(fessa, nullptr);
        fessa->removeAttribute("value");
        if (c.value != nullptr)
            fessa->setAttribute("value", c.value);

        auto b = makeBoard();
        restore(*b, blockOf(*xml));
        auto expected = values(*source);
        expected["fessa_k3"] = c.expected;
        const auto got = values(*b);
        for (const auto& [id, value] : expected)
            EXPECT_NEAR(got.at(id), value, id == "fessa_k3" ? 0.00026f : 0.0f) << id;
        // The mark is on the live tree from now on: a second restore of the saved block halves nothing again.
        const juce::MemoryBlock again = saved(*b);
        EXPECT_EQ(xmlOf(again)->getStringAttribute("mixLawV2"), "2");
        restore(*b, again);
        EXPECT_NEAR(values(*b).at("fessa_k3"), c.expected, 0.00026f);
    }
}

TEST_F(BoardState, TheAmpsChildIsFoundInAnyLetterCaseAndNeverKeptInTheTree)
{
    auto source = makeBoard();
    setAmp(*source, "mid", -2.0f);
    setParam(*source, "master", -6.0f);
    auto xml = xmlOf(saved(*source));
    xml->getChildByName("VANTREL")->setTagName("vantrel");

    auto b = makeBoard();
    restore(*b, blockOf(*xml));
    EXPECT_FLOAT_EQ(ampValue(*b, "mid"), -2.0f);
    EXPECT_FLOAT_EQ(b->parameters.getRawParameterValue("master")->load(), -6.0f);
    for (const auto& child : b->parameters.state)
        EXPECT_FALSE(child.getType().toString().equalsIgnoreCase("VANTREL"));
    const auto again = xmlOf(saved(*b));
    EXPECT_EQ(again->getNumChildElements(), 42);
    EXPECT_EQ(again->getChildElement(41)->getTagName(), "VANTREL");
}

TEST_F(BoardState, ForeignAndBrokenBlocksChangeNeitherTheBoardNorTheAmp)
{
    auto source = makeBoard();
    disturb(*source);
    const auto good = xmlOf(saved(*source));

    const auto withRoot = [&good](const char* tag)
    {
        juce::XmlElement copy(*good);
        copy.setTagName(tag);
        return blockOf(copy);
    };
    juce::MemoryBlock header;
    header.append("VC2!\x04\0\0\0", 8);
    juce::MemoryBlock wrongMagic = blockOf(*good);
    static_cast<char*>(wrongMagic.getData())[0] = 'X';
    juce::MemoryBlock unparsable;
    {
        const std::string text = "<PARAMS pinned=\"11111111\"><PARAM id=\"master\" value=\"5\"";
        unparsable.append("VC2!", 4);
        const auto length = static_cast<juce::uint32>(text.size() + 1);
        unparsable.append(&length, 4);
        unparsable.append(text.data(), text.size());
        unparsable.append("", 1);
    }
    // Deep behind a quote inside a tag, where a nesting count of its own once took the rest for an attribute.
    std::string deepText = "<PARAMS><x'>";
    for (int i = 0; i < 200000; ++i)
        deepText += "<PARAMS>";
    juce::MemoryBlock deep;
    {
        deep.append("VC2!", 4);
        const auto length = static_cast<juce::uint32>(deepText.size() + 1);
        deep.append(&length, 4);
        deep.append(deepText.data(), deepText.size());
        deep.append("", 1);
    }
    auto other = makeBoard();
    setAmp(*other, "bass", -7.0f);
    const juce::MemoryBlock ampsOwn = saved(*other->amp);
    juce::XmlElement pedal("PARAMS");
    pedal.setAttribute("pinned", "11111111");
    pedal.createNewChildElement("PARAM")->setAttribute("id", "drive");

    const std::vector<std::pair<const char*, juce::MemoryBlock>> cases{
        {"empty", {}},
        {"eight bytes", header},
        {"wrong magic", wrongMagic},
        {"unparsable XML", unparsable},
        {"nested too deep", deep},
        {"Stennor's root", withRoot("STENNOR")},
        {"the amp's own block", ampsOwn},
        {"a pedal's block", blockOf(pedal)},
    };

    for (const auto& [name, block] : cases)
    {
        SCOPED_TRACE(name);
        auto b = makeBoard();
        setAmp(*b, "bass", 3.0f);
        b->parameters.state.setProperty("pinned", "00100000", nullptr);
        const auto before = values(*b);
        const juce::MemoryBlock boardBefore = saved(*b);
        restore(*b, block);
        EXPECT_EQ(values(*b), before);
        EXPECT_FLOAT_EQ(ampValue(*b, "bass"), 3.0f);
        EXPECT_EQ(saved(*b), boardBefore);
    }
    auto b = makeBoard();
    b->setStateInformation(nullptr, 0);
    b->setStateInformation(nullptr, 100);
}

TEST_F(BoardState, ABrokenAmpChildRestoresTheBoardOnly)
{
    auto source = makeBoard();
    disturb(*source);
    setAmp(*source, "bass", -7.0f);
    const auto good = xmlOf(saved(*source));
    const juce::String realAmp = good->getChildByName("VANTREL")->getStringAttribute("state");

    std::string deepText = "<PARAMS><x'>";
    for (int i = 0; i < 200000; ++i)
        deepText += "<PARAM>";
    juce::MemoryBlock deep;
    deep.append("VC2!", 4);
    const auto length = static_cast<juce::uint32>(deepText.size() + 1);
    deep.append(&length, 4);
    deep.append(deepText.data(), deepText.size());
    deep.append("", 1);
    juce::MemoryBlock garbage("not a state at all", 18);

    const std::vector<std::pair<const char*, std::optional<juce::String>>> cases{
        {"no state", std::nullopt},
        {"empty text", juce::String()},
        {"no count", "." + realAmp.fromFirstOccurrenceOf(".", false, false)},
        {"no dot", "12"},
        {"a sign", "-4.ABCDEF"},
        {"a huge count", "99999999.AAAA"},
        {"count and text disagree", "400." + realAmp.fromFirstOccurrenceOf(".", false, false)},
        {"RFC 4648 letters", realAmp.replaceCharacter('A', '/')},
        {"decodes to nothing", "0."},
        {"not a binary XML block", garbage.toBase64Encoding()},
        {"an amp tree nested too deep", deep.toBase64Encoding()},
    };
    for (const auto& [name, text] : cases)
    {
        SCOPED_TRACE(name);
        juce::XmlElement xml(*good);
        auto* amp = xml.getChildByName("VANTREL");
        amp->removeAttribute("state");
        if (text)
            amp->setAttribute("state", *text);

        auto b = makeBoard();
        setAmp(*b, "bass", 3.0f);
        const juce::MemoryBlock ampBefore = saved(*b->amp);
        restore(*b, blockOf(xml));
        EXPECT_EQ(values(*b), values(*source));
        EXPECT_EQ(b->parameters.state.getProperty("pinned").toString(), "01000010");
        EXPECT_FLOAT_EQ(ampValue(*b, "bass"), 3.0f);
        EXPECT_EQ(saved(*b->amp), ampBefore);
    }

    // The same block with the amp's real text does reach the amp.
    auto b = makeBoard();
    restore(*b, blockOf(*good));
    EXPECT_FLOAT_EQ(ampValue(*b, "bass"), -7.0f);
}

TEST_F(BoardState, AStateWithoutPinsOrAmpRestoresTheParametersAndReadsAsNothingPinned)
{
    auto source = makeBoard();
    disturb(*source);
    auto xml = xmlOf(saved(*source));
    xml->removeAttribute("pinned");
    xml->deleteAllChildElementsWithTagName("VANTREL");
    xml->getChildByAttribute("id", "master")->setAttribute("value", "inf");
    xml->getChildByAttribute("id", "pherrin_k1")->setAttribute("value", "nan");
    xml->createNewChildElement("PARAM")->setAttribute("id", "not_ours");

    auto b = makeBoard();
    b->parameters.state.setProperty("pinned", "11111111", nullptr);
    setAmp(*b, "bass", 3.0f);
    restore(*b, blockOf(*xml));
    auto expected = values(*source);
    expected["master"] = 0.0f;                              // the default
    expected["pherrin_k1"] = board::kPedals[0].defaults[0]; // the default
    const auto got = values(*b);
    for (const auto& [id, value] : expected)
        EXPECT_NEAR(got.at(id), value, 1.0e-5f) << id;
    for (int p = 0; p < 8; ++p)
        EXPECT_FALSE(b->isPinned(p)) << p;
    EXPECT_FLOAT_EQ(ampValue(*b, "bass"), 3.0f);
}

//======================================================================================================================
// The settings file

/** Counts the complete writes of one file in a folder: a rename onto its name (an atomic replacement) or the
    closing of the file after writing in place. */
class WriteCounter
{
public:
    WriteCounter(const fs::path& folderToWatch, std::string nameToCount) : name(std::move(nameToCount))
    {
        fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd >= 0)
            ::inotify_add_watch(fd, folderToWatch.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~WriteCounter()
    {
        if (fd >= 0)
            ::close(fd);
    }
    WriteCounter(const WriteCounter&) = delete;
    WriteCounter& operator=(const WriteCounter&) = delete;

    int writes()
    {
        alignas(inotify_event) char buffer[8192];
        for (;;)
        {
            const auto n = ::read(fd, buffer, sizeof(buffer));
            if (n <= 0)
                break;
            for (char* p = buffer; p < buffer + n;)
            {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                if (event->len > 0 && name == event->name)
                    ++count;
                p += sizeof(inotify_event) + event->len;
            }
        }
        return count;
    }

private:
    int fd = -1;
    int count = 0;
    std::string name;
};

/** The board's settings folder, emptied before and after each test (the binary shares one temporary home). */
class BoardSettings : public ::testing::Test
{
protected:
    juce::File folder = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                            .getChildFile("Tolvane")
                            .getChildFile("Quorrel");
    juce::File file = folder.getChildFile("board.settings");

    void SetUp() override { clear(); }
    void TearDown() override { clear(); }

    void clear() const
    {
        folder.getParentDirectory().setReadOnly(false, false);
        if (!folder.isDirectory())
            folder.deleteFile();
        folder.deleteRecursively();
        folder.createDirectory();
    }

    fs::path path() const { return file.getFullPathName().toStdString(); }

    /** The settings file as JUCE's properties reader sees it. */
    juce::String stored(const juce::String& key) const
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.doNotSave = true;
        return juce::PropertiesFile(file, options).getValue(key);
    }

    void store(const juce::String& key, const juce::String& value) const
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        juce::PropertiesFile properties(file, options);
        properties.setValue(key, value);
        properties.saveIfNeeded();
    }

    juce::Array<juce::File> brokenCopies() const
    {
        return folder.findChildFiles(juce::File::findFilesAndDirectories, false, "board.settings.broken-*");
    }
};

TEST_F(BoardSettings, ChoosingATuningWritesOnlyChangesAndOutOfRangeIndicesMeanDropD)
{
    BoardProcessor b;
    EXPECT_EQ(tolvane::DoorPropertiesFile::fileOf(*b.settings()), file);
    WriteCounter counter(folder.getFullPathName().toStdString(), "board.settings");
    b.setTunerTuning(2);
    b.setTunerTuning(2);
    EXPECT_EQ(counter.writes(), 1);
    EXPECT_EQ(stored("tunerTuning"), "dropD");

    const std::vector<std::pair<int, int>> cases{{0, 0}, {7, 2}, {1, 1}, {-1, 2}, {3, 2}, {0, 0}};
    int expectedWrites = 1;
    int last = 2;
    for (const auto& [index, chosen] : cases)
    {
        b.setTunerTuning(index);
        EXPECT_EQ(b.tunerTuning(), chosen) << index;
        EXPECT_EQ(stored("tunerTuning"), tolvane::tuner::kQuorrelTuningIds[static_cast<std::size_t>(chosen)]);
        expectedWrites += chosen != last ? 1 : 0;
        last = chosen;
        EXPECT_EQ(counter.writes(), expectedWrites) << index;
    }
}

TEST_F(BoardSettings, StartingWritesOnlyATuningOtherThanStandard)
{
    struct Case
    {
        const char* stored;
        int writes;
    };
    for (const Case& c : {Case{"std", 0}, Case{"down1", 1}, Case{"dropD", 1}, Case{nullptr, 0}})
    {
        SCOPED_TRACE(c.stored != nullptr ? c.stored : "no file");
        clear();
        if (c.stored != nullptr)
            store("tunerTuning", c.stored);
        WriteCounter counter(folder.getFullPathName().toStdString(), "board.settings");
        {
            BoardProcessor b;
            EXPECT_EQ(counter.writes(), c.writes);
        }
        EXPECT_EQ(counter.writes(), c.writes) << "nothing more when the board goes";
        if (c.stored != nullptr)
            EXPECT_EQ(stored("tunerTuning"), c.stored);
        else
            EXPECT_FALSE(file.exists());
    }
}

TEST_F(BoardSettings, HalfAStepDownGivesTheTrackerEFlatStandardFromTheHighestString)
{
    BoardProcessor b;
    b.setTunerTuning(1);
    const std::array<int, 6> notes{63, 58, 54, 49, 44, 39}; // Eb4 Bb3 Gb3 Db3 Ab2 Eb2
    for (std::size_t s = 0; s < notes.size(); ++s)
        EXPECT_EQ(b.tuner.strings[s].load(), notes[s]) << s;
    EXPECT_EQ(b.tuner.stringCount.load(), 6);
    EXPECT_EQ(b.tuner.mode.load(), 1);
    EXPECT_EQ(b.tuner.transpose.load(), 0);
}

TEST_F(BoardSettings, KeysAreCaseSensitiveAndWrittenAtOnceInJucesFormat)
{
    BoardProcessor b;
    b.saveSetting("tunerCoachSeen", true);
    EXPECT_TRUE(b.settings()->getBoolValue("tunerCoachSeen"));
    EXPECT_FALSE(b.settings()->containsKey("TUNERCOACHSEEN"));
    EXPECT_EQ(stored("tunerCoachSeen"), "1");

    const auto xml = juce::parseXML(file);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "PROPERTIES");
    EXPECT_EQ(xml->getChildByAttribute("name", "tunerCoachSeen")->getStringAttribute("val"), "1");
    // No temporary file is left behind.
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 1);
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, ".*"), 0);
}

TEST_F(BoardSettings, WhatIsNoSettingsFileIsKeptBesideTheNewOne)
{
    std::string deep;
    for (int i = 0; i < 200; ++i)
        deep += "<PROPERTIES>";
    struct Case
    {
        const char* name;
        std::function<void(const fs::path&)> make;
    };
    const std::vector<Case> cases{
        {"not XML", [](const fs::path& p) { std::ofstream(p) << "tunerTuning=down1"; }},
        {"cut short", [](const fs::path& p) { std::ofstream(p) << "<PROPERTIES><VALUE name=\"tunerTuning\""; }},
        {"another root", [](const fs::path& p) { std::ofstream(p) << "<SETTINGS/>"; }},
        {"empty", [](const fs::path& p) { std::ofstream{p}; }},
        {"nested too deep", [&deep](const fs::path& p) { std::ofstream(p) << deep; }},
        {"a named pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"a folder", [](const fs::path& p) { fs::create_directories(p / "inside"); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        clear();
        c.make(path());
        const auto kind = fs::symlink_status(path()).type();
        {
            BoardProcessor b; // a pipe would hang here if the board read it
            EXPECT_EQ(b.tunerTuning(), 0);
            b.setTunerTuning(1);
        }
        EXPECT_EQ(stored("tunerTuning"), "down1");
        const auto aside = brokenCopies();
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(fs::symlink_status(aside[0].getFullPathName().toStdString()).type(), kind);
    }
}

TEST_F(BoardSettings, AFolderThatCannotBeMadeKeepsValuesInMemory)
{
    folder.deleteRecursively();
    ASSERT_TRUE(folder.replaceWithText("a file where the folder belongs"));
    {
        BoardProcessor b;
        b.saveSetting("tunerCoachSeen", true);
        b.setTunerTuning(2);
        EXPECT_TRUE(b.settings()->getBoolValue("tunerCoachSeen"));
        EXPECT_EQ(b.settings()->getValue("tunerTuning"), "dropD");
        EXPECT_EQ(b.tunerTuning(), 2);
    }
    EXPECT_EQ(folder.loadFileAsString(), "a file where the folder belongs");

    // A folder that may not be written: the same, and nothing is left in it.
    clear();
    folder.deleteRecursively();
    ASSERT_TRUE(folder.getParentDirectory().setReadOnly(true, false));
    if (::geteuid() != 0)
    {
        BoardProcessor b;
        b.saveSetting("tunerCoachSeen", true);
        EXPECT_TRUE(b.settings()->getBoolValue("tunerCoachSeen"));
        EXPECT_FALSE(folder.exists());
    }
}

} // namespace
