#include "framework/text/XmlText.h"

#include "framework/text/Utf8.h"

namespace tolvane
{
namespace
{
bool startsName(char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' ||
           static_cast<unsigned char>(c) >= 0x80;
}
} // namespace

bool xmlTextParsable(std::string_view text, int limit) noexcept
{
    if (!isValidUtf8(text) || !xmlNestingWithin(text, limit))
        return false;
    // The root element opens at the first '<' that starts a name; the prolog before it may hold the declaration.
    std::size_t root = 0;
    while ((root = text.find('<', root)) != std::string_view::npos)
    {
        if (root + 1 < text.size() && startsName(text[root + 1]))
            break;
        ++root;
    }
    return root == std::string_view::npos || text.find("<?", root) == std::string_view::npos;
}

} // namespace tolvane
