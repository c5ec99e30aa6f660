#pragma once

#include "pedal/state/ParamTable.h"

#include <array>
#include <cstddef>

/** Frastel's declarative half: its parameters and its factory programs. */
namespace frastel
{

/** The parameters, in table (and tree) order. */
enum class Param
{
    rate,
    depth,
    color,
    width,
    tone,
    mix,
    mode,
    colorvoice,
    character,
    shape,
    fsw2mode,
    ramp,
    bloom,
    bypass,
    trim,
    count
};

using tolvane::pedal::choice;
using tolvane::pedal::knob;
using tolvane::pedal::toggle;

/** The fifteen parameters (version hint 1; knobs 0..1 in steps of 0.001). The second foot switch's flags and
    bypass are not part of a preset; a user preset lacking a knob reads 0.5, lacking a choice 0 and lacking the
    trim 0 dB. "fsw2mode" only tells the face what the second foot switch does; "trim" is applied after the
    engine. */
inline constexpr std::array kParams{
    knob(Param::rate, "rate", "Rate", 0.35f).fallback(0.5f),
    knob(Param::depth, "depth", "Depth", 0.45f).fallback(0.5f),
    knob(Param::color, "color", "Color", 0.5f),
    knob(Param::width, "width", "Width", 0.5f),
    knob(Param::tone, "tone", "Tone", 0.5f),
    knob(Param::mix, "mix", "Mix", 0.5f),
    choice(Param::mode, "mode", "Mode", 0, "Chorus", "Rotary", "Flange"),
    choice(Param::colorvoice, "colorvoice", "Color Voice", 0, "Braid", "Detune", "Halo"),
    choice(Param::character, "character", "Character", 1, "Digital", "BBD", "Tape").fallback(0.0f),
    choice(Param::shape, "shape", "Shape", 0, "Sine", "Triangle", "Swirl"),
    choice(Param::fsw2mode, "fsw2mode", "Tap / Hold", 1, "Ramp", "Bloom").fallback(0.0f),
    toggle(Param::ramp, "ramp", "Ramp", false).notInPresets(),
    toggle(Param::bloom, "bloom", "Bloom", false).notInPresets(),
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

/** The six knobs, in the order the face places them. */
inline constexpr std::array kKnobs{Param::rate, Param::depth, Param::color, Param::width, Param::tone, Param::mix};

} // namespace frastel

namespace frastel_ui
{
using frastel::Param;

// clang-format off
/** The seventeen factory presets: the six knobs, mode, colour voice, character, shape, the second foot's mode
    and the level trim in dB. None touches "ramp", "bloom" or "bypass". */
inline constexpr tolvane::pedal::ProgramSheet<Param, 12, 17> kFactoryPresets{
    {Param::rate, Param::depth, Param::color, Param::width, Param::tone, Param::mix, Param::mode,
     Param::colorvoice, Param::character, Param::shape, Param::fsw2mode, Param::trim},
    {{
    //  name              rate   depth  color  width  tone   mix    mode voice char shape fsw2 trim
        {"Prisma",      {0.35f, 0.45f, 0.5f,  0.85f, 0.5f,  0.5f,  0,   0,    0,   0,    1,   -1.2f}},
        {"Frastel",     {0.35f, 0.45f, 0.8f,  0.8f,  0.5f,  0.5f,  0,   0,    1,   2,    1,   -1.0f}},
        {"Nuvola",      {0.35f, 0.5f,  0.9f,  0.85f, 0.5f,  0.6f,  0,   0,    1,   2,    1,   -0.4f}},
        {"Volano",      {0.3f,  0.45f, 0.75f, 0.75f, 0.5f,  0.55f, 0,   0,    2,   0,    0,   -1.2f}},
        {"Nastro",      {0.3f,  0.45f, 0.25f, 0.5f,  0.45f, 0.5f,  0,   0,    2,   1,    1,   -1.4f}},
        {"Fondale",     {0.3f,  0.35f, 0.15f, 0.45f, 0.5f,  0.45f, 0,   1,    1,   0,    1,   -1.3f}},
        {"Sciame",      {0.35f, 0.45f, 0.85f, 0.7f,  0.5f,  0.5f,  0,   1,    1,   0,    1,   -4.2f}},
        {"Aurora",      {0.25f, 0.45f, 0.85f, 0.85f, 0.6f,  0.55f, 0,   0,    2,   2,    1,   -1.1f}},
        {"Alone",       {0.35f, 0.45f, 0.9f,  0.6f,  0.5f,  0.5f,  0,   2,    0,   0,    1,   -4.7f}},
        {"Tolsk",       {0.12f, 0.5f,  0.45f, 0.85f, 0.5f,  0.5f,  0,   0,    2,   2,    1,   -1.1f}},
        {"Fioritura",   {0.32f, 0.55f, 0.7f,  0.8f,  0.5f,  0.55f, 0,   2,    1,   2,    1,   -2.0f}},
        {"Vertigine",   {0.4f,  0.7f,  0.0f,  0.3f,  0.5f,  1.0f,  0,   0,    0,   0,    1,    3.1f}},
        {"Girella",     {0.21f, 0.45f, 0.0f,  0.75f, 0.5f,  0.55f, 1,   0,    2,   0,    0,   -0.5f}},
        {"Gorgo",       {0.03f, 0.45f, 0.35f, 0.9f,  0.5f,  0.55f, 1,   2,    2,   0,    0,   -2.2f}},
        {"Onirico",     {0.13f, 0.45f, 0.55f, 0.7f,  0.55f, 0.55f, 1,   0,    2,   0,    0,   -0.8f}},
        {"Getto",       {0.3f,  0.8f,  0.0f,  0.5f,  0.5f,  0.6f,  2,   0,    0,   1,    1,   -2.3f}},
        {"Miraggio",    {0.28f, 0.55f, 0.65f, 0.7f,  0.55f, 0.55f, 2,   2,    1,   2,    1,   -8.8f}},
    }}};
// clang-format on
static_assert(kFactoryPresets.fits(frastel::kParams), "every preset value names a parameter and lies in its range");

} // namespace frastel_ui
