#include "framework/platform/SafeJson.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

TEST(SafeJson, OutsideJsonBecomesAVarWithoutJucesParser)
{
    juce::var parsed;
    ASSERT_TRUE(tolvane::parseOutsideJson(
        juce::String(R"({"i": 7, "big": 4294967296, "f": 1.5, "e": 1e3, "s": "caf\u00e9", "b": true, "n": null,)"
                     R"( "a": [1, [2, {"k": "v"}]], "o": {}})"),
        parsed));
    EXPECT_TRUE(parsed["i"].isInt());
    EXPECT_EQ(static_cast<int>(parsed["i"]), 7);
    EXPECT_TRUE(parsed["big"].isInt64());
    EXPECT_EQ(static_cast<juce::int64>(parsed["big"]), 4294967296LL);
    EXPECT_TRUE(parsed["f"].isDouble());
    EXPECT_TRUE(parsed["e"].isDouble());
    EXPECT_EQ(parsed["s"].toString(), juce::String::fromUTF8("caf\xC3\xA9"));
    EXPECT_TRUE(static_cast<bool>(parsed["b"]));
    EXPECT_TRUE(parsed["n"].isVoid());
    EXPECT_EQ(parsed["a"][1][1]["k"].toString(), "v");
    EXPECT_NE(parsed["o"].getDynamicObject(), nullptr);

    // What JUCE's writer writes reads back as it was.
    const auto written = juce::JSON::toString(parsed);
    juce::var again;
    ASSERT_TRUE(tolvane::parseOutsideJson(written, again));
    EXPECT_EQ(juce::JSON::toString(again), written);

    // Refused, and the target left as it was: deep (also behind a single quote JUCE's parser took for a string),
    // not JSON, keys a var cannot hold.
    const juce::var before = parsed;
    const std::string refused[] = {
        std::string(200000, '['),
        "{\"entries\":['\"'," + std::string(200000, '['),
        "['x']",
        "{\"\": 1}",
        R"({"title": "a\u0000b"})",
        "",
    };
    for (const auto& text : refused)
    {
        EXPECT_FALSE(tolvane::parseOutsideJson(std::string_view(text), parsed)) << text.substr(0, 40);
        EXPECT_EQ(parsed["i"], before["i"]);
    }
}

} // namespace
