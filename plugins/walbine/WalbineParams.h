#pragma once

#include "pedal/state/ParamTable.h"

#include <array>

/** Walbine's declarative half: its parameters and its factory programs. */
namespace walbine
{

/** The parameters, in table (and tree) order. */
enum class Param
{
    rate,
    depth,
    breath,
    width,
    tone,
    mix,
    voices,
    character,
    shape,
    btime,
    bypass,
    flood,
    trim,
    count
};

using tolvane::pedal::choice;
using tolvane::pedal::knob;
using tolvane::pedal::toggle;

// clang-format off
/** The thirteen parameters (version hint 1). A user preset stores the six knobs, the four choices and the trim
    (in dB); a knob it lacks reads 0.5, a choice 0 and the trim 0 dB. Neither switch is in a preset. */
inline constexpr std::array kParams{
    knob(Param::rate, "rate", "Rate", 0.383f).fallback(0.5f),
    knob(Param::depth, "depth", "Depth", 0.5f),
    knob(Param::breath, "breath", "Breath", 0.5f),
    knob(Param::width, "width", "Width", 0.5f),
    knob(Param::tone, "tone", "Tone", 0.5f),
    knob(Param::mix, "mix", "Mix", 0.4f).fallback(0.5f),
    choice(Param::voices, "voices", "Voices", 1, "2", "4", "6").fallback(0.0f),
    choice(Param::character, "character", "Character", 0, "Digital", "BBD", "Tape"),
    choice(Param::shape, "shape", "Shape", 0, "Sine", "Tri", "Swirl"),
    choice(Param::btime, "btime", "Breath Time", 1, "Fast", "Med", "Slow").fallback(0.0f),
    toggle(Param::bypass, "bypass", "Bypass", false).notInPresets(),
    toggle(Param::flood, "flood", "Flood", false).notInPresets(),
    knob(Param::trim, "trim", "Preset Trim", 0.0f).range(-12.0f, 12.0f, 0.1f)
        .shownAs(tolvane::pedal::ValueText::decibels),
};
// clang-format on
constexpr tolvane::pedal::ParamList tableOf(Param)
{
    return kParams;
}
static_assert(tolvane::pedal::keyedInOrder<Param>(), "every enumerator keys its own row, in table order");
static_assert(tolvane::pedal::wellFormed(kParams));

} // namespace walbine

namespace walbine_ui
{
using walbine::Param;

/** The six knobs, in the face's order. */
inline constexpr std::array<Param, 6> kKnobs{Param::rate, Param::depth, Param::breath,
                                             Param::width, Param::tone, Param::mix};
inline constexpr std::array kParamIDs = tolvane::pedal::idsOf(kKnobs);
/** The four choices a factory row sets, in row order. */
inline constexpr std::array<Param, 4> kChoices{Param::voices, Param::character, Param::shape, Param::btime};

// clang-format off
/** The twelve factory programs: six knobs, four choice indices and the trim in dB. None sets a switch. */
inline constexpr tolvane::pedal::ProgramSheet<Param, 11, 12> kFactoryPresets{
    {Param::rate, Param::depth, Param::breath, Param::width, Param::tone, Param::mix,
     Param::voices, Param::character, Param::shape, Param::btime, Param::trim},
    {{
    //  name                rate    depth  breath  width  tone   mix    voi chr shp bt  trim
        {"Prima Luce",   {0.41f,  0.5f,  0.5f,   0.5f,  0.5f,  0.4f,  1,  0,  0,  1,  -1.0f}},
        {"Walbine",      {0.353f, 0.33f, 0.85f,  0.67f, 0.5f,  0.45f, 1,  1,  0,  1,  -1.3f}},
        {"Controtempo",  {0.49f,  0.25f, 0.2f,   0.5f,  0.58f, 0.35f, 0,  1,  1,  0,  -1.8f}},
        {"Tolsk Lenta",  {0.216f, 0.5f,  0.925f, 0.75f, 0.35f, 0.55f, 2,  2,  2,  2,  -0.9f}},
        {"Vetro",        {0.454f, 0.33f, 0.5f,   1.0f,  0.7f,  0.4f,  2,  0,  0,  1,  -0.6f}},
        {"Nastro '78",   {0.383f, 0.5f,  0.65f,  0.67f, 0.35f, 0.45f, 1,  2,  1,  1,  -1.8f}},
        {"Dimensione",   {0.137f, 0.18f, 0.5f,   0.72f, 0.5f,  0.5f,  0,  1,  0,  1,  -3.2f}},
        {"Girella",      {0.546f, 0.5f,  0.5f,   0.67f, 0.5f,  0.6f,  1,  2,  0,  1,  -0.6f}},
        {"Vertigine",    {0.907f, 0.67f, 0.5f,   0.0f,  0.5f,  1.0f,  0,  0,  0,  1,   4.1f}},
        {"Sospiro",      {0.273f, 0.42f, 1.0f,   1.0f,  0.35f, 0.65f, 2,  2,  2,  2,   0.6f}},
        {"Diluvio",      {0.244f, 0.45f, 0.62f,  0.85f, 0.42f, 0.38f, 1,  2,  0,  2,  -1.0f}},
        {"Raggio",       {0.72f,  0.8f,  0.5f,   1.0f,  0.78f, 0.82f, 2,  0,  2,  0,   3.9f}},
    }}};
// clang-format on
static_assert(kFactoryPresets.fits(walbine::kParams), "every program value names a parameter and lies in its range");

} // namespace walbine_ui
