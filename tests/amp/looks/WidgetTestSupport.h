#pragma once

#include "tests/support/ScopedEnvironment.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace vantrel_ui::test
{

using ScopedEnv = tolvane::test::ScopedEnvironment;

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
