#pragma once

#include "pedal/state/UserPresetStore.h"
#include "plugins/tinsmor/TinsmorParams.h"

#include <vector>

/** Tinsmor's user presets: a preset is a whole snapshot, legacy values included. The file holds the ten current
    values and, only where one is present, the five legacy values; a file of the older pedal (a root without
    "tinsmorState") still loads, its presets turned into legacy values, and keeps a ".bak" copy of itself when it
    is first rewritten. */
namespace tinsmor_ui
{

/** The stored values of a preset, in this order after the ten of the parameter table (blend, rate, spread, warp,
    space, mix, mode, character, cavern, bloom). A value that is not present is NaN. */
enum PresetLegacyField
{
    legacyWidthField = 10,
    legacyWearField,
    legacyRockField,
    legacyVoiceField,
    legacyBlendRateField,
    presetFieldCount
};

/** Adds the legacy fields, the root attribute tinsmorState="2", the older layout and its backup to the store the
    parameter table gives. */
void configurePresetStore(tolvane::pedal::PresetStoreConfig& config);

/** A snapshot as a stored preset's values: legacy values that are absent (below 0, or unset) as NaN. */
std::vector<double> presetValues(const tinsmor_state::V05& values);

/** A stored preset's values over `base`: a current value that is not a finite number keeps `base`'s; an absent
    legacy value is none. */
tinsmor_state::V05 presetSnapshot(const std::vector<double>& stored, tinsmor_state::V05 base);

/** One "preset" element of the older layout, as the values of a current preset. */
std::vector<double> readOlderPreset(const juce::XmlElement& preset);

} // namespace tinsmor_ui
