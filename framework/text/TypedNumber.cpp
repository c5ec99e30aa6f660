#include "framework/text/TypedNumber.h"

#include <charconv>
#include <cmath>
#include <string>

namespace tolvane
{
namespace
{
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
} // namespace

std::optional<double> parseTypedNumber(std::string_view utf8)
{
    std::size_t i = 0;
    while (i < utf8.size() && (utf8[i] == ' ' || utf8[i] == '\t' || utf8[i] == '\r' || utf8[i] == '\n'))
        ++i;

    std::string number;
    if (i < utf8.size() && (utf8[i] == '+' || utf8[i] == '-'))
    {
        if (utf8[i] == '-')
            number += '-';
        ++i;
    }

    // "nan" and "inf" in any case are numbers to a C library reader; here they are refused, never zero.
    const auto startsWith = [&utf8, i](std::string_view word)
    {
        if (utf8.size() - i < word.size())
            return false;
        for (std::size_t k = 0; k < word.size(); ++k)
            if ((utf8[i + k] | 0x20) != word[k]) // ASCII letters in either case
                return false;
        return true;
    };
    if (startsWith("nan") || startsWith("inf"))
        return std::nullopt;

    bool digits = false;
    while (i < utf8.size() && isDigit(utf8[i]))
        number += utf8[i++], digits = true;
    if (i < utf8.size() && utf8[i] == '.')
    {
        number += utf8[i++];
        while (i < utf8.size() && isDigit(utf8[i]))
            number += utf8[i++], digits = true;
    }
    if (!digits)
        return 0.0;

    if (i < utf8.size() && (utf8[i] == 'e' || utf8[i] == 'E'))
    {
        auto j = i + 1;
        std::string exponent = "e";
        if (j < utf8.size() && (utf8[j] == '+' || utf8[j] == '-'))
            exponent += utf8[j++];
        if (j < utf8.size() && isDigit(utf8[j]))
        {
            while (j < utf8.size() && isDigit(utf8[j]))
                exponent += utf8[j++];
            number += exponent;
        }
    }

    double value = 0.0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    (void)end;
    if (error == std::errc::result_out_of_range)
    {
        // Too large is infinite (refused); too small is zero.
        const auto e = number.find('e');
        const bool tiny = e != std::string::npos && e + 1 < number.size() && number[e + 1] == '-';
        return tiny ? std::optional<double>(0.0) : std::nullopt;
    }
    if (error != std::errc() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace tolvane
