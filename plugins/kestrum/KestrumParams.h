#pragma once

#include "pedal/state/ParamTable.h"

#include <array>

/** Kestrum's declarative half: its parameters and its factory programs. */
namespace kestrum
{

enum class Param
{
    clock,
    density,
    length,
    reach,
    wear,
    mix,
    play,
    stack,
    route,
    tempo,
    bypass,
    count
};

using tolvane::pedal::choice;
using tolvane::pedal::knob;
using tolvane::pedal::toggle;

/** The eleven parameters. "clock" is a whole index into the engine's intervals (6 plays at the recorded pitch);
    the mix moves in half steps of the other knobs; the tempo is the tapped one, used whenever the host gives
    none in range. */
inline constexpr std::array kParams{
    knob(Param::clock, "clock", "Clock", 4.0f).range(0.0f, 10.0f, 1.0f).shownAs(tolvane::pedal::ValueText::whole),
    knob(Param::density, "density", "Density", 0.5f),
    knob(Param::length, "length", "Length", 0.5f),
    knob(Param::reach, "reach", "Reach", 0.4f).fallback(0.5f),
    knob(Param::wear, "wear", "Wear", 0.25f).fallback(0.5f),
    knob(Param::mix, "mix", "Mix", 0.25f).range(0.0f, 1.0f, 0.0005f),
    choice(Param::play, "play", "Play", 0, "FWD", "REV", "BOTH"),
    choice(Param::stack, "stack", "Stack", 0, "ONE", "OCTAVES", "FIFTHS"),
    choice(Param::route, "route", "Route", 0, "IN", "SOAK", "SELF"),
    knob(Param::tempo, "tempo", "Tempo", 100.0f).range(40.0f, 240.0f, 1.0f).notInPresets(),
    toggle(Param::bypass, "bypass", "Bypass", false).notInPresets(),
};
constexpr tolvane::pedal::ParamList tableOf(Param)
{
    return kParams;
}
static_assert(tolvane::pedal::keyedInOrder<Param>(), "one row per enumerator, each keyed by its own, in enum order");
static_assert(tolvane::pedal::wellFormed(kParams));

inline constexpr std::array kKnobs{Param::clock, Param::density, Param::length, Param::reach, Param::wear, Param::mix};
inline constexpr std::array kChoices{Param::play, Param::stack, Param::route};

// clang-format off
/** The ten factory programs, their mix on the present mix law; they leave "tempo" and "bypass" alone. */
inline constexpr tolvane::pedal::ProgramSheet<Param, 9, 10> kFactoryPresets{
    {Param::clock, Param::density, Param::length, Param::reach, Param::wear, Param::mix,
     Param::play, Param::stack, Param::route},
    {{
    //  name               clock density length reach  wear   mix     play stack route
        {"Kestrum",      {4.0f, 0.5f,  0.5f,  0.4f,  0.25f, 0.25f,  0, 0, 0}},
        {"Just Behind",  {6.0f, 0.75f, 0.0f,  0.15f, 0.15f, 0.225f, 0, 0, 0}},
        {"Long Memory",  {2.0f, 0.45f, 0.75f, 0.9f,  0.7f,  0.275f, 1, 0, 0}},
        {"Coro",         {6.0f, 0.6f,  0.5f,  0.5f,  0.3f,  0.25f,  2, 2, 0}},
        {"Ottave",       {4.0f, 0.55f, 0.5f,  0.6f,  0.3f,  0.26f,  0, 1, 0}},
        {"Sotto",        {0.0f, 0.35f, 0.75f, 0.7f,  0.55f, 0.3f,   0, 0, 0}},
        {"Detriti",      {4.0f, 0.8f,  0.5f,  0.7f,  0.5f,  0.275f, 2, 1, 2}},
        {"Vetro",        {8.0f, 0.65f, 0.25f, 0.3f,  0.2f,  0.21f,  2, 0, 0}},
        {"Carillon",     {8.0f, 0.65f, 0.69f, 0.3f,  0.2f,  0.21f,  2, 0, 0}},
        {"Patina",       {6.0f, 0.64f, 0.87f, 0.8f,  0.81f, 0.325f, 0, 0, 0}},
    }}};
// clang-format on
static_assert(kFactoryPresets.fits(kParams), "every program value names a parameter and lies in its range");

} // namespace kestrum

namespace kestrum_ui
{
inline constexpr std::array<const char*, 6> kParamLabels{"CLOCK", "DENSITY", "LENGTH", "REACH", "WEAR", "MIX"};
} // namespace kestrum_ui
