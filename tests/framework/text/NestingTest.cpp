#include "framework/text/Nesting.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

struct Case
{
    const char* text;
    int depth;
};

TEST(Nesting, jsonCountsArraysAndObjectsButNotStrings)
{
    const Case cases[] = {
        { "", 0 },
        { "42", 0 },
        { "{}", 1 },
        { R"({"a": [1, {"b": "[[[{{{"}]})", 3 },
        { R"(["\"[[", [[]]])", 3 },
        { "]]]]{", 1 }, // stray closers never go below zero
    };
    for (const auto& c : cases)
        EXPECT_EQ(tolvane::jsonNesting(c.text, 100), c.depth) << c.text;
}

TEST(Nesting, xmlCountsElementsAndSkipsWhatIsNotAnElement)
{
    const Case cases[] = {
        { "", 0 },
        { "<a/>", 1 },
        { "<?xml version=\"1.0\"?><a><b/></a>", 2 },
        { "<a><b><c x=\"1\"/></b></a>", 3 },
        { "<a x='>' y=\"<b>\"><b/></a>", 2 },                  // '>' and '<' inside attribute values
        { "<a><!-- <b><c><d> --><![CDATA[<b><c>]]></a>", 1 }, // comments and CDATA
        { "<!DOCTYPE a><a></a><b><c/></b>", 2 },
        { "<a><b></b><b></b></a>", 2 }, // siblings do not add up
    };
    for (const auto& c : cases)
        EXPECT_EQ(tolvane::xmlNesting(c.text, 100), c.depth) << c.text;
}

TEST(Nesting, hostileDepthsStopEarlyAndAreRefused)
{
    const std::string deepJson = "{\"products\":" + std::string(150000, '[');
    EXPECT_EQ(tolvane::jsonNesting(deepJson, 64), 65);
    EXPECT_FALSE(tolvane::jsonNestingWithin(deepJson));

    std::string deepXml;
    for (int i = 0; i < 200000; ++i)
        deepXml += "<p>";
    EXPECT_EQ(tolvane::xmlNesting(deepXml, 64), 65);
    EXPECT_FALSE(tolvane::xmlNestingWithin(deepXml));

    std::string atLimit;
    for (int i = 0; i < 64; ++i)
        atLimit += "<p>";
    for (int i = 0; i < 64; ++i)
        atLimit += "</p>";
    EXPECT_TRUE(tolvane::xmlNestingWithin(atLimit));
    EXPECT_TRUE(tolvane::jsonNestingWithin(std::string(128, '['), tolvane::kModelFileNesting));
    EXPECT_FALSE(tolvane::jsonNestingWithin(std::string(129, '['), tolvane::kModelFileNesting));
}

} // namespace
