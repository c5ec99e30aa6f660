#pragma once

#include "framework/text/Nesting.h"

#include <string_view>

namespace tolvane
{

/** True when JUCE's XML parser may be given the text: it is valid UTF-8 (JUCE steps past the end of text that is
    not), nests no deeper than `limit` (JUCE recurses once per level) and holds no processing instruction once the
    root element has opened (JUCE's parser loops forever on one followed by text inside an element, as in
    `<a><?x?>text</a>`; our formats never write one there). Plain C++: usable without JUCE. */
bool xmlTextParsable(std::string_view text, int limit = kOwnFormatNesting) noexcept;

} // namespace tolvane
