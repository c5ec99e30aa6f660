#pragma once

#include "pedal/state/ParamTable.h"

#include <juce_core/juce_core.h>

#include <array>

/** Tinsmor's declarative half: its parameters, its factory presets and the value snapshot the presets, the
    programs and the saved state share. */
namespace tinsmor
{

/** The parameters, in table (and tree) order. */
enum class Param
{
    blend,
    rate,
    spread,
    warp,
    space,
    mix,
    mode,
    character,
    cavern,
    bypass,
    bloom,
    count
};

using tolvane::pedal::choice;
using tolvane::pedal::knob;
using tolvane::pedal::toggle;

// clang-format off
/** The eleven parameters (version hint 1; knobs 0..1 in steps of 0.001). */
inline constexpr std::array kParams{
    knob(Param::blend, "blend", "Blend", 0.5f),
    knob(Param::rate, "rate", "Rate", 0.5f),
    knob(Param::spread, "spread", "Divergence", 0.5f),
    knob(Param::warp, "warp", "Warp", 0.5f),
    knob(Param::space, "space", "Space", 0.0f),
    knob(Param::mix, "mix", "Mix", 0.5f),
    choice(Param::mode, "mode", "Mode", 1, "Subtle", "Deep", "Vibe", "Wall", "Subtle+Deep", "Subtle+Vibe",
           "Subtle+Wall", "Deep+Vibe", "Deep+Wall", "Vibe+Wall"),
    choice(Param::character, "character", "Character", 1, "Digital", "BBD", "Tape"),
    choice(Param::cavern, "cavern", "Cavern", 0, "Off", "On", "Deep"),
    toggle(Param::bypass, "bypass", "Bypass", false).notInPresets(),
    toggle(Param::bloom, "bloom", "Bloom", false),
};
// clang-format on
constexpr tolvane::pedal::ParamList tableOf(Param)
{
    return kParams;
}
static_assert(tolvane::pedal::keyedInOrder<Param>(), "every enumerator keys its own row, in table order");
static_assert(tolvane::pedal::wellFormed(kParams));

/** Where the "SYNC" zone of the rate knob starts. */
inline constexpr float kSyncZone = 0.96f;

} // namespace tinsmor

namespace tinsmor_ui
{
using tinsmor::Param;

/** The six knobs: identifiers, defaults and the face's labels, indexed 0..5 (the index is also the kind given
    to `valueText`). */
inline constexpr std::array<Param, 6> kKnobs{Param::blend, Param::rate,  Param::spread,
                                             Param::warp,  Param::space, Param::mix};
inline constexpr std::array kParamIDs = tolvane::pedal::idsOf(kKnobs);
inline constexpr std::array kDefaults = []
{
    std::array<float, kKnobs.size()> defaults{};
    for (std::size_t k = 0; k < kKnobs.size(); ++k)
        defaults[k] = tolvane::pedal::specOf(kKnobs[k]).defaultValue;
    return defaults;
}();
inline constexpr std::array<const char*, 6> kParamLabels{"BLEND", "RATE", "DIVERGENCE", "WARP", "SPACE", "MIX"};

/** The text shown for knob `kind` (0..5) at `value`: the rate as a multiplier or "SYNC", the warp as "CHOP n",
    "OFF" or "TAPE n", the space as a room time or "OFF", the mix as a number or "WET", the others as a number. */
juce::String valueText(int kind, float value);

// clang-format off
/** The sixteen factory presets: the six knobs, then mode, character, cavern and bloom. */
inline constexpr tolvane::pedal::ProgramSheet<Param, 10, 16> kFactoryPresets{
    {Param::blend, Param::rate, Param::spread, Param::warp, Param::space, Param::mix,
     Param::mode, Param::character, Param::cavern, Param::bloom},
    {{
    //  name               blend  rate   spread warp   space  mix    mode char cav bloom
        {"Sheen",        {0.4f,  0.5f,  0.5f,  0.5f,  0.0f,  0.5f,  0, 1, 0, 0}},
        {"Fondale",      {0.5f,  0.5f,  0.5f,  0.5f,  0.3f,  0.3f,  1, 1, 0, 0}},
        {"Vibrato",      {1.0f,  0.65f, 0.5f,  0.5f,  0.0f,  0.5f,  2, 0, 0, 0}},
        {"Cattedrale",   {0.5f,  0.5f,  0.6f,  0.5f,  0.85f, 0.36f, 3, 0, 0, 0}},
        {"Panorama",     {0.5f,  0.5f,  0.95f, 0.5f,  0.0f,  0.5f,  9, 0, 0, 0}},
        {"Girandola",    {0.7f,  0.85f, 0.9f,  0.5f,  0.15f, 0.25f, 2, 1, 0, 0}},
        {"Bonaccia",     {0.45f, 0.15f, 0.3f,  0.5f,  0.5f,  0.35f, 4, 0, 0, 0}},
        {"Nastro Rotto", {0.5f,  0.5f,  0.5f,  0.85f, 0.25f, 0.3f,  1, 2, 0, 0}},
        {"Tagliente",    {0.5f,  0.7f,  0.5f,  0.1f,  0.0f,  0.5f,  2, 0, 0, 0}},
        {"Singhiozzo",   {0.6f,  0.6f,  0.7f,  0.0f,  0.45f, 0.4f,  3, 2, 2, 0}},
        {"Grotta",       {0.6f,  0.3f,  0.4f,  0.5f,  0.5f,  0.4f,  1, 1, 2, 0}},
        {"Naufragio",    {0.5f,  0.5f,  0.7f,  1.0f,  0.7f,  0.5f,  7, 2, 1, 0}},
        {"Alba",         {0.5f,  0.5f,  0.5f,  0.5f,  0.35f, 0.45f, 0, 1, 0, 1}},
        {"Tolsk Lenta",  {0.55f, 0.4f,  0.35f, 0.5f,  0.7f,  0.58f, 1, 2, 0, 1}},
        {"Fantasma",     {0.0f,  0.5f,  0.5f,  0.5f,  0.9f,  0.8f,  1, 0, 0, 1}},
        {"Abisso",       {0.5f,  0.3f,  0.6f,  0.5f,  0.55f, 1.0f,  8, 0, 2, 0}},
    }}};
// clang-format on
static_assert(kFactoryPresets.fits(tinsmor::kParams), "every preset value names a parameter and lies in its range");

} // namespace tinsmor_ui

namespace tinsmor_state
{

/** A snapshot of the controls with the legacy values: what a preset, a program and `applyValues` carry. */
struct V05
{
    float blend = 0.5f, rate = 0.5f, spread = 0.5f, warp = 0.5f, space = 0.0f, mix = 0.5f;
    int mode = 1;
    int character = 1;
    int cavern = 0;
    bool bloom = false;
    float legacyWidth = -1.0f;
    float legacyWear = -1.0f;
    bool legacyRock = false, legacyVoice = false, legacyBlendRate = false;

    /** Factory row `index` (0..15) with no legacy value. */
    static V05 factory(int index);
    /** True when any legacy value is set. */
    bool hasLegacy() const noexcept
    {
        return legacyWidth >= 0.0f || legacyWear >= 0.0f || legacyRock || legacyVoice || legacyBlendRate;
    }
};

} // namespace tinsmor_state
