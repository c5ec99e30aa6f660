#include "pedal/state/PedalParams.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tolvane::pedal
{

namespace
{
/** A parameter's own value text through its table's formatter, whatever length is asked for. */
std::function<juce::String(float, int)> ownText(const ParamSpec& p)
{
    return [format = p.formatter, index = p.formatIndex](float value, int)
    {
        char buffer[32] = {};
        format(index, value, buffer, sizeof(buffer));
        return juce::String::fromUTF8(buffer);
    };
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout makeLayout(ParamList params)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const ParamSpec& p : params)
    {
        const juce::ParameterID id{text(p.id), p.version};
        switch (p.kind)
        {
        case ParamKind::knob:
        {
            juce::NormalisableRange<float> range(p.minimum, p.maximum, p.step);
            juce::AudioParameterFloatAttributes attributes;
            if (p.text == ValueText::decibels)
            {
                // JUCE snaps to start + k x step, which misses 0 dB by a float's rounding (1.8e-7 on -12..12),
                // and an exact 0 is what makes a flat band the identity: a decibel value snaps to the nearest
                // exact decimal step instead.
                const float perUnit = std::round(1.0f / p.step);
                range = juce::NormalisableRange<float>(
                    p.minimum, p.maximum, [](float start, float end, float v) { return start + (end - start) * v; },
                    [](float start, float end, float v) { return (v - start) / (end - start); },
                    [perUnit](float start, float end, float v)
                    { return std::clamp(std::round(v * perUnit) / perUnit, start, end); });
                range.interval = p.step;
                attributes = attributes.withLabel("dB").withStringFromValueFunction(
                    [](float value, int)
                    { return (std::abs(value) < 0.05f ? juce::String("0") : juce::String(value, 1)) + " dB"; });
            }
            if (p.formatter != nullptr)
                attributes = attributes.withStringFromValueFunction(ownText(p));
            layout.add(
                std::make_unique<juce::AudioParameterFloat>(id, text(p.name), range, p.defaultValue, attributes));
            break;
        }
        case ParamKind::choice:
        {
            juce::StringArray items;
            for (std::size_t i = 0; i < p.choiceCount; ++i)
                items.add(text(p.choices[i]));
            layout.add(std::make_unique<juce::AudioParameterChoice>(id, text(p.name), items,
                                                                    static_cast<int>(p.defaultValue)));
            break;
        }
        case ParamKind::toggle:
        {
            juce::AudioParameterBoolAttributes attributes;
            if (p.formatter != nullptr)
                attributes = attributes.withStringFromValueFunction([own = ownText(p)](bool on, int length)
                                                                    { return own(on ? 1.0f : 0.0f, length); });
            layout.add(std::make_unique<juce::AudioParameterBool>(id, text(p.name), p.defaultValue > 0.5f, attributes));
        }
        break;
        }
    }
    return layout;
}

PresetStoreConfig presetStoreConfig(ParamList params, const juce::String& product)
{
    PresetStoreConfig config;
    config.folder = product;
    // An XML name has no blanks: "The Vornish" keeps its presets under "TheVornishUserPresets".
    config.rootTag = product.removeCharacters(" ") + "UserPresets";
    for (const ParamSpec& p : params)
    {
        if (!p.inUserPresets)
            continue;
        const auto kind = p.kind == ParamKind::knob     ? PresetField::f32
                          : p.kind == ParamKind::choice ? PresetField::i32
                                                        : PresetField::flag;
        PresetField field{juce::Identifier(text(p.id)), kind, static_cast<double>(p.presetFallback),
                          static_cast<double>(p.bottom()), static_cast<double>(p.top())};
        field.carried = !p.matched;
        field.tolerance = p.matchTolerance;
        config.fields.push_back(std::move(field));
    }
    return config;
}

std::vector<UserPreset> factoryPresets(const ProgramTable& programs, const PresetStoreConfig& config)
{
    std::vector<UserPreset> rows;
    for (int index = 0; index < programs.size(); ++index)
    {
        UserPreset preset;
        preset.name = programs.name(index);
        for (const auto& field : config.fields)
        {
            const auto value = programs.value(index, field.parameterId());
            preset.values.push_back(value ? static_cast<double>(*value) : std::numeric_limits<double>::quiet_NaN());
        }
        rows.push_back(std::move(preset));
    }
    return rows;
}

} // namespace tolvane::pedal
