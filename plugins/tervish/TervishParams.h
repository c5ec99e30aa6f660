#pragma once

#include "pedal/state/ParamTable.h"
#include "pedal/processor/SyncDivisions.h"

#include <array>
#include <string_view>

/** Tervish's declarative half: its parameters and its factory programs. */
namespace tervish
{

/** The parameters, in table (and tree) order. */
enum class Param
{
    time,
    repeats,
    age,
    flutter,
    tone,
    mix,
    hold,
    swelltime,
    sync,
    freeze,
    bypass,
    count
};

using tolvane::pedal::choice;
using tolvane::pedal::knob;
using tolvane::pedal::toggle;

// clang-format off
/** The eleven parameters (version hint 1). A user preset stores the six knobs (a missing one reads 0.5) and
    "freeze" (missing: off); the hold mode, swell time, sync and bypass stay as the player set them. */
inline constexpr std::array kParams{
    knob(Param::time, "time", "Time", 0.42f).fallback(0.5f),
    knob(Param::repeats, "repeats", "Repeats", 0.5f),
    knob(Param::age, "age", "Age", 0.0f).fallback(0.5f),
    knob(Param::flutter, "flutter", "Flutter", 0.5f),
    knob(Param::tone, "tone", "Tone", 0.5f),
    knob(Param::mix, "mix", "Mix", 0.5f),
    choice(Param::hold, "hold", "Hold", 0, "Freeze", "Inf", "Swell").notInPresets(),
    choice(Param::swelltime, "swelltime", "Swell Time", 1, "2 s", "4 s", "6 s").notInPresets(),
    toggle(Param::sync, "sync", "Tempo Sync", false).notInPresets(),
    toggle(Param::freeze, "freeze", "Freeze", false),
    toggle(Param::bypass, "bypass", "Bypass", false).notInPresets(),
};
// clang-format on
constexpr tolvane::pedal::ParamList tableOf(Param)
{
    return kParams;
}
static_assert(tolvane::pedal::keyedInOrder<Param>(), "every enumerator keys its own row, in table order");
static_assert(tolvane::pedal::wellFormed(kParams));

} // namespace tervish

namespace tervish_ui
{
using tervish::Param;

/** The six knobs, in the face's order. */
inline constexpr std::array<Param, 6> kKnobs{Param::time, Param::repeats, Param::age,
                                             Param::flutter, Param::tone, Param::mix};
inline constexpr std::array kParamIDs = tolvane::pedal::idsOf(kKnobs);

using tolvane::pedal::kSyncDivs;
using tolvane::pedal::SyncDiv;

// clang-format off
/** The ten factory programs: six knobs and the freeze switch. */
inline constexpr tolvane::pedal::ProgramSheet<Param, 7, 10> kFactoryPresets{
    {Param::time, Param::repeats, Param::age, Param::flutter, Param::tone, Param::mix, Param::freeze},
    {{
    //  name                  time    repeats age    flutter tone   mix    freeze
        {"Filo",            {0.621f, 0.55f,  0.0f,  0.5f,   0.5f,  0.4f,  0}},
        {"Nastro Nuovo",    {0.346f, 0.3f,   0.15f, 0.35f,  0.55f, 0.35f, 0}},
        {"Logoro",          {0.668f, 0.55f,  0.4f,  0.5f,   0.5f,  0.5f,  0}},
        {"Polvere",         {0.728f, 0.65f,  0.55f, 0.35f,  0.45f, 0.5f,  0}},
        {"Farfalla",        {0.47f,  0.5f,   0.5f,  1.0f,   0.55f, 0.45f, 0}},
        {"Ruggine",         {0.79f,  0.7f,   0.8f,  0.45f,  0.4f,  0.55f, 0}},
        {"Marcita",         {0.686f, 0.85f,  1.0f,  0.5f,   0.45f, 0.55f, 0}},
        {"Nemble Perduta",  {0.914f, 0.6f,   0.7f,  0.2f,   0.4f,  0.4f,  0}},
        {"Abisso",          {0.981f, 0.8f,   0.3f,  0.4f,   0.35f, 0.55f, 0}},
        {"Archivio",        {0.668f, 0.75f,  0.65f, 0.5f,   0.5f,  0.6f,  1}},
    }}};
// clang-format on
static_assert(kFactoryPresets.fits(tervish::kParams), "every program value names a parameter and lies in its range");

} // namespace tervish_ui
