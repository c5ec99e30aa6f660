#pragma once

#include "pedal/state/ParamTable.h"

#include <array>

/** Distrow's declarative half: its parameters and its factory programs. */
namespace distrow
{

/** The parameters, in table (and tree) order. */
enum class Param
{
    fuzz,
    tone,
    high,
    body,
    level,
    tight,
    diode,
    pad,
    ghost,
    gate,
    bypass,
    trim,
    count
};

using tolvane::pedal::choice;
using tolvane::pedal::knob;
using tolvane::pedal::toggle;

/** The twelve parameters. A user preset without a knob reads 0.5 (tight 0), without a choice its first entry
    (the gate "Soft"), without a trim 0 dB. */
inline constexpr std::array kParams{
    knob(Param::fuzz, "fuzz", "Fuzz", 0.47f).fallback(0.5f),
    knob(Param::tone, "tone", "Tone", 0.5f).fallback(0.5f),
    knob(Param::high, "high", "High", 0.63f).fallback(0.5f),
    knob(Param::body, "body", "Body", 0.36f).fallback(0.5f),
    knob(Param::level, "level", "Level", 0.54f).fallback(0.5f),
    knob(Param::tight, "tight", "Tight", 0.74f).fallback(0.0f),
    choice(Param::diode, "diode", "Diode", 0, "Si", "Open", "Ge").fallback(0.0f),
    choice(Param::pad, "pad", "Input", 0, "Hi", "Lo").fallback(0.0f),
    choice(Param::ghost, "ghost", "Ghost", 1, "Off", "Ghost", "Full").fallback(0.0f),
    choice(Param::gate, "gate", "Gate", 1, "Off", "Soft", "Tight").fallback(1.0f),
    toggle(Param::bypass, "bypass", "Bypass", false).notInPresets(),
    knob(Param::trim, "trim", "Preset Trim", 0.0f)
        .range(-12.0f, 12.0f, 0.1f)
        .shownAs(tolvane::pedal::ValueText::decibels),
};
constexpr tolvane::pedal::ParamList tableOf(Param)
{
    return kParams;
}
static_assert(tolvane::pedal::keyedInOrder<Param>(), "one row per enumerator, each keyed by its own, in enum order");
static_assert(tolvane::pedal::wellFormed(kParams));

/** The six knobs in the face's order, their ids and labels. */
inline constexpr std::array kKnobs{Param::fuzz, Param::tone, Param::high, Param::body, Param::level, Param::tight};

// clang-format off
/** The eleven factory programs; "trim" is written last. */
inline constexpr tolvane::pedal::ProgramSheet<Param, 11, 11> kFactoryPresets{
    {Param::fuzz, Param::tone, Param::high, Param::body, Param::level, Param::tight,
     Param::diode, Param::pad, Param::ghost, Param::gate, Param::trim},
    {{
    //  name               fuzz   tone   high   body   level  tight  diode pad ghost gate trim
        {"Distrow",       {0.47f, 0.5f,  0.63f, 0.36f, 0.41f, 0.74f, 0, 0, 1, 1,  1.4f}},
        {"Ram's Head",    {0.7f,  0.45f, 0.5f,  0.0f,  0.44f, 0.25f, 0, 0, 0, 0,  1.4f}},
        {"Wall",          {1.0f,  0.55f, 0.55f, 0.55f, 0.35f, 0.6f,  0, 0, 0, 1, -3.7f}},
        {"Open Wound",    {0.8f,  0.55f, 0.55f, 0.6f,  0.31f, 0.55f, 1, 0, 0, 1, -0.7f}},
        {"Germanium",     {0.6f,  0.55f, 0.6f,  0.65f, 0.41f, 0.35f, 2, 0, 0, 1, -0.4f}},
        {"Ghost",         {0.7f,  0.5f,  0.55f, 0.7f,  0.36f, 0.65f, 0, 0, 1, 1,  1.5f}},
        {"Full Moon",     {0.75f, 0.55f, 0.6f,  0.75f, 0.36f, 0.65f, 0, 0, 2, 1,  1.0f}},
        {"Sputter",       {0.95f, 0.5f,  0.55f, 0.3f,  0.33f, 0.55f, 0, 0, 0, 2,  1.0f}},
        {"Edge Of Clean", {0.25f, 0.6f,  0.65f, 0.8f,  0.38f, 0.1f,  0, 1, 0, 0,  1.7f}},
        {"Doom",          {0.92f, 0.41f, 0.18f, 0.28f, 0.42f, 0.18f, 2, 0, 1, 1, -2.8f}},
        {"Sludge",        {0.62f, 0.0f,  0.33f, 0.14f, 0.29f, 0.09f, 2, 0, 1, 1, -0.5f}},
    }}};
// clang-format on
static_assert(kFactoryPresets.fits(kParams), "every program value names a parameter and lies in its range");

} // namespace distrow
