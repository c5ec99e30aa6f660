#pragma once

// Parsing JSON that comes from outside (a file, the network) with JUCE's parser, which recurses once per level:
// a hostile text of a few hundred thousand "[" would overflow the stack, so the depth is measured first.

#include "framework/text/Nesting.h"

#include <juce_core/juce_core.h>

namespace tolvane
{

/** Parses `text` into `parsed`; false (and `parsed` untouched) when it is empty, nests deeper than `nesting` or
    is not JSON. */
bool parseOutsideJson(const juce::String& text, juce::var& parsed, int nesting = kOwnFormatNesting);

} // namespace tolvane
