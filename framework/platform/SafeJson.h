#pragma once

// The door for JSON from outside (a file, the network) where a `juce::var` is wanted: the text is parsed by
// nlohmann-json's event parser with a depth bound (see framework/text/JsonText.h), then turned into a `var`
// level by level. JUCE's own JSON parser recurses once per level and takes texts that are no JSON, so it never
// sees outside text.

#include "framework/text/JsonText.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string_view>

namespace tolvane
{

/** Parses `text` into `parsed`; false (and `parsed` untouched) when it is empty, nests deeper than `nesting` or
    is not strict JSON. Numbers come out as JUCE's parser gave them: an int when it fits, else an int64, a double
    when written with a fraction or an exponent (or too large for an int64). */
bool parseOutsideJson(std::string_view text, juce::var& parsed, int nesting = kOwnFormatNesting);

/** The same for a JUCE string. */
bool parseOutsideJson(const juce::String& text, juce::var& parsed, int nesting = kOwnFormatNesting);

/** A parsed JSON value as a `var`, built without recursion; nullopt when it holds what a `var` cannot: an empty key,
    or a key or string with a zero byte ("\u0000"). */
std::optional<juce::var> toVar(const nlohmann::json& value);

} // namespace tolvane
