#pragma once

#include "pedal/state/ParamTable.h"

#include <array>
#include <cstddef>

/** Vornish's declarative half: five knobs that the sound never reads, the bypass switch, and the factory
    programs. */
namespace vornish
{

/** The parameters, in table (and tree) order. */
enum class Param
{
    sweetener,
    transparency,
    sponginess,
    creaminess,
    chewiness,
    bypass,
    count
};

using tolvane::pedal::knob;
using tolvane::pedal::toggle;

/** The six parameters (version hint 1; knobs 0..1 in steps of 0.001, a user preset lacking one reads 0.5). */
inline constexpr std::array kParams{
    knob(Param::sweetener, "sweetener", "Sweetener", 0.5f),
    knob(Param::transparency, "transparency", "Transparency", 0.5f),
    knob(Param::sponginess, "sponginess", "Sponginess", 0.5f),
    knob(Param::creaminess, "creaminess", "Creaminess", 0.5f),
    knob(Param::chewiness, "chewiness", "Chewiness", 0.5f),
    toggle(Param::bypass, "bypass", "Bypass", false).notInPresets(),
};
constexpr tolvane::pedal::ParamList tableOf(Param)
{
    return kParams;
}
static_assert(tolvane::pedal::keyedInOrder<Param>(), "every enumerator keys its own row, in table order");
static_assert(tolvane::pedal::wellFormed(kParams));

/** The five knobs, in the order the face places them. */
inline constexpr std::array kKnobs{Param::sweetener, Param::transparency, Param::sponginess, Param::creaminess,
                                   Param::chewiness};

// clang-format off
/** The nine factory programs. */
inline constexpr tolvane::pedal::ProgramSheet<Param, 5, 9> kFactoryPresets{
    {Param::sweetener, Param::transparency, Param::sponginess, Param::creaminess, Param::chewiness},
    {{
    //  name                      sweet  transp sponge cream  chew
        {"Init",                 {0.5f,  0.5f,  0.5f,  0.5f,  0.5f}},
        {"Analog Warmth",        {0.72f, 0.35f, 0.6f,  0.78f, 0.4f}},
        {"Mastering Grade",      {0.3f,  0.92f, 0.2f,  0.35f, 0.15f}},
        {"Vintage Console",      {0.65f, 0.4f,  0.55f, 0.7f,  0.62f}},
        {"Air & Depth",          {0.55f, 0.85f, 0.3f,  0.45f, 0.25f}},
        {"Glue",                 {0.45f, 0.5f,  0.8f,  0.6f,  0.7f}},
        {"Tape Sat (Subtle)",    {0.6f,  0.45f, 0.65f, 0.66f, 0.58f}},
        {"The Secret Sauce",     {0.88f, 0.66f, 0.72f, 0.9f,  0.84f}},
        {"Reference (A/B This)", {0.0f,  1.0f,  0.0f,  0.0f,  0.0f}},
    }}};
// clang-format on
static_assert(kFactoryPresets.fits(kParams), "every program value names a parameter and lies in its range");

} // namespace vornish
