#include "framework/platform/SettingsFile.h"

#include "framework/platform/SafeXml.h"

#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <juce_data_structures/juce_data_structures.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace
{
namespace fs = std::filesystem;

juce::File fileIn(const fs::path& folder, const char* name)
{
    return juce::File(juce::String((folder / name).string()));
}

juce::Array<juce::File> brokenBeside(const juce::File& file)
{
    return file.getParentDirectory().findChildFiles(juce::File::findFilesAndDirectories, false,
                                                    file.getFileName() + ".broken-*");
}

TEST(SettingsFile, ValuesRoundTripInJucesLayout)
{
    const auto file = fileIn(tolvane::test::temporaryFolder(), "Sodrin.settings");
    {
        auto settings = tolvane::SettingsFile::open(file);
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(settings->getFile(), file);
        EXPECT_TRUE(settings->getAllProperties().size() == 0);
        settings->setValue("shouldMuteInput", false);
        settings->setValue("filterState", "3.gI1X");
        juce::XmlElement setup("DEVICESETUP");
        setup.setAttribute("deviceType", "JACK");
        settings->setValue("audioSetup", &setup);
        settings->setValue("text", "<not xml & \"quoted\"");
        ASSERT_TRUE(settings->saveIfNeeded());
    }

    auto again = tolvane::SettingsFile::open(file);
    EXPECT_FALSE(again->getBoolValue("shouldMuteInput", true));
    EXPECT_EQ(again->getValue("filterState"), "3.gI1X");
    EXPECT_EQ(again->getValue("text"), "<not xml & \"quoted\"");
    const auto setup = again->getXmlValue("audioSetup");
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->getStringAttribute("deviceType"), "JACK");

    // JUCE's own reader takes the file as its own, and ours takes one JUCE wrote.
    juce::PropertiesFile::Options options;
    juce::PropertiesFile juces(file, options);
    EXPECT_EQ(juces.getValue("filterState"), "3.gI1X");
    ASSERT_NE(juces.getXmlValue("audioSetup"), nullptr);
    const auto written = fileIn(tolvane::test::temporaryFolder(), "Written.settings");
    {
        juce::PropertiesFile byJuce(written, options);
        byJuce.setValue("windowX", 42);
        byJuce.setValue("audioSetup", setup.get());
        ASSERT_TRUE(byJuce.save());
    }
    auto read = tolvane::SettingsFile::open(written);
    EXPECT_EQ(read->getIntValue("windowX"), 42);
    ASSERT_NE(read->getXmlValue("audioSetup"), nullptr);
    EXPECT_TRUE(brokenBeside(written).isEmpty());
}

// A value holding XML is kept as one line of text. JUCE's single-line writer reads a null pointer when an element
// that follows text holds elements or two attributes; such a value in a crafted file is read, not a crash.
TEST(SettingsFile, ValuesHoldingXmlAreKeptAsJucesOneLineText)
{
    // Trees JUCE's writer can write: ours writes them to the byte.
    juce::XmlElement setup("DEVICESETUP");
    setup.setAttribute("deviceType", "JACK");
    setup.setAttribute("name", juce::String::fromUTF8("caf\xc3\xa9 <&> \"q\" 'a'\n\t\x01"));
    auto* child = setup.createNewChildElement("MIDIINPUT");
    child->addTextElement(juce::String::fromUTF8("line one\nline two & <three> \xe2\x82\xac"));
    child->createNewChildElement("LEAF")->setAttribute("one", 1);
    setup.createNewChildElement("EMPTY");
    const auto juces = setup.toString(juce::XmlElement::TextFormat().singleLine().withoutHeader());
    EXPECT_EQ(tolvane::singleLineXml(setup), juces);

    // One JUCE's writer cannot: read through the settings file, it comes back as the tree it was.
    const auto file = fileIn(tolvane::test::temporaryFolder(), "Mixed.settings");
    const char* mixed = "<VALUE name=\"k\"><a>t<b c=\"1\" d=\"2\"><e/></b></a></VALUE>";
    {
        std::ofstream out(file.getFullPathName().toStdString());
        out << "<PROPERTIES>" << mixed << "</PROPERTIES>";
    }
    auto settings = tolvane::SettingsFile::open(file);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->getValue("k"), "<a>t<b c=\"1\" d=\"2\"><e/></b></a>");
}

TEST(SettingsFile, WhatCannotBeReadIsSetAsideAtOnce)
{
    std::string deep = "<PROPERTIES>";
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";
    struct Case
    {
        const char* what;
        std::function<void(const fs::path&)> make;
    };
    const auto text = [](std::string content)
    { return [content](const fs::path& path) { std::ofstream(path, std::ios::binary) << content; }; };
    const Case cases[] = {
        {"a named pipe", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"a folder", [](const fs::path& path) { fs::create_directory(path); }},
        {"200,000 levels deep", text(deep)},
        {"not XML", text("shouldMuteInput=0")},
        {"another root", text("<PARAMS><VALUE name=\"a\" val=\"1\"/></PARAMS>")},
        {"larger than any settings file",
         [text](const fs::path& path)
         {
             text("<PROPERTIES/>")(path);
             fs::resize_file(path, static_cast<std::uintmax_t>(tolvane::SettingsFile::kMaxBytes) + 1);
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto folder = tolvane::test::temporaryFolder();
        const auto file = fileIn(folder, "Quorrel.settings");
        c.make(folder / "Quorrel.settings");

        auto settings = tolvane::SettingsFile::open(file);
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(settings->getAllProperties().size(), 0);
        EXPECT_EQ(brokenBeside(file).size(), 1);

        // The fresh file takes its place.
        settings->setValue("windowX", 7);
        ASSERT_TRUE(settings->saveIfNeeded());
        EXPECT_EQ(tolvane::SettingsFile::open(file)->getIntValue("windowX"), 7);
        EXPECT_EQ(brokenBeside(file).size(), 1);
    }
}

// The wrapper sizes its state block from the text's prefix and parses its device set-up with JUCE's recursive
// parser: a file whose values would make either go wrong is set aside before the wrapper sees them.
TEST(SettingsFile, WrapperValuesThatDoNotHoldSetTheFileAside)
{
    std::string deepSetup;
    for (int i = 0; i < 200000; ++i)
        deepSetup += "&lt;a&gt;";
    const std::pair<const char*, std::string> cases[] = {
        {"a negative state size", R"(<VALUE name="filterState" val="-1.AAAA"/>)"},
        {"a state size of 2^32 - 1", R"(<VALUE name="filterState" val="4294967295.AAAA"/>)"},
        {"a state size of 2^31", R"(<VALUE name="filterState" val="2147483648.AAAA"/>)"},
        {"a state over the cap", "<VALUE name=\"filterState\" val=\"" +
                                     std::to_string(tolvane::SettingsFile::kMaxStateBytes + 1) + ".AAAA\"/>"},
        {"a state shorter than its size", R"(<VALUE name="filterState" val="4.AAA"/>)"},
        {"a state with a character JUCE never writes", R"(<VALUE name="filterState" val="3.gI=X"/>)"},
        {"a state without its size", R"(<VALUE name="filterState" val="gI1X"/>)"},
        {"a device set-up 200,000 deep", "<VALUE name=\"audioSetup\" val=\"" + deepSetup + "\"/>"},
        {"a device set-up that is not XML", R"(<VALUE name="audioSetup" val="&lt;DEVICESETUP"/>)"},
    };
    for (const auto& [what, value] : cases)
    {
        SCOPED_TRACE(what);
        const auto file = fileIn(tolvane::test::temporaryFolder(), "Sodrin.settings");
        std::ofstream(file.getFullPathName().toStdString())
            << R"(<PROPERTIES><VALUE name="windowX" val="5"/>)" << value << "</PROPERTIES>";

        auto settings = tolvane::SettingsFile::open(file);
        EXPECT_EQ(settings->getAllProperties().size(), 0);
        EXPECT_EQ(brokenBeside(file).size(), 1);
        EXPECT_EQ(settings->getFile(), file);
    }

    // What the wrapper writes when no device was ever chosen, and with the state JUCE encodes, is kept.
    {
        const auto file = fileIn(tolvane::test::temporaryFolder(), "Stennor.settings");
        std::ofstream(file.getFullPathName().toStdString())
            << R"(<PROPERTIES><VALUE name="audioSetup" val=""/><VALUE name="filterState" val="3.gI1X"/></PROPERTIES>)";
        auto settings = tolvane::SettingsFile::open(file);
        EXPECT_TRUE(brokenBeside(file).isEmpty());
        EXPECT_EQ(settings->getValue("filterState"), "3.gI1X");
        EXPECT_EQ(settings->getXmlValue("audioSetup"), nullptr);
    }

    // A set-up kept as text that the door reads reaches JUCE as its writer writes the tree.
    const auto file = fileIn(tolvane::test::temporaryFolder(), "Vantrel.settings");
    std::ofstream(file.getFullPathName().toStdString())
        << R"(<PROPERTIES><VALUE name="audioSetup" val="  &lt;DEVICESETUP deviceType='JACK'&gt;&lt;!-- c --&gt;)"
        << R"(&lt;MIDIINPUT name='m'/&gt;&lt;/DEVICESETUP&gt;"/></PROPERTIES>)";
    auto settings = tolvane::SettingsFile::open(file);
    EXPECT_TRUE(brokenBeside(file).isEmpty());
    EXPECT_EQ(settings->getValue("audioSetup"), R"(<DEVICESETUP deviceType="JACK"><MIDIINPUT name="m"/></DEVICESETUP>)");
}

// The state text decodes to the bytes JUCE's own decoder gives, at every length that ends a character differently.
TEST(SettingsFile, StateTextDecodesAsJuceEncodesIt)
{
    juce::Random random(7);
    for (const int size : {0, 1, 2, 3, 4, 5, 6, 7, 100, 4099})
    {
        SCOPED_TRACE(size);
        juce::MemoryBlock block(static_cast<std::size_t>(size));
        random.fillBitsRandomly(block.getData(), block.getSize());
        const auto text = block.toBase64Encoding();
        const auto decoded = tolvane::decodeBase64Block(text.toStdString(), tolvane::SettingsFile::kMaxStateBytes);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, block);
        if (size > 0)
        {
            EXPECT_FALSE(tolvane::decodeBase64Block(text.toStdString(), block.getSize() - 1));
        }
    }
    EXPECT_TRUE(tolvane::decodeBase64Block("", 0).has_value());
}

TEST(SettingsFile, ChangesAreWrittenOnceTheyStop)
{
    const auto file = fileIn(tolvane::test::temporaryFolder(), "Vantrel.settings");
    auto settings = tolvane::SettingsFile::open(file);
    settings->setValue("windowX", 1);
    settings->setValue("windowY", 2);
    EXPECT_FALSE(file.existsAsFile()); // not yet: one write for a burst of changes
    juce::MessageManager::getInstance()->runDispatchLoopUntil(tolvane::SettingsFile::kSaveDelayMs + 500);
    ASSERT_TRUE(file.existsAsFile());
    EXPECT_EQ(tolvane::SettingsFile::open(file)->getIntValue("windowY"), 2);

    // And whatever is left is written when the settings close.
    settings->setValue("windowX", 3);
    settings = nullptr;
    EXPECT_EQ(tolvane::SettingsFile::open(file)->getIntValue("windowX"), 3);
}

} // namespace
