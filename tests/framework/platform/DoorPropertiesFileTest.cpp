#include "framework/platform/DoorPropertiesFile.h"

#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <future>
#include <string>

namespace
{

juce::PropertiesFile::Options xmlOptions()
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1;
    return options;
}

juce::File freshFile()
{
    return juce::File(juce::String(tolvane::test::temporaryFolder().string())).getChildFile("Some.settings");
}

juce::Array<juce::File> asideOf(const juce::File& file)
{
    return file.getParentDirectory().findChildFiles(juce::File::findFiles, false, file.getFileName() + ".broken-*");
}

TEST(DoorPropertiesFile, ReadsAndWritesJucesLayout)
{
    const auto file = freshFile();
    juce::XmlElement device("DEVICESETUP");
    device.setAttribute("deviceType", "ALSA");
    device.setAttribute("audioOutputDeviceName", juce::String::fromUTF8("Caf\xC3\xA9 & \"out\""));
    {
        tolvane::DoorPropertiesFile settings(file, xmlOptions());
        settings.setValue("rippleStill", true);
        settings.setValue("audioSetup", &device);
        settings.setValue("text", "<not xml");
        EXPECT_FALSE(settings.needsToBeSaved()) << "every change is written at once";
        EXPECT_EQ(settings.getFile(), juce::File()) << "JUCE's base never touches the disk";
        EXPECT_EQ(tolvane::DoorPropertiesFile::fileOf(settings), file);
    }
    {
        // JUCE's own reader takes what we wrote...
        juce::PropertiesFile juces(file, xmlOptions());
        EXPECT_TRUE(juces.getBoolValue("rippleStill"));
        EXPECT_TRUE(juces.getXmlValue("audioSetup")->isEquivalentTo(&device, false));
        EXPECT_EQ(juces.getValue("text"), "<not xml");
        juces.setValue("written", "by JUCE");
        ASSERT_TRUE(juces.saveIfNeeded());
    }
    // ...and we read what JUCE wrote.
    tolvane::DoorPropertiesFile settings(file, xmlOptions());
    EXPECT_TRUE(settings.getBoolValue("rippleStill"));
    EXPECT_TRUE(settings.getXmlValue("audioSetup")->isEquivalentTo(&device, false));
    EXPECT_EQ(settings.getValue("text"), "<not xml");
    EXPECT_EQ(settings.getValue("written"), "by JUCE");
    EXPECT_TRUE(asideOf(file).isEmpty());
}

TEST(DoorPropertiesFile, WhatCannotBeReadIsSetAsideBeforeAnythingIsWritten)
{
    std::string deep = "<PROPERTIES><VALUE name=\"x\">";
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";
    const std::pair<const char*, std::string> cases[] = {
        {"deep", deep},
        {"quote then deep", "<PROPERTIES><x'>" + deep.substr(28)},
        {"not XML", "not xml at all"},
        {"another layout", "<SETTINGS/>"},
        {"empty", ""},
    };
    for (const auto& [what, text] : cases)
    {
        const auto file = freshFile();
        ASSERT_TRUE(file.replaceWithText(juce::String::fromUTF8(text.data(), static_cast<int>(text.size()))));
        {
            tolvane::DoorPropertiesFile settings(file, xmlOptions());
            EXPECT_EQ(settings.getAllProperties().size(), 0) << what;
            EXPECT_NE(settings.setAside(), juce::File()) << what;
            settings.setValue("key", 1);
        }
        const auto aside = asideOf(file);
        ASSERT_EQ(aside.size(), 1) << what;
        EXPECT_EQ(aside[0].getSize(), static_cast<juce::int64>(text.size())) << what;
        EXPECT_EQ(tolvane::DoorPropertiesFile(file, xmlOptions()).getIntValue("key"), 1) << what;
    }

    // A named pipe is never waited on; it is moved aside like a folder in the file's place.
    for (const bool pipe : {true, false})
    {
        const auto file = freshFile();
        if (pipe)
            ASSERT_EQ(::mkfifo(file.getFullPathName().toRawUTF8(), 0644), 0);
        else
            ASSERT_TRUE(file.createDirectory());
        auto opened =
            std::async(std::launch::async, [&] { return tolvane::DoorPropertiesFile(file, xmlOptions()).setAside(); });
        ASSERT_EQ(opened.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "waited on a named pipe";
        EXPECT_NE(opened.get(), juce::File());
        EXPECT_FALSE(file.exists());
    }
}

} // namespace
