#include "framework/text/XmlText.h"

#include "framework/text/Utf8.h"

#include <cctype>

namespace tolvane
{

namespace
{
/** True when every numeric character reference ("&#" ...) is whole: "&#x" and 1 to 8 hex digits, or "&#" and 1
    to 12 decimal digits, then ";". JUCE's parser steps past a broken one and can then read beyond the end of the
    text; what we write only ever holds whole ones. */
bool characterReferencesWhole(std::string_view text) noexcept
{
    for (std::size_t at = text.find("&#"); at != std::string_view::npos; at = text.find("&#", at + 2))
    {
        std::size_t i = at + 2;
        const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
        if (hex)
            ++i;
        const std::size_t first = i;
        while (i < text.size() && (hex ? std::isxdigit(static_cast<unsigned char>(text[i])) != 0
                                       : (text[i] >= '0' && text[i] <= '9')))
            ++i;
        const std::size_t digits = i - first;
        if (digits == 0 || digits > (hex ? 8u : 12u) || i >= text.size() || text[i] != ';')
            return false;
    }
    return true;
}
} // namespace

bool xmlTextParsable(std::string_view text, int limit) noexcept
{
    if (!isValidUtf8(text) || !xmlNestingWithin(text, limit) || !characterReferencesWhole(text))
        return false;
    // The root element opens at the first '<' that starts neither a processing instruction nor a comment or
    // declaration (JUCE takes even "< a" or "<-a" for an element); the prolog before it may hold the declaration.
    std::size_t root = 0;
    while ((root = text.find('<', root)) != std::string_view::npos)
    {
        if (root + 1 >= text.size() || (text[root + 1] != '?' && text[root + 1] != '!'))
            break;
        ++root;
    }
    return root == std::string_view::npos || text.find("<?", root) == std::string_view::npos;
}

} // namespace tolvane
