#include "amp/engine/readers/AidaModel.h"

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
using detail::AidaMeta;
using detail::loadAidaFile;
using test::json;
namespace sentence = detail::aidaSentence;

AidaMeta metaFor(const std::filesystem::path& path, double rate = 48000.0)
{
    AidaMeta meta;
    meta.fileName = path.filename().string();
    meta.embeddedName = "Tiny";
    meta.sampleRate = rate;
    return meta;
}

/** Loads `document` as an AIDA-X file named `name`. */
LoadResult loadAida(const json& document, double rate = 48000.0, const std::string& name = "model.aidax")
{
    const auto path = test::writeFixture(name, document);
    return loadAidaFile(path, metaFor(path, rate));
}

AidaModel& asAida(const LoadResult& result)
{
    return dynamic_cast<AidaModel&>(*result.model);
}

json with(json document, const char* key, json value)
{
    if (value.is_null())
        document.erase(key);
    else
        document[key] = std::move(value);
    return document;
}

struct AidaCase
{
    const char* name;
    std::function<json()> document;
    double rate;
    std::int32_t status;
    const char* message;
    std::string detail; // appears in the result's detail
    int knobs = 0;      // for built models
};

const std::vector<AidaCase>& aidaCases()
{
    static const std::vector<AidaCase> cases = {
        {"in_shape null null 1", [] { return test::aidaDocument(1); }, 48000, LoadResult::kBuilt, "", "", 0},
        {"in_shape null 1", [] { return with(test::aidaDocument(1), "in_shape", {nullptr, 1}); }, 48000,
         LoadResult::kBuilt, "", "", 0},
        {"no in_shape", [] { return with(test::aidaDocument(1), "in_shape", nullptr); }, 48000, LoadResult::kBuilt,
         "", "", 0},
        {"in_shape ending in a fraction reads as one input",
         [] { return with(test::aidaDocument(1), "in_shape", {nullptr, 1.5}); }, 48000, LoadResult::kBuilt, "", "", 0},
        {"in_shape of 2", [] { return test::aidaDocument(2); }, 48000, LoadResult::kBuilt, "", "", 1},
        {"in_shape of 3", [] { return test::aidaDocument(3); }, 48000, LoadResult::kBuilt, "", "", 2},
        {"in_shape of 4", [] { return test::aidaDocument(4); }, 48000, LoadResult::kUnsupported,
         sentence::kTooManyInputs, "in_shape asks for 4 inputs"},
        {"in_shape of 0", [] { return with(test::aidaDocument(1), "in_shape", {nullptr, nullptr, 0}); }, 48000,
         LoadResult::kUnsupported, sentence::kTooManyInputs, "in_shape asks for 0 inputs"},
        {"in_skip 2", [] { return with(test::aidaDocument(1), "in_skip", 2); }, 48000, LoadResult::kUnsupported,
         sentence::kTrainedOtherwise, "in_skip 2"},
        {"in_skip -1", [] { return with(test::aidaDocument(1), "in_skip", -1); }, 48000, LoadResult::kUnsupported,
         sentence::kTrainedOtherwise, "in_skip -1"},
        {"in_skip 1", [] { return with(test::aidaDocument(1), "in_skip", 1); }, 48000, LoadResult::kBuilt, "", "", 0},
        {"in_skip as text is not looked at", [] { return with(test::aidaDocument(1), "in_skip", "7"); }, 48000,
         LoadResult::kBuilt, "", "", 0},
        {"broken layer chain",
         []
         {
             std::vector<std::vector<double>> first(1, std::vector<double>(16, 0.1));
             std::vector<std::vector<double>> second(8, std::vector<double>(1, 0.1));
             return json{{"in_shape", {nullptr, nullptr, 1}},
                         {"layers",
                          {test::kerasDense(first, std::vector<double>(16, 0.0)),
                           test::kerasDense(second, std::vector<double>(1, 0.0))}}};
         },
         48000, LoadResult::kUnsupported, sentence::kNotBuilt, "layer 1 takes 8, is given 16"},
        {"first layer takes other inputs than in_shape says",
         [] { return with(test::aidaDocument(2), "in_shape", {nullptr, nullptr, 1}); }, 48000, LoadResult::kUnsupported,
         sentence::kNotBuilt, "layer 0 takes 2, is given 1"},
        {"no layers", [] { return with(test::aidaDocument(1), "layers", json::array()); }, 48000,
         LoadResult::kUnsupported, sentence::kNotBuilt, "no layer"},
        {"unknown layer type",
         []
         {
             json d = test::aidaDocument(1);
             d["layers"][0]["type"] = "conv1d";
             return d;
         },
         48000, LoadResult::kUnsupported, sentence::kUnknownLayer, "conv1d"},
        {"misshapen weights",
         []
         {
             json d = test::aidaDocument(1);
             d["layers"][1]["weights"][0][0] = json::array({1, 2});
             return d;
         },
         48000, LoadResult::kUnsupported, sentence::kNotBuilt, "layer 1", },
        {"root is an array", [] { return json::array({1}); }, 48000, LoadResult::kUnsupported, sentence::kNotBuilt,
         "not a JSON object"},
        {"input gain beyond a float", [] { return with(test::aidaDocument(1), "in_gain", 1000); }, 48000,
         LoadResult::kUnsupported, sentence::kNotBuilt, "\"in_gain\" of 1000 dB is out of range"},
        {"trained at 5 MHz", [] { return test::aidaDocument(1); }, 5.0e6, LoadResult::kUnsupported,
         sentence::kTrainedOtherwise, "trained at 5000000 Hz"},
        {"no trained rate", [] { return test::aidaDocument(1); }, -1.0, LoadResult::kBuilt, "", "", 0},
    };
    return cases;
}

class AidaFileCases : public ::testing::TestWithParam<AidaCase>
{
};

TEST_P(AidaFileCases, GiveTheirStatusAndSentence)
{
    const AidaCase& c = GetParam();
    const LoadResult result = loadAida(c.document(), c.rate);
    EXPECT_EQ(result.status, c.status) << result.detail;
    EXPECT_EQ(result.message, c.message);
    EXPECT_NE(result.detail.find(c.detail), std::string::npos) << result.detail;
    ASSERT_EQ(result.model != nullptr, c.status == LoadResult::kBuilt);
    if (result.model == nullptr)
        return;
    const ModelInfo& info = result.model->info();
    EXPECT_EQ(info.format, "AIDA-X");
    EXPECT_EQ(info.name, "model.aidax");
    EXPECT_EQ(info.embeddedName, "Tiny");
    EXPECT_EQ(info.trainedSampleRate, c.rate > 0 ? c.rate : -1.0);
    ASSERT_EQ(static_cast<int>(info.knobs.size()), c.knobs);
    for (const KnobSpec& k : info.knobs)
    {
        EXPECT_EQ(k.key, "");
        EXPECT_EQ(k.min, 0.0f);
        EXPECT_EQ(k.max, 10.0f);
        EXPECT_EQ(k.defaultValue, 0.0f);
    }
    EXPECT_EQ(asAida(result).hasProbe(), c.knobs > 0);
}

INSTANTIATE_TEST_SUITE_P(Table, AidaFileCases, ::testing::ValuesIn(aidaCases()),
                         [](const ::testing::TestParamInfo<AidaCase>& info) { return test::caseName(info.param.name); });

TEST(AidaReader, MissingFileCannotBeOpened)
{
    const auto path = tolvane::test::temporaryFolder() / "gone.aidax";
    const LoadResult result = loadAidaFile(path, metaFor(path));
    EXPECT_EQ(result.status, LoadResult::kCannotOpen);
    EXPECT_EQ(result.message, sentence::kCannotOpen);
}

TEST(AidaReader, BrokenJsonCouldNotBeBuilt)
{
    const auto path = test::writeFixture("broken.json", std::string("{\"in_shape\": [1], \"layers\": ["));
    const LoadResult result = loadAidaFile(path, metaFor(path));
    EXPECT_EQ(result.status, LoadResult::kUnsupported);
    EXPECT_EQ(result.message, sentence::kNotBuilt);
    EXPECT_NE(result.detail.find("parse error"), std::string::npos);
}

TEST(AidaReader, SampleRateAsTextOrNumberThroughTheSniffing)
{
    struct Rate
    {
        json value;
        double expected;
    };
    for (const Rate& r : std::vector<Rate>{{"48000", 48000.0}, {48000, 48000.0}, {44100.0, 44100.0},
                                           {"n/a", -1.0}, {true, -1.0}, {nullptr, -1.0}})
    {
        json document = test::aidaDocument(1);
        document["metadata"] = {{"name", "Deluxe"}, {"samplerate", r.value}};
        const LoadResult result = loadModelUnmeasured(test::writeFixture("Deluxe.aidax", document));
        ASSERT_EQ(result.status, LoadResult::kBuilt) << r.value.dump() << ": " << result.detail;
        EXPECT_EQ(result.model->info().trainedSampleRate, r.expected) << r.value.dump();
        EXPECT_EQ(result.model->info().embeddedName, "Deluxe");
        EXPECT_EQ(result.model->info().format, "AIDA-X");
    }
}

TEST(AidaReader, ARateBelowWhatVantrelPlaysIsRefused)
{
    struct Rate
    {
        json value;
        std::int32_t status;
        const char* message;
    };
    for (const Rate& r : std::vector<Rate>{
             {4000, LoadResult::kUnsupported, "That model was trained at 4000 Hz, below what Vantrel can play."},
             {"7999 Hz", LoadResult::kUnsupported, "That model was trained at 7999 Hz, below what Vantrel can play."},
             {8000, LoadResult::kBuilt, ""}})
    {
        json document = test::aidaDocument(1);
        document["metadata"] = {{"name", "Low"}, {"samplerate", r.value}};
        const LoadResult result = loadModelUnmeasured(test::writeFixture("Low.aidax", document));
        EXPECT_EQ(result.status, r.status) << r.value.dump() << ": " << result.detail;
        EXPECT_EQ(result.message, r.message) << r.value.dump();
    }
}

/** Renders `in` raw (gains and skip applied, no offset removed). */
std::vector<float> renderRaw(Model& model, const std::vector<float>& in)
{
    std::vector<float> out(in.size());
    EXPECT_TRUE(model.renderNative(in.data(), out.data(), static_cast<int>(in.size())));
    return out;
}

TEST(AidaModel, GainsScaleInputAndOutputAndSkipAddsTheGainedInput)
{
    const std::vector<float> in = {0.5f, -0.25f, 1.0f};
    // One dense layer: y = 2 x + 0.
    json document = test::aidaLinear({2.0}, 0.0);
    document["in_gain"] = -6;
    document["out_gain"] = 6;
    LoadResult plain = loadAida(document);
    ASSERT_EQ(plain.status, LoadResult::kBuilt) << plain.detail;
    EXPECT_NEAR(asAida(plain).inputGainLinear(), 0.501187f, 1e-5f);
    EXPECT_NEAR(asAida(plain).outputGainLinear(), 1.995262f, 1e-5f);
    const float g = asAida(plain).inputGainLinear() * asAida(plain).outputGainLinear();
    const auto out = renderRaw(*plain.model, in);
    for (std::size_t i = 0; i < in.size(); ++i)
        EXPECT_NEAR(out[i], 2.0f * in[i] * g, 1e-6f);

    document["in_skip"] = 1;
    LoadResult skipped = loadAida(document);
    ASSERT_EQ(skipped.status, LoadResult::kBuilt);
    EXPECT_TRUE(asAida(skipped).addsInput());
    const auto withSkip = renderRaw(*skipped.model, in);
    for (std::size_t i = 0; i < in.size(); ++i)
        EXPECT_NEAR(withSkip[i], 3.0f * in[i] * g, 1e-6f);
}

TEST(AidaModel, WithoutKnobsTheFixedOffsetAtSilenceIsRemoved)
{
    // y = x + 0.25: the offset at silence is 0.25, so the model plays its input.
    LoadResult result = loadAida(test::aidaLinear({1.0}, 0.25));
    ASSERT_EQ(result.status, LoadResult::kBuilt);
    AidaModel& model = asAida(result);
    model.reset(48000.0, 64);
    EXPECT_FLOAT_EQ(model.silenceOffset(), 0.25f);
    EXPECT_EQ(model.warmupSteps(), 512); // two checkpoints: the first moves from 0, the second agrees
    EXPECT_FALSE(model.hasProbe());
    std::vector<float> in(64), out(64);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = 0.01f * static_cast<float>(i);
    model.process(in.data(), out.data(), 64);
    for (std::size_t i = 0; i < in.size(); ++i)
        EXPECT_NEAR(out[i], in[i], 1e-6f);
}

TEST(AidaModel, OneKnobGlidesToItsSettingAndFollowsTheOffset)
{
    // y = 0.5 x + knob: the knob is the whole offset at silence, so the probe has to follow it.
    LoadResult result = loadAida(test::aidaLinear({0.5, 1.0}, 0.0), 48000.0, "Plexi Gain Knob.json");
    ASSERT_EQ(result.status, LoadResult::kBuilt) << result.detail;
    AidaModel& model = asAida(result);
    ASSERT_EQ(model.info().knobs.size(), 1u);
    EXPECT_EQ(model.info().knobs[0].label, "Gain");
    EXPECT_TRUE(model.hasProbe());
    model.reset(48000.0, 256);
    EXPECT_EQ(model.knobInput(0), 0.0f);

    std::vector<float> silence(4800, 0.0f), out(4800);
    model.setKnob(1, 5.0f, false); // a one-knob model has no second knob
    model.setKnob(0, 5.0f, false);
    // 0.2 s later the knob has covered about 1 - 1/e of its way.
    for (int block = 0; block < 2; ++block)
        model.process(silence.data(), out.data(), 4800);
    EXPECT_NEAR(model.knobInput(0), 0.5f * (1.0f - std::exp(-1.0f)), 0.01f);
    for (int block = 0; block < 40; ++block)
        model.process(silence.data(), out.data(), 4800);
    EXPECT_NEAR(model.knobInput(0), 0.5f, 1e-6f);
    // The followed offset took the knob's contribution away again.
    EXPECT_NEAR(model.offsetTarget(), 0.5f, 1e-5f);
    EXPECT_NEAR(out.back(), 0.0f, 1e-4f);

    model.setKnob(0, 12.0f, true);
    EXPECT_EQ(model.knobInput(0), 1.0f);
}

TEST(AidaModel, ResamplesOnlyOneHertzOrMoreAwayFromTheTrainedRate)
{
    LoadResult result = loadAida(test::aidaDocument(1));
    ASSERT_EQ(result.status, LoadResult::kBuilt);
    Model& model = *result.model;
    model.reset(48000.5, 64);
    EXPECT_FALSE(model.info().resampled);
    EXPECT_EQ(model.latencySamples(), 0);
    EXPECT_EQ(model.info().sampleRate, 48000.5);

    model.reset(44100.0, 64);
    EXPECT_TRUE(model.info().resampled);
    EXPECT_EQ(model.latencySamples(), measuredResamplerLatency(48000.0, 44100.0));
    EXPECT_GT(model.latencySamples(), 0);

    // The resampled model plays without allocating.
    std::vector<float> in(64, 0.1f), out(64);
    {
        tolvane::test::AllocationGuard guard;
        for (int block = 0; block < 20; ++block)
            model.process(in.data(), out.data(), 64);
        EXPECT_EQ(guard.allocations(), 0u);
    }
    for (float v : out)
        EXPECT_TRUE(std::isfinite(v));
}

TEST(AidaModel, WithoutATrainedRateItRunsAtTheHostRateAndWarmsUpAtMost48000Steps)
{
    LoadResult result = loadAida(test::aidaDocument(2), -1.0);
    ASSERT_EQ(result.status, LoadResult::kBuilt);
    AidaModel& model = asAida(result);
    model.reset(44100.0, 64);
    EXPECT_FALSE(model.info().resampled);
    EXPECT_EQ(model.latencySamples(), 0);
    EXPECT_GT(model.warmupSteps(), 0);
    EXPECT_LE(model.warmupSteps(), 48000);
    EXPECT_TRUE(model.isProbing());

    // A knob model with its probe plays without allocating.
    model.setKnob(0, 7.0f, false);
    std::vector<float> in(64, 0.1f), out(64);
    tolvane::test::AllocationGuard guard;
    for (int block = 0; block < 20; ++block)
        model.process(in.data(), out.data(), 64);
    EXPECT_EQ(guard.allocations(), 0u);
}

TEST(AidaModel, MeasuredLoudnessIsRecorded)
{
    LoadResult result = loadAida(test::aidaDocument(1));
    ASSERT_EQ(result.status, LoadResult::kBuilt);
    EXPECT_FALSE(result.model->info().hasLoudness);
    result.model->setMeasuredLoudness(-16.5);
    EXPECT_TRUE(result.model->info().hasLoudness);
    EXPECT_TRUE(result.model->info().loudnessMeasured);
    EXPECT_EQ(result.model->info().loudnessDb, -16.5);
}

} // namespace
} // namespace vantrel
