#include "framework/text/Nesting.h"

namespace tolvane
{

int jsonNesting(std::string_view text, int limit) noexcept
{
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text)
    {
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            if (++depth > deepest)
                deepest = depth;
            if (deepest > limit)
                return deepest;
        }
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }
    return deepest;
}

namespace
{
/** Position just past `closing` from `from`, or the end of the text when it never closes. */
std::size_t skipPast(std::string_view text, std::size_t from, std::string_view closing) noexcept
{
    const auto at = text.find(closing, from);
    return at == std::string_view::npos ? text.size() : at + closing.size();
}
} // namespace

int xmlNesting(std::string_view text, int limit) noexcept
{
    int depth = 0;
    int deepest = 0;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n)
    {
        const auto open = text.find('<', i);
        if (open == std::string_view::npos)
            break;
        const std::string_view rest = text.substr(open);
        if (rest.starts_with("<!--"))
        {
            i = skipPast(text, open + 4, "-->");
            continue;
        }
        if (rest.starts_with("<![CDATA["))
        {
            i = skipPast(text, open + 9, "]]>");
            continue;
        }
        if (rest.starts_with("<?"))
        {
            i = skipPast(text, open + 2, "?>");
            continue;
        }
        const bool closing = rest.starts_with("</");
        const bool declaration = rest.starts_with("<!");

        // Walk to the tag's end, stepping over quoted attribute values (they may hold '>').
        std::size_t j = open + 1;
        char quote = 0;
        for (; j < n; ++j)
        {
            const char c = text[j];
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>')
                break;
        }
        const bool selfClosing = j < n && j > open + 1 && text[j - 1] == '/';
        i = j < n ? j + 1 : n;

        if (declaration)
            continue;
        if (closing)
        {
            if (depth > 0)
                --depth;
            continue;
        }
        if (selfClosing)
        {
            if (depth + 1 > deepest)
                deepest = depth + 1;
        }
        else if (++depth > deepest)
            deepest = depth;
        if (deepest > limit)
            return deepest;
    }
    return deepest;
}

} // namespace tolvane
