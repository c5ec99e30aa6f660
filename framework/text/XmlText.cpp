#include "framework/text/XmlText.h"

#include "framework/text/Utf8.h"

namespace tolvane
{

bool xmlTextParsable(std::string_view text, int limit) noexcept
{
    if (!isValidUtf8(text) || !xmlNestingWithin(text, limit))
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
