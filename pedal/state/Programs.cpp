#include "pedal/state/Programs.h"

namespace tolvane::pedal
{
namespace
{
const juce::String kBypassId{"bypass"};
} // namespace

ProgramTable::ProgramTable(std::vector<Program> rowsToUse) : rows(std::move(rowsToUse)) {}

juce::String ProgramTable::name(int index) const
{
    return contains(index) ? rows[static_cast<std::size_t>(index)].name : juce::String();
}

std::optional<float> ProgramTable::value(int index, const juce::String& id) const
{
    if (!contains(index))
        return std::nullopt;
    for (const auto& [name, v] : rows[static_cast<std::size_t>(index)].values)
        if (name == id)
            return v;
    return std::nullopt;
}

void ProgramTable::write(int index, juce::AudioProcessorValueTreeState& tree) const
{
    if (!contains(index))
        return;
    for (const auto& [id, value] : rows[static_cast<std::size_t>(index)].values)
    {
        if (id == kBypassId)
            continue;
        juce::RangedAudioParameter* parameter = tree.getParameter(id);
        if (parameter == nullptr)
            continue;
        // The parameter's own conversion: a float is clamped to its range, a choice index maps onto 0..1.
        const float plain = parameter->getNormalisableRange().getRange().clipValue(value);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
    }
}

} // namespace tolvane::pedal
