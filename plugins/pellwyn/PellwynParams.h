#pragma once

#include "pedal/state/ParamTable.h"
#include "pedal/state/StateMigrations.h"

#include <array>
#include <cmath>
#include <string_view>

/** Pellwyn's declarative half: its parameters, its tempo divisions and its factory programs. */
namespace pellwyn
{

/** The parameters, in table (and tree) order. */
enum class Param
{
    rate,
    depth,
    blend,
    crossover,
    stereo,
    mix,
    bypass,
    sync,
    wave,
    width,
    rhythm,
    count
};

using tolvane::pedal::choice;
using tolvane::pedal::knob;
using tolvane::pedal::toggle;

/** The eleven parameters. "sync" is kept in the user presets by the face, as an entry that may be absent; a user
    preset without a knob's value reads that knob as 0. */
inline constexpr std::array kParams{
    knob(Param::rate, "rate", "Rate", 0.5f).fallback(0.0f),
    knob(Param::depth, "depth", "Depth", 0.7f).fallback(0.0f),
    knob(Param::blend, "blend", "Blend", 0.0f),
    knob(Param::crossover, "crossover", "Crossover", 0.45f).fallback(0.0f),
    knob(Param::stereo, "stereo", "Sweep", 0.3f).fallback(0.0f),
    knob(Param::mix, "mix", "Mix", 1.0f).fallback(0.0f),
    toggle(Param::bypass, "bypass", "Bypass", false).notInPresets(),
    toggle(Param::sync, "sync", "Tempo Sync", false).notInPresets(),
    choice(Param::wave, "wave", "Wave", 0, "Sine", "Triangle", "Square"),
    choice(Param::width, "width", "Width", 1, "25%", "50%", "75%"),
    choice(Param::rhythm, "rhythm", "Rhythm", 0, "Even", "Gallop", "Offbeat"),
};
constexpr tolvane::pedal::ParamList tableOf(Param)
{
    return kParams;
}
static_assert(tolvane::pedal::keyedInOrder<Param>(), "every enumerator keys its own row, in table order");
static_assert(tolvane::pedal::wellFormed(kParams));

/** One tempo division: its name and how many oscillator cycles it makes per quarter note. */
struct SyncDivision
{
    std::string_view name;
    float cyclesPerBeat;
};

/** The divisions the rate knob steps through in tenths while tempo sync is on, slowest first. */
inline constexpr std::array<SyncDivision, 11> kSyncDivs{{
    {"1/1", 0.25f},
    {"1/2", 0.5f},
    {"1/4.", 0.6667f},
    {"1/4", 1.0f},
    {"1/8.", 1.3333f},
    {"1/4T", 1.5f},
    {"1/8", 2.0f},
    {"1/8T", 3.0f},
    {"1/16", 4.0f},
    {"1/16T", 6.0f},
    {"1/32", 8.0f},
}};

/** A knob's value taken back to its exact thousandth. The tree keeps a knob on its grid of thousandths with a
    float's error (a knob at 0.45 holds 0.45000002, at 0.01 0.010000001); thresholds compare the value the knob
    reads as. Not finite: 0. */
inline float onKnobGrid(float value) noexcept
{
    return std::isfinite(value) ? std::round(value * 1000.0f) / 1000.0f : 0.0f;
}

/** The division (0..10) the rate knob picks at `rate` while tempo sync is on; the sound and the face agree
    (0.45 is "1/8.", just below four and a half tenths). */
inline int syncDivisionAt(float rate) noexcept
{
    return tolvane::pedal::migrations::divisionIndex(static_cast<double>(onKnobGrid(rate)));
}

/** Whether the blend is low enough for the crossover to have nothing to do (at or below 0.01). */
inline bool blendIsZero(float blend) noexcept
{
    return onKnobGrid(blend) <= 0.01f;
}

/** The six knobs, in the face's order. */
inline constexpr std::array kKnobs{Param::rate, Param::depth, Param::blend, Param::crossover, Param::stereo, Param::mix};
inline constexpr std::array kParamIDs = tolvane::pedal::idsOf(kKnobs);
inline constexpr std::array<const char*, 6> kParamLabels{"RATE", "DEPTH", "BLEND", "CROSS", "SWEEP", "MIX"};

/** The three chip rows: their parameters and the face's labels. */
inline constexpr std::array kChoices{Param::wave, Param::width, Param::rhythm};
inline constexpr std::array kChoiceIDs = tolvane::pedal::idsOf(kChoices);
inline constexpr std::array<const char*, 3> kWaveNames{"SINE", "TRI", "SQUARE"};
inline constexpr std::array<const char*, 3> kWidthNames{"25", "50", "75"};
inline constexpr std::array<const char*, 3> kRhythmNames{"EVEN", "GALLOP", "OFFBEAT"};
inline constexpr std::array<const std::array<const char*, 3>*, 3> kChoiceNames{&kWaveNames, &kWidthNames,
                                                                               &kRhythmNames};

// clang-format off
/** The 21 factory programs; they leave "sync" and "bypass" alone. */
inline constexpr tolvane::pedal::ProgramSheet<Param, 9, 21> kFactoryPresets{
    {Param::rate, Param::depth, Param::blend, Param::crossover, Param::stereo, Param::mix,
     Param::wave, Param::width, Param::rhythm},
    {{
    //  name                  rate   depth  blend  cross  stereo mix    wave width rhythm
        {"Optical",         {0.67f, 0.85f, 0.0f,  0.45f, 0.12f, 1.0f,  0, 1, 0}},
        {"Fast Chop",       {0.84f, 1.0f,  0.0f,  0.45f, 0.0f,  1.0f,  0, 1, 0}},
        {"Harmonic Vibe",   {0.58f, 0.62f, 1.0f,  0.45f, 0.4f,  1.0f,  0, 1, 0}},
        {"Pellwyn",         {0.5f,  0.6f,  0.5f,  0.5f,  0.5f,  1.0f,  0, 1, 0}},
        {"Wide Harmonic",   {0.55f, 0.64f, 0.85f, 0.42f, 1.0f,  1.0f,  0, 1, 0}},
        {"Eclipse",         {0.52f, 1.0f,  1.0f,  0.42f, 1.0f,  1.0f,  0, 1, 0}},
        {"Vowel",           {0.39f, 1.0f,  1.0f,  0.31f, 0.4f,  1.0f,  0, 1, 0}},
        {"Slow Tide",       {0.27f, 0.6f,  0.7f,  0.38f, 0.55f, 0.95f, 0, 1, 0}},
        {"Swell",           {0.4f,  0.8f,  0.0f,  0.45f, 0.1f,  1.0f,  0, 0, 0}},
        {"Sawtooth",        {0.55f, 0.85f, 0.0f,  0.45f, 0.0f,  1.0f,  1, 2, 0}},
        {"Square Trem",     {0.6f,  0.6f,  0.0f,  0.45f, 0.0f,  1.0f,  2, 1, 0}},
        {"Gate",            {0.8f,  1.0f,  0.0f,  0.45f, 0.0f,  1.0f,  2, 1, 0}},
        {"Chop",            {0.5f,  1.0f,  0.0f,  0.45f, 0.0f,  1.0f,  2, 1, 0}},
        {"Pump",            {0.3f,  1.0f,  0.0f,  0.45f, 0.0f,  1.0f,  2, 2, 0}},
        {"Stutter",         {1.0f,  1.0f,  0.0f,  0.45f, 0.0f,  1.0f,  2, 0, 0}},
        {"Offbeat",         {0.5f,  1.0f,  0.0f,  0.45f, 0.0f,  1.0f,  2, 1, 2}},
        {"Gallop",          {0.8f,  1.0f,  0.0f,  0.45f, 0.0f,  1.0f,  2, 2, 1}},
        {"Triplet Gate",    {0.9f,  1.0f,  0.0f,  0.45f, 0.0f,  1.0f,  2, 1, 0}},
        {"Wide Gate",       {0.8f,  1.0f,  0.0f,  0.45f, 1.0f,  1.0f,  2, 1, 0}},
        {"Harmonic Gate",   {0.8f,  0.7f,  1.0f,  0.42f, 0.6f,  1.0f,  2, 1, 0}},
        {"Harmonic Gallop", {0.8f,  0.7f,  1.0f,  0.42f, 0.3f,  1.0f,  2, 2, 1}},
    }}};
// clang-format on
static_assert(kFactoryPresets.fits(kParams), "every program value names a parameter and lies in its range");

} // namespace pellwyn
