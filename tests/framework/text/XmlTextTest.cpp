#include "framework/text/XmlText.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

TEST(XmlText, OnlyTextJucesParserGetsThroughSafelyPasses)
{
    const std::pair<std::string, bool> cases[] = {
        {R"(<?xml version="1.0" encoding="UTF-8"?> <PARAMS a="1"><PARAM id="x" value="0.5"/></PARAMS>)", true},
        {"<!-- made by hand --><?pi before the root?>\n<a>text</a>", true},
        {"", true},
        {"<a><?" "?>t</a>", false},   // JUCE's parser never returns from this
        {"<a> <?p?> t</a>", false},
        {"<a><b/><?p?></a>", false},
        {"<-a><?x?>t</-a>", false},   // JUCE's names may start with '-' or follow a gap
        {"< a><?x?>t</a>", false},
        {"<a>caf\xC3</a>", false},    // not UTF-8
        {std::string(65, '[') , true}, // not XML nesting: brackets are text
        {[] { std::string s; for (int i = 0; i < 65; ++i) s += "<a>"; return s; }(), false},
        {[] { std::string s; for (int i = 0; i < 64; ++i) s += "<a>"; return s; }(), true},
        {R"(<a b="&#x41;&#65;&amp;c">&#x10FFFF;</a>)", true}, // whole character references
        {R"(<a b="o&#x*n"/>)", false},  // JUCE steps past a broken one and reads beyond the text
        {"<a>&#x</a>", false},
        {"<a>&#123456789012345;</a>", false},
        {"<a>&#;</a>", false},
        {"<a>&#x123456789;</a>", false},
    };
    for (const auto& [text, parsable] : cases)
        EXPECT_EQ(tolvane::xmlTextParsable(text), parsable) << text;
}

} // namespace
