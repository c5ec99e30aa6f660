#pragma once

#include "pedal/state/ParamTable.h"

#include <array>

/** Gaudril's declarative half: its parameters and its factory programs. */
namespace gaudril
{

/** The parameters, in table (and tree) order. */
enum class Param
{
    decay,
    damp,
    bloom,
    diffusion,
    tone,
    mix,
    bypass,
    freeze,
    hold,
    touch,
    voidMode,
    killdry,
    count
};

using tolvane::pedal::choice;
using tolvane::pedal::knob;
using tolvane::pedal::toggle;

// clang-format off
/** The twelve parameters (version hint 1). A user preset stores the six knobs only, a missing one reading 0;
    the switches stay as the player set them. */
inline constexpr std::array kParams{
    knob(Param::decay, "decay", "Decay", 0.72f).fallback(0.0f),
    knob(Param::damp, "damp", "Damp", 0.38f).fallback(0.0f),
    knob(Param::bloom, "bloom", "Bloom", 0.0f).fallback(0.0f),
    knob(Param::diffusion, "diffusion", "Diffuse", 0.68f).fallback(0.0f),
    knob(Param::tone, "tone", "Tone", 0.45f).fallback(0.0f),
    knob(Param::mix, "mix", "Mix", 0.42f).fallback(0.0f),
    toggle(Param::bypass, "bypass", "Bypass", false).notInPresets(),
    toggle(Param::freeze, "freeze", "Freeze", false).notInPresets(),
    choice(Param::hold, "hold", "Hold", 0, "Freeze", "Inf", "Fade").notInPresets(),
    choice(Param::touch, "touch", "Response", 0, "Off", "Duck", "Surge").notInPresets(),
    choice(Param::voidMode, "void", "Void", 0, "Flat", "Hint", "Full").notInPresets(),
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
inline constexpr std::array<Param, 6> kKnobs{Param::decay, Param::damp, Param::bloom,
                                             Param::diffusion, Param::tone, Param::mix};

// clang-format off
/** The six factory programs: the knobs only. */
inline constexpr tolvane::pedal::ProgramSheet<Param, 6, 6> kFactoryPresets{
    {Param::decay, Param::damp, Param::bloom, Param::diffusion, Param::tone, Param::mix},
    {{
    //  name                decay  damp   bloom  diffuse tone   mix
        {"Short Plate",    {0.34f, 0.28f, 0.0f,  0.5f,   0.28f, 0.3f}},
        {"Hall",           {0.66f, 0.38f, 0.05f, 0.74f,  0.4f,  0.4f}},
        {"Reverse Swell",  {0.78f, 0.32f, 0.88f, 0.82f,  0.35f, 0.52f}},
        {"Long Goodbye",   {0.9f,  0.42f, 0.12f, 0.74f,  0.52f, 0.46f}},
        {"Dark Cathedral", {0.95f, 0.72f, 0.22f, 0.86f,  0.8f,  0.5f}},
        {"Endless Bloom",  {1.0f,  0.3f,  0.95f, 0.9f,   0.42f, 0.6f}},
    }}};
// clang-format on
static_assert(kFactoryPresets.fits(kParams), "every program value names a parameter and lies in its range");

} // namespace gaudril
