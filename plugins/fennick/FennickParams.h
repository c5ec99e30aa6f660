#pragma once

#include "pedal/state/ParamTable.h"

#include <array>

/** Fennick's declarative half: its parameters and its factory programs. */
namespace fennick
{

/** The parameters, in table (and tree) order. */
enum class Param
{
    scatter,
    detune,
    orbit,
    timbre,
    width,
    mix,
    entry,
    time,
    blend,
    bypass,
    count
};

using tolvane::pedal::choice;
using tolvane::pedal::knob;
using tolvane::pedal::toggle;

// clang-format off
/** The ten parameters. A user preset stores the six knobs and the three choices (entry, time and blend under
    the names "voices", "decay" and "blend"); a knob it lacks reads 0.5 and a choice 1. Bypass is not in a
    preset. */
inline constexpr std::array kParams{
    knob(Param::scatter, "scatter", "Scatter", 0.42f).fallback(0.5f),
    knob(Param::detune, "detune", "Detune", 0.4f).fallback(0.5f),
    knob(Param::orbit, "orbit", "Orbit", 0.45f).fallback(0.5f),
    knob(Param::timbre, "timbre", "Timbre", 0.45f).fallback(0.5f),
    knob(Param::width, "width", "Width", 0.55f).fallback(0.5f),
    knob(Param::mix, "mix", "Mix", 0.7f).fallback(0.5f),
    choice(Param::entry, "entry", "Entry", 1, "PLUCK", "SOFT", "SWELL").fallback(1.0f),
    choice(Param::time, "time", "Time", 0, "FREE", "SYNC", "TRIP").fallback(1.0f),
    choice(Param::blend, "blend", "Blend", 0, "DRY+WET", "WET", "WIDE").fallback(1.0f),
    toggle(Param::bypass, "bypass", "Bypass", false).notInPresets(),
};
// clang-format on
constexpr tolvane::pedal::ParamList tableOf(Param)
{
    return kParams;
}
static_assert(tolvane::pedal::keyedInOrder<Param>(), "one row per enumerator, each keyed by its own, in enum order");
static_assert(tolvane::pedal::wellFormed(kParams));

/** The tempo synced time follows until the host gives one or the player taps one. */
inline constexpr float kStartBpm = 110.0f;

} // namespace fennick

namespace fennick_ui
{
using fennick::Param;

/** The six knobs, in the face's order. */
inline constexpr std::array<const char*, 6> kParamLabels{"SCATTER", "DETUNE", "ORBIT", "TIMBRE", "WIDTH", "MIX"};
inline constexpr std::array<Param, 6> kKnobs{Param::scatter, Param::detune, Param::orbit,
                                             Param::timbre,  Param::width,  Param::mix};

// clang-format off
/** The twelve factory programs: six knobs and the entry, time and blend indices. None sets bypass. */
inline constexpr tolvane::pedal::ProgramSheet<Param, 9, 12> kFactoryPresets{
    {Param::scatter, Param::detune, Param::orbit, Param::timbre, Param::width, Param::mix,
     Param::entry, Param::time, Param::blend},
    {{
    //  name             scatter detune orbit  timbre width  mix    ent tim bld
        {"Fennick",   {0.38f, 0.42f, 0.45f, 0.45f, 0.55f, 0.48f, 1,  0,  0}},
        {"Vicino",    {0.08f, 0.28f, 0.30f, 0.30f, 0.40f, 0.36f, 1,  0,  0}},
        {"Doppio",    {0.18f, 0.62f, 0.38f, 0.72f, 0.60f, 0.44f, 1,  0,  0}},
        {"Sezione",   {0.55f, 0.55f, 0.52f, 0.62f, 0.78f, 0.58f, 1,  0,  0}},
        {"Corde",     {0.09f, 0.16f, 0.30f, 0.85f, 0.52f, 0.50f, 1,  0,  0}},
        {"Fermo",     {0.42f, 0.48f, 0.00f, 0.70f, 0.00f, 0.52f, 1,  0,  0}},
        {"Soglia",    {0.86f, 0.52f, 0.72f, 0.55f, 0.92f, 0.82f, 2,  0,  0}},
        {"Macchina",  {0.30f, 0.55f, 0.92f, 0.48f, 0.85f, 1.00f, 2,  0,  1}},
        {"Tolsk",     {0.95f, 0.40f, 1.00f, 0.60f, 1.00f, 0.90f, 2,  0,  2}},
        {"Scintille", {0.78f, 0.85f, 0.35f, 0.65f, 0.70f, 0.62f, 0,  0,  0}},
        {"Ambiente",  {0.72f, 0.45f, 0.60f, 0.55f, 0.85f, 0.72f, 2,  1,  0}},
        {"Terzine",   {0.62f, 0.50f, 0.70f, 0.55f, 0.90f, 0.78f, 2,  2,  2}},
    }}};
// clang-format on
static_assert(kFactoryPresets.fits(fennick::kParams), "every program value names a parameter and lies in its range");

} // namespace fennick_ui
