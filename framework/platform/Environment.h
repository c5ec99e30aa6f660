#pragma once

#include <juce_core/juce_core.h>

namespace tolvane
{

/** The environment variable's value as text; empty when it is not set. The programs' start-up and snapshot
    hooks read their variables through this. */
inline juce::String environment(const char* name)
{
    return juce::SystemStats::getEnvironmentVariable(name, {});
}

} // namespace tolvane
