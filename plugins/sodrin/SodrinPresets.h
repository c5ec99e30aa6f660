#pragma once

// Sodrin's user presets: the store's layout and the factory presets in that layout.

#include "pedal/PresetBar.h"
#include "pedal/UserPresetStore.h"
#include "plugins/sodrin/SodrinParams.h"

namespace sodrin_ui
{

/** "UserPresets.xml" in the folder "Sodrin": the eight knobs (0.5 when missing), then "mode" 1, "gate" 1,
    "cab" 2 and "dbl" 0. */
inline tolvane::pedal::PresetStoreConfig presetStoreConfig()
{
    tolvane::pedal::PresetStoreConfig config;
    config.folder = "Sodrin";
    config.rootTag = "SodrinUserPresets";
    for (const auto* id : kParamIDs)
        config.fields.push_back({juce::Identifier(id), tolvane::pedal::PresetField::f32, 0.5});
    config.fields.push_back({"mode", tolvane::pedal::PresetField::i32, 1.0});
    config.fields.push_back({"gate", tolvane::pedal::PresetField::i32, 1.0});
    config.fields.push_back({"cab", tolvane::pedal::PresetField::i32, 2.0});
    config.fields.push_back({"dbl", tolvane::pedal::PresetField::i32, 0.0});
    return config;
}

/** The factory presets in the store's field order. */
inline std::vector<tolvane::pedal::UserPreset> factoryRows()
{
    std::vector<tolvane::pedal::UserPreset> rows;
    for (const auto& f : kFactoryPresets)
    {
        tolvane::pedal::UserPreset p;
        p.name = f.name;
        for (const auto v : f.knobs)
            p.values.push_back(v);
        for (const auto v : {f.mode, f.gate, f.cab, f.dbl})
            p.values.push_back(v);
        rows.push_back(std::move(p));
    }
    return rows;
}

} // namespace sodrin_ui
