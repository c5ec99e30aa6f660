// Sodrin's parameter layout and factory table as the host and the face see them.
#include "plugins/sodrin/SodrinParams.h"
#include "pedal/state/PedalParams.h"
#include "tests/support/NullProcessor.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{
/** A bare processor holding Sodrin's layout, as the tree needs a processor to live in. */
class LayoutHolder final : public tolvane::test::NullProcessor
{
public:
    LayoutHolder() : tree(*this, nullptr, "PARAMS", tolvane::pedal::makeLayout(sodrin::kParams)) {}

    juce::AudioProcessorValueTreeState tree;
};

TEST(SodrinParams, LayoutInTreeOrder)
{
    struct Expected
    {
        const char* id;
        const char* name;
        float defaultValue; // in the parameter's own units
        int choices;        // 0 for a knob, 2 for the switch
    };
    const std::vector<Expected> expected{
        {"drive", "Drive", 0.55f, 0},        {"low", "Low", 0.5f, 0},        {"mid", "Mid", 0.5f, 0},
        {"high", "High", 0.5f, 0},           {"weight", "Weight", 0.55f, 0}, {"presence", "Presence", 0.5f, 0},
        {"depth", "Depth", 0.5f, 0},         {"mix", "Mix", 1.0f, 0},        {"mode", "Mode", 1.0f, 4},
        {"gate", "Gate", 1.0f, 3},           {"cab", "Cab", 1.0f, 4},        {"dbl", "Double", 0.0f, 3},
        {"dblmode", "Double Mode", 0.0f, 3}, {"bypass", "Bypass", 0.0f, 2},
    };

    LayoutHolder holder;
    const auto& parameters = holder.getParameters();
    ASSERT_EQ(parameters.size(), static_cast<int>(expected.size()));
    for (int index = 0; index < parameters.size(); ++index)
    {
        const Expected& e = expected[static_cast<std::size_t>(index)];
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(parameters[index]);
        ASSERT_NE(parameter, nullptr);
        EXPECT_EQ(parameter->paramID, e.id);
        EXPECT_EQ(parameter->getName(100), e.name);
        EXPECT_EQ(parameter->getVersionHint(), 1) << e.id;
        EXPECT_EQ(parameter->getLabel(), "") << e.id;
        EXPECT_FLOAT_EQ(parameter->convertFrom0to1(parameter->getDefaultValue()), e.defaultValue) << e.id;
        if (e.choices == 0)
        {
            EXPECT_NE(dynamic_cast<juce::AudioParameterFloat*>(parameter), nullptr) << e.id;
            EXPECT_FLOAT_EQ(parameter->getNormalisableRange().interval, 0.001f) << e.id;
            EXPECT_EQ(parameter->getNormalisableRange().start, 0.0f);
            EXPECT_EQ(parameter->getNormalisableRange().end, 1.0f);
        }
        else if (auto* choice = dynamic_cast<juce::AudioParameterChoice*>(parameter))
            EXPECT_EQ(choice->choices.size(), e.choices) << e.id;
        else
            EXPECT_NE(dynamic_cast<juce::AudioParameterBool*>(parameter), nullptr) << e.id;
    }
    auto* cab = dynamic_cast<juce::AudioParameterChoice*>(holder.tree.getParameter("cab"));
    EXPECT_EQ(cab->choices, juce::StringArray({"Off", "Twin Clean", "Brit 4x12", "IR"}));
    auto* modes = dynamic_cast<juce::AudioParameterChoice*>(holder.tree.getParameter("dblmode"));
    EXPECT_EQ(modes->choices, juce::StringArray({"Detune", "Classic", "ADT"}));
}

TEST(SodrinParams, ProgramsAndUserPresetsComeFromTheTable)
{
    const auto programs = tolvane::pedal::makePrograms(sodrin::kParams, sodrin::kPrograms);
    ASSERT_EQ(programs.size(), 14);
    EXPECT_EQ(programs.name(0), "Clean Edge");
    EXPECT_EQ(programs.name(13), "Wall");
    EXPECT_EQ(programs.value(9, "cab"), 0.0f);
    EXPECT_FALSE(programs.value(9, "dblmode")) << "a program leaves the doubler mode alone";
    EXPECT_FALSE(programs.value(9, "bypass"));

    // The presets file: the eight knobs reading 0.5 when missing, then the four choices; a missing "cab" reads
    // "Brit 4x12" although the tree starts on "Twin Clean".
    const auto config = tolvane::pedal::presetStoreConfig(sodrin::kParams, "Sodrin");
    EXPECT_EQ(config.folder, "Sodrin");
    EXPECT_EQ(config.rootTag, "SodrinUserPresets");
    const std::vector<std::pair<const char*, double>> fields{
        {"drive", 0.5}, {"low", 0.5}, {"mid", 0.5},  {"high", 0.5}, {"weight", 0.5}, {"presence", 0.5},
        {"depth", 0.5}, {"mix", 0.5}, {"mode", 1.0}, {"gate", 1.0}, {"cab", 2.0},    {"dbl", 0.0}};
    ASSERT_EQ(config.fields.size(), fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i)
    {
        EXPECT_EQ(config.fields[i].attr.toString(), fields[i].first);
        EXPECT_EQ(config.fields[i].fallback, fields[i].second) << fields[i].first;
        EXPECT_EQ(config.fields[i].kind, i < 8 ? tolvane::pedal::PresetField::f32 : tolvane::pedal::PresetField::i32);
    }
    EXPECT_EQ(sodrin::kParams[tolvane::pedal::at(sodrin::Param::cab)].defaultValue, 1.0f);
}

} // namespace
