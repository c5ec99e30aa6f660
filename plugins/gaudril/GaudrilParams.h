#pragma once

#include "pedal/ParamTable.h"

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
    knob("decay", "Decay", 0.72f).fallback(0.0f),
    knob("damp", "Damp", 0.38f).fallback(0.0f),
    knob("bloom", "Bloom", 0.0f).fallback(0.0f),
    knob("diffusion", "Diffuse", 0.68f).fallback(0.0f),
    knob("tone", "Tone", 0.45f).fallback(0.0f),
    knob("mix", "Mix", 0.42f).fallback(0.0f),
    toggle("bypass", "Bypass", false).notInPresets(),
    toggle("freeze", "Freeze", false).notInPresets(),
    choice("hold", "Hold", 0, "Freeze", "Inf", "Fade").notInPresets(),
    choice("touch", "Response", 0, "Off", "Duck", "Surge").notInPresets(),
    choice("void", "Void", 0, "Flat", "Hint", "Full").notInPresets(),
    toggle("killdry", "Kill Dry", false).notInPresets(),
};
// clang-format on
static_assert(kParams.size() == static_cast<std::size_t>(Param::count), "one enumerator per parameter");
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
