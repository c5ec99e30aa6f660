#pragma once

#include <string_view>

namespace tolvane
{

/** How deep the texts we parse may nest. JUCE's JSON and XML parsers (and nlohmann's) recurse once per level,
    so a text from a file, a saved state or the network is measured before it is parsed: a hostile text a few
    hundred thousand levels deep would otherwise overflow the stack. */
inline constexpr int kOwnFormatNesting = 64;  // our own files, saved states and feeds
inline constexpr int kModelFileNesting = 128; // model files (containers of conditioned networks nest deeper)

/** The deepest nesting of arrays and objects in a JSON text (strings skipped). Stops counting and returns as
    soon as the depth passes `limit`, so a huge text costs no more than its first levels. Plain C++: usable
    without JUCE. */
int jsonNesting(std::string_view text, int limit) noexcept;

/** The deepest nesting of elements in an XML text. Comments, processing instructions, declarations, CDATA
    and quoted attribute values are skipped; `<x/>` opens and closes at once. Like `jsonNesting`, it stops
    as soon as the depth passes `limit`. */
int xmlNesting(std::string_view text, int limit) noexcept;

/** True when the text nests no deeper than `limit`. */
inline bool jsonNestingWithin(std::string_view text, int limit = kOwnFormatNesting) noexcept
{
    return jsonNesting(text, limit) <= limit;
}

inline bool xmlNestingWithin(std::string_view text, int limit = kOwnFormatNesting) noexcept
{
    return xmlNesting(text, limit) <= limit;
}

} // namespace tolvane
