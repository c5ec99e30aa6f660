#pragma once

#include "pedal/Programs.h"
#include "pedal/StateCodec.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>
#include <functional>

/** What the face and the user presets share with the processor: the knob IDs and the factory presets. */
namespace sodrin_ui
{

/** The eight knobs, in the order the face binds them and the user presets store them. */
inline constexpr std::array<const char*, 8> kParamIDs{"drive",  "low",      "mid",   "high",
                                                      "weight", "presence", "depth", "mix"};

/** One factory preset: the eight knobs (in `kParamIDs` order) and the four choice indices. A preset sets
    neither "dblmode" nor "bypass". */
struct FactoryPreset
{
    const char* name;
    std::array<float, 8> knobs;
    std::int32_t mode;
    std::int32_t gate;
    std::int32_t cab;
    std::int32_t dbl;
};

// clang-format off
/** The factory presets, in program order. */
inline constexpr std::array<FactoryPreset, 14> kFactoryPresets{{
    //  name                 drive  low   mid   high  weight pres  depth mix   mode gate cab dbl
    {"Clean Edge",       {0.26f, 0.5f,  0.55f, 0.55f, 0.6f,  0.5f,  0.45f, 1.0f}, 0, 1, 1, 0},
    {"Crunch",           {0.5f,  0.5f,  0.62f, 0.55f, 0.5f,  0.55f, 0.5f,  1.0f}, 1, 1, 2, 0},
    {"Sodrin",           {0.62f, 0.5f,  0.56f, 0.52f, 0.46f, 0.55f, 0.5f,  1.0f}, 1, 1, 2, 0},
    {"BE-A",             {0.46f, 0.49f, 0.2f,  0.37f, 0.22f, 0.65f, 0.5f,  1.0f}, 1, 1, 1, 0},
    {"BE Rhythm",        {0.72f, 0.48f, 0.6f,  0.55f, 0.32f, 0.6f,  0.6f,  1.0f}, 1, 2, 2, 0},
    {"BE Lead",          {0.84f, 0.5f,  0.68f, 0.56f, 0.46f, 0.58f, 0.45f, 1.0f}, 1, 0, 2, 0},
    {"Two Guitars",      {0.68f, 0.48f, 0.58f, 0.55f, 0.36f, 0.58f, 0.55f, 1.0f}, 1, 2, 2, 2},
    {"Chug",             {0.74f, 0.46f, 0.5f,  0.54f, 0.2f,  0.62f, 0.65f, 1.0f}, 1, 2, 2, 0},
    {"Modern Tight",     {0.9f,  0.5f,  0.52f, 0.6f,  0.16f, 0.66f, 0.62f, 1.0f}, 1, 2, 2, 1},
    {"No Cab (use IR)",  {0.72f, 0.5f,  0.55f, 0.5f,  0.4f,  0.55f, 0.5f,  1.0f}, 1, 1, 0, 0},
    {"Doom",             {1.0f,  0.62f, 0.45f, 0.48f, 0.85f, 0.42f, 0.75f, 1.0f}, 2, 1, 2, 0},
    {"Solo",             {0.72f, 0.48f, 0.6f,  0.5f,  0.45f, 0.6f,  0.5f,  1.0f}, 3, 0, 1, 0},
    {"Solo Wide",        {0.72f, 0.48f, 0.6f,  0.5f,  0.45f, 0.58f, 0.5f,  1.0f}, 3, 0, 1, 2},
    {"Wall",             {0.88f, 0.55f, 0.42f, 0.45f, 0.3f,  0.55f, 0.62f, 1.0f}, 2, 2, 2, 1},
}};
// clang-format on

} // namespace sodrin_ui

/** Sodrin's declarative half: its parameters, its programs and what it adds to the saved state. */
namespace sodrin
{

/** The fourteen parameters, in tree order (version hint 1; knobs 0..1 in steps of 0.001). */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** The factory presets as the host's programs: the eight knobs (clamped to 0..1), then "mode", "gate", "cab"
    and "dbl". */
tolvane::pedal::ProgramTable factoryPrograms();

/** States written before the doubler modes were renumbered have no such attribute on their root. */
inline const juce::Identifier kDoublerModeMarker{"dblModeGen2"};
/** The root attribute holding the user impulse-response path (absent when there is none). */
inline const juce::Identifier kIrPathAttribute{"irPath"};
/** The old four-entry doubler mode index, mapped to the current three-entry one. */
inline constexpr std::array<int, 4> kDoublerModeRemap{0, 0, 1, 2};

/** The saved-state additions: writing, the root gets "irPath" (only when the path is not empty) and
    "dblModeGen2"="1" (always); reading our own state, an unmarked "dblmode" is renumbered, and after the tree
    was replaced the path is set from "irPath" (empty when absent) through `restoreIrPath`, which also reloads
    the response. Both functions are called on the message thread. */
tolvane::pedal::StateHooks stateHooks(std::function<juce::String()> currentIrPath,
                                      std::function<void(const juce::String&)> restoreIrPath);

} // namespace sodrin
