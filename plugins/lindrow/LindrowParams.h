#pragma once

#include "pedal/state/ParamTable.h"

#include <array>

/** Lindrow's declarative half: its parameters and its factory programs. */
namespace lindrow
{

/** The parameters, in table (and tree) order. */
enum class Param
{
    listen,
    answer,
    swell,
    space,
    duck,
    mix,
    mode,
    speed,
    tail,
    echo,
    bypass,
    count
};

using tolvane::pedal::choice;
using tolvane::pedal::knob;
using tolvane::pedal::toggle;

/** The eleven parameters; the mix knob moves in half steps of the others. */
inline constexpr std::array kParams{
    knob(Param::listen, "listen", "Listen", 0.55f),
    knob(Param::answer, "answer", "Answer", 0.5f),
    knob(Param::swell, "swell", "Swell", 0.35f),
    knob(Param::space, "space", "Space", 0.3f),
    knob(Param::duck, "duck", "Duck", 0.65f),
    knob(Param::mix, "mix", "Mix", 0.25f).range(0.0f, 1.0f, 0.0005f),
    choice(Param::mode, "mode", "Mode", 0, "Gap", "Flow"),
    choice(Param::speed, "speed", "Speed", 0, "Full", "Half", "Double"),
    choice(Param::tail, "tail", "Tail", 0, "Tape", "Inhale"),
    choice(Param::echo, "echo", "Echo", 0, "Off", "Echo", "Palin"),
    toggle(Param::bypass, "bypass", "Bypass", false).notInPresets(),
};
constexpr tolvane::pedal::ParamList tableOf(Param)
{
    return kParams;
}
static_assert(tolvane::pedal::keyedInOrder<Param>(), "one row per enumerator, each keyed by its own, in enum order");
static_assert(tolvane::pedal::wellFormed(kParams));

/** The six knobs in the face's order, their ids and labels. */
inline constexpr std::array kKnobs{Param::listen, Param::answer, Param::swell, Param::space, Param::duck, Param::mix};
inline constexpr std::array kParamIDs = tolvane::pedal::idsOf(kKnobs);
inline constexpr std::array<const char*, 6> kParamLabels{"LISTEN", "ANSWER", "SWELL", "SPACE", "DUCK", "MIX"};

// clang-format off
/** The ten factory programs: knobs only, so a program keeps the mode, speed, tail, echo and bypass. */
inline constexpr tolvane::pedal::ProgramSheet<Param, 6, 10> kFactoryPresets{
    {Param::listen, Param::answer, Param::swell, Param::space, Param::duck, Param::mix},
    {{
    //  name                  listen answer swell  space  duck   mix
        {"Botta e Risposta", {0.55f, 0.5f,  0.35f, 0.3f,  0.65f, 0.25f}},
        {"Sussurro",         {0.6f,  0.35f, 0.5f,  0.45f, 0.7f,  0.175f}},
        {"Cattedrale",       {0.5f,  0.7f,  0.6f,  0.95f, 0.5f,  0.275f}},
        {"Litania",          {0.45f, 0.95f, 0.8f,  0.9f,  0.2f,  0.3f}},
        {"Scatto",           {0.8f,  0.12f, 0.0f,  0.0f,  0.95f, 0.275f}},
        {"Fantasma",         {0.5f,  0.6f,  0.5f,  0.7f,  0.1f,  0.225f}},
        {"Controcanto",      {0.6f,  0.45f, 0.25f, 0.25f, 0.45f, 0.25f}},
        {"Tolsk Contraria",  {0.4f,  0.8f,  0.9f,  0.6f,  0.55f, 0.3f}},
        {"Specchio Secco",   {0.6f,  0.5f,  0.2f,  0.0f,  0.75f, 0.275f}},
        {"Ultima Parola",    {0.5f,  0.65f, 0.4f,  0.5f,  0.85f, 0.35f}},
    }}};
// clang-format on
static_assert(kFactoryPresets.fits(kParams), "every program value names a parameter and lies in its range");

} // namespace lindrow
