// User presets on the processor's side: calling a preset up, and telling whether the sound still equals it.
#include "amp/processor/VantrelPlugin.h"

#include "amp/engine/knobs/Knobs.h"

namespace vantrel
{
namespace
{
/** The switches a preset never carries: the amp on or off, and the separate-tracks output. */
bool keptOutOfPresets(const juce::String& id)
{
    return id == "engaged" || id == "split";
}

float valueOrZero(const std::atomic<float>* parameter) noexcept
{
    return parameter != nullptr ? parameter->load() : 0.0f;
}
} // namespace

void VantrelProcessor::applyPreset(const juce::String& name)
{
    presets.reload();
    const UserPreset* preset = presets.find(name);
    if (preset == nullptr)
        return;

    juce::ValueTree tree = preset->state.createCopy();
    setParamChild(tree, "engaged", valueOrZero(raw.engaged));
    setParamChild(tree, "split", valueOrZero(raw.split));
    tree.setProperty("preset", preset->name, nullptr);
    restoreTree(tree);
}

bool VantrelProcessor::currentPresetMatches()
{
    if (currentPreset.isEmpty())
        return false;
    const UserPreset* preset = presets.find(currentPreset);
    if (preset == nullptr)
        return false;

    const juce::ValueTree current = sessionTree();
    juce::ValueTree saved = preset->state.createCopy();

    // A preset from before a parameter or a knob text existed holds it at its default.
    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        if (ranged == nullptr || keptOutOfPresets(ranged->getParameterID()))
            continue;
        if (!saved.getChildWithProperty("id", ranged->getParameterID()).isValid())
            setParamChild(saved, ranged->getParameterID(), ranged->convertFrom0to1(ranged->getDefaultValue()));
    }
    for (const int rigIndex : {0, 1})
    {
        const juce::Identifier key = rigIndex == 0 ? "ampKnobs" : "ampBKnobs";
        if (saved.hasProperty(key))
            continue;
        const std::vector<KnobSpec> specs = knobSpecs(rigIndex);
        if (!specs.empty())
            saved.setProperty(key, juce::String(knobStateText(specs, knobValuesFrom(specs, {}))), nullptr);
    }

    for (const auto& child : saved)
    {
        const juce::String id = child["id"].toString();
        if (id.isEmpty() || keptOutOfPresets(id))
            continue;
        const juce::ValueTree now = current.getChildWithProperty("id", id);
        if (!now.isValid() || static_cast<float>(now["value"]) != static_cast<float>(child["value"]))
            return false;
    }
    return statesMatch(current, saved) && statesMatch(saved, current);
}

} // namespace vantrel
