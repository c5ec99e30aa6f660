#pragma once

#include "pedal/state/ParamTable.h"
#include "pedal/state/Programs.h"
#include "pedal/state/UserPresetStore.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace tolvane::pedal
{

/** A table's text as JUCE text. */
inline juce::String text(std::string_view s)
{
    return juce::String::fromUTF8(s.data(), static_cast<int>(s.size()));
}

/** The id of enumerator `p` (`idOf`) as JUCE text: a tree's parameter, a state's or a preset's key. */
template <ParamEnum Enum>
juce::String idText(Enum p)
{
    return text(idOf(p));
}

/** The ids of `params`, in their order. */
template <typename Enum, std::size_t N>
std::vector<juce::String> idTexts(const std::array<Enum, N>& params)
{
    std::vector<juce::String> ids;
    ids.reserve(N);
    for (const Enum p : params)
        ids.push_back(idText(p));
    return ids;
}

/** The parameter tree's layout for `params`, in table order, every ID with its row's version: a knob is an
    `AudioParameterFloat` over its range and step (skew 1), a choice an `AudioParameterChoice`, a toggle an
    `AudioParameterBool`. No label and no text conversion of our own, except for a knob shown in
    `ValueText::decibels` and a knob or toggle with a table formatter (`ParamSpec::textBy`). */
juce::AudioProcessorValueTreeState::ParameterLayout makeLayout(ParamList params);

/** The factory programs of `sheet` as the host's programs: each row's values by parameter ID, in column order. */
template <typename Enum, std::size_t Columns, std::size_t Rows>
ProgramTable makePrograms(ParamList params, const ProgramSheet<Enum, Columns, Rows>& sheet)
{
    std::vector<Program> rows;
    rows.reserve(Rows);
    for (const auto& row : sheet.rows)
    {
        Program program{text(row.name), {}};
        for (std::size_t c = 0; c < Columns; ++c)
            program.values.emplace_back(text(params[at(sheet.columns[c])].id), row.values[c]);
        rows.push_back(std::move(program));
    }
    return ProgramTable(std::move(rows));
}

/** The user presets of a pedal: "UserPresets.xml" in the folder `product`, root "<product>UserPresets", one
    field per parameter the table keeps in presets, in table order (a knob as a float, a choice as an index, a
    toggle as a flag), each reading its table fallback when missing. */
PresetStoreConfig presetStoreConfig(ParamList params, const juce::String& product);

/** The factory programs in the store's field order, for the preset bar: a field a program does not set is
    NaN, which the bar neither writes nor compares. */
std::vector<UserPreset> factoryPresets(const ProgramTable& programs, const PresetStoreConfig& config);

} // namespace tolvane::pedal
