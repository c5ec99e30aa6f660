#pragma once

#include <string_view>

namespace tolvane
{

/** True when the bytes are well-formed UTF-8: no stray continuation bytes, no sequence cut short, no overlong
    forms, no surrogates, nothing above U+10FFFF. JUCE's text classes assume valid UTF-8 and step past the end
    of a text whose last lead byte promises more bytes than follow, so text from a file, a saved state or the
    network is checked before JUCE parses it. Plain C++: usable without JUCE. */
bool isValidUtf8(std::string_view text) noexcept;

} // namespace tolvane
