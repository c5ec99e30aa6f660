#include "plugins/sodrin/SodrinParams.h"

#include "pedal/StateMigrations.h"

#include <algorithm>
#include <memory>

namespace sodrin
{
namespace
{
constexpr int kVersionHint = 1;
constexpr float kKnobInterval = 0.001f;

juce::ParameterID idOf(const char* id)
{
    return {id, kVersionHint};
}

std::unique_ptr<juce::AudioParameterFloat> knob(const char* id, const char* name, float defaultValue)
{
    return std::make_unique<juce::AudioParameterFloat>(
        idOf(id), name, juce::NormalisableRange<float>(0.0f, 1.0f, kKnobInterval), defaultValue);
}

std::unique_ptr<juce::AudioParameterChoice>
choice(const char* id, const char* name, juce::StringArray items, int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice>(idOf(id), name, items, defaultIndex);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add(knob("drive", "Drive", 0.55f), knob("low", "Low", 0.5f), knob("mid", "Mid", 0.5f),
               knob("high", "High", 0.5f), knob("weight", "Weight", 0.55f), knob("presence", "Presence", 0.5f),
               knob("depth", "Depth", 0.5f), knob("mix", "Mix", 1.0f));
    layout.add(choice("mode", "Mode", {"Lite", "Heavy", "Heavier", "Solo"}, 1),
               choice("gate", "Gate", {"Off", "Soft", "Tight"}, 1),
               choice("cab", "Cab", {"Off", "Twin Clean", "Brit 4x12", "IR"}, 1),
               choice("dbl", "Double", {"Off", "Tight", "Wide"}, 0),
               choice("dblmode", "Double Mode", {"Detune", "Classic", "ADT"}, 0));
    layout.add(std::make_unique<juce::AudioParameterBool>(idOf("bypass"), "Bypass", false));
    return layout;
}

tolvane::pedal::ProgramTable factoryPrograms()
{
    std::vector<tolvane::pedal::Program> rows;
    rows.reserve(sodrin_ui::kFactoryPresets.size());
    for (const sodrin_ui::FactoryPreset& preset : sodrin_ui::kFactoryPresets)
    {
        tolvane::pedal::Program row{preset.name, {}};
        for (std::size_t knobIndex = 0; knobIndex < sodrin_ui::kParamIDs.size(); ++knobIndex)
            row.values.emplace_back(sodrin_ui::kParamIDs[knobIndex], std::clamp(preset.knobs[knobIndex], 0.0f, 1.0f));
        row.values.emplace_back("mode", static_cast<float>(preset.mode));
        row.values.emplace_back("gate", static_cast<float>(preset.gate));
        row.values.emplace_back("cab", static_cast<float>(preset.cab));
        row.values.emplace_back("dbl", static_cast<float>(preset.dbl));
        rows.push_back(std::move(row));
    }
    return tolvane::pedal::ProgramTable(std::move(rows));
}

tolvane::pedal::StateHooks stateHooks(std::function<juce::String()> currentIrPath,
                                      std::function<void(const juce::String&)> restoreIrPath)
{
    tolvane::pedal::StateHooks hooks;
    hooks.decorate = [currentIrPath](juce::XmlElement& root)
    {
        // The tree keeps the attributes of the state it was restored from: an emptied path must not survive.
        const juce::String path = currentIrPath ? currentIrPath() : juce::String();
        if (path.isNotEmpty())
            root.setAttribute(kIrPathAttribute, path);
        else
            root.removeAttribute(kIrPathAttribute);
        root.setAttribute(kDoublerModeMarker, "1");
    };
    hooks.migrate = [](juce::XmlElement& root)
    { tolvane::pedal::migrations::remapChoiceOnce(root, kDoublerModeMarker, "dblmode", kDoublerModeRemap); };
    hooks.afterReplace = [restoreIrPath](const juce::XmlElement& root)
    {
        if (restoreIrPath)
            restoreIrPath(root.getStringAttribute(kIrPathAttribute));
    };
    return hooks;
}

} // namespace sodrin
