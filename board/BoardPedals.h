#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace board
{

/** One pedal of the board. Its index in `kPedals` is its number everywhere: stage, tile, parameter ids, the
    chain-slot choices and the characters of the "pinned" property. */
struct Pedal
{
    /** Lower-case id: prefix of the pedal's parameter ids and asset names. */
    const char* id;
    /** The pedal's name on nameplates, parameter names and chain-slot choices. */
    const char* name;
    /** Upper-case effect word printed under the name. */
    const char* type;
    /** Upper-case labels of knobs 1 to 3. */
    std::array<const char*, 3> labels;
    /** Default knob values (0 to 1). */
    std::array<float, 3> defaults;
    /** Face gradient top, middle and bottom, and the accent of a drawn face (ARGB). */
    std::array<std::uint32_t, 4> colours;
    /** The photographed face is light: dark lettering and knob ticks. */
    bool lightPhoto;
};

/** The eight pedals. 0 and 1 are the drive pedals that play before the amp. */
inline constexpr std::array<Pedal, 8> kPedals{{
    {"pherrin",
     "Pherrin",
     "OVERDRIVE",
     {"DRIVE", "TONE", "LEVEL"},
     {0.40f, 0.50f, 0.70f},
     {0xff2f6a61, 0xff1f4a45, 0xff123029, 0xff3f857b},
     true},
    {"harnet",
     "Harnet",
     "FUZZ",
     {"FUZZ", "TONE", "LEVEL"},
     {0.55f, 0.50f, 0.70f},
     {0xff7a2b28, 0xff5e2020, 0xff3f1614, 0xffb0554f},
     false},
    {"wyndle",
     "Wyndle",
     "PHASER",
     {"RATE", "DEPTH", "MIX"},
     {0.35f, 0.85f, 0.95f},
     {0xff324a6e, 0xff243a58, 0xff1c2c45, 0xff5f7fae},
     false},
    {"tolsk",
     "Tolsk",
     "FLANGER",
     {"RATE", "DEPTH", "FEEDBACK"},
     {0.30f, 0.60f, 0.40f},
     {0xff2b5b63, 0xff204a51, 0xff173a40, 0xff54a0a8},
     true},
    {"grilm",
     "Grilm",
     "CHORUS",
     {"RATE", "DEPTH", "MIX"},
     {0.35f, 0.50f, 0.50f},
     {0xff5a4a72, 0xff473a5d, 0xff352b47, 0xff8f7cb0},
     true},
    {"krosset",
     "Krosset",
     "TREMOLO",
     {"RATE", "DEPTH", "WAVE"},
     {0.40f, 0.60f, 0.00f},
     {0xff8a6a2e, 0xff6f5424, 0xff5a441c, 0xffc79a4e},
     false},
    {"nemble",
     "Nemble",
     "DELAY",
     {"TIME", "FEEDBACK", "MIX"},
     {0.35f, 0.35f, 0.35f},
     {0xff3f4a3a, 0xff31392d, 0xff252d22, 0xff6f7d63},
     false},
    {"fessa",
     "Fessa",
     "REVERB",
     {"DECAY", "TONE", "MIX"},
     {0.50f, 0.50f, 0.15f},
     {0xff6a5560, 0xff54434d, 0xff43343d, 0xffa98d9c},
     false},
}};

/** Number of pedals on the board. */
inline constexpr int kPedalCount = static_cast<int>(kPedals.size());

/** The id of knob `knob` (0 to 2) of pedal `pedal`: the pedal's id, "_k" and the knob's number from 1. */
juce::String knobID(int pedal, int knob);

} // namespace board
