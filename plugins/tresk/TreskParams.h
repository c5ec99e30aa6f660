#pragma once

#include "pedal/state/ParamTable.h"

#include <array>

/** Tresk's declarative half: its parameters and its factory programs. */
namespace tresk
{

/** The parameters, in table (and tree) order. */
enum class Param
{
    animal,
    character,
    size,
    blend,
    space,
    reverse,
    herd,
    bypass,
    count
};

using tolvane::pedal::choice;
using tolvane::pedal::knob;
using tolvane::pedal::toggle;

// clang-format off
/** The eight parameters (version hint 1; knobs 0..1 in steps of 0.001). A user preset without a value reads 0. */
inline constexpr std::array kParams{
    choice(Param::animal, "animal", "Animal", 0, "Goat", "Horse", "Dog", "Cow", "Pig", "Cat", "Crow", "Donkey")
        .fallback(0.0f),
    knob(Param::character, "character", "Character", 0.55f).fallback(0.0f),
    knob(Param::size, "size", "Size", 0.5f).fallback(0.0f),
    knob(Param::blend, "blend", "Blend", 1.0f).fallback(0.0f),
    choice(Param::space, "space", "Space", 0, "Dry", "Reverb", "Delay").fallback(0.0f),
    toggle(Param::reverse, "reverse", "Reverse", false).fallback(0.0f),
    toggle(Param::herd, "herd", "Herd", false).fallback(0.0f),
    toggle(Param::bypass, "bypass", "Bypass", false).notInPresets(),
};
// clang-format on
constexpr tolvane::pedal::ParamList tableOf(Param)
{
    return kParams;
}
static_assert(tolvane::pedal::keyedInOrder<Param>(), "every enumerator keys its own row, in table order");
static_assert(tolvane::pedal::wellFormed(kParams));

// clang-format off
/** The thirteen factory programs: character, size, blend, animal, space, reverse, herd. */
inline constexpr tolvane::pedal::ProgramSheet<Param, 7, 13> kFactoryPresets{
    {Param::character, Param::size, Param::blend, Param::animal, Param::space, Param::reverse, Param::herd},
    {{
    //  name                   char   size   blend  animal space rev herd
        {"Prize Goat",      {0.55f, 0.5f,  1.0f,  0,     0,    0,  0}},
        {"Wild Stallion",   {0.7f,  0.55f, 0.8f,  1,     1,    0,  0}},
        {"Good Boy",        {0.65f, 0.5f,  1.0f,  2,     0,    0,  0}},
        {"Pasture at Dusk", {0.45f, 0.6f,  0.9f,  3,     1,    0,  0}},
        {"Truffle Hunt",    {0.6f,  0.45f, 1.0f,  4,     0,    1,  0}},
        {"Alley Cat",       {0.5f,  0.4f,  1.0f,  5,     0,    0,  0}},
        {"Carrion Call",    {0.55f, 0.45f, 1.0f,  6,     2,    0,  0}},
        {"Stubborn Mule",   {0.5f,  0.5f,  1.0f,  7,     0,    0,  0}},
        {"Petting Zoo",     {0.35f, 0.5f,  0.55f, 0,     1,    0,  1}},
        {"Feeding Time",    {0.85f, 0.5f,  1.0f,  7,     2,    0,  1}},
        {"Departing Flock", {0.35f, 0.2f,  0.35f, 6,     1,    1,  1}},
        {"Empty Pasture",   {0.3f,  0.25f, 0.3f,  3,     1,    1,  1}},
        {"Distant Thunder", {0.4f,  0.3f,  0.35f, 1,     1,    1,  1}},
    }}};
// clang-format on
static_assert(kFactoryPresets.fits(kParams), "every program value names a parameter and lies in its range");

} // namespace tresk
