#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace tolvane
{

/** The environment variable `name` as its UTF-8 text, or nothing when it is not set (set and empty is an empty
    text). The one place our programs read their environment; JUCE-free, so the engines' switches read it too,
    and `tolvane::environment` (framework/platform/Environment.h) gives it as JUCE text. Any thread, but like
    the C library's reader it must not race a change of the environment. */
inline std::optional<std::string> environmentVariable(const char* name)
{
    if (name == nullptr)
        return std::nullopt;
    if (const char* value = std::getenv(name))
        return std::string(value);
    return std::nullopt;
}

} // namespace tolvane
