#include "plugins/tinsmor/TinsmorPresets.h"

#include "framework/text/TypedNumber.h"
#include "pedal/state/PedalParams.h"

#include <cmath>
#include <limits>

namespace tinsmor_ui
{
namespace
{
using tinsmor::Param;

constexpr double kAbsent = std::numeric_limits<double>::quiet_NaN();

/** A decimal attribute narrowed to float: text that is no number reads 0, a missing attribute `fallback`. */
float decimal(const juce::XmlElement& e, const juce::String& name, float fallback)
{
    if (!e.hasAttribute(name))
        return fallback;
    const auto value = tolvane::parseTypedNumber(e.getStringAttribute(name).toStdString());
    return value ? static_cast<float>(*value) : fallback;
}

int integer(const juce::XmlElement& e, const juce::String& name, int fallback)
{
    return e.hasAttribute(name) ? e.getStringAttribute(name).getIntValue() : fallback;
}

double presentIfSet(bool set)
{
    return set ? 1.0 : kAbsent;
}

double presentIfAtLeastZero(float value)
{
    return value >= 0.0f ? static_cast<double>(value) : kAbsent;
}
} // namespace

void configurePresetStore(tolvane::pedal::PresetStoreConfig& config)
{
    using tolvane::pedal::PresetField;
    config.rootAttributes.set("tinsmorState", 2);
    config.fields.resize(legacyWidthField);
    config.fields.push_back({"legacyWidth", PresetField::optionalF32, kAbsent, 0.0, 1.0});
    config.fields.push_back({"legacyWear", PresetField::optionalF32, kAbsent, 0.0, 1.0});
    for (const char* flag : {"legacyRock", "legacyVoice", "legacyBlendRate"})
        config.fields.push_back({flag, PresetField::optionalInt, kAbsent, 0.0, 1.0});
    config.isLegacyLayout = [](const juce::XmlElement& root) { return !root.hasAttribute("tinsmorState"); };
    config.readLegacy = readOlderPreset;
    config.backupBeforeFirstLegacyRewrite = true;
}

std::vector<double> presetValues(const tinsmor_state::V05& v)
{
    return {v.blend,
            v.rate,
            v.spread,
            v.warp,
            v.space,
            v.mix,
            static_cast<double>(v.mode),
            static_cast<double>(v.character),
            static_cast<double>(v.cavern),
            v.bloom ? 1.0 : 0.0,
            presentIfAtLeastZero(v.legacyWidth),
            presentIfAtLeastZero(v.legacyWear),
            presentIfSet(v.legacyRock),
            presentIfSet(v.legacyVoice),
            presentIfSet(v.legacyBlendRate)};
}

tinsmor_state::V05 presetSnapshot(const std::vector<double>& stored, tinsmor_state::V05 v)
{
    const auto at = [&stored](std::size_t i) { return i < stored.size() ? stored[i] : kAbsent; };
    const auto knob = [&](std::size_t i, float& into)
    {
        if (std::isfinite(at(i)))
            into = static_cast<float>(at(i));
    };
    const auto index = [&](std::size_t i, int& into)
    {
        if (std::isfinite(at(i)))
            into = static_cast<int>(std::lround(at(i)));
    };
    knob(0, v.blend);
    knob(1, v.rate);
    knob(2, v.spread);
    knob(3, v.warp);
    knob(4, v.space);
    knob(5, v.mix);
    index(6, v.mode);
    index(7, v.character);
    index(8, v.cavern);
    if (std::isfinite(at(9)))
        v.bloom = std::lround(at(9)) != 0;
    const auto legacyLevel = [&](std::size_t i)
    { return std::isfinite(at(i)) && at(i) >= 0.0 ? static_cast<float>(at(i)) : -1.0f; };
    const auto legacyFlag = [&](std::size_t i) { return std::isfinite(at(i)) && std::lround(at(i)) != 0; };
    v.legacyWidth = legacyLevel(legacyWidthField);
    v.legacyWear = legacyLevel(legacyWearField);
    v.legacyRock = legacyFlag(legacyRockField);
    v.legacyVoice = legacyFlag(legacyVoiceField);
    v.legacyBlendRate = legacyFlag(legacyBlendRateField);
    return v;
}

std::vector<double> readOlderPreset(const juce::XmlElement& e)
{
    // The older pedal had width and wear where the room and warp are now, and its voice and blend-rate coupling
    // came from the character and the blend; the snapshot keeps them as legacy values.
    tinsmor_state::V05 v;
    v.blend = decimal(e, tolvane::pedal::idText(Param::blend), 0.5f);
    const float width = decimal(e, "width", 0.5f);
    v.spread = decimal(e, tolvane::pedal::idText(Param::spread), 0.5f);
    const float wear = decimal(e, "wear", 0.35f);
    v.mode = integer(e, tolvane::pedal::idText(Param::mode), 0);
    v.character = integer(e, tolvane::pedal::idText(Param::character), 0);
    v.rate = 0.5f;
    v.warp = 0.5f;
    v.space = 0.0f;
    v.mix = 0.5f;
    v.cavern = 0;
    v.bloom = false;
    v.legacyWidth = width == v.spread ? -1.0f : width;
    v.legacyWear = v.character == 2 ? wear : -1.0f;
    v.legacyRock = integer(e, "rock", 0) != 0;
    v.legacyVoice = v.character != 0;
    v.legacyBlendRate = v.blend > 0.5f;
    return presetValues(v);
}

} // namespace tinsmor_ui
