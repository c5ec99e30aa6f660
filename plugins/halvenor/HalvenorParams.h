#pragma once

#include "pedal/state/ParamTable.h"

#include <array>
#include <cstddef>

/** Halvenor's declarative half: its parameters and its factory programs. The tree, the block's values, the
    host's programs, the user presets and the face's bindings are all derived from these by the shell. */
namespace halvenor
{

/** The parameters, in table (and tree) order. */
enum class Param
{
    attendance,
    tipped,
    mix,
    clap,
    bypass,
    scene,
    count
};

using tolvane::pedal::choice;
using tolvane::pedal::knob;
using tolvane::pedal::toggle;

/** The six parameters (version hint 1; knobs 0..1 in steps of 0.001). A user preset stores all but "bypass";
    one without "clap" reads it as on. */
inline constexpr std::array kParams{
    knob(Param::attendance, "attendance", "Attendance", 0.15f),
    knob(Param::tipped, "tipped", "Tipped", 0.3f),
    knob(Param::mix, "mix", "Mix", 0.45f),
    toggle(Param::clap, "clap", "Clap", true),
    toggle(Param::bypass, "bypass", "Bypass", false).notInPresets(),
    choice(Param::scene, "scene", "Scene", 0, "None", "Rain", "Dog Park"),
};
constexpr tolvane::pedal::ParamList tableOf(Param)
{
    return kParams;
}
static_assert(tolvane::pedal::keyedInOrder<Param>(), "one row per enumerator, each keyed by its own, in enum order");
static_assert(tolvane::pedal::wellFormed(kParams));

/** The three knobs, in the order the face places them. */
inline constexpr std::array kKnobs{Param::attendance, Param::tipped, Param::mix};

// clang-format off
/** The factory presets, in program order. "tipped" picks the venue: 0.1 out back, 0.3 the dive, 0.5 the
    kitchen, 0.7 the hall, 0.9 the arena. */
inline constexpr tolvane::pedal::ProgramSheet<Param, 5, 11> kFactoryPresets{
    {Param::attendance, Param::tipped, Param::mix, Param::clap, Param::scene},
    {{
    //  name                          attend tipped mix   clap scene
        {"Load-In",                 {0.10f, 0.30f, 0.45f, 1, 0}},
        {"Last Call",               {0.05f, 0.30f, 0.55f, 1, 0}},
        {"The Regulars",            {0.55f, 0.30f, 0.35f, 0, 0}},
        {"Sold Out",                {1.00f, 0.30f, 0.45f, 1, 0}},
        {"Smoke Break",             {0.08f, 0.10f, 0.35f, 0, 0}},
        {"Waiting On The Rain",     {0.00f, 0.10f, 0.50f, 0, 1}},
        {"Dog Park",                {0.04f, 0.10f, 0.50f, 0, 2}},
        {"Behind The Line",         {0.18f, 0.50f, 0.40f, 0, 0}},
        {"Soundcheck, 4 PM",        {0.20f, 0.70f, 0.40f, 0, 0}},
        {"Encore For No One",       {0.00f, 0.70f, 0.70f, 1, 0}},
        {"Stadium Tour, Tuesday",   {0.05f, 0.90f, 0.60f, 1, 0}},
    }}};
// clang-format on
static_assert(kFactoryPresets.fits(kParams), "every program value names a parameter and lies in its range");

} // namespace halvenor
