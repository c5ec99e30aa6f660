#include "framework/platform/SafeXml.h"

#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

namespace
{

std::string repeated(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

TEST(SafeXml, OnlyWellFormedTextWithinTheDepthIsParsed)
{
    struct Case
    {
        std::string text;
        const char* root; // nullptr: refused
    };
    const Case cases[] = {
        {"<PARAMS a=\"1\"/>", "PARAMS"},
        {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><PARAMS/>", "PARAMS"}, // the text is UTF-8 whatever it says
        {"\xEF\xBB\xBF<PARAMS/>", "PARAMS"},                                      // UTF-8 byte order mark
        {std::string("<x/>\0<y>", 8), "x"},                                       // the text ends at a zero byte
        {std::string("\xFF\xFE<\0r\0/\0>\0", 10), "r"},                           // UTF-16 with its byte order mark
        {"<a><?x?>text</a>", "a"}, // an instruction inside the root (JUCE's parser never returned)
        {repeated("<a>", 64) + repeated("</a>", 64), "a"},
        {repeated("<a>", 65) + repeated("</a>", 65), nullptr},
        {repeated("<a>", 200000), nullptr},
        // A quote inside a tag, then depth: a nesting count of its own took the rest for an attribute value.
        {"<PRESETS><x'>" + repeated("<a>", 200000), nullptr},
        {"<PRESETS><x a='\"'>" + repeated("<a>", 200000), nullptr},
        {"<PRESETS><![CDATA[" + repeated("<a>", 200000) + "]]></PRESETS>", "PRESETS"}, // text, not depth
        {"<a>\xC3</a>", nullptr},                                                      // a sequence cut short
        {"<a b=\"o&#x*n\"/>", nullptr},                                                // a broken reference
        {"<a>&#0;</a>", nullptr},
        {"<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", nullptr}, // no document types
        {"<a b=\"1\" b=\"2\"/>", nullptr},
        {"<a>&nbsp;</a>", nullptr},
        {"<a><b></a>", nullptr},
        {"<a/><b/>", nullptr},
        {"", nullptr},
        {"not xml", nullptr},
    };
    for (const auto& c : cases)
    {
        const auto xml = tolvane::parseOutsideXml(c.text);
        if (c.root == nullptr)
            EXPECT_EQ(xml, nullptr) << c.text.substr(0, 60);
        else
        {
            ASSERT_NE(xml, nullptr) << c.text.substr(0, 60);
            EXPECT_EQ(xml->getTagName(), c.root);
        }
    }

    // A wide document keeps its order (and is built in one pass: appending each child walks JUCE's list).
    std::string wide = "<r>";
    for (int i = 0; i < 300000; ++i)
        wide += "<c i=\"" + std::to_string(i) + "\"/>";
    const auto read = tolvane::parseOutsideXml(wide + "text</r>");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getNumChildElements(), 300001);
    EXPECT_EQ(read->getChildElement(0)->getIntAttribute("i"), 0);
    EXPECT_EQ(read->getChildElement(299999)->getIntAttribute("i"), 299999);
    EXPECT_EQ(read->getChildElement(300000)->getText(), "text");

    std::string attributes = "<a";
    for (int i = 0; i < 1025; ++i)
        attributes += " k" + std::to_string(i) + "=\"\"";
    EXPECT_EQ(tolvane::parseOutsideXml(attributes + "/>"), nullptr);
}

/** Every character a juce::String may hold in a value: what JUCE's writer makes of it must read back. In text
    between tags (no file of ours keeps a value there) a carriage return is left out: JUCE writes it raw there,
    and XML reads a raw one as a line feed. */
juce::String everyKindOfCharacter(bool betweenTags = false)
{
    juce::String text;
    for (juce::juce_wchar c = 1; c < 0x80; ++c)
        if (!(betweenTags && c == '\r'))
            text += juce::String::charToString(c);
    for (const juce::juce_wchar c : {0xE9, 0x20AC, 0xF8FF, 0xFFFD, 0xFFFE, 0xFFFF, 0x1F3B8})
        text += juce::String::charToString(c);
    return text + "&#1; " + juce::String::charToString(0xF8FF) + "A <![CDATA[ ]]> -->";
}

TEST(SafeXml, WhatJucesWriterWritesReadsBackTheSame)
{
    juce::XmlElement root("VantrelUserPresets");
    root.setAttribute("name", everyKindOfCharacter());
    root.setAttribute("plain", "Gig");
    auto* preset = root.createNewChildElement("preset");
    preset->setAttribute("name", juce::String::charToString(0x1B) + "[31mred");
    preset->addTextElement(everyKindOfCharacter(true));
    preset->createNewChildElement("PARAM")->setAttribute("value", 0.25);
    auto* deepest = &root;
    for (int i = 0; i < 60; ++i)
        deepest = deepest->createNewChildElement("level");
    deepest->addTextElement("  spaced text  ");

    for (const auto& format : {juce::XmlElement::TextFormat(), juce::XmlElement::TextFormat().singleLine()})
    {
        const auto text = root.toString(format);
        const auto read = tolvane::parseOutsideXml(text.toStdString());
        ASSERT_NE(read, nullptr);
        EXPECT_TRUE(read->isEquivalentTo(&root, false));
        EXPECT_EQ(read->getStringAttribute("name"), everyKindOfCharacter());
        EXPECT_EQ(read->getChildByName("preset")->getAllSubText(), everyKindOfCharacter(true));
        // JUCE's own parser, given our own text, reads the same tree.
        EXPECT_TRUE(read->isEquivalentTo(juce::parseXML(text).get(), false));
    }

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(root, block);
    const auto state = tolvane::parseStateBlock(block.getData(), static_cast<int>(block.getSize()));
    ASSERT_NE(state, nullptr);
    // A state keeps no text between tags (a ValueTree cannot): the rest is all there.
    juce::XmlElement withoutText(root);
    tolvane::dropTextElements(withoutText);
    EXPECT_EQ(withoutText.getChildByName("preset")->getAllSubText(), "");
    EXPECT_TRUE(state->isEquivalentTo(&withoutText, false));
}

TEST(SafeXml, StateBlocksAreReadAsTheWrapperWritesThem)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(juce::XmlElement("PARAMS"), block);
    const auto xml = tolvane::parseStateBlock(block.getData(), static_cast<int>(block.getSize()));
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "PARAMS");

    // Too short, another magic, a length of 0: nothing.
    EXPECT_EQ(tolvane::parseStateBlock(block.getData(), 8), nullptr);
    juce::MemoryBlock other(block);
    static_cast<char*>(other.getData())[0] = 'X';
    EXPECT_EQ(tolvane::parseStateBlock(other.getData(), static_cast<int>(other.getSize())), nullptr);
    juce::MemoryBlock empty(block);
    std::memset(static_cast<char*>(empty.getData()) + 4, 0, 4);
    EXPECT_EQ(tolvane::parseStateBlock(empty.getData(), static_cast<int>(empty.getSize())), nullptr);
    EXPECT_EQ(tolvane::parseStateBlock(nullptr, 100), nullptr);
}

TEST(SafeXml, FilesAreReadOnlyWhenRegularAndWithinTheCap)
{
    const auto folder = tolvane::test::temporaryFolder();
    const auto plain = folder / "plain.xml";
    ASSERT_TRUE(juce::File(plain.string()).replaceWithText("<a/>"));
    EXPECT_NE(tolvane::parseOutsideXmlFile(plain), nullptr);
    EXPECT_EQ(tolvane::parseOutsideXmlFile(plain, tolvane::kOwnFormatNesting, 3), nullptr);

    const auto pipe = folder / "pipe.xml";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    auto read = std::async(std::launch::async, [&] { return tolvane::parseOutsideXmlFile(pipe) == nullptr; });
    ASSERT_EQ(read.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "waited on a named pipe";
    EXPECT_TRUE(read.get());
}

} // namespace
