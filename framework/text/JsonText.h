#pragma once

// JSON from outside (a file, a saved state, the network) parsed by nlohmann-json's event parser, which keeps its
// own stack: the depth is bounded while the text is read, by the parser that builds the value, so no text can
// nest deeper than the bound whatever its syntax. Plain C++: usable without JUCE.

#include "framework/text/Nesting.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace tolvane
{

/** What `parseJsonText` made of a text. */
struct JsonText
{
    enum class Status
    {
        ok,
        tooDeep, ///< arrays and objects nest deeper than the bound
        notJson  ///< not JSON (or empty)
    };

    Status status = Status::notJson;
    nlohmann::json value;
    /** Why it was refused, in a few words ("syntax error at byte 12: ..."); empty when it was read. */
    std::string detail;

    bool ok() const noexcept { return status == Status::ok; }
};

/** How much of the text is JSON. */
enum class JsonExtent
{
    whole,     ///< the whole text is one value (white space around it allowed)
    firstValue ///< one value at the start; whatever follows it is not looked at
};

/** Parses `text` with arrays and objects nested at most `nesting` deep. Strict JSON: no comments, no single
    quotes, valid UTF-8 in strings. */
JsonText parseJsonText(std::string_view text, int nesting = kOwnFormatNesting, JsonExtent extent = JsonExtent::whole);

/** The value of `text`, or nullopt when `parseJsonText` refuses it. */
std::optional<nlohmann::json> parseJsonValue(std::string_view text, int nesting = kOwnFormatNesting);

} // namespace tolvane
