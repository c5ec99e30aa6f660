#include "amp/engine/core/KnobBank.h"
#include "amp/engine/core/VantrelEngine.h"
#include "tests/amp/engine/TestModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

namespace vantrel::test
{
namespace
{

struct NormaliseCase
{
    float min, max, value;
    bool bipolar;
    float expected;
};

TEST(KnobBank, NormalisesIntoTheRangeOfTheModelKind)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const NormaliseCase cases[] = {
        {0.0f, 10.0f, 5.0f, false, 0.5f},  {0.0f, 10.0f, 5.0f, true, 0.0f},  {-6.0f, 6.0f, 6.0f, true, 1.0f},
        {0.0f, 10.0f, -5.0f, false, 0.0f}, {0.0f, 10.0f, 15.0f, true, 1.0f}, {3.0f, 3.0f, 7.0f, false, 0.0f},
        {3.0f, 3.0f, 7.0f, true, -1.0f},   {0.0f, 10.0f, nan, false, 0.0f},  {10.0f, 0.0f, 2.5f, false, 0.75f},
    };
    for (const auto& c : cases)
    {
        const KnobSpec spec{"k", c.min, c.max, 0.0f, ""};
        EXPECT_FLOAT_EQ(KnobBank::normalise(spec, c.value, c.bipolar), c.expected)
            << c.min << ".." << c.max << " value " << c.value << (c.bipolar ? " bipolar" : "");
    }
}

TEST(KnobBank, CountsGenerationsOnlyForRealChanges)
{
    KnobModel model({{"gain", 0.0f, 10.0f, 5.0f, ""}, {"tone", 0.0f, 1.0f, 0.0f, ""}}, false);
    KnobBank& bank = model.bank;
    ASSERT_EQ(bank.count, 2);
    EXPECT_FLOAT_EQ(bank.target[0].load(), 0.5f);
    EXPECT_FLOAT_EQ(bank.current[0], 0.5f);

    struct Step
    {
        int index;
        float value;
        bool snap;
        int generationAfter;
        float currentAfter; // of knob 0
    };
    const Step steps[] = {
        {0, 5.0f, false, 0, 0.5f},                                   // same value: no change
        {0, 10.0f, false, 1, 0.5f},                                  // new target, glides
        {0, 10.0f, true, 1, 1.0f},                                   // same target, snap still jumps
        {0, 0.0f, true, 2, 0.0f},                                    // new target and jump
        {2, 3.0f, true, 2, 0.0f},                                    // no such knob
        {-1, 3.0f, true, 2, 0.0f},                                   // no such knob
        {0, std::numeric_limits<float>::quiet_NaN(), true, 2, 0.0f}, // refused
    };
    for (const auto& s : steps)
    {
        model.setKnob(s.index, s.value, s.snap);
        EXPECT_EQ(bank.generation.load(), s.generationAfter) << "knob " << s.index << " to " << s.value;
        EXPECT_FLOAT_EQ(bank.current[0], s.currentAfter) << "knob " << s.index << " to " << s.value;
    }
}

TEST(KnobBank, PlaysTheFirstNineOfTwelveKnobs)
{
    std::vector<KnobSpec> specs;
    for (int i = 0; i < 12; ++i)
    {
        std::string key = "k";
        key += std::to_string(i);
        specs.push_back({key, 0.0f, 1.0f, 0.25f, ""});
    }
    KnobModel model(specs, true);

    EXPECT_EQ(model.info().knobs.size(), 12u);
    EXPECT_EQ(model.bank.count, 9);
    EXPECT_EQ(model.bank.specs[8].key, "k8");
    EXPECT_FLOAT_EQ(model.bank.current[8], -0.5f);
    model.setKnob(9, 1.0f, true); // the tenth is listed, not played
    EXPECT_EQ(model.bank.generation.load(), 0);
}

TEST(KnobBank, GlidesWithA200msTimeConstantAndLandsExactly)
{
    KnobModel model({{"gain", 0.0f, 1.0f, 0.0f, ""}}, false);
    model.reset(48000.0, 64);
    EXPECT_NEAR(model.bank.coefficient, 1.0 - std::exp(-1.0 / 9600.0), 1e-9);

    model.setKnob(0, 1.0f, false);
    for (int i = 0; i < 9600; ++i)
        model.bank.smooth();
    EXPECT_NEAR(model.bank.current[0], 1.0 - std::exp(-1.0), 1e-3); // one time constant
    for (int i = 0; i < 48000 * 5; ++i)
        model.bank.smooth();
    EXPECT_EQ(model.bank.current[0], 1.0f);

    KnobModel unknownRate({{"gain", 0.0f, 1.0f, 0.0f, ""}}, false);
    unknownRate.reset(0.0, 64);
    EXPECT_FLOAT_EQ(unknownRate.bank.coefficient, 1.0416124150780526e-4f);
}

TEST(Model, BaseOperationsDescribeAModelWithoutExtras)
{
    GainModel model(1.0f);
    std::vector<float> out(8, 7.0f);
    const std::vector<float> in(8, 1.0f);

    EXPECT_FALSE(model.renderNative(in.data(), out.data(), 8));
    EXPECT_EQ(out, std::vector<float>(8, 7.0f));
    EXPECT_EQ(model.selfTestErrorDb(), 1000.0);
    EXPECT_EQ(model.latencySamples(), 0);
    EXPECT_FALSE(model.hasQuality());
    EXPECT_TRUE(model.qualityBreakpoints().empty());
    model.setMeasuredLoudness(-3.0);
    EXPECT_FALSE(model.info().hasLoudness);
}

TEST(Model, LoudnessGainBringsModelsToMinus18Db)
{
    const struct
    {
        bool hasLoudness;
        double db;
        float gain;
    } cases[] = {
        {true, -18.0, 1.0f},
        {true, -24.0, 1.9952623f},
        {true, -12.0, 0.5011872f},
        {false, -40.0, 1.0f},
        {true, std::numeric_limits<double>::quiet_NaN(), 1.0f},
    };
    for (const auto& c : cases)
    {
        ModelInfo info;
        info.hasLoudness = c.hasLoudness;
        info.loudnessDb = c.db;
        EXPECT_FLOAT_EQ(loudnessGain(info), c.gain) << c.db;
    }
    ModelInfo ir;
    ir.format = "IR";
    EXPECT_TRUE(isCabinet(ir));
    ir.format = "ir";
    EXPECT_FALSE(isCabinet(ir));
    EXPECT_TRUE(isAmpSlot(Slot::AmpB));
    EXPECT_FALSE(isAmpSlot(Slot::CabinetA));
    EXPECT_EQ(rigOf(Slot::CabinetB), 1);
    EXPECT_EQ(rigOf(Slot::AmpA), 0);
}

TEST(RetiredModels, WritesNothingAndDestroysItsModelsLastFirst)
{
    std::vector<int> order;
    struct Noted : GainModel
    {
        Noted(int id, std::vector<int>& log) : GainModel(1.0f), id(id), log(log) {}
        ~Noted() override { log.push_back(id); }
        int id;
        std::vector<int>& log;
    };

    auto retired = std::make_unique<VantrelEngine::RetiredModels>();
    for (int id = 0; id < 3; ++id)
        retired->models.push_back(std::make_unique<Noted>(id, order));

    std::vector<float> out(4, 3.0f);
    const std::vector<float> in(4, 1.0f);
    retired->reset(48000.0, 4);
    retired->process(in.data(), out.data(), 4);
    EXPECT_EQ(out, std::vector<float>(4, 3.0f));
    EXPECT_TRUE(retired->info().name.empty());
    EXPECT_EQ(retired->info().outputChannels, 1);

    retired.reset();
    EXPECT_EQ(order, (std::vector<int>{2, 1, 0}));
}

} // namespace
} // namespace vantrel::test
