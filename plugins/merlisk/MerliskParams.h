#pragma once

#include "pedal/state/ParamTable.h"

#include <array>

/** Merlisk's declarative half: its parameters and its factory programs. */
namespace merlisk
{

/** The parameters, in table (and tree) order. */
enum class Param
{
    dry,
    down,
    up,
    character,
    tone,
    player,
    engine,
    range,
    attack,
    bypass,
    second,
    count
};

using tolvane::pedal::choice;
using tolvane::pedal::knob;
using tolvane::pedal::toggle;

// clang-format off
/** The eleven parameters (version hint 1). A user preset holds the six knobs and the three choices; neither
    switch is part of a preset or a program. */
inline constexpr std::array kParams{
    knob(Param::dry, "dry", "Dry", 0.71f),
    knob(Param::down, "down", "Down", 0.5f),
    knob(Param::up, "up", "Up", 0.0f),
    knob(Param::character, "character", "Character", 0.0f),
    knob(Param::tone, "tone", "Tone", 0.5f),
    knob(Param::player, "player", "Player", 0.5f),
    choice(Param::engine, "engine", "Engine", 0, "Poly", "Mono", "Vint"),
    choice(Param::range, "range", "Range", 0, "All", "Root", "12 String"),
    choice(Param::attack, "attack", "Attack", 0, "Pick", "Swell", "Slow"),
    toggle(Param::bypass, "bypass", "Bypass", false).notInPresets(),
    toggle(Param::second, "second", "Player On", false).notInPresets(),
};

/** The fourteen factory programs: six knobs, then the engine, range and attack indices. */
inline constexpr tolvane::pedal::ProgramSheet<Param, 9, 14> kFactoryPresets{
    {Param::dry, Param::down, Param::up, Param::character, Param::tone, Param::player,
     Param::engine, Param::range, Param::attack},
    {{
    //  name                 dry    down   up     char   tone   player eng rng atk
        {"Default",        {0.71f, 0.50f, 0.00f, 0.00f, 0.50f, 0.50f, 0,  0,  0}},
        {"Twin Lead Up",   {0.71f, 0.00f, 0.50f, 0.00f, 0.55f, 0.50f, 0,  0,  0}},
        {"Twin Lead Down", {0.71f, 0.50f, 0.00f, 0.00f, 0.45f, 0.50f, 0,  0,  0}},
        {"Bass Player",    {0.55f, 0.56f, 0.00f, 0.00f, 0.35f, 0.50f, 1,  1,  0}},
        {"Root Below",     {0.71f, 0.72f, 0.00f, 0.00f, 0.40f, 0.50f, 0,  1,  0}},
        {"Recorder",       {0.45f, 0.00f, 0.90f, 0.00f, 0.60f, 0.50f, 0,  2,  0}},
        {"Organ",          {0.60f, 0.65f, 0.35f, 0.00f, 0.45f, 0.50f, 0,  0,  0}},
        {"Vintage Up",     {0.60f, 0.00f, 0.56f, 0.00f, 0.60f, 0.50f, 2,  0,  0}},
        {"Vintage Sub",    {0.65f, 0.75f, 0.00f, 0.00f, 0.45f, 0.50f, 2,  0,  0}},
        {"Sputter",        {0.65f, 0.50f, 0.00f, 0.80f, 0.50f, 0.50f, 2,  0,  0}},
        {"Sub Pad",        {0.71f, 0.55f, 0.00f, 0.00f, 0.28f, 0.50f, 0,  0,  1}},
        {"Slow Bloom",     {0.71f, 0.60f, 0.30f, 0.00f, 0.35f, 0.50f, 0,  0,  2}},
        {"Swell Choir",    {0.60f, 0.42f, 0.42f, 0.00f, 0.40f, 0.50f, 0,  0,  1}},
        {"Blown Speaker",  {0.61f, 0.26f, 0.93f, 1.00f, 0.35f, 1.00f, 2,  1,  0}},
    }}};
// clang-format on
constexpr tolvane::pedal::ParamList tableOf(Param)
{
    return kParams;
}
static_assert(tolvane::pedal::keyedInOrder<Param>(), "every enumerator keys its own row, in table order");
static_assert(tolvane::pedal::wellFormed(kParams));
static_assert(kFactoryPresets.fits(kParams), "every program value names a parameter and lies in its range");

/** Pick, Swell, Slow as the voices' attack styles. */
inline constexpr std::array<int, 3> kAtkMap{0, 2, 3};

} // namespace merlisk
