#pragma once

#include "pedal/state/ParamTable.h"

#include <array>

/** Plenwick's declarative half: its parameters and its factory programs. */
namespace plenwick
{

/** The parameters, in table (and tree) order. */
enum class Param
{
    adulation,
    heckle,
    encore,
    feedback,
    bypass,
    count
};

using tolvane::pedal::knob;
using tolvane::pedal::toggle;

/** The five parameters (version hint 1; knobs 0..1 in steps of 0.001). A user preset stores the three crowd
    knobs only: the feedback and the bypass stay where the player left them. */
inline constexpr std::array kParams{
    knob(Param::adulation, "adulation", "Adulation", 0.7f),
    knob(Param::heckle, "heckle", "Heckle", 0.2f),
    knob(Param::encore, "encore", "Encore", 0.55f),
    knob(Param::feedback, "feedback", "Feedback", 0.0f).notInPresets(),
    toggle(Param::bypass, "bypass", "Bypass", false).notInPresets(),
};
constexpr tolvane::pedal::ParamList tableOf(Param)
{
    return kParams;
}
static_assert(tolvane::pedal::keyedInOrder<Param>(), "every enumerator keys its own row, in table order");
static_assert(tolvane::pedal::wellFormed(kParams));

/** The four knobs, in the order the face lays them out. */
inline constexpr std::array kKnobs{Param::adulation, Param::heckle, Param::encore, Param::feedback};

// clang-format off
/** The eight factory programs; none touches the feedback. */
inline constexpr tolvane::pedal::ProgramSheet<Param, 3, 8> kFactoryPresets{
    {Param::adulation, Param::heckle, Param::encore},
    {{
    //  name                          adulation heckle encore
        {"Arena Rock",              {0.70f,    0.20f, 0.55f}},
        {"Legend In Your Own Mind", {0.95f,    0.00f, 0.70f}},
        {"Open Mic Hero",           {0.45f,    0.60f, 0.30f}},
        {"Critics' Night",          {0.50f,    1.00f, 0.25f}},
        {"Humble Brag",             {0.30f,    0.30f, 0.15f}},
        {"Farewell Tour (Again)",   {0.80f,    0.10f, 0.90f}},
        {"Tough Room",              {0.25f,    0.85f, 0.40f}},
        {"Unplugged",               {0.55f,    0.40f, 0.00f}},
    }}};
// clang-format on
static_assert(kFactoryPresets.fits(kParams), "every program value names a parameter and lies in its range");

} // namespace plenwick
