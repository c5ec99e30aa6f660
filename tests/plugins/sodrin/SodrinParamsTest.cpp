// Sodrin's parameter layout and factory table as the host and the face see them.
#include "plugins/sodrin/SodrinParams.h"
#include "tests/support/NullProcessor.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{
/** A bare processor holding Sodrin's layout, as the tree needs a processor to live in. */
class LayoutHolder final : public tolvane::test::NullProcessor
{
public:
    LayoutHolder() : tree(*this, nullptr, "PARAMS", sodrin::createParameterLayout()) {}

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

TEST(SodrinParams, FactoryTableMatchesKnobIds)
{
    EXPECT_EQ(sodrin_ui::kParamIDs.size(), 8u);
    EXPECT_STREQ(sodrin_ui::kParamIDs.front(), "drive");
    EXPECT_STREQ(sodrin_ui::kParamIDs.back(), "mix");
    const tolvane::pedal::ProgramTable programs = sodrin::factoryPrograms();
    ASSERT_EQ(programs.size(), 14);
    for (int index = 0; index < programs.size(); ++index)
        EXPECT_EQ(programs.name(index), sodrin_ui::kFactoryPresets[static_cast<std::size_t>(index)].name);
}

} // namespace
