#pragma once

#include "pedal/state/ParamTable.h"
#include "plugins/crovant/CrovantEngine.h"

#include <array>
#include <cstddef>

/** Crovant's declarative half: its parameters and its factory programs. The parameters always show the active
    slot; the processor (not the tree) feeds the engines. */
namespace crovant
{

/** The parameters, in table (and tree) order. */
enum class Param
{
    sustain,
    attack,
    release,
    blend,
    tone,
    level,
    ratio,
    autoMakeup,
    ab,
    bypass,
    count
};

using tolvane::pedal::choice;
using tolvane::pedal::knob;
using tolvane::pedal::toggle;

/** The text of knob `index` (0 sustain .. 5 level) at `value`, written into `buffer` of `size` bytes:
    sustain as a number out of 100, attack and release in ms, blend in per cent, tone and level in dB from
    their centres. Any other index formats like the level. */
void formatValue(int index, float value, char* buffer, std::size_t size);

/** The A/B switch's text: "B" when on, "A" when off. */
void slotLetter(int, float value, char* buffer, std::size_t size);

/** The ten parameters; each knob's default is factory program 0's value and its text the face's readout. A
    user preset stores the six knobs, the ratio and auto make-up; a knob it lacks reads 0.5 and a missing ratio
    4:1. */
inline constexpr std::array kParams{
    knob(Param::sustain, "sustain", "Sustain", 0.35f).fallback(0.5f).textBy(formatValue, 0),
    knob(Param::attack, "attack", "Attack", 0.55f).fallback(0.5f).textBy(formatValue, 1),
    knob(Param::release, "release", "Release", 0.45f).fallback(0.5f).textBy(formatValue, 2),
    knob(Param::blend, "blend", "Blend", 1.0f).fallback(0.5f).textBy(formatValue, 3),
    knob(Param::tone, "tone", "Tone", 0.5f).textBy(formatValue, 4),
    knob(Param::level, "level", "Level", 0.5f).textBy(formatValue, 5),
    choice(Param::ratio, "ratio", "Ratio", 0, "2:1", "4:1", "8:1", "LIM").fallback(1.0f),
    toggle(Param::autoMakeup, "auto", "Auto Make-up", true),
    toggle(Param::ab, "ab", "A/B", false).notInPresets().textBy(slotLetter),
    toggle(Param::bypass, "bypass", "Bypass", false).notInPresets(),
};
constexpr tolvane::pedal::ParamList tableOf(Param)
{
    return kParams;
}
static_assert(tolvane::pedal::keyedInOrder<Param>(), "one row per enumerator, each keyed by its own, in enum order");
static_assert(tolvane::pedal::wellFormed(kParams));

/** The six knobs, in the order the face binds them and the slot stores them. */
inline constexpr std::array kKnobs{Param::sustain, Param::attack, Param::release,
                                   Param::blend,   Param::tone,   Param::level};

/** What a slot mirrors, in the order it stores them: the knobs, the ratio and auto make-up (not "ab" or
    "bypass"). */
inline constexpr std::array kSlotParams{Param::sustain, Param::attack, Param::release, Param::blend,
                                        Param::tone,    Param::level,  Param::ratio,   Param::autoMakeup};

// clang-format off
/** The factory programs: every one sets level 0.5 and auto make-up on. */
inline constexpr tolvane::pedal::ProgramSheet<Param, 8, 10> kPrograms{
    {Param::sustain, Param::attack, Param::release, Param::blend, Param::tone, Param::level, Param::ratio,
     Param::autoMakeup},
    {{
    //  name                 sustain attack release blend  tone   level ratio auto
        {"Always On",      {0.35f,  0.55f, 0.45f,  1.00f, 0.50f, 0.5f, 0, 1}},
        {"Clean Sustain",  {0.60f,  0.50f, 0.55f,  1.00f, 0.50f, 0.5f, 1, 1}},
        {"Country Squash", {0.75f,  0.20f, 0.35f,  1.00f, 0.55f, 0.5f, 2, 1}},
        {"Pick Attack",    {0.55f,  0.90f, 0.45f,  1.00f, 0.50f, 0.5f, 1, 1}},
        {"Parallel Glue",  {0.70f,  0.40f, 0.45f,  0.45f, 0.50f, 0.5f, 2, 1}},
        {"Funk Spank",     {0.65f,  0.15f, 0.25f,  1.00f, 0.60f, 0.5f, 2, 1}},
        {"Slow Bloom",     {0.80f,  0.70f, 0.85f,  1.00f, 0.50f, 0.5f, 1, 1}},
        {"Limiter",        {0.40f,  0.10f, 0.40f,  1.00f, 0.50f, 0.5f, 3, 1}},
        {"Bass Level",     {0.50f,  0.65f, 0.55f,  1.00f, 0.40f, 0.5f, 1, 1}},
        {"Studio Leveler", {0.45f,  0.75f, 0.70f,  1.00f, 0.50f, 0.5f, 0, 1}},
    }}};
// clang-format on
static_assert(kPrograms.fits(kParams), "every program value names a parameter and lies in its range");

/** Factory program `row` as a setting (row within 0..9). */
constexpr Setting programSetting(std::size_t row)
{
    const auto& v = kPrograms.rows[row].values;
    return {v[0], v[1], v[2], v[3], v[4], v[5], static_cast<int>(v[6]), v[7] > 0.5f};
}

} // namespace crovant
