#include "amp/engine/readers/NamReader.h"

#include "amp/engine/loading/Loudness.h"
#include "amp/engine/loading/ModelLoading.h"
#include "amp/engine/readers/ReaderSupport.h"
#include "amp/engine/runner/VantrelNam.h"
#include "neural/nam/Dsp.h"
#include "tests/amp/engine/ReaderFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vantrel
{
namespace
{
using detail::loadNam;
using test::json;
namespace sentence = detail::namSentence;

/** One file and what the reader must make of it. */
struct NamCase
{
    const char* name;
    std::function<std::string()> text; // the file's contents
    std::int32_t status;
    const char* message;       // empty for a built model
    std::string detail;        // expected detail (see exactDetail)
    bool exactDetail = true;   // false: `detail` only has to appear in it
};

std::function<std::string()> file(std::function<json()> make)
{
    return [make] { return make().dump(); };
}

json withConfig(json model, const char* key, json value)
{
    model["config"][key] = std::move(value);
    return model;
}

json withParams(json capture, json params)
{
    capture["config"]["params"] = std::move(params);
    capture["weights"] = test::someWeights(test::waveNetWeightCount(capture["config"]));
    return capture;
}

json withMetadata(json model, json metadata)
{
    model["metadata"] = std::move(metadata);
    return model;
}

json withFirstArray(json capture, const char* key, json value)
{
    capture["config"]["layers"][0][key] = std::move(value);
    return capture;
}

const std::vector<NamCase>& namCases()
{
    static const std::vector<NamCase> cases = {
        // Plain captures and containers.
        {"plain linear", file([] { return test::namLinear(); }), LoadResult::kBuilt, "", ""},
        {"deepest model at depth 4", file([] { return test::nestedInContainers(test::namLinear(), 4); }),
         LoadResult::kBuilt, "", ""},
        {"model at depth 5", file([] { return test::nestedInContainers(test::namLinear(), 5); }),
         LoadResult::kUnsupported, sentence::kShape, "containers nested more than 4 deep"},
        {"LSTM 1x1x16 with 1201 weights", file([] { return test::namLstm(1, 1, 16, 0, 1201); }), LoadResult::kBuilt,
         "", ""},
        {"LSTM with 1200 weights", file([] { return test::namLstm(1, 1, 16, 0, 1200); }), LoadResult::kDamaged,
         sentence::kDamaged, "Weight mismatch: LSTM expects 1201 weights, file has 1200"},
        {"LSTM with 1202 weights", file([] { return test::namLstm(1, 1, 16, 0, 1202); }), LoadResult::kDamaged,
         sentence::kDamaged, "Weight mismatch: LSTM expects 1201 weights, file has 1202"},
        {"LSTM hidden 4097", file([] { return test::namLstm(1, 1, 4097, 0, 10); }), LoadResult::kDamaged,
         sentence::kDamaged, "Weight mismatch: LSTM config out of range"},
        {"LSTM of 65 layers", file([] { return test::namLstm(65, 1, 2, 0, 10); }), LoadResult::kDamaged,
         sentence::kDamaged, "Weight mismatch: LSTM config out of range"},
        {"WaveNet one weight short",
         file(
             []
             {
                 json m = test::namWaveNet();
                 m["weights"].erase(m["weights"].size() - 1);
                 return m;
             }),
         LoadResult::kDamaged, sentence::kDamaged, "Weight mismatch", false},
        {"WaveNet one weight over",
         file(
             []
             {
                 json m = test::namWaveNet();
                 m["weights"].push_back(0.5);
                 return m;
             }),
         LoadResult::kDamaged, sentence::kDamaged, "Weight mismatch", false},
        {"plain WaveNet with two inputs", file([] { return test::namWaveNet(2); }), LoadResult::kUnsupported,
         sentence::kTooManyInputs, "WaveNet takes 2 inputs"},
        {"container inside a WaveNet",
         file([] { return withConfig(test::namWaveNet(), "condition_dsp", test::namContainer({test::namLinear()})); }),
         LoadResult::kUnsupported, sentence::kShape,
         "a SlimmableContainer inside WaveNet (NAM builds it out of reach)"},
        {"submodel with two outputs", file([] { return test::namContainer({test::namLstm(1, 1, 3, 2)}); }),
         LoadResult::kUnsupported, sentence::kShape, "a container submodel (LSTM) gives 2 outputs; the container claims 1"},
        {"container without submodels", file([] { return test::namContainer({}); }), LoadResult::kUnsupported,
         sentence::kCannotRun, "SlimmableContainer: 'submodels' must be a non-empty array"},
        {"unknown architecture",
         file(
             []
             {
                 json m = test::namLinear();
                 m["architecture"] = "Transformer";
                 return m;
             }),
         LoadResult::kUnsupported, sentence::kCannotRun, "Transformer", false},
        {"ConcatLSTM",
         file(
             []
             {
                 json m = test::namLstm(1, 2, 3);
                 m["architecture"] = "ConcatLSTM";
                 return m;
             }),
         LoadResult::kUnsupported, sentence::kKnobKind, "ConcatLSTM"},
        {"HyperA2", file([] { return json{{"version", "1.0.0"}, {"architecture", "HyperA2"}, {"config", json::object()}, {"weights", json::array()}}; }),
         LoadResult::kUnsupported, sentence::kKnobKind, "HyperA2"},
        {"HyperWaveNet", file([] { return json{{"version", "1.0.0"}, {"architecture", "HyperWaveNet"}, {"config", json::object()}, {"weights", json::array()}}; }),
         LoadResult::kUnsupported, sentence::kKnobKind, "HyperWaveNet"},

        // Files that are not complete captures.
        {"no weights key",
         file(
             []
             {
                 json m = test::namLinear();
                 m.erase("weights");
                 return m;
             }),
         LoadResult::kDamaged, sentence::kNotComplete, "the file has no \"weights\""},
        {"not JSON", [] { return std::string("{\"version\": \"0.5.4\", "); }, LoadResult::kDamaged,
         sentence::kNotComplete, "parse error", false},
        {"root is an array", [] { return std::string("[1, 2]"); }, LoadResult::kDamaged, sentence::kNotComplete,
         "the file's root is not a JSON object"},
        {"nested beyond the reader's bound", [] { return std::string(200, '[') + std::string(200, ']'); },
         LoadResult::kUnsupported, sentence::kShape, "more than 128 deep", false},
        {"weights that are not numbers",
         file(
             []
             {
                 json m = test::namLinear();
                 m["weights"][0] = "x";
                 return m;
             }),
         LoadResult::kUnsupported, sentence::kCannotRun, "\"weights\" holds something that is not a number"},

        // Bounds on what one file may build.
        {"container of 17 submodels",
         file([] { return test::namContainer(std::vector<json>(17, test::namLinear())); }), LoadResult::kUnsupported,
         sentence::kShape, "a SlimmableContainer of 17 submodels; this player plays at most 16"},
        {"80 networks in one file",
         file([] { return test::namContainer(std::vector<json>(16, test::namContainer(std::vector<json>(5, test::namLinear())))); }),
         LoadResult::kUnsupported, sentence::kShape, "the file builds 80 networks; this player builds at most 64"},
        {"delay lines beyond the budget",
         file([] { return test::namWaveNet(1, json{{"layers", {test::waveNetArray(1, 2, {65536, 65536, 65536}, 256)}}, {"head_scale", 0.02}}); }),
         LoadResult::kUnsupported, sentence::kShape, "the file's delay lines would hold", false},
        {"trained at 10 MHz",
         file(
             []
             {
                 json m = test::namLinear();
                 m["sample_rate"] = 1.0e7;
                 return m;
             }),
         LoadResult::kUnsupported, sentence::kShape, "trained at 10000000 Hz", false},
        {"trained at 4000 Hz",
         file(
             []
             {
                 json m = test::namLinear();
                 m["sample_rate"] = 4000;
                 return m;
             }),
         LoadResult::kUnsupported, "That capture was trained at 4000 Hz, below what Vantrel can play.",
         "trained at 4000 Hz", false},
        {"trained at 7999.5 Hz inside a container",
         file(
             []
             {
                 json m = test::namLinear();
                 m["sample_rate"] = 7999.5;
                 return test::namContainer({m});
             }),
         LoadResult::kUnsupported, "That capture was trained at 7999.5 Hz, below what Vantrel can play.",
         "trained at 7999.5 Hz", false},
        {"trained at 8000 Hz",
         file(
             []
             {
                 json m = test::namLinear();
                 m["sample_rate"] = 8000;
                 return m;
             }),
         LoadResult::kBuilt, "", ""},

        // Knob captures.
        {"knob capture of two knobs", file([] { return test::namKnobCapture({"Gain", "Bass"}); }), LoadResult::kBuilt,
         "", ""},
        {"knob capture version 1.0.7", file([] { return test::namKnobCapture({"Gain"}, "1.0.7"); }), LoadResult::kBuilt,
         "", ""},
        {"knob capture version 1.1.0", file([] { return test::namKnobCapture({"Gain"}, "1.1.0"); }),
         LoadResult::kUnsupported, sentence::kKnobFormatNewer, "ConcatWaveNet version 1.1.0"},
        {"knob capture version 2.0.0", file([] { return test::namKnobCapture({"Gain"}, "2.0.0"); }),
         LoadResult::kUnsupported, sentence::kKnobFormatNewer, "ConcatWaveNet version 2.0.0"},
        {"knob capture version unreadable", file([] { return test::namKnobCapture({"Gain"}, "one"); }),
         LoadResult::kDamaged, sentence::kNotComplete, "version one"},
        {"knob capture with params gain and gain", file([] { return test::namKnobCapture({"gain", "gain"}); }),
         LoadResult::kUnsupported, sentence::kCannotRun, "ConcatWaveNet param name empty or repeated"},
        {"knob capture with an empty param name", file([] { return test::namKnobCapture({""}); }),
         LoadResult::kUnsupported, sentence::kCannotRun, "ConcatWaveNet param name empty or repeated"},
        {"knob capture with drive default above max",
         file([] { return withParams(test::namKnobCapture({"drive"}), {test::knobParam("drive", 0, 10, 11)}); }),
         LoadResult::kUnsupported, sentence::kCannotRun, "ConcatWaveNet param 'drive' range invalid"},
        {"knob capture with max equal to min",
         file([] { return withParams(test::namKnobCapture({"drive"}), {test::knobParam("drive", 1, 1, 1)}); }),
         LoadResult::kUnsupported, sentence::kCannotRun, "ConcatWaveNet param 'drive' range invalid"},
        {"knob capture with a param missing its default",
         file(
             []
             {
                 json c = test::namKnobCapture({"Gain"});
                 c["config"]["params"][0].erase("default");
                 return c;
             }),
         LoadResult::kUnsupported, sentence::kCannotRun, "ConcatWaveNet param without name/min/max/default"},
        {"knob capture without params",
         file(
             []
             {
                 json c = test::namKnobCapture({"Gain"});
                 c["config"].erase("params");
                 return c;
             }),
         LoadResult::kUnsupported, sentence::kCannotRun, "ConcatWaveNet config missing 'params'"},
        {"knob capture with a switch",
         file(
             []
             {
                 json c = test::namKnobCapture({"Bright"});
                 c["config"]["params"][0]["type"] = "discrete";
                 return c;
             }),
         LoadResult::kUnsupported, sentence::kKnobKind, "a 'discrete' parameter (only continuous knobs are played)"},
        {"knob capture of 10 knobs",
         file([] { return test::namKnobCapture({"k1", "k2", "k3", "k4", "k5", "k6", "k7", "k8", "k9", "k10"}); }),
         LoadResult::kUnsupported, sentence::kTooManyKnobs, "10 knobs"},
        {"knob capture with 4 knobs without a place",
         file([] { return test::namKnobCapture({"Gain", "Fuzz", "Sag", "Bite", "Air"}); }), LoadResult::kUnsupported,
         sentence::kTooManyKnobs, "4 knobs without a named place on the panel"},
        {"knob capture with 3 knobs without a place",
         file([] { return test::namKnobCapture({"Gain", "Fuzz", "Sag", "Bite"}); }), LoadResult::kBuilt, "", ""},
        {"knob capture with a condition_dsp",
         file([] { return withConfig(test::namKnobCapture({"Gain"}), "condition_dsp", test::namLinear()); }),
         LoadResult::kUnsupported, sentence::kKnobKind, "ConcatWaveNet with a condition_dsp"},
        {"knob capture with packed arrays",
         file([] { return withFirstArray(test::namKnobCapture({"Gain"}), "packing", "any"); }),
         LoadResult::kUnsupported, sentence::kKnobKind, "packed layer arrays"},
        {"knob capture with a slimmable array",
         file([] { return withFirstArray(test::namKnobCapture({"Gain"}), "slimmable", json::object()); }),
         LoadResult::kUnsupported, sentence::kKnobKind, "a slimmable inner WaveNet"},
        {"knob capture of two knobs, input_size 3",
         file([] { return withFirstArray(test::namKnobCapture({"Gain", "Bass"}), "input_size", 3); }),
         LoadResult::kBuilt, "", ""},
        {"knob capture of two knobs, input_size 1",
         file([] { return withFirstArray(test::namKnobCapture({"Gain", "Bass"}), "input_size", 1); }),
         LoadResult::kUnsupported, sentence::kCannotRun, "ConcatWaveNet first layer input_size must equal 1 + knobs"},
        {"knob capture of two knobs, condition_size 2",
         file([] { return withFirstArray(test::namKnobCapture({"Gain", "Bass"}), "condition_size", 2); }),
         LoadResult::kUnsupported, sentence::kCannotRun, "ConcatWaveNet condition_size must equal 1 + knobs"},
        {"knob capture without layer arrays",
         file([] { return withConfig(test::namKnobCapture({"Gain"}), "layers", json::array()); }),
         LoadResult::kUnsupported, sentence::kCannotRun, "ConcatWaveNet config must define at least one layer array"},
        {"knob capture holding a container",
         file([] { return withFirstArray(test::namKnobCapture({"Gain"}), "extra", test::namContainer({test::namLinear()})); }),
         LoadResult::kUnsupported, sentence::kShape, "a SlimmableContainer inside ConcatWaveNet"},
        {"knob capture one weight short",
         file(
             []
             {
                 json c = test::namKnobCapture({"Gain"});
                 c["weights"].erase(0);
                 return c;
             }),
         LoadResult::kDamaged, sentence::kDamaged, "Weight mismatch", false},
    };
    return cases;
}

class NamFileCases : public ::testing::TestWithParam<NamCase>
{
};

TEST_P(NamFileCases, GiveTheirStatusSentenceAndDetail)
{
    const NamCase& c = GetParam();
    const auto path = test::writeFixture("capture.nam", c.text());
    const LoadResult result = loadNam(path);

    EXPECT_EQ(result.status, c.status) << result.detail;
    EXPECT_EQ(result.message, c.message);
    if (c.exactDetail)
        EXPECT_EQ(result.detail, c.detail);
    else
        EXPECT_NE(result.detail.find(c.detail), std::string::npos) << result.detail;
    EXPECT_EQ(result.model != nullptr, c.status == LoadResult::kBuilt);
    if (result.model != nullptr)
    {
        // Whatever was built plays.
        result.model->reset(48000.0, 64);
        std::vector<float> in(64, 0.1f), out(64, 0.0f);
        result.model->process(in.data(), out.data(), 64);
        for (float v : out)
            ASSERT_TRUE(std::isfinite(v));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, NamFileCases, ::testing::ValuesIn(namCases()),
                         [](const ::testing::TestParamInfo<NamCase>& info) { return test::caseName(info.param.name); });

TEST(NamReader, MissingFileIsNotACompleteCapture)
{
    const LoadResult result = loadNam(tolvane::test::temporaryFolder() / "gone.nam");
    EXPECT_EQ(result.status, LoadResult::kDamaged);
    EXPECT_EQ(result.message, sentence::kNotComplete);
    EXPECT_EQ(result.model, nullptr);
}

TEST(NamReader, MetadataTextsNamingNothingReadAsEmpty)
{
    struct Texts
    {
        json gearMake;
        std::string expected;
    };
    const std::vector<Texts> table = {{"None", ""},       {"NULL", ""},     {"T3K-Null", ""}, {"t3k-null", ""},
                                      {5, ""},            {nullptr, ""},    {"Marshall", "Marshall"},
                                      {" none", " none"}, {"Nonesuch", "Nonesuch"}};
    for (const auto& t : table)
    {
        json metadata = {{"name", "My Amp"}, {"gear_make", t.gearMake}, {"gear_model", "null"},
                         {"gear_type", "amp"},  {"tone_type", "None"}};
        const LoadResult result =
            loadNam(test::writeFixture("meta.nam", withMetadata(test::namLinear(), metadata)));
        ASSERT_EQ(result.status, LoadResult::kBuilt) << result.detail;
        const ModelInfo& info = result.model->info();
        EXPECT_EQ(info.gearMake, t.expected) << t.gearMake.dump();
        EXPECT_EQ(info.embeddedName, "My Amp");
        EXPECT_EQ(info.gearModel, "");
        EXPECT_EQ(info.gearType, "amp");
        EXPECT_EQ(info.toneType, "");
    }
}

TEST(NamReader, InfoCarriesNameRateAndLoudness)
{
    json model = withMetadata(test::namLinear(), {{"loudness", -14.5}, {"input_level_dbu", 12.0}});
    const auto path = test::writeFixture("Plexi Crunch.nam", model);
    const LoadResult result = loadNam(path);
    ASSERT_EQ(result.status, LoadResult::kBuilt) << result.detail;
    const ModelInfo& info = result.model->info();
    EXPECT_EQ(info.name, "Plexi Crunch.nam");
    EXPECT_EQ(info.format, "NAM");
    EXPECT_EQ(info.trainedSampleRate, 48000.0);
    EXPECT_TRUE(info.hasLoudness);
    EXPECT_DOUBLE_EQ(info.loudnessDb, -14.5);
    EXPECT_FALSE(info.loudnessMeasured);
    EXPECT_TRUE(info.knobs.empty());

    model.erase("sample_rate");
    model.erase("metadata");
    const LoadResult bare = loadNam(test::writeFixture("bare.nam", model));
    ASSERT_EQ(bare.status, LoadResult::kBuilt);
    EXPECT_EQ(bare.model->info().trainedSampleRate, -1.0);
    EXPECT_FALSE(bare.model->info().hasLoudness);
}

TEST(NamReader, ALoudnessNoAudioCanHaveIsMeasuredInstead)
{
    for (const double stored : {1e300, -1e300, 50.5, -150.5})
    {
        SCOPED_TRACE(stored);
        const auto path = test::writeFixture("wild.nam", withMetadata(test::namLinear(), {{"loudness", stored}}));
        LoadResult result = loadModelUnmeasured(path);
        ASSERT_EQ(result.status, LoadResult::kBuilt) << result.detail;
        EXPECT_FALSE(result.model->info().hasLoudness);
        detail::ensureLoudness(result, path);
        ASSERT_EQ(result.status, LoadResult::kBuilt) << result.detail;
        const ModelInfo& info = result.model->info();
        EXPECT_TRUE(info.hasLoudness);
        EXPECT_TRUE(info.loudnessMeasured);
        EXPECT_GT(info.loudnessDb, -150.0);
        EXPECT_LT(info.loudnessDb, 0.0);
        EXPECT_GT(loudnessGain(info), 0.1f); // not the gain of 0 that silenced the amp
    }
    for (const double stored : {50.0, -150.0})
    {
        SCOPED_TRACE(stored);
        const auto path = test::writeFixture("edge.nam", withMetadata(test::namLinear(), {{"loudness", stored}}));
        const LoadResult result = loadModelUnmeasured(path);
        ASSERT_EQ(result.status, LoadResult::kBuilt) << result.detail;
        EXPECT_TRUE(result.model->info().hasLoudness);
        EXPECT_EQ(result.model->info().loudnessDb, stored);
    }
}

// A network that overflows (every weight 3e38) answers the loudness reference with infinities or NaN: the load
// is refused instead of sending them to the player, whatever the file says of its loudness.
TEST(NamReader, ANetworkThatOverflowsIsRefusedWhenMeasured)
{
    const auto overflowing = [](json model)
    {
        for (auto& w : model["weights"])
            w = 3e38;
        return model;
    };
    // A loudness stored in the file spares the network no probe.
    for (const json& model : {overflowing(test::namLinear(8)), overflowing(test::namLstm(1, 1, 4)),
                              overflowing(withMetadata(test::namLinear(8), {{"loudness", -18.0}}))})
    {
        SCOPED_TRACE(model.dump().substr(0, 120));
        const auto path = test::writeFixture("overflow.nam", model);
        LoadResult result = loadModelUnmeasured(path);
        ASSERT_EQ(result.status, LoadResult::kBuilt) << result.detail;
        detail::ensureLoudness(result, path);
        EXPECT_EQ(result.status, LoadResult::kDamaged);
        EXPECT_EQ(result.model, nullptr);
        EXPECT_EQ(result.message, "That model's output is not a usable sound. Download it again, or try another.");
    }
}

TEST(NamReader, ContainerTakesItsOwnLoudnessLevelsAndRate)
{
    json inner = withMetadata(test::namLinear(), {{"loudness", -30.0}});
    json container = test::namContainer({inner, test::namLinear(3)});
    container["metadata"] = {{"loudness", -20.0}, {"input_level_dbu", 14.5}, {"output_level_dbu", nullptr}};
    container["sample_rate"] = 44100;

    const auto network = detail::buildMeasuredNam(container, 0, false);
    ASSERT_NE(network, nullptr);
    EXPECT_TRUE(network->hasLoudness());
    EXPECT_DOUBLE_EQ(network->loudness(), -20.0);
    EXPECT_TRUE(network->hasInputLevel());
    EXPECT_DOUBLE_EQ(network->inputLevelDbu(), 14.5);
    EXPECT_FALSE(network->hasOutputLevel());
    EXPECT_EQ(network->expectedSampleRate(), 44100.0);

    const LoadResult result = loadNam(test::writeFixture("slim.nam", container));
    ASSERT_EQ(result.status, LoadResult::kBuilt) << result.detail;
    EXPECT_TRUE(result.model->hasQuality());
    EXPECT_EQ(result.model->qualityBreakpoints(), std::vector<double>({0.5}));
}

TEST(NamReader, KnobCaptureBecomesAParametricModelWithAProbe)
{
    const auto path = test::writeFixture("Knobs.nam", withMetadata(test::namKnobCapture({"Gain", "Drive Level"}),
                                                                   {{"name", "Two knobs"}, {"loudness", -11.0}}));
    LoadResult result = loadNam(path);
    ASSERT_EQ(result.status, LoadResult::kBuilt) << result.detail;
    auto* model = dynamic_cast<VantrelNam*>(result.model.get());
    ASSERT_NE(model, nullptr);
    const ModelInfo& info = model->info();
    EXPECT_EQ(info.format, "Parametric NAM");
    EXPECT_EQ(info.embeddedName, "Two knobs");
    EXPECT_TRUE(info.hasLoudness);
    ASSERT_EQ(info.knobs.size(), 2u);
    EXPECT_EQ(info.knobs[0].key, "Gain");
    EXPECT_EQ(info.knobs[1].key, "Drive Level");
    EXPECT_EQ(info.knobs[1].min, 0.0f);
    EXPECT_EQ(info.knobs[1].max, 10.0f);
    EXPECT_EQ(info.knobs[1].defaultValue, 5.0f);
    EXPECT_EQ(info.knobs[1].label, "");
    EXPECT_TRUE(model->hasProbe());

    // The knobs reach the network: a different setting renders differently.
    std::vector<float> in(512), low(512), high(512);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = 0.3f * std::sin(0.05f * static_cast<float>(i));
    model->setKnob(0, 0.0f, true);
    ASSERT_TRUE(model->renderNative(in.data(), low.data(), 512));
    model->setKnob(0, 10.0f, true);
    ASSERT_TRUE(model->renderNative(in.data(), high.data(), 512));
    EXPECT_NE(low, high);
}

TEST(NamReader, JsonHasContainerLooksAtEveryDepth)
{
    EXPECT_FALSE(detail::jsonHasContainer(test::namLinear()));
    EXPECT_TRUE(detail::jsonHasContainer(test::namContainer({test::namLinear()})));
    EXPECT_TRUE(detail::jsonHasContainer(json::array({1, json{{"a", {{{"architecture", "SlimmableContainer"}}}}}})));
    EXPECT_FALSE(detail::jsonHasContainer(json{{"architecture", json::array({"SlimmableContainer"})}}));
    EXPECT_FALSE(detail::jsonHasContainer(json("SlimmableContainer")));
}

} // namespace
} // namespace vantrel
