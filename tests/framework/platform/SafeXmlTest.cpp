#include "framework/platform/SafeXml.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>

namespace
{

TEST(SafeXml, OnlyTextTheParserCanTakeIsParsed)
{
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    struct Case
    {
        std::string text;
        const char* root; // nullptr: refused
    };
    const Case cases[] = {
        {"<PARAMS a=\"1\"/>", "PARAMS"},
        {"\xEF\xBB\xBF<PARAMS/>", "PARAMS"},                // UTF-8 byte order mark
        {std::string("<x/>\0<y>", 8), "x"},                  // the text ends at a zero byte
        {std::string("\xFF\xFE<\0r\0/\0>\0", 10), "r"},      // UTF-16 with its byte order mark
        {"<a>\xC3</a>", nullptr},                            // a sequence cut short
        {"<a><?x?>text</a>", nullptr},                       // an instruction inside the root
        {deep, nullptr},                                     // far too deep
        {"", nullptr},
        {"not xml", nullptr},
    };
    for (const auto& c : cases)
    {
        const auto xml = tolvane::parseOutsideXml(c.text);
        if (c.root == nullptr)
            EXPECT_EQ(xml, nullptr) << c.text.substr(0, 40);
        else
        {
            ASSERT_NE(xml, nullptr) << c.text.substr(0, 40);
            EXPECT_EQ(xml->getTagName(), c.root);
        }
    }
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

} // namespace
