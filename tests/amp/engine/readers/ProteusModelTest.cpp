#include "amp/engine/readers/ProteusModel.h"

#include "amp/engine/loading/ModelLoading.h"
#include "tests/amp/engine/ReaderFixtures.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace vantrel
{
namespace
{
using detail::loadProteusFile;
using test::json;
namespace sentence = detail::proteusSentence;

LoadResult loadProteus(const json& document, const std::string& name = "model.json")
{
    const auto path = test::writeFixture(name, document);
    return loadProteusFile(path, name);
}

ProteusModel& asProteus(const LoadResult& result)
{
    return dynamic_cast<ProteusModel&>(*result.model);
}

json withData(json document, const char* key, json value)
{
    if (value.is_null())
        document["model_data"].erase(key);
    else
        document["model_data"][key] = std::move(value);
    return document;
}

struct ProteusCase
{
    const char* name;
    std::function<json()> document;
    std::int32_t status;
    const char* message;
    std::string detail; // exact
};

const std::vector<ProteusCase>& proteusCases()
{
    static const std::vector<ProteusCase> cases = {
        {"one input", [] { return test::proteusDocument(1); }, LoadResult::kBuilt, "", ""},
        {"one knob", [] { return test::proteusDocument(2); }, LoadResult::kBuilt, "", ""},
        {"skip 0", [] { return withData(test::proteusDocument(1), "skip", 0); }, LoadResult::kBuilt, "", ""},
        {"hidden 32", [] { return test::proteusDocument(1, 32); }, LoadResult::kUnsupported, sentence::kKind,
         "unit LSTM, hidden 32, layers 1, out 1"},
        {"two layers", [] { return withData(test::proteusDocument(1), "num_layers", 2); }, LoadResult::kUnsupported,
         sentence::kKind, "unit LSTM, hidden 40, layers 2, out 1"},
        {"GRU", [] { return withData(test::proteusDocument(1), "unit_type", "GRU"); }, LoadResult::kUnsupported,
         sentence::kKind, "unit GRU, hidden 40, layers 1, out 1"},
        {"no unit type", [] { return withData(test::proteusDocument(1), "unit_type", nullptr); },
         LoadResult::kUnsupported, sentence::kKind, "unit , hidden 40, layers 1, out 1"},
        {"two outputs", [] { return withData(test::proteusDocument(1), "output_size", 2); }, LoadResult::kUnsupported,
         sentence::kKind, "unit LSTM, hidden 40, layers 1, out 2"},
        {"two knobs", [] { return test::proteusDocument(3); }, LoadResult::kUnsupported, sentence::kTwoKnobs,
         "input_size 3"},
        {"input size 4", [] { return withData(test::proteusDocument(1), "input_size", 4); }, LoadResult::kUnsupported,
         sentence::kKind, "input_size 4"},
        {"no input size", [] { return withData(test::proteusDocument(1), "input_size", nullptr); },
         LoadResult::kUnsupported, sentence::kKind, "input_size 0"},
        {"skip 2", [] { return withData(test::proteusDocument(1), "skip", 2); }, LoadResult::kUnsupported,
         sentence::kKind, "skip 2"},
        {"lin.weight flat",
         []
         {
             json d = test::proteusDocument(1);
             d["state_dict"]["lin.weight"] = d["state_dict"]["lin.weight"][0];
             return d;
         },
         LoadResult::kDamaged, sentence::kDamaged, "state_dict tensors missing or the wrong shape"},
        {"a bias missing",
         []
         {
             json d = test::proteusDocument(2);
             d["state_dict"].erase("rec.bias_hh_l0");
             return d;
         },
         LoadResult::kDamaged, sentence::kDamaged, "state_dict tensors missing or the wrong shape"},
        {"a weight that is text",
         []
         {
             json d = test::proteusDocument(1);
             d["state_dict"]["rec.weight_hh_l0"][3][5] = "0.1";
             return d;
         },
         LoadResult::kDamaged, sentence::kDamaged, "state_dict tensors missing or the wrong shape"},
        {"no state_dict",
         []
         {
             json d = test::proteusDocument(1);
             d.erase("state_dict");
             return d;
         },
         LoadResult::kDamaged, sentence::kDamaged, ""},
        {"hidden size as text", [] { return withData(test::proteusDocument(1), "hidden_size", "40"); },
         LoadResult::kDamaged, sentence::kDamaged, "model_data \"hidden_size\" is not a number"},
    };
    return cases;
}

class ProteusFileCases : public ::testing::TestWithParam<ProteusCase>
{
};

TEST_P(ProteusFileCases, GiveTheirStatusSentenceAndDetail)
{
    const ProteusCase& c = GetParam();
    const LoadResult result = loadProteus(c.document());
    EXPECT_EQ(result.status, c.status) << result.detail;
    EXPECT_EQ(result.message, c.message);
    if (!c.detail.empty() || c.status == LoadResult::kBuilt)
        EXPECT_EQ(result.detail, c.detail);
    else
        EXPECT_FALSE(result.detail.empty());
    ASSERT_EQ(result.model != nullptr, c.status == LoadResult::kBuilt);
    if (result.model != nullptr)
    {
        EXPECT_EQ(result.model->info().format, "Proteus");
        EXPECT_EQ(result.model->info().trainedSampleRate, 44100.0);
        EXPECT_EQ(result.model->info().name, "model.json");
        EXPECT_EQ(result.model->info().embeddedName, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ProteusFileCases, ::testing::ValuesIn(proteusCases()),
                         [](const ::testing::TestParamInfo<ProteusCase>& info) { return test::caseName(info.param.name); });

TEST(ProteusReader, MissingFileCannotBeOpenedAndBrokenJsonIsDamaged)
{
    const LoadResult gone = loadProteusFile(tolvane::test::temporaryFolder() / "gone.json", "gone.json");
    EXPECT_EQ(gone.status, LoadResult::kCannotOpen);
    EXPECT_EQ(gone.message, sentence::kCannotOpen);

    const auto path = test::writeFixture("broken.json", std::string("{\"model_data\": {"));
    const LoadResult broken = loadProteusFile(path, "broken.json");
    EXPECT_EQ(broken.status, LoadResult::kDamaged);
    EXPECT_EQ(broken.message, sentence::kDamaged);
}

TEST(ProteusReader, SniffedByItsKeys)
{
    const LoadResult result = loadModelUnmeasured(test::writeFixture("Clean.json", test::proteusDocument(1)));
    ASSERT_EQ(result.status, LoadResult::kBuilt) << result.detail;
    EXPECT_EQ(result.model->info().format, "Proteus");
    EXPECT_EQ(result.model->info().name, "Clean.json");
}

TEST(ProteusModel, OneKnobFileStartsAtFiveFedAsOneHalf)
{
    LoadResult result = loadProteus(test::proteusDocument(2), "JCM800-Vol-Knobs.json");
    ASSERT_EQ(result.status, LoadResult::kBuilt);
    ProteusModel& model = asProteus(result);
    ASSERT_EQ(model.info().knobs.size(), 1u);
    const KnobSpec& knob = model.info().knobs[0];
    EXPECT_EQ(knob.key, "");
    EXPECT_EQ(knob.min, 0.0f);
    EXPECT_EQ(knob.max, 10.0f);
    EXPECT_EQ(knob.defaultValue, 5.0f);
    EXPECT_EQ(knob.label, "Volume");
    EXPECT_TRUE(model.takesKnob());
    EXPECT_TRUE(model.hasProbe());
    EXPECT_EQ(model.knobInput(), 0.5f);
    model.reset(44100.0, 64);
    EXPECT_EQ(model.knobInput(), 0.5f);

    // A knob change moves the network's input smoothly, and the probe follows the offset at silence.
    model.setKnob(0, 10.0f, false);
    std::vector<float> silence(4410, 0.0f), out(4410);
    model.process(silence.data(), out.data(), 4410);
    EXPECT_GT(model.knobInput(), 0.5f);
    EXPECT_LT(model.knobInput(), 0.8f);
    for (int block = 0; block < 60; ++block)
        model.process(silence.data(), out.data(), 4410);
    EXPECT_NEAR(model.knobInput(), 1.0f, 1e-6f);
    EXPECT_FALSE(model.isProbing());
    EXPECT_NEAR(out.back(), 0.0f, 1e-4f);
}

TEST(ProteusModel, SkipDefaultsToAddingTheInput)
{
    std::vector<float> in(256);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = 0.4f * std::sin(0.1f * static_cast<float>(i));
    std::vector<float> withSkip(in.size()), without(in.size());

    LoadResult skipped = loadProteus(withData(test::proteusDocument(1), "skip", nullptr));
    LoadResult plain = loadProteus(withData(test::proteusDocument(1), "skip", 0));
    ASSERT_EQ(skipped.status, LoadResult::kBuilt);
    ASSERT_EQ(plain.status, LoadResult::kBuilt);
    EXPECT_TRUE(asProteus(skipped).addsInput());
    EXPECT_FALSE(asProteus(plain).addsInput());
    ASSERT_TRUE(skipped.model->renderNative(in.data(), withSkip.data(), 256));
    ASSERT_TRUE(plain.model->renderNative(in.data(), without.data(), 256));
    for (std::size_t i = 0; i < in.size(); ++i)
        EXPECT_NEAR(withSkip[i] - without[i], in[i], 1e-6f);
}

TEST(ProteusModel, ResamplesAwayFrom44100)
{
    LoadResult result = loadProteus(test::proteusDocument(2));
    ASSERT_EQ(result.status, LoadResult::kBuilt);
    Model& model = *result.model;
    model.reset(44100.0, 64);
    EXPECT_FALSE(model.info().resampled);
    EXPECT_EQ(model.latencySamples(), 0);

    model.reset(48000.0, 64);
    EXPECT_TRUE(model.info().resampled);
    EXPECT_EQ(model.info().sampleRate, 48000.0);
    EXPECT_EQ(model.latencySamples(), measuredResamplerLatency(44100.0, 48000.0));

    model.setKnob(0, 2.0f, false);
    std::vector<float> in(64, 0.1f), out(64);
    tolvane::test::AllocationGuard guard;
    for (int block = 0; block < 20; ++block)
        model.process(in.data(), out.data(), 64);
    EXPECT_EQ(guard.allocations(), 0u);
}

TEST(ProteusModel, OneInputFileSubtractsItsFixedOffset)
{
    LoadResult result = loadProteus(test::proteusDocument(1));
    ASSERT_EQ(result.status, LoadResult::kBuilt);
    ProteusModel& model = asProteus(result);
    EXPECT_FALSE(model.hasProbe());
    model.reset(44100.0, 64);
    const float offset = model.silenceOffset();
    EXPECT_NE(offset, 0.0f);
    std::vector<float> silence(4410, 0.0f), out(4410);
    model.process(silence.data(), out.data(), 4410);
    EXPECT_NEAR(out.back(), 0.0f, 1e-6f);
    EXPECT_EQ(model.subtractedOffset(), offset);

    // Raw renders keep the offset.
    std::vector<float> raw(4410);
    ASSERT_TRUE(model.renderNative(silence.data(), raw.data(), 4410));
    EXPECT_NEAR(raw.back(), offset, 1e-6f);
}

} // namespace
} // namespace vantrel
