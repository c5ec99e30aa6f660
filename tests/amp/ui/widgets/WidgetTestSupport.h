#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace vantrel_ui::test
{

/** Sets an environment variable for the lifetime of the object, then puts back what was there. */
class ScopedEnv
{
public:
    ScopedEnv(const char* variable, const char* value) : name(variable)
    {
        if (const auto* old = std::getenv(variable))
            previous = old;
        if (value != nullptr)
            ::setenv(variable, value, 1);
        else
            ::unsetenv(variable);
    }
    ~ScopedEnv()
    {
        if (previous)
            ::setenv(name.c_str(), previous->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name;
    std::optional<std::string> previous;
};

/** A tile's rows that wrap into exactly `wanted` rows at `width`. */
template <typename Tile>
void fillRows(Tile& tile, std::size_t wanted, float width)
{
    static const char* const labels[]{"GAIN", "BASS", "MID", "TREBLE", "PRESENCE", "MASTER", "DEPTH", "BRIGHT"};
    tile.rows.clear();
    for (int i = 0; tile.wrapped(width).size() < wanted && i < 200; ++i)
        tile.rows.push_back({labels[i % 8], juce::String(0.5 * (i % 20), 1)});
}

} // namespace vantrel_ui::test
