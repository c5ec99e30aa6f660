#pragma once

#include "pedal/state/ParamTable.h"

#include <array>
#include <cstdint>

/** Morvask's declarative half: its parameters, its factory programs and the texts its face prints. */
namespace morvask
{

/** The parameters, in table (and tree) order. */
enum class Param
{
    interval,
    glide,
    detune,
    filter,
    spread,
    mix,
    voice,
    dir,
    bypass,
    count
};

using tolvane::pedal::choice;
using tolvane::pedal::knob;
using tolvane::pedal::toggle;

/** The nine parameters. The interval moves in whole semitones, the detune in tenths of a cent; the mix in half
    the step of the other knobs. A presets file holds each knob as its share of the knob's range, and a value
    missing there reads as 0 of that share: the bottom of the range (an octave down, -20 cents); the choices
    read their first entry. */
inline constexpr std::array kParams{
    knob(Param::interval, "interval", "Interval", 7.0f)
        .range(-12.0f, 12.0f, 1.0f)
        .shownAs(tolvane::pedal::ValueText::whole)
        .fallback(-12.0f),
    knob(Param::glide, "glide", "Glide", 0.0f).fallback(0.0f),
    knob(Param::detune, "detune", "Detune", 0.0f)
        .range(-20.0f, 20.0f, 0.1f)
        .shownAs(tolvane::pedal::ValueText::twoDecimals)
        .fallback(-20.0f),
    knob(Param::filter, "filter", "Filter", 0.5f).fallback(0.0f),
    knob(Param::spread, "spread", "Spread", 0.0f).fallback(0.0f),
    knob(Param::mix, "mix", "Mix", 0.5f).range(0.0f, 1.0f, 0.0005f).fallback(0.0f),
    choice(Param::voice, "voice", "Voice", 1, "1", "2", "Uni").fallback(0.0f),
    choice(Param::dir, "dir", "Dir", 1, "Above", "Both", "Below").fallback(0.0f),
    toggle(Param::bypass, "bypass", "Bypass", false).notInPresets(),
};
constexpr tolvane::pedal::ParamList tableOf(Param)
{
    return kParams;
}
static_assert(tolvane::pedal::keyedInOrder<Param>(), "every enumerator keys its own row, in table order");
static_assert(tolvane::pedal::wellFormed(kParams));

/** The six knobs in the face's order and their printed labels. */
inline constexpr std::array kKnobs{Param::interval, Param::glide,  Param::detune,
                                   Param::filter,   Param::spread, Param::mix};
inline constexpr std::array<const char*, 6> kParamLabels{"INTERVAL", "GLIDE", "DETUNE", "FILTER", "SPREAD", "MIX"};

/** The interval's names, from an octave down to an octave up (index interval + 12). */
inline constexpr std::array<const char*, 25> kIntervalNames{
    "-OCT", "-7TH", "-m7", "-6TH", "-m6", "-5TH", "-TT", "-4TH", "-3RD", "-m3", "-2ND", "-m2", "UNI",
    "+m2",  "+2ND", "+m3", "+3RD", "+4TH", "+TT", "+5TH", "+m6", "+6TH", "+m7", "+7TH", "+OCT"};

/** The name of an interval in semitones (clamped to an octave either way). */
inline const char* intervalName(int semitones) noexcept
{
    const int i = semitones < -12 ? 0 : (semitones > 12 ? 24 : semitones + 12);
    return kIntervalNames[static_cast<std::size_t>(i)];
}

// clang-format off
/** The fifteen factory programs, in the parameters' own units (semitones, cents); they leave "bypass" alone. */
inline constexpr tolvane::pedal::ProgramSheet<Param, 8, 15> kFactoryPresets{
    {Param::interval, Param::glide, Param::detune, Param::filter, Param::spread, Param::mix, Param::voice, Param::dir},
    {{
    //  name                interval glide  detune filter spread mix     voice dir
        {"Fifth Above",    {7.0f,   0.0f,  0.0f,  0.5f,  0.0f,  0.5f,   0, 0}},
        {"Octave Up",      {12.0f,  0.0f,  0.0f,  0.5f,  0.0f,  0.4f,   0, 0}},
        {"Chorus",         {0.0f,   0.0f,  8.0f,  0.5f,  0.4f,  0.5f,   2, 0}},
        {"Dark Third",     {4.0f,   0.0f,  0.0f,  0.25f, 0.0f,  0.425f, 0, 0}},
        {"Minor Thirds",   {3.0f,   0.0f,  0.0f,  0.45f, 0.2f,  0.425f, 0, 0}},
        {"Glide Fifth",    {7.0f,   1.0f,  0.0f,  0.5f,  0.2f,  0.5f,   0, 0}},
        {"Wide Choir",     {4.0f,   0.2f,  0.0f,  0.5f,  0.8f,  0.45f,  1, 1}},
        {"Down Fifth",     {7.0f,   0.0f,  0.0f,  0.5f,  0.0f,  0.45f,  0, 2}},
        {"Power Fourth",   {5.0f,   0.0f,  0.0f,  0.45f, 0.0f,  0.475f, 0, 2}},
        {"Octave Glide",   {12.0f,  0.7f,  0.0f,  0.5f,  0.0f,  0.425f, 0, 0}},
        {"Organo",         {12.0f,  0.0f,  0.0f,  0.42f, 0.35f, 0.45f,  0, 1}},
        {"Twelve-String",  {12.0f,  0.0f,  3.2f,  0.62f, 0.3f,  0.25f,  0, 0}},
        {"Stacked Triad",  {4.0f,   0.0f,  0.0f,  0.5f,  0.4f,  0.45f,  1, 0}},
        {"Halo",           {12.0f,  0.25f, 0.0f,  0.8f,  1.0f,  0.2f,   0, 0}},
        {"Sub Slide",      {12.0f,  0.85f, 0.0f,  0.4f,  0.0f,  0.4f,   0, 2}},
    }}};
// clang-format on
static_assert(kFactoryPresets.fits(kParams), "every program value names a parameter and lies in its range");

/** Each factory program's key, carried with it and stored in user presets; nothing applies it yet. */
inline constexpr std::array<std::int32_t, 15> kFactoryKeys{0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0};

} // namespace morvask
