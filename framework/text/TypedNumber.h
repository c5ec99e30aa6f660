#pragma once

#include <optional>
#include <string_view>

namespace tolvane
{

/** The leading number of a typed or stored text (UTF-8): optional blanks, a sign, digits with an optional
    decimal point and an optional exponent. A text that does not start with a number reads as 0. A non-finite
    number ("nan", "inf", or one too large for a double) gives nothing: the caller refuses it. Pure; JUCE-free,
    so a knob's typing box and a presets reader share it. */
std::optional<double> parseTypedNumber(std::string_view utf8);

} // namespace tolvane
