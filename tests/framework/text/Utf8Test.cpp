#include "framework/text/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

TEST(Utf8, AcceptsWellFormedTextAndRefusesEveryMalformedSequence)
{
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"plain ASCII <xml/>", true},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB8", true}, // two, three and four bytes
        {std::string("a\0b", 3), true},                       // a zero byte is a character
        {"\xF4\x8F\xBF\xBF", true},                           // U+10FFFF, the last code point
        {"\x80", false},                                      // continuation without a lead
        {"\xC3", false},                                      // cut short at the end
        {"\xE2\x82", false},
        {std::string("\xF0\0\0\0", 4), false},                // lead byte followed by zeros (JUCE steps past them)
        {"\xC3\x28", false},                                  // next byte is no continuation
        {"\xC0\xAF", false},                                  // overlong
        {"\xE0\x80\xAF", false},
        {"\xED\xA0\x80", false},                              // a surrogate
        {"\xF4\x90\x80\x80", false},                          // above U+10FFFF
        {"\xF8\x88\x80\x80\x80", false},                      // five-byte forms are gone
        {"\xFE\xFE", false},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(tolvane::isValidUtf8(text), valid) << testing::PrintToString(text);
}

} // namespace
