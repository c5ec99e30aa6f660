#pragma once

#include "pedal/state/ParamTable.h"
#include "pedal/processor/SyncDivisions.h"

#include <algorithm>
#include <array>
#include <cmath>

/** Zanthe's declarative half: its parameters, its tempo divisions and its factory programs. */
namespace zanthe
{

/** The parameters, in table (and tree) order. */
enum class Param
{
    time,
    ratio,
    undertow,
    feedback,
    filter,
    mix,
    bypass,
    sync,
    mode,
    pace,
    octave,
    count
};

using tolvane::pedal::choice;
using tolvane::pedal::knob;
using tolvane::pedal::toggle;

// clang-format off
/** The eleven parameters. A user preset stores the six knobs and the three choices (the octave as "oct"); a
    knob it lacks reads 0 and a choice 1. Neither switch is in a preset. */
inline constexpr std::array kParams{
    knob(Param::time, "time", "Time", 0.45f).fallback(0.0f),
    knob(Param::ratio, "ratio", "Ratio", 0.4f).fallback(0.0f),
    knob(Param::undertow, "undertow", "Undertow", 0.45f).fallback(0.0f),
    knob(Param::feedback, "feedback", "Feedback", 0.5f).fallback(0.0f),
    knob(Param::filter, "filter", "Filter", 0.5f).fallback(0.0f),
    knob(Param::mix, "mix", "Mix", 0.5f).fallback(0.0f),
    toggle(Param::bypass, "bypass", "Bypass", false).notInPresets(),
    toggle(Param::sync, "sync", "Tempo Sync", false).notInPresets(),
    choice(Param::mode, "mode", "Mode", 1, "Single", "Weave", "Series").fallback(1.0f),
    choice(Param::pace, "pace", "Pace", 1, "Half", "With", "Double").fallback(1.0f),
    choice(Param::octave, "octave", "Octave", 1, "Down", "Off", "Up").fallback(1.0f),
};
// clang-format on
constexpr tolvane::pedal::ParamList tableOf(Param)
{
    return kParams;
}
static_assert(tolvane::pedal::keyedInOrder<Param>(), "every enumerator keys its own row, in table order");
static_assert(tolvane::pedal::wellFormed(kParams));

using tolvane::pedal::kSyncDivs;
using tolvane::pedal::SyncDiv;

/** The division a "time" value picks: the nearest of the eleven over 0..1 (0 for a value that is not finite). */
inline int syncIndex(float time) noexcept
{
    const double t = std::isfinite(time) ? static_cast<double>(time) : 0.0;
    return static_cast<int>(std::clamp<long>(std::lround(t * 10.0), 0L, 10L));
}

/** The tempo the divisions are timed at without a host tempo. */
inline constexpr double kDefaultBpm = 120.0;

/** The six knobs, in the face's order. */
inline constexpr std::array<Param, 6> kKnobs{Param::time, Param::ratio, Param::undertow,
                                             Param::feedback, Param::filter, Param::mix};
inline constexpr std::array kParamIDs = tolvane::pedal::idsOf(kKnobs);
inline constexpr std::array<const char*, 6> kParamLabels{"TIME", "RATIO", "UNDERTOW", "FEEDBACK", "FILTER", "MIX"};

// clang-format off
/** The fourteen factory programs: six knobs and the three choice indices. None sets a switch. */
inline constexpr tolvane::pedal::ProgramSheet<Param, 9, 14> kFactoryPresets{
    {Param::time, Param::ratio, Param::undertow, Param::feedback, Param::filter, Param::mix,
     Param::mode, Param::pace, Param::octave},
    {{
    //  name                   time   ratio    under  fdbk   filter mix    mode pace oct
        {"Single",          {0.45f, 0.0f,    0.0f,  0.45f, 0.52f, 0.42f, 0, 1, 1}},
        {"Interlock",       {0.4f,  0.5f,    0.45f, 0.45f, 0.54f, 0.5f,  1, 1, 1}},
        {"Dotted Weave",    {0.34f, 0.1667f, 0.4f,  0.48f, 0.58f, 0.52f, 1, 1, 1}},
        {"Triplet Pull",    {0.3f,  0.3333f, 0.55f, 0.48f, 0.5f,  0.55f, 1, 1, 1}},
        {"Quarter Sprout",  {0.55f, 0.3333f, 0.5f,  0.45f, 0.52f, 0.55f, 2, 1, 1}},
        {"Cascade Bloom",   {0.45f, 0.6667f, 0.7f,  0.52f, 0.46f, 0.58f, 2, 1, 1}},
        {"Sprout Up",       {0.55f, 0.3333f, 0.5f,  0.45f, 0.52f, 0.55f, 2, 1, 2}},
        {"Spiccato",        {0.6f,  0.8333f, 0.67f, 0.45f, 0.54f, 0.55f, 2, 0, 2}},
        {"Scatter",         {0.5f,  1.0f,    0.55f, 0.48f, 0.5f,  0.55f, 2, 1, 1}},
        {"Half-Speed Drag", {0.4f,  0.5f,    0.6f,  0.5f,  0.44f, 0.55f, 2, 0, 0}},
        {"Morse",           {0.45f, 1.0f,    0.5f,  0.5f,  0.55f, 0.52f, 1, 1, 1}},
        {"Skitter",         {0.55f, 1.0f,    0.62f, 0.44f, 0.62f, 0.55f, 2, 2, 2}},
        {"Undertow",        {0.5f,  0.5f,    0.92f, 0.55f, 0.46f, 0.6f,  1, 1, 1}},
        {"Tidal Wash",      {0.72f, 0.6667f, 1.0f,  0.7f,  0.36f, 0.72f, 1, 1, 1}},
    }}};
// clang-format on
static_assert(kFactoryPresets.fits(kParams), "every program value names a parameter and lies in its range");

} // namespace zanthe
