#include "framework/text/JsonText.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using Status = tolvane::JsonText::Status;

std::string nested(int depth, const std::string& open = "[", const std::string& close = "]")
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += open;
    for (int i = 0; i < depth; ++i)
        text += close;
    return text;
}

TEST(JsonText, TheParserItselfBoundsTheDepth)
{
    struct Case
    {
        std::string text;
        Status status;
    };
    const Case cases[] = {
        {R"({"a": [1, 2.5, "x", null, true], "b": {"c": -3}})", Status::ok},
        {nested(64), Status::ok},
        {nested(65), Status::tooDeep},
        {nested(64, "{\"k\":", "}").replace(64 * 5, 0, "0"), Status::ok},
        {std::string(200000, '['), Status::tooDeep},
        // The texts a nesting count of its own was stepped around with: a quote the counter and the parser read
        // differently. The parser that builds the value is the one that counts.
        {"{\"entries\":['\"'," + std::string(200000, '['), Status::notJson},
        {"{\"entries\":[\"'\"," + std::string(200000, '['), Status::tooDeep},
        {"{\"s\":\"\\\"[[[[\"," + std::string(200000, '{'), Status::notJson},
        {"['single quotes']", Status::notJson},
        {"{\"a\": 1} trailing", Status::notJson},
        {"{\"a\": \"caf\xC3\"}", Status::notJson}, // not UTF-8
        {"// comment\n{}", Status::notJson},
        {"", Status::notJson},
        {"   ", Status::notJson},
    };
    for (const auto& c : cases)
    {
        const auto read = tolvane::parseJsonText(c.text);
        EXPECT_EQ(read.status, c.status) << c.text.substr(0, 60);
        EXPECT_EQ(read.detail.empty(), c.status == Status::ok) << c.text.substr(0, 60);
    }
    EXPECT_EQ(tolvane::parseJsonText(nested(128), tolvane::kModelFileNesting).status, Status::ok);
    EXPECT_EQ(tolvane::parseJsonText(nested(129), tolvane::kModelFileNesting).status, Status::tooDeep);
}

TEST(JsonText, AFirstValueLeavesWhatFollowsUnread)
{
    const auto read = tolvane::parseJsonText("{\"a\": [1]} [[[ not looked at", tolvane::kOwnFormatNesting,
                                             tolvane::JsonExtent::firstValue);
    ASSERT_TRUE(read.ok()) << read.detail;
    EXPECT_EQ(read.value["a"][0], 1);
    EXPECT_EQ(tolvane::parseJsonText("{\"a\": 1} x").status, Status::notJson);

    const auto value = tolvane::parseJsonValue(R"({"n": 18446744073709551615, "f": 1e308, "s": "\u00e9"})");
    ASSERT_TRUE(value);
    EXPECT_EQ((*value)["n"].get<std::uint64_t>(), 18446744073709551615u);
    EXPECT_EQ((*value)["s"], "\xC3\xA9");
    EXPECT_FALSE(tolvane::parseJsonValue(nested(65)));
}

} // namespace
