#pragma once

#include "pedal/state/ParamTable.h"

#include <array>

/** Brollen's declarative half: its parameters and its factory programs. */
namespace brollen
{

/** The parameters, in table (and tree) order. */
enum class Param
{
    rise,
    sustain,
    tone,
    shimmer,
    blend,
    mix,
    freeze,
    bypass,
    release,
    width,
    motion,
    killdry,
    count
};

using tolvane::pedal::choice;
using tolvane::pedal::knob;
using tolvane::pedal::toggle;

// clang-format off
/** The twelve parameters (version hint 1). A user preset stores the six knobs only, a missing one reading 0;
    freeze, bypass, the three toggles and kill dry stay as the player set them. */
inline constexpr std::array kParams{
    knob(Param::rise, "rise", "Rise", 0.25f).fallback(0.0f),
    knob(Param::sustain, "sustain", "Sustain", 0.92f).fallback(0.0f),
    knob(Param::tone, "tone", "Tone", 0.55f).fallback(0.0f),
    knob(Param::shimmer, "shimmer", "Shimmer", 0.0f).fallback(0.0f),
    knob(Param::blend, "blend", "Blend", 0.75f).fallback(0.0f),
    knob(Param::mix, "mix", "Mix", 1.0f).fallback(0.0f),
    toggle(Param::freeze, "freeze", "Freeze", false).notInPresets(),
    toggle(Param::bypass, "bypass", "Bypass", false).notInPresets(),
    choice(Param::release, "release", "Release", 0, "Secco", "Calando", "Niente").notInPresets(),
    choice(Param::width, "width", "Width", 0, "Mono", "Wide", "Vast").notInPresets(),
    choice(Param::motion, "motion", "Motion", 0, "Still", "Drift", "Tide").notInPresets(),
    toggle(Param::killdry, "killdry", "Kill Dry", false).notInPresets(),
};
// clang-format on
constexpr tolvane::pedal::ParamList tableOf(Param)
{
    return kParams;
}
static_assert(tolvane::pedal::keyedInOrder<Param>(), "one row per enumerator, each keyed by its own, in enum order");
static_assert(tolvane::pedal::wellFormed(kParams));

/** The six knobs, in the face's order. */
inline constexpr std::array<Param, 6> kKnobs{Param::rise, Param::sustain, Param::tone,
                                             Param::shimmer, Param::blend, Param::mix};

/** The six knobs' parameter IDs, in the same order. */
inline constexpr std::array kParamIDs = tolvane::pedal::idsOf(kKnobs);

// clang-format off
/** The seven factory programs: the knobs only. */
inline constexpr tolvane::pedal::ProgramSheet<Param, 6, 7> kFactoryPresets{
    {Param::rise, Param::sustain, Param::tone, Param::shimmer, Param::blend, Param::mix},
    {{
    //  name                 rise   sustain tone   shimmer blend  mix
        {"Underbed",        {0.3f,  0.85f,  0.28f, 0.0f,   0.45f, 0.8f}},
        {"Swell",           {0.8f,  0.8f,   0.5f,  0.0f,   0.6f,  1.0f}},
        {"Infinite",        {0.22f, 0.92f,  0.55f, 0.0f,   0.75f, 1.0f}},
        {"Glass Pad",       {0.4f,  0.85f,  0.82f, 0.3f,   0.7f,  0.95f}},
        {"Octave Halo",     {0.3f,  0.88f,  0.68f, 0.8f,   0.7f,  1.0f}},
        {"Cathedral Hold",  {0.55f, 0.98f,  0.62f, 0.45f,  0.85f, 1.0f}},
        {"Shimmer Wall",    {0.45f, 1.0f,   0.78f, 1.0f,   1.0f,  1.0f}},
    }}};
// clang-format on
static_assert(kFactoryPresets.fits(kParams), "every program value names a parameter and lies in its range");

} // namespace brollen
