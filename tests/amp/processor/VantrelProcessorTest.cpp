// The processor's construction: parameters and their texts, the parameter dump, layouts, seeds and the little
// plug-in overrides.
#include "framework/fonts/Fonts.h"
#include "tests/amp/processor/ProcessorHarness.h"
#include "tests/amp/processor/VantrelProcessorProbe.h"
#include "tests/support/TestData.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

using Probe = vantrel::VantrelProcessorProbe;

namespace
{
using vantrel::VantrelProcessor;
using vantrel::test::FakeModel;
using vantrel::test::installAmp;

/** The environment variable set for one scope. */
struct ScopedEnvironment
{
    ScopedEnvironment(const char* nameToSet, const std::string& value) : name(nameToSet)
    {
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() { ::unsetenv(name); }
    const char* name;
};

std::string readAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(VantrelProcessor, DumpsTheParametersInHostOrder)
{
    const auto file = tolvane::test::temporaryFolder() / "params.txt";
    {
        const ScopedEnvironment dump("TOLVANE_DUMP_PARAMS", file.string());
        const VantrelProcessor processor;
    }
    const std::string expected = "input\t1\r\noutput\t1\r\nmix\t1\r\nengaged\t1\r\ngate\t1\r\nnormalise\t0\r\n"
                                 "cabon\t0\r\nampon\t0\r\nbass\t1\r\nmid\t1\r\ntreble\t1\r\nsecond\t1\r\n"
                                 "spread\t1\r\ntime\t1\r\nfeel\t1\r\ntune\t1\r\nattack\t1\r\nhand\t1\r\n"
                                 "pickup\t1\r\nlevelb\t1\r\nauto\t1\r\namponb\t0\r\ncabonb\t0\r\nbassb\t1\r\n"
                                 "midb\t1\r\ntrebleb\t1\r\nsplit\t0\r\n";
    EXPECT_EQ(readAll(file), expected);
}

TEST(VantrelProcessor, ADumpPlaceThatCannotBeWrittenGetsNothing)
{
    const auto folder = tolvane::test::temporaryFolder();
    for (const std::string& place :
         std::vector<std::string>{"", (folder / "missing" / "params.txt").string(), "params.txt"})
    {
        const ScopedEnvironment dump("TOLVANE_DUMP_PARAMS", place);
        const VantrelProcessor processor;
        EXPECT_FALSE(std::filesystem::exists(folder / "missing")) << place;
        EXPECT_FALSE(juce::File::getCurrentWorkingDirectory().getChildFile("params.txt").exists()) << place;
    }
}

TEST(VantrelProcessor, ParametersHaveTheirRangesDefaultsAndUnits)
{
    VantrelProcessor processor;
    const auto& list = processor.getParameters();
    ASSERT_EQ(list.size(), 27);
    for (auto* parameter : list)
    {
        const auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter);
        ASSERT_NE(withId, nullptr);
        EXPECT_EQ(withId->getVersionHint(), 1) << withId->paramID;
    }

    struct Case
    {
        const char* id;
        const char* name;
        float lowest, highest, step, defaultValue;
        const char* label;
    };
    const Case cases[] = {
        {"input", "Input", 0.0f, 1.0f, 0.001f, 0.5f, ""},
        {"mix", "Mix", 0.0f, 1.0f, 0.001f, 1.0f, ""},
        {"bass", "Bass", -12.0f, 12.0f, 0.01f, 0.0f, "dB"},
        {"spread", "Spread", 0.0f, 1.0f, 0.001f, 0.7f, ""},
        {"time", "Time", 4.0f, 30.0f, 0.01f, 8.0f, "ms"},
        {"tune", "Tune", 0.0f, 20.0f, 0.01f, 5.0f, "cents"},
        {"attack", "Attack", 0.0f, 6.0f, 0.01f, 1.2f, "dB"},
        {"pickup", "Pickup", -1.0f, 1.0f, 0.01f, 0.0f, ""},
        {"levelb", "Second level", -12.0f, 12.0f, 0.01f, 0.0f, "dB"},
    };
    for (const Case& c : cases)
    {
        auto* parameter = processor.parameterTree().getParameter(c.id);
        ASSERT_NE(parameter, nullptr) << c.id;
        const auto range = parameter->getNormalisableRange();
        EXPECT_EQ(parameter->getName(100), c.name);
        EXPECT_EQ(range.start, c.lowest) << c.id;
        EXPECT_EQ(range.end, c.highest) << c.id;
        EXPECT_EQ(range.interval, c.step) << c.id;
        EXPECT_EQ(range.skew, 1.0f) << c.id;
        EXPECT_FLOAT_EQ(range.convertFrom0to1(parameter->getDefaultValue()), c.defaultValue) << c.id;
        EXPECT_EQ(parameter->getLabel(), c.label) << c.id;
    }

    auto* gate = dynamic_cast<juce::AudioParameterChoice*>(processor.parameterTree().getParameter("gate"));
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->choices, juce::StringArray({"Off", "Soft", "Tight"}));
    EXPECT_EQ(gate->getIndex(), 1);
    auto* second = dynamic_cast<juce::AudioParameterChoice*>(processor.parameterTree().getParameter("second"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->choices, juce::StringArray({"One amp", "Two amps", "Two players"}));
    EXPECT_EQ(processor.parameterTree().state.getType().toString(), "PARAMS");
}

TEST(VantrelProcessor, ParametersWhoseDefaultIsZeroHoldExactlyZero)
{
    VantrelProcessor processor;
    for (const char* id : {"bass", "mid", "treble", "hand", "pickup", "levelb", "bassb", "midb", "trebleb", "auto"})
    {
        auto* parameter = processor.parameterTree().getParameter(id);
        ASSERT_NE(parameter, nullptr) << id;
        EXPECT_EQ(processor.parameterTree().getRawParameterValue(id)->load(), 0.0f) << id << ": fresh";
        EXPECT_EQ(parameter->convertFrom0to1(parameter->getDefaultValue()), 0.0f) << id;
        EXPECT_FALSE(parameter->getCurrentValueAsText().startsWith("-"))
            << id << ": " << parameter->getCurrentValueAsText();

        // Turned away and back, and reset to the default as a host does it.
        parameter->setValueNotifyingHost(parameter->convertTo0to1(3.0f));
        parameter->setValueNotifyingHost(parameter->convertTo0to1(0.0f));
        EXPECT_EQ(processor.parameterTree().getRawParameterValue(id)->load(), 0.0f) << id << ": turned back";
        parameter->setValueNotifyingHost(parameter->getDefaultValue());
        EXPECT_EQ(processor.parameterTree().getRawParameterValue(id)->load(), 0.0f) << id << ": default";
    }
    // Steps still land on their decimal values at both ends and in between.
    auto* bass = processor.parameterTree().getParameter("bass");
    for (const float value : {-12.0f, -0.01f, 0.01f, 4.5f, 12.0f})
    {
        bass->setValueNotifyingHost(bass->convertTo0to1(value));
        EXPECT_EQ(processor.parameterTree().getRawParameterValue("bass")->load(), value);
    }
    EXPECT_EQ(processor.parameterTree().getParameter("bass")->getText(0.5f, 100), "0.00");
}

TEST(VantrelProcessor, PickupAndAutoReadAsPercent)
{
    VantrelProcessor processor;
    auto* pickup = processor.parameterTree().getParameter("pickup");
    auto* automatic = processor.parameterTree().getParameter("auto");
    const auto text = [](juce::RangedAudioParameter* p, float v) { return p->getText(p->convertTo0to1(v), 0); };
    const auto value = [](juce::RangedAudioParameter* p, const char* t)
    { return p->convertFrom0to1(p->getValueForText(t)); };

    EXPECT_EQ(text(pickup, -1.0f), "-100%");
    EXPECT_EQ(text(pickup, -0.005f), "0%");
    EXPECT_EQ(text(automatic, 0.5f), "50%");
    EXPECT_EQ(text(automatic, 0.125f), "12%");
    EXPECT_EQ(text(automatic, 0.015f), "2%");
    EXPECT_EQ(text(automatic, 1.0f), "100%");

    struct Case
    {
        const char* text;
        float pickupValue, autoValue;
    };
    const Case cases[] = {{"35%", 0.35f, 0.35f},       {"-100%", -1.0f, 0.0f}, {"abc", 0.0f, 0.0f},
                          {"250%", 1.0f, 1.0f},        {"150", 1.0f, 1.0f},    {"-20", -0.2f, 0.0f},
                          {"  1.5e1 %", 0.15f, 0.15f}, {"inf", 0.0f, 0.0f},    {"nan%", 0.0f, 0.0f}};
    for (const Case& c : cases)
    {
        EXPECT_NEAR(value(pickup, c.text), c.pickupValue, 1e-6f) << c.text;
        EXPECT_NEAR(value(automatic, c.text), c.autoValue, 1e-6f) << c.text;
    }
}

TEST(VantrelProcessor, AcceptsStereoOrMonoInIntoStereoAndMonoIntoMono)
{
    const VantrelProcessor processor;
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto layout = [](juce::AudioChannelSet in, juce::AudioChannelSet out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add(in);
        l.outputBuses.add(out);
        return l;
    };
    EXPECT_TRUE(processor.isBusesLayoutSupported(layout(stereo, stereo)));
    EXPECT_TRUE(processor.isBusesLayoutSupported(layout(mono, stereo)));
    EXPECT_TRUE(processor.isBusesLayoutSupported(layout(mono, mono)));
    EXPECT_FALSE(processor.isBusesLayoutSupported(layout(stereo, mono)));
    EXPECT_FALSE(processor.isBusesLayoutSupported(layout(stereo, juce::AudioChannelSet::createLCR())));
    EXPECT_FALSE(processor.isBusesLayoutSupported(layout(mono, juce::AudioChannelSet::quadraphonic())));
}

TEST(VantrelProcessor, EachInstanceSeedsItsSecondPlayerDifferently)
{
    const VantrelProcessor first, second, third;
    EXPECT_EQ(Probe::rig(second).player.seed - Probe::rig(first).player.seed, 7919u);
    EXPECT_EQ(Probe::rig(third).player.seed - Probe::rig(first).player.seed, 2u * 7919u);
}

TEST(VantrelProcessor, PlainPluginAnswers)
{
    VantrelProcessor processor;
    EXPECT_EQ(processor.getName(), "Vantrel");
    EXPECT_EQ(processor.getProgramName(0), "Default");
    EXPECT_EQ(processor.getProgramName(7), "Default");
    EXPECT_EQ(processor.getNumPrograms(), 1);
    EXPECT_FALSE(processor.acceptsMidi());
    EXPECT_EQ(processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ(processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ(processor.getTotalNumOutputChannels(), 2);
    EXPECT_TRUE(processor.skinCaption().isEmpty());
    EXPECT_EQ(VantrelProcessor(VantrelProcessor::Edition::board).skinCaption(), "QUORREL");
    EXPECT_TRUE(tolvane::fonts::isInstalled());

    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    EXPECT_NE(editor, nullptr);
}

TEST(VantrelProcessor, SlotPresenceFollowsTheEngineStages)
{
    VantrelProcessor processor;
    EXPECT_FALSE(processor.slotHasModel(vantrel::Slot::AmpA));
    installAmp(processor, 0, std::make_unique<FakeModel>());
    EXPECT_TRUE(processor.slotHasModel(vantrel::Slot::AmpA));
    EXPECT_FALSE(processor.slotHasModel(vantrel::Slot::CabinetA));

    installAmp(processor, 1, std::make_unique<FakeModel>());
    EXPECT_FALSE(processor.slotHasModel(vantrel::Slot::AmpB)); // rig B playing a copy of rig A
    Probe::rig(processor).rigBOwnAmp = true;
    EXPECT_TRUE(processor.slotHasModel(vantrel::Slot::AmpB));
}

} // namespace
