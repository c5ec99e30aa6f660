#pragma once

#include "framework/text/EnvironmentVariable.h"

#include <juce_core/juce_core.h>

namespace tolvane
{

/** The environment variable's value as text; empty when it is not set. The programs' start-up and snapshot
    hooks read their variables through this (or through `environmentVariable` where set-but-empty matters). */
inline juce::String environment(const char* name)
{
    const auto value = environmentVariable(name);
    return value ? juce::String::fromUTF8(value->c_str()) : juce::String();
}

} // namespace tolvane
