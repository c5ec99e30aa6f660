#pragma once

#include "pedal/state/ParamTable.h"

#include <array>

/** Prenth's declarative half: its parameters and its factory programs. */
namespace prenth
{

enum class Param
{
    pitch,
    second,
    track,
    warp,
    warmth,
    mix,
    range,
    secmode,
    voice,
    magic,
    bypass,
    count
};

using tolvane::pedal::choice;
using tolvane::pedal::knob;
using tolvane::pedal::toggle;

/** How near a knob must be to a preset's value to match it: the knobs sit on a grid of 0.001 held in floats, so a
    knob two steps from a row may read a hair more than 0.002 away from it, and still counts as on it. */
inline constexpr float kOnGrid = 0.002f + 1.0e-6f;

/** The eleven parameters. A user preset that lacks a knob reads it as the middle of its travel and a lacking
    choice as its first entry; "magic" and "bypass" belong to no preset. */
inline constexpr std::array kParams{
    knob(Param::pitch, "pitch", "Pitch", 0.66f).fallback(0.5f).matchWithin(kOnGrid),
    knob(Param::second, "second", "Second", 0.55f).fallback(0.5f).matchWithin(kOnGrid),
    knob(Param::track, "track", "Track", 0.3f).fallback(0.5f).matchWithin(kOnGrid),
    knob(Param::warp, "warp", "Warp", 0.1f).fallback(0.5f).matchWithin(kOnGrid),
    knob(Param::warmth, "warmth", "Warmth", 0.4f).fallback(0.5f).matchWithin(kOnGrid),
    knob(Param::mix, "mix", "Mix", 0.5f).fallback(0.5f).matchWithin(kOnGrid),
    choice(Param::range, "range", "Range", 0, "DET", "4TH", "OCT").fallback(0.0f),
    choice(Param::secmode, "secmode", "Second Mode", 1, "DOWN", "MIRR", "UP").fallback(0.0f),
    choice(Param::voice, "voice", "Voice", 1, "PURE", "WARM", "BRKN").fallback(0.0f),
    toggle(Param::magic, "magic", "Magic", false).notInPresets(),
    toggle(Param::bypass, "bypass", "Bypass", false).notInPresets(),
};
constexpr tolvane::pedal::ParamList tableOf(Param)
{
    return kParams;
}
static_assert(tolvane::pedal::keyedInOrder<Param>(), "every enumerator keys its own row, in table order");
static_assert(tolvane::pedal::wellFormed(kParams));

inline constexpr std::array kKnobs{Param::pitch, Param::second, Param::track, Param::warp, Param::warmth, Param::mix};
inline constexpr std::array kChoices{Param::range, Param::secmode, Param::voice};

// clang-format off
/** The eleven factory programs; they leave "magic" and "bypass" alone. */
inline constexpr tolvane::pedal::ProgramSheet<Param, 9, 11> kFactoryPresets{
    {Param::pitch, Param::second, Param::track, Param::warp, Param::warmth, Param::mix,
     Param::range, Param::secmode, Param::voice},
    {{
    //  name                pitch  second track  warp   warmth mix    range secmode voice
        {"Prenth",        {0.66f, 0.55f, 0.3f,  0.1f,  0.4f,  0.5f,  0, 1, 1}},
        {"Still Water",   {0.58f, 0.4f,  0.2f,  0.0f,  0.45f, 0.4f,  0, 1, 1}},
        {"Twelve String", {0.5f,  0.6f,  0.15f, 0.0f,  0.35f, 0.5f,  2, 2, 1}},
        {"Undertow",      {0.62f, 0.6f,  0.25f, 0.05f, 0.55f, 0.45f, 0, 0, 1}},
        {"Fourth World",  {0.78f, 0.45f, 0.35f, 0.25f, 0.35f, 0.5f,  1, 1, 0}},
        {"Dive",          {0.3f,  0.35f, 0.85f, 0.2f,  0.45f, 0.5f,  1, 0, 1}},
        {"Spiral",        {0.62f, 0.3f,  0.4f,  0.7f,  0.4f,  0.55f, 1, 2, 2}},
        {"Broken",        {0.6f,  0.5f,  0.6f,  0.45f, 0.7f,  0.55f, 2, 1, 2}},
        {"Magic Hour",    {0.7f,  0.45f, 0.5f,  0.6f,  0.4f,  0.55f, 0, 1, 1}},
        {"Strut",         {0.63f, 0.45f, 0.15f, 0.35f, 0.35f, 0.55f, 0, 1, 1}},
        {"Contrail",      {0.72f, 0.35f, 0.65f, 0.5f,  0.4f,  0.55f, 1, 2, 1}},
    }}};
// clang-format on
static_assert(kFactoryPresets.fits(kParams), "every program value names a parameter and lies in its range");

} // namespace prenth

namespace prenth_ui
{
inline constexpr std::array kParamIDs = tolvane::pedal::idsOf(prenth::kKnobs);
inline constexpr std::array<const char*, 6> kParamLabels{"PITCH", "SECOND", "TRACK", "WARP", "WARMTH", "MIX"};
} // namespace prenth_ui
