#pragma once

#include "pedal/state/ParamTable.h"
#include "pedal/state/StateCodec.h"

#include <array>
#include <functional>

/** Sodrin's declarative half: its parameters, its programs and what it adds to the saved state. Everything
    else (the tree, the block's values, the host's programs, the user presets, the face's bindings) is derived
    from `kParams` and `kPrograms` by the shell. */
namespace sodrin
{

/** The parameters, in table (and tree) order. */
enum class Param
{
    drive,
    low,
    mid,
    high,
    weight,
    presence,
    depth,
    mix,
    mode,
    gate,
    cab,
    dbl,
    dblmode,
    bypass,
    count
};

using tolvane::pedal::choice;
using tolvane::pedal::knob;
using tolvane::pedal::toggle;

// clang-format off
/** The fourteen parameters (version hint 1; knobs 0..1 in steps of 0.001). A user preset stores every one but
    "dblmode" and "bypass"; a knob it lacks reads 0.5, and a missing "cab" reads "Brit 4x12" (2), not the
    tree's default "Twin Clean" (1): files written before keep loading as they did. */
inline constexpr std::array kParams{
    knob(Param::drive, "drive", "Drive", 0.55f).fallback(0.5f),
    knob(Param::low, "low", "Low", 0.5f),
    knob(Param::mid, "mid", "Mid", 0.5f),
    knob(Param::high, "high", "High", 0.5f),
    knob(Param::weight, "weight", "Weight", 0.55f).fallback(0.5f),
    knob(Param::presence, "presence", "Presence", 0.5f),
    knob(Param::depth, "depth", "Depth", 0.5f),
    knob(Param::mix, "mix", "Mix", 1.0f).fallback(0.5f),
    choice(Param::mode, "mode", "Mode", 1, "Lite", "Heavy", "Heavier", "Solo"),
    choice(Param::gate, "gate", "Gate", 1, "Off", "Soft", "Tight"),
    choice(Param::cab, "cab", "Cab", 1, "Off", "Twin Clean", "Brit 4x12", "IR").fallback(2.0f),
    choice(Param::dbl, "dbl", "Double", 0, "Off", "Tight", "Wide"),
    choice(Param::dblmode, "dblmode", "Double Mode", 0, "Detune", "Classic", "ADT").notInPresets(),
    toggle(Param::bypass, "bypass", "Bypass", false).notInPresets(),
};
constexpr tolvane::pedal::ParamList tableOf(Param)
{
    return kParams;
}
static_assert(tolvane::pedal::keyedInOrder<Param>(), "every enumerator keys its own row, in table order");
static_assert(tolvane::pedal::wellFormed(kParams));

/** The eight knobs, in the order the face binds them. */
inline constexpr std::array kKnobs{Param::drive,  Param::low,      Param::mid,   Param::high,
                                   Param::weight, Param::presence, Param::depth, Param::mix};

/** The factory presets, in program order: the eight knobs, then the mode, gate, cabinet and doubler indices. A
    preset sets neither "dblmode" nor "bypass". */
inline constexpr tolvane::pedal::ProgramSheet<Param, 12, 14> kPrograms{
    {Param::drive, Param::low, Param::mid, Param::high, Param::weight, Param::presence, Param::depth, Param::mix,
     Param::mode, Param::gate, Param::cab, Param::dbl},
    {{
    //  name                  drive  low    mid    high   weight pres   depth  mix   mode gate cab dbl
        {"Clean Edge",      {0.26f, 0.5f,  0.55f, 0.55f, 0.6f,  0.5f,  0.45f, 1.0f, 0, 1, 1, 0}},
        {"Crunch",          {0.5f,  0.5f,  0.62f, 0.55f, 0.5f,  0.55f, 0.5f,  1.0f, 1, 1, 2, 0}},
        {"Sodrin",          {0.62f, 0.5f,  0.56f, 0.52f, 0.46f, 0.55f, 0.5f,  1.0f, 1, 1, 2, 0}},
        {"BE-A",            {0.46f, 0.49f, 0.2f,  0.37f, 0.22f, 0.65f, 0.5f,  1.0f, 1, 1, 1, 0}},
        {"BE Rhythm",       {0.72f, 0.48f, 0.6f,  0.55f, 0.32f, 0.6f,  0.6f,  1.0f, 1, 2, 2, 0}},
        {"BE Lead",         {0.84f, 0.5f,  0.68f, 0.56f, 0.46f, 0.58f, 0.45f, 1.0f, 1, 0, 2, 0}},
        {"Two Guitars",     {0.68f, 0.48f, 0.58f, 0.55f, 0.36f, 0.58f, 0.55f, 1.0f, 1, 2, 2, 2}},
        {"Chug",            {0.74f, 0.46f, 0.5f,  0.54f, 0.2f,  0.62f, 0.65f, 1.0f, 1, 2, 2, 0}},
        {"Modern Tight",    {0.9f,  0.5f,  0.52f, 0.6f,  0.16f, 0.66f, 0.62f, 1.0f, 1, 2, 2, 1}},
        {"No Cab (use IR)", {0.72f, 0.5f,  0.55f, 0.5f,  0.4f,  0.55f, 0.5f,  1.0f, 1, 1, 0, 0}},
        {"Doom",            {1.0f,  0.62f, 0.45f, 0.48f, 0.85f, 0.42f, 0.75f, 1.0f, 2, 1, 2, 0}},
        {"Solo",            {0.72f, 0.48f, 0.6f,  0.5f,  0.45f, 0.6f,  0.5f,  1.0f, 3, 0, 1, 0}},
        {"Solo Wide",       {0.72f, 0.48f, 0.6f,  0.5f,  0.45f, 0.58f, 0.5f,  1.0f, 3, 0, 1, 2}},
        {"Wall",            {0.88f, 0.55f, 0.42f, 0.45f, 0.3f,  0.55f, 0.62f, 1.0f, 2, 2, 2, 1}},
    }}};
// clang-format on
static_assert(kPrograms.fits(kParams), "every program value names a parameter and lies in its range");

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
