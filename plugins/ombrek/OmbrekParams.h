#pragma once

#include "pedal/state/ParamTable.h"

#include <array>

/** Ombrek's declarative half: its parameters and its factory programs. */
namespace ombrek
{

/** The parameters, in table (and tree) order. */
enum class Param
{
    fault,
    settle,
    erode,
    wash,
    feed,
    mix,
    shift,
    fail,
    duck,
    tempo,
    bypass,
    count
};

using tolvane::pedal::choice;
using tolvane::pedal::knob;
using tolvane::pedal::toggle;

/** The eleven parameters. The mix knob moves in half steps of the others; the tempo is the tapped one, used
    whenever the host gives none in range. */
inline constexpr std::array kParams{
    knob(Param::fault, "fault", "Fault", 0.55f),
    knob(Param::settle, "settle", "Settle", 0.6f),
    knob(Param::erode, "erode", "Erode", 0.35f),
    knob(Param::wash, "wash", "Wash", 0.7f),
    knob(Param::feed, "feed", "Feed", 0.8f),
    knob(Param::mix, "mix", "Mix", 0.25f).range(0.0f, 1.0f, 0.0005f),
    choice(Param::shift, "shift", "Shift", 1, "SINK", "LEVEL", "RISE"),
    choice(Param::fail, "fail", "Fail", 1, "NONE", "LINKED", "SPLIT").fallback(0.0f),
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
inline constexpr std::array kKnobs{Param::fault, Param::settle, Param::erode, Param::wash, Param::feed, Param::mix};
inline constexpr std::array kParamIDs = tolvane::pedal::idsOf(kKnobs);
inline constexpr std::array<const char*, 6> kParamLabels{"FAULT", "SETTLE", "ERODE", "WASH", "FEED", "MIX"};
inline constexpr std::array kChoices{Param::shift, Param::fail, Param::duck};

// clang-format off
/** The eleven factory programs, their mix on the present mix law; they leave "tempo" and "bypass" alone. */
inline constexpr tolvane::pedal::ProgramSheet<Param, 9, 11> kFactoryPresets{
    {Param::fault, Param::settle, Param::erode, Param::wash, Param::feed, Param::mix,
     Param::shift, Param::fail, Param::duck},
    {{
    //  name                 fault  settle erode  wash   feed   mix     shift fail duck
        {"Ombrek",         {0.55f, 0.6f,  0.35f, 0.7f,  0.8f,  0.25f,  1, 1, 1}},
        {"Loose Wire",     {0.62f, 0.6f,  0.35f, 0.7f,  0.8f,  0.0f,   1, 1, 0}},
        {"Torn Signal",    {0.78f, 0.65f, 0.3f,  0.8f,  0.8f,  0.15f,  1, 2, 1}},
        {"Undertow",       {0.3f,  0.85f, 0.55f, 1.0f,  0.8f,  0.375f, 0, 1, 1}},
        {"Bitrot",         {0.8f,  0.7f,  0.3f,  0.6f,  0.8f,  0.2f,   1, 1, 1}},
        {"Chalk Dust",     {0.25f, 0.55f, 0.85f, 1.0f,  0.7f,  0.4f,   1, 1, 1}},
        {"Dropped Frames", {0.72f, 0.8f,  0.4f,  0.85f, 0.85f, 0.325f, 0, 1, 2}},
        {"Glass Rise",     {0.5f,  0.7f,  0.3f,  0.99f, 0.75f, 0.275f, 2, 2, 2}},
        {"Standing Water", {0.2f,  0.84f, 0.26f, 1.0f,  0.85f, 0.4f,   1, 1, 0}},
        {"Total Loss",     {0.95f, 0.72f, 0.45f, 0.95f, 0.85f, 0.45f,  0, 2, 0}},
        {"Gravel",         {0.45f, 0.55f, 0.4f,  0.22f, 0.7f,  0.175f, 1, 1, 1}},
    }}};
// clang-format on
static_assert(kFactoryPresets.fits(kParams), "every program value names a parameter and lies in its range");

} // namespace ombrek
