#pragma once

#include "pedal/state/ParamTable.h"

#include <array>

/** Quasmel's declarative half: its parameters and its factory programs. */
namespace quasmel
{

/** The parameters, in table (and tree) order. */
enum class Param
{
    bed,
    burnw,
    dryburn,
    wash,
    feed,
    mix,
    shift,
    weight,
    duck,
    tempo,
    bypass,
    count
};

using tolvane::pedal::choice;
using tolvane::pedal::knob;
using tolvane::pedal::toggle;

/** The eleven parameters (a user preset missing a value reads bed 3, 0.5 for a knob, HOLD/FIRE/SOFT). "bed" is a whole number 0..7 (its text is the engine's bed label); the tempo is the
    tapped one, used whenever the host gives none in range. */
inline constexpr std::array kParams{
    knob(Param::bed, "bed", "Bed", 2.0f).range(0.0f, 7.0f, 1.0f).fallback(3.0f),
    knob(Param::burnw, "burnw", "Burn", 0.55f).fallback(0.5f),
    knob(Param::dryburn, "dryburn", "Dry", 0.0f).fallback(0.5f),
    knob(Param::wash, "wash", "Smoke", 0.25f).fallback(0.5f),
    knob(Param::feed, "feed", "Stoke", 0.75f).fallback(0.5f),
    knob(Param::mix, "mix", "Mix", 0.4f).fallback(0.5f),
    choice(Param::shift, "shift", "Drift", 2, "SINK", "HOLD", "RISE").fallback(1.0f),
    choice(Param::weight, "weight", "Char", 1, "COAL", "FIRE", "ASH"),
    choice(Param::duck, "duck", "Duck", 1, "OFF", "SOFT", "DEEP"),
    knob(Param::tempo, "tempo", "Tempo", 100.0f).range(40.0f, 240.0f, 1.0f).notInPresets(),
    toggle(Param::bypass, "bypass", "Bypass", false).notInPresets(),
};
constexpr tolvane::pedal::ParamList tableOf(Param)
{
    return kParams;
}
static_assert(tolvane::pedal::keyedInOrder<Param>(), "every enumerator keys its own row, in table order");
static_assert(tolvane::pedal::wellFormed(kParams));

/** The six knobs in the face's order, their ids and labels; the three chip rows. */
inline constexpr std::array kKnobs{Param::bed, Param::burnw, Param::dryburn, Param::wash, Param::feed, Param::mix};
inline constexpr std::array kParamIDs = tolvane::pedal::idsOf(kKnobs);
inline constexpr std::array<const char*, 6> kParamLabels{"BED", "BURN", "DRY", "SMOKE", "STOKE", "MIX"};
inline constexpr std::array kChoices{Param::shift, Param::weight, Param::duck};

// clang-format off
/** The ten factory programs; they leave "tempo" and "bypass" alone. */
inline constexpr tolvane::pedal::ProgramSheet<Param, 9, 10> kFactoryPresets{
    {Param::bed, Param::burnw, Param::dryburn, Param::wash, Param::feed, Param::mix,
     Param::shift, Param::weight, Param::duck},
    {{
    //  name          bed   burn   dry   smoke  stoke  mix    shift weight duck
        {"Quasmel",   {2.0f, 0.51f, 0.0f, 0.25f, 0.75f, 0.40f, 1, 1, 1}},
        {"Run",       {0.0f, 0.28f, 0.0f, 0.10f, 0.85f, 0.45f, 1, 1, 0}},
        {"Backdraft", {0.0f, 0.53f, 0.0f, 0.10f, 0.50f, 0.32f, 0, 0, 2}},
        {"Ember",     {1.0f, 0.69f, 0.0f, 0.35f, 0.65f, 0.42f, 0, 0, 1}},
        {"Cinder",    {6.0f, 0.69f, 0.0f, 0.30f, 0.80f, 0.45f, 1, 0, 2}},
        {"Pyre",      {5.0f, 0.75f, 0.0f, 0.50f, 0.90f, 0.50f, 1, 1, 0}},
        {"Ashfall",   {2.0f, 0.65f, 0.0f, 0.70f, 0.70f, 0.45f, 2, 2, 2}},
        {"Sparks",    {3.0f, 0.48f, 0.0f, 0.20f, 0.80f, 0.45f, 1, 1, 1}},
        {"Incense",   {2.0f, 0.62f, 0.0f, 0.85f, 0.85f, 0.55f, 2, 2, 1}},
        {"Char",      {4.0f, 0.74f, 0.0f, 1.00f, 0.85f, 1.00f, 2, 2, 0}},
    }}};
// clang-format on
static_assert(kFactoryPresets.fits(kParams), "every program value names a parameter and lies in its range");

} // namespace quasmel
