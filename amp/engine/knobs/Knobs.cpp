#include "amp/engine/knobs/Knobs.h"
#include "framework/text/HexDigit.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

namespace vantrel
{
namespace
{

// Byte classes of the "C" locale, spelled out so that the player's locale can never change a saved text.
bool isSpace(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isUpper(char c) noexcept
{
    return c >= 'A' && c <= 'Z';
}

bool isLower(char c) noexcept
{
    return c >= 'a' && c <= 'z';
}

char toLower(char c) noexcept
{
    return isUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}

char toUpper(char c) noexcept
{
    return isLower(c) ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string_view trimmed(std::string_view s) noexcept
{
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

bool isBlank(const std::string& s) noexcept
{
    return trimmed(s).empty();
}

std::string escapeKey(const std::string& key)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(key.size());
    for (const char c : key)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || c == '%' || c == '=' || c == '|')
        {
            out += '%';
            out += digits[byte >> 4];
            out += digits[byte & 15];
        }
        else
            out += c;
    }
    return out;
}

std::string unescapeKey(std::string_view key)
{
    std::string out;
    out.reserve(key.size());
    for (std::size_t i = 0; i < key.size(); ++i)
    {
        if (key[i] == '%' && i + 2 < key.size() && tolvane::hexDigitValue(key[i + 1]) >= 0 &&
            tolvane::hexDigitValue(key[i + 2]) >= 0)
        {
            out += static_cast<char>(tolvane::hexDigitValue(key[i + 1]) * 16 + tolvane::hexDigitValue(key[i + 2]));
            i += 2;
        }
        else
            out += key[i];
    }
    return out;
}

/** Four decimals as "%.4f" would write them in the "C" locale, then trailing zeros, a bare point and the sign of
    a negative zero dropped. */
std::string formatValue(float value)
{
    char buffer[64]; // the largest float needs 39 integer digits, a sign and five more characters
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::fixed, 4);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    if (text.find('.') != std::string::npos)
    {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    if (text == "-0")
        text = "0";
    return text;
}

/** For a number std::from_chars found out of range: true when it is too small for a float (it reads as zero),
    false when too large. `number` holds the digits, point and exponent it matched, without sign or hex prefix. */
bool isUnderflow(std::string_view number, bool hex) noexcept
{
    long long digitsBeforePoint = 0, firstSignificant = -1, digitIndex = 0;
    bool pastPoint = false;
    std::size_t i = 0;
    for (; i < number.size(); ++i)
    {
        const char c = number[i];
        if (c == '.')
        {
            pastPoint = true;
            continue;
        }
        const int d = tolvane::hexDigitValue(c);
        if (d < 0 || (!hex && d > 9))
            break;
        if (firstSignificant < 0 && d != 0)
            firstSignificant = digitIndex;
        if (!pastPoint)
            ++digitsBeforePoint;
        ++digitIndex;
    }
    long long exponent = 0;
    if (i < number.size())
    {
        ++i; // 'e' or 'p'
        const bool negativeExponent = i < number.size() && number[i] == '-';
        if (i < number.size() && (number[i] == '-' || number[i] == '+'))
            ++i;
        for (; i < number.size(); ++i)
            exponent = std::min(exponent * 10 + (number[i] - '0'), 1000000000LL);
        if (negativeExponent)
            exponent = -exponent;
    }
    // Position of the leading significant digit: digits in base 10 or 16, the exponent in base 10 or 2.
    const long long leading = digitsBeforePoint - firstSignificant - 1;
    return (hex ? 4 * leading + exponent : leading + exponent) < 0;
}

/** The whole of `s` read as a float by the standard string-to-float rules of the "C" locale (leading white
    space and a sign allowed, decimal or "0x" hexadecimal, nothing after the number); none unless finite. */
std::optional<float> parseFiniteFloat(std::string_view s)
{
    std::size_t p = 0;
    while (p < s.size() && isSpace(s[p]))
        ++p;
    bool negative = false;
    if (p < s.size() && (s[p] == '+' || s[p] == '-'))
        negative = s[p++] == '-';
    if (p >= s.size() || s[p] == '+' || s[p] == '-')
        return std::nullopt;
    bool hex = false;
    if (s.size() - p > 2 && s[p] == '0' && (s[p + 1] == 'x' || s[p + 1] == 'X'))
    {
        hex = true;
        p += 2;
    }
    const char* first = s.data() + p;
    const char* last = s.data() + s.size();
    float value = 0.0f;
    const auto [end, ec] =
        std::from_chars(first, last, value, hex ? std::chars_format::hex : std::chars_format::general);
    if (ec == std::errc::invalid_argument || end != last)
        return std::nullopt;
    if (ec == std::errc::result_out_of_range)
    {
        if (!isUnderflow(std::string_view(first, static_cast<std::size_t>(last - first)), hex))
            return std::nullopt; // overflows to infinity
        value = 0.0f;
    }
    if (!std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

constexpr std::pair<std::string_view, int> panelClasses[] = {
    {"gain", 0},   {"drive", 0}, {"bass", 1},     {"low", 1},    {"mid", 2},    {"middle", 2},
    {"treble", 3}, {"high", 3},  {"presence", 4}, {"master", 5}, {"volume", 5}, {"level", 5},
};

constexpr std::pair<std::string_view, std::string_view> hintWords[] = {
    {"gain", "Gain"},     {"drive", "Drive"},   {"vol", "Volume"},    {"volume", "Volume"},
    {"master", "Master"}, {"level", "Level"},   {"tone", "Tone"},     {"bass", "Bass"},
    {"mid", "Mid"},       {"middle", "Middle"}, {"treble", "Treble"}, {"presence", "Presence"},
};

int panelPositionOf(std::string_view lowerName) noexcept
{
    for (const auto& [name, position] : panelClasses)
        if (name == lowerName)
            return position;
    return -1;
}

bool isKnobWord(std::string_view word) noexcept
{
    return word == "knob" || word == "knobs";
}

std::vector<std::string> titleWords(const std::string& title)
{
    std::vector<std::string> words;
    std::string word;
    char previous = 0;
    for (const char c : title)
    {
        const bool letter = isUpper(c) || isLower(c);
        if (!letter || (isUpper(c) && isLower(previous)))
        {
            if (!word.empty())
                words.push_back(std::move(word));
            word.clear();
        }
        if (letter)
            word += toLower(c);
        previous = c;
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

} // namespace

std::string lowerTrim(const std::string& s)
{
    std::string out(trimmed(s));
    for (char& c : out)
        c = toLower(c);
    return out;
}

std::string panelWord(int position)
{
    static constexpr std::string_view words[KnobLayout::kPanelPositions] = {"GAIN",   "BASS",     "MID",
                                                                            "TREBLE", "PRESENCE", "MASTER"};
    if (position < 0 || position >= KnobLayout::kPanelPositions)
        return {};
    return std::string(words[position]);
}

std::string knobKey(const std::vector<KnobSpec>& specs, int i)
{
    if (i < 0 || static_cast<std::size_t>(i) >= specs.size())
        return {};
    if (!isBlank(specs[static_cast<std::size_t>(i)].key))
        return specs[static_cast<std::size_t>(i)].key;
    int unnamed = 0;
    for (int j = 0; j <= i; ++j)
        if (isBlank(specs[static_cast<std::size_t>(j)].key))
            ++unnamed;
    std::string key(1, '#');
    key += std::to_string(unnamed);
    return key;
}

std::string knobStateText(const std::vector<KnobSpec>& specs, const std::vector<float>& values)
{
    std::string text;
    const std::size_t n = std::min(specs.size(), values.size());
    for (std::size_t i = 0; i < n; ++i)
    {
        if (!text.empty())
            text += '|';
        text += escapeKey(knobKey(specs, static_cast<int>(i)));
        text += '=';
        text += formatValue(values[i]);
    }
    return text;
}

std::map<std::string, float> parseKnobState(const std::string& text)
{
    std::map<std::string, float> state;
    std::string_view rest(text);
    while (true)
    {
        const std::size_t bar = rest.find('|');
        const std::string_view segment = rest.substr(0, bar);
        const std::size_t equals = segment.rfind('=');
        if (equals != std::string_view::npos && equals > 0)
            if (const auto value = parseFiniteFloat(segment.substr(equals + 1)))
                state[unescapeKey(segment.substr(0, equals))] = *value;
        if (bar == std::string_view::npos)
            break;
        rest.remove_prefix(bar + 1);
    }
    return state;
}

std::vector<float> knobValuesFrom(const std::vector<KnobSpec>& specs, const std::map<std::string, float>& state)
{
    std::vector<float> values;
    values.reserve(specs.size());
    for (std::size_t i = 0; i < specs.size(); ++i)
    {
        const KnobSpec& spec = specs[i];
        double v = spec.defaultValue;
        // A value that is not a number (only a caller-built map can hold one) counts as absent.
        const auto found = state.find(knobKey(specs, static_cast<int>(i)));
        if (found != state.end() && !std::isnan(found->second))
            v = std::clamp(found->second, std::min(spec.min, spec.max), std::max(spec.min, spec.max));
        // Four decimals, halves away from zero; the constant is the largest double below one half.
        constexpr double almostHalf = 0.49999999999999994;
        v = std::trunc(v * 10000.0 + (v < 0.0 ? -almostHalf : almostHalf)) / 10000.0;
        values.push_back(static_cast<float>(v));
    }
    return values;
}

KnobLayout layoutKnobs(const std::vector<KnobSpec>& specs)
{
    KnobLayout layout;
    layout.labels.assign(specs.size(), std::string());
    std::vector<int> unnamed;
    for (std::size_t i = 0; i < specs.size(); ++i)
    {
        const std::string& name = isBlank(specs[i].key) ? specs[i].label : specs[i].key;
        const std::string t = lowerTrim(name);
        const int index = static_cast<int>(i);
        if (t.empty())
        {
            unnamed.push_back(index);
            continue;
        }
        const int position = panelPositionOf(t);
        if (position >= 0 && layout.panel[static_cast<std::size_t>(position)] < 0)
        {
            layout.panel[static_cast<std::size_t>(position)] = index;
            layout.labels[i] = panelWord(position);
            continue;
        }
        std::string label(trimmed(name));
        for (char& c : label)
            c = toUpper(c);
        layout.extra.push_back(index);
        layout.extraLabels.push_back(label);
        layout.labels[i] = std::move(label);
    }
    for (std::size_t u = 0; u < unnamed.size(); ++u)
    {
        std::string label = "CONTROL";
        if (unnamed.size() > 1)
            label += ' ' + std::to_string(u + 1);
        layout.extra.push_back(unnamed[u]);
        layout.extraLabels.push_back(label);
        layout.labels[static_cast<std::size_t>(unnamed[u])] = label;
    }
    return layout;
}

std::string knobHintFromTitle(const std::string& title)
{
    const std::vector<std::string> words = titleWords(title);
    if (words.size() >= 2)
        for (std::size_t i = 0; i + 1 < words.size(); ++i)
            if (isKnobWord(words[i + 1]))
                for (const auto& [word, hint] : hintWords)
                    if (words[i] == word)
                        return std::string(hint);
    for (const std::string& w : words)
        for (const auto& [word, hint] : hintWords)
            if (w.size() > word.size() && w.compare(0, word.size(), word) == 0 &&
                isKnobWord(std::string_view(w).substr(word.size())))
                return std::string(hint);
    return {};
}

} // namespace vantrel
