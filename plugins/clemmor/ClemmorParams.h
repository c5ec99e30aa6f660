#pragma once

#include "pedal/state/ParamTable.h"

#include <array>
#include <cstddef>

/** Clemmor's declarative half: the two knobs, the bypass switch and the ten factory programs. */
namespace clemmor
{

/** The parameters, in table (and tree) order. */
enum class Param
{
    regret,
    panick,
    bypass,
    count
};

using tolvane::pedal::knob;
using tolvane::pedal::toggle;

/** The three parameters (version hint 1; knobs 0..1 in steps of 0.001, a user preset lacking one reads 0). */
inline constexpr std::array kParams{
    knob(Param::regret, "regret", "Regret", 0.45f).fallback(0.0f),
    knob(Param::panick, "panick", "Panick", 0.2f).fallback(0.0f),
    toggle(Param::bypass, "bypass", "Bypass", false).notInPresets(),
};
constexpr tolvane::pedal::ParamList tableOf(Param)
{
    return kParams;
}
static_assert(tolvane::pedal::keyedInOrder<Param>(), "one row per enumerator, each keyed by its own, in enum order");
static_assert(tolvane::pedal::wellFormed(kParams));

/** The two knobs, left to right on the face. */
inline constexpr std::array kKnobs{Param::regret, Param::panick};

// clang-format off
/** The ten factory programs; program 0 is the defaults. */
inline constexpr tolvane::pedal::ProgramSheet<Param, 2, 10> kFactoryPresets{
    {Param::regret, Param::panick},
    {{
    //  name                          regret panick
        {"Second Thoughts",          {0.45f, 0.2f}},
        {"Reply All",                {0.7f,  0.35f}},
        {"3 AM Ceiling",             {0.85f, 0.55f}},
        {"Draft 14 (Final) (FINAL)", {0.95f, 0.75f}},
        {"It's Probably Fine",       {0.3f,  0.1f}},
        {"Spiral, Tasteful",         {0.6f,  0.0f}},
        {"Pure Panick",              {0.15f, 1.0f}},
        {"Committed. Mostly.",       {0.55f, 0.4f}},
        {"Sleeping On It",           {0.94f, 0.0f}},
        {"Deep Breaths",             {0.94f, 0.06f}},
    }}};
// clang-format on
static_assert(kFactoryPresets.fits(kParams), "every program value names a parameter and lies in its range");

/** The seed of factory program `p`'s gag grid: 0x09A9C0DE - p x 0x61C88647, modulo 2^32. */
constexpr unsigned int factorySeed(int p) noexcept
{
    return 0x09A9C0DEu - static_cast<unsigned int>(p) * 0x61C88647u;
}

} // namespace clemmor
