#pragma once

#include "pedal/state/ParamTable.h"
#include "plugins/pondrel/PondrelEngine.h"

#include <array>

/** Pondrel's declarative half: its parameters and its factory programs. */
namespace pondrel
{

/** The parameters, in table (and tree) order. */
enum class Param
{
    band1,
    band2,
    band3,
    band4,
    band5,
    band6,
    band7,
    level,
    match,
    ab,
    bypass,
    count
};

using tolvane::pedal::choice;
using tolvane::pedal::knob;
using tolvane::pedal::toggle;

/** A band or level slider: -12..+12 dB in steps of 0.1, 0 by default, read as "3.0 dB". */
constexpr tolvane::pedal::ParamSpec decibels(const tolvane::pedal::ParamSpec& p)
{
    return p.range(-12.0f, 12.0f, 0.1f).shownAs(tolvane::pedal::ValueText::decibels);
}

// clang-format off
/** The eleven parameters (version hint 1). "ab" reads "A" or "B"; neither it nor "bypass" is in a preset. */
inline constexpr std::array kParams{
    decibels(knob(Param::band1, "band1", "100 Hz", 0.0f)),
    decibels(knob(Param::band2, "band2", "200 Hz", 0.0f)),
    decibels(knob(Param::band3, "band3", "400 Hz", 0.0f)),
    decibels(knob(Param::band4, "band4", "800 Hz", 0.0f)),
    decibels(knob(Param::band5, "band5", "1.6 kHz", 0.0f)),
    decibels(knob(Param::band6, "band6", "3.2 kHz", 0.0f)),
    decibels(knob(Param::band7, "band7", "6.4 kHz", 0.0f)),
    decibels(knob(Param::level, "level", "Level", 0.0f)),
    toggle(Param::match, "match", "Level Match", true),
    choice(Param::ab, "ab", "A/B", 0, "A", "B").notInPresets(),
    toggle(Param::bypass, "bypass", "Bypass", false).notInPresets(),
};
// clang-format on
constexpr tolvane::pedal::ParamList tableOf(Param)
{
    return kParams;
}
static_assert(tolvane::pedal::keyedInOrder<Param>(), "every enumerator keys its own row, in table order");
static_assert(tolvane::pedal::wellFormed(kParams));

/** The band sliders' parameters and IDs, in band order, and the level's ID. */
inline constexpr std::array kBandParams{Param::band1, Param::band2, Param::band3, Param::band4,
                                        Param::band5, Param::band6, Param::band7};
static_assert(kBandParams.size() == static_cast<std::size_t>(kBands));
inline constexpr std::array kBandIDs = tolvane::pedal::idsOf(kBandParams);
inline constexpr std::string_view kLevelID = tolvane::pedal::idOf(Param::level);

/** The parameters a slot mirrors, in the order a slot is pushed into them. */
inline constexpr std::array kSlotParams{Param::band1, Param::band2, Param::band3, Param::band4, Param::band5,
                                        Param::band6, Param::band7, Param::level, Param::match};

// clang-format off
/** The fourteen factory programs, in program order: seven bands and the level in dB; all with level match on. */
inline constexpr tolvane::pedal::ProgramSheet<Param, 9, 14> kFactoryPresets{
    kSlotParams,
    {{
    //  name                     100   200   400   800   1.6k  3.2k  6.4k  level match
        {"Flat",                {0,    0,    0,    0,    0,    0,    0,    0,    1}},
        {"Guitar",              {-2,   -1,   -1,   0,    1,    1.5f, -1,   0,    1}},
        {"Rhythm",              {0,    -1,   -2,   -1,   0,    1,    0,    0,    1}},
        {"Lead",                {-3,   -1,   2,    4,    3,    1,    -1,   3,    1}},
        {"Mid Boost",           {0,    0,    3,    6,    3,    0,    0,    0,    1}},
        {"Clean Boost",         {0,    0,    0,    0,    0,    0,    0,    6,    1}},
        {"Scooped",             {3,    1,    -3,   -6,   -3,   2,    2,    0,    1}},
        {"Metal",               {-4,   -1,   0,    2,    3,    1,    -2,   4,    1}},
        {"Cut the Mud",         {0,    -3,   -4,   -1,   0,    0,    0,    0,    1}},
        {"Tame the Fizz",       {0,    0,    0,    0,    -1,   -3,   -6,   0,    1}},
        {"Fatten Single Coils", {1,    2,    3,    2,    0,    -2,   -2,   3,    1}},
        {"Acoustic",            {-6,   -3,   -3,   0,    1,    2,    2,    0,    1}},
        {"Bass",                {3,    0,    -2,   1,    2,    0,    -2,   0,    1}},
        {"Vocals",              {-6,   -2,   -1,   0,    1,    3,    2,    0,    1}},
    }}};
// clang-format on
static_assert(kFactoryPresets.fits(kParams), "every program value names a parameter and lies in its range");

/** Factory row `index` as a curve (a flat curve out of range). */
constexpr Curve factoryCurve(int index)
{
    Curve curve;
    if (index < 0 || index >= static_cast<int>(kFactoryPresets.rows.size()))
        return curve;
    const auto& values = kFactoryPresets.rows[static_cast<std::size_t>(index)].values;
    for (int i = 0; i < kBands; ++i)
        curve.bands[static_cast<std::size_t>(i)] = values[static_cast<std::size_t>(i)];
    curve.level = values[7];
    curve.match = values[8] > 0.5f;
    return curve;
}

} // namespace pondrel
