// Building networks from small model objects of our own: exact weight counts, versions, architectures, limits
// against hostile files, and the behaviour of the small architectures and containers.

#include "neural/nam/Activation.h"
#include "neural/nam/Dsp.h"
#include "neural/nam/ModelBuilder.h"
#include "neural/nam/ModelError.h"
#include "neural/nam/Slimmable.h"
#include "neural/nam/WaveNet.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
using nlohmann::json;

json model (const std::string& architecture, json config, std::size_t weights, const std::string& version = "0.5.4")
{
    json w = json::array();
    for (std::size_t i = 0; i < weights; ++i)
        w.push_back (0.01 * (double)((i * 7) % 13) - 0.05);
    return {{"version", version}, {"architecture", architecture}, {"config", std::move (config)}, {"weights", w}};
}

json smallWaveNet()
{
    return json::parse (R"({"layers": [{"input_size": 1, "condition_size": 1, "head_size": 1, "channels": 2,
        "kernel_size": 2, "dilations": [1], "activation": "Tanh", "gated": false, "head_bias": true}],
        "head": null, "head_scale": 0.02})");
}

/** Every feature of the newer WaveNets in one small array (FiLM, groups, gating, head 1x1, bottleneck). */
json featureWaveNet()
{
    return json::parse (R"({"layers": [{"input_size": 1, "condition_size": 2, "head_size": 1, "channels": 4,
        "bottleneck": 2, "kernel_size": 3, "dilations": [1, 2], "activation": ["ReLU", "Softsign"],
        "gating_mode": ["gated", "blended"], "secondary_activation": [null, "Sigmoid"], "head_bias": true,
        "groups_input": 2, "groups_input_mixin": 2, "head1x1": {"active": true, "out_channels": 2, "groups": 2},
        "layer1x1": {"active": true, "groups": 2}, "conv_pre_film": {"active": true, "shift": true, "groups": 2},
        "activation_post_film": {"active": true, "shift": false, "groups": 1}}],
        "condition_dsp": null, "head": null, "head_scale": 0.02})");
}

struct CountCase
{
    const char* name;
    std::string architecture;
    json config;
    std::size_t weights; // worked out by hand from the format
};

std::vector<CountCase> countCases()
{
    // featureWaveNet without its condition network takes one input, so its condition is 1 channel wide.
    json feature = featureWaveNet();
    feature["layers"][0]["condition_size"] = 1;
    feature["layers"][0]["groups_input_mixin"] = 1;
    feature["layers"][0]["conv_pre_film"]["groups"] = 1;
    return {
        // rechannel 2 + conv 2*2*2+2 + mixin 2 + 1x1 4+2 + head 2+1 + scale 1
        {"WaveNet", "WaveNet", smallWaveNet(), 24},
        // rechannel 4; per layer: conv 4*(4/2)*3+4 = 28, mixin 4, layer1x1 4*(2/2)+4 = 8, head1x1 2*(2/2)+2 = 4,
        // conv_pre_film 8*1+8 = 16, activation_post_film 2+2 = 4 -> 64; head 2+1; scale 1
        {"WaveNet with every feature", "WaveNet", feature, 4 + 2 * 64 + 3 + 1},
        // 16 * (64 + 4 + 6) + 17
        {"LSTM 1x16", "LSTM", json{{"num_layers", 1}, {"input_size", 1}, {"hidden_size", 16}}, 1201},
        // layer 1: 4*(2*(1+2)) + 8 + 4 = 36; layer 2: 4*2*4 + 8 + 4 = 44; head 2 * 3
        {"LSTM 2x2 with two outputs", "LSTM",
         json{{"num_layers", 2}, {"input_size", 1}, {"hidden_size", 2}, {"out_channels", 2}}, 86},
        // conv 2*1*2+2, conv 2*2*2+2, head 2+1
        {"ConvNet", "ConvNet",
         json{{"channels", 2}, {"dilations", {1, 2}}, {"batchnorm", false}, {"activation", "Tanh"}}, 19},
        // conv 4 + norm 9, conv 8 + norm 9, head 3
        {"ConvNet with batchnorm", "ConvNet",
         json{{"channels", 2}, {"dilations", {1, 2}}, {"batchnorm", true}, {"activation", "ReLU"}}, 33},
        {"Linear", "Linear", json{{"receptive_field", 4}, {"bias", true}}, 5},
    };
}

void expectWeightMismatch (const json& m)
{
    try
    {
        neural::nam::buildModel (m, {});
        ADD_FAILURE() << "built a model whose weights do not fit";
    }
    catch (const neural::nam::ModelError& e)
    {
        const std::string message = e.what();
        EXPECT_NE (message.find ("Weight mismatch"), std::string::npos) << message;
        EXPECT_NE (message.find ("weight stream"), std::string::npos) << message;
        EXPECT_NE (message.find ("touch all the weights"), std::string::npos) << message;
    }
}

std::string buildError (const json& m)
{
    try
    {
        neural::nam::buildModel (m, {});
    }
    catch (const neural::nam::ModelError& e)
    {
        return e.what();
    }
    return "";
}

std::vector<float> run (neural::nam::Dsp& dsp, const std::vector<float>& input)
{
    std::vector<float> out (input.size());
    const float* in[] = {input.data()};
    float* o[] = {out.data()};
    dsp.process (in, o, (int)input.size());
    return out;
}

TEST (NamBuilder, WeightCountsMustFitExactly)
{
    for (const auto& c : countCases())
    {
        SCOPED_TRACE (c.name);
        EXPECT_NO_THROW (neural::nam::buildModel (model (c.architecture, c.config, c.weights), {}));
        expectWeightMismatch (model (c.architecture, c.config, c.weights - 1));
        expectWeightMismatch (model (c.architecture, c.config, c.weights + 1));
        expectWeightMismatch (model (c.architecture, c.config, 0));
    }
}

TEST (NamBuilder, VersionsOutsideThePlayedRangeAreRefused)
{
    for (const char* version : {"0.5.0", "0.5.4", "0.6.0", "0.7.3"})
        EXPECT_NO_THROW (neural::nam::buildModel (model ("WaveNet", smallWaveNet(), 24, version), {})) << version;
    for (const char* version : {"0.4.9", "0.8.0", "1.0.0", "0.5", "", "zero.five.one", "0.5.1-beta"})
    {
        const auto message = buildError (model ("WaveNet", smallWaveNet(), 24, version));
        EXPECT_NE (message.find ("version"), std::string::npos) << version << ": " << message;
    }
}

TEST (NamBuilder, UnknownArchitecturesAndMissingKeysAreClearErrors)
{
    EXPECT_NE (buildError (model ("Transformer", json::object(), 0)).find ("unknown architecture \"Transformer\""),
               std::string::npos);
    auto noWeights = model ("WaveNet", smallWaveNet(), 24);
    noWeights.erase ("weights");
    EXPECT_NE (buildError (noWeights).find ("\"weights\""), std::string::npos);
    auto textWeights = model ("Linear", json{{"receptive_field", 1}}, 1);
    textWeights["weights"][0] = "0.5";
    EXPECT_FALSE (buildError (textWeights).empty());
    EXPECT_FALSE (buildError (json::array()).empty());
    EXPECT_NE (buildError (model ("WaveNet", json::parse (R"({"layers": [{"channels": 2}]})"), 0)).find ("missing"),
               std::string::npos);
}

TEST (NamBuilder, HostileSizesAreRefusedBeforeMemoryIsTaken)
{
    auto wide = smallWaveNet();
    wide["layers"][0]["channels"] = 100000;
    auto deep = smallWaveNet();
    deep["layers"][0]["dilations"] = json::array ({1 << 30});
    auto longKernel = smallWaveNet();
    longKernel["layers"][0]["kernel_size"] = 1 << 20;
    auto manyLayers = smallWaveNet();
    manyLayers["layers"][0]["dilations"] = std::vector<int> (100000, 1);
    const json cases[] = {
        model ("WaveNet", wide, 0),
        model ("WaveNet", deep, 0),
        model ("WaveNet", longKernel, 0),
        model ("WaveNet", manyLayers, 0),
        model ("LSTM", json{{"num_layers", 1}, {"input_size", 1}, {"hidden_size", 4097}}, 0),
        model ("LSTM", json{{"num_layers", 65}, {"input_size", 1}, {"hidden_size", 2}}, 0),
        model ("LSTM", json{{"num_layers", 1}, {"input_size", -1}, {"hidden_size", 2}}, 0),
        model ("Linear", json{{"receptive_field", 1 << 30}}, 0),
        model ("ConvNet", json{{"channels", 1 << 20}, {"dilations", {1}}}, 0),
    };
    for (const auto& m : cases)
        EXPECT_FALSE (buildError (m).empty()) << m["config"].dump().substr (0, 120);

    // Containers inside containers, far deeper than any real file.
    json nested = model ("Linear", json{{"receptive_field", 1}}, 1);
    for (int i = 0; i < 12; ++i)
        nested =
            model ("SlimmableContainer", json{{"submodels", {{{"max_value", 1.0}, {"model", nested}}}}}, 0, "0.7.0");
    EXPECT_NE (buildError (nested).find ("nested"), std::string::npos);

    // A container's own weight list must be empty.
    json container = model (
        "SlimmableContainer",
        json{{"submodels", {{{"max_value", 1.0}, {"model", model ("Linear", json{{"receptive_field", 1}}, 1)}}}}}, 3,
        "0.7.0");
    EXPECT_NE (buildError (container).find ("Weight mismatch"), std::string::npos);
}

TEST (NamBuilder, LinearFilterPlaysItsWeightsAsItsImpulseResponse)
{
    // The file stores the impulse response newest tap first: y[n] = sum_k w[k] x[n - k] (+ bias). An impulse
    // must replay the weights in file order, and any input must follow the formula, whatever the block size.
    for (const int taps : {1, 3, 300})
        for (const bool bias : {false, true})
            for (const int block : {1, 7, 64})
            {
                SCOPED_TRACE (testing::Message() << taps << " taps, bias " << bias << ", block " << block);
                std::vector<double> w;
                for (int k = 0; k < taps; ++k)
                    w.push_back (0.5 * std::sin (0.37 * k + 0.2) + (k == 0 ? 1.0 : 0.0)); // no symmetry to hide in
                const double b = bias ? 0.125 : 0.0;
                auto m = model ("Linear", json{{"receptive_field", taps}, {"bias", bias}}, 0);
                m["weights"] = w;
                if (bias)
                    m["weights"].push_back (b);
                auto dsp = neural::nam::buildModel (m, {});
                dsp->reset (48000.0, block);
                EXPECT_EQ (dsp->prewarmSamples(), 0);

                const int frames = 2 * taps + 150;
                std::vector<float> impulse ((std::size_t)frames, 0.0f), signal ((std::size_t)frames);
                impulse[0] = 1.0f;
                for (int i = 0; i < frames; ++i)
                    signal[(std::size_t)i] = (float)std::sin (0.05 * i * i + 0.3) * (i % 5 == 0 ? -0.7f : 0.9f);

                for (const auto* input : {&impulse, &signal})
                {
                    dsp->reset (48000.0, block);
                    std::vector<float> out;
                    for (int start = 0; start < frames; start += block)
                    {
                        const auto n = (std::size_t)std::min (block, frames - start);
                        const auto part = run (*dsp, std::vector<float> (input->begin() + start,
                                                                         input->begin() + start + (long)n));
                        out.insert (out.end(), part.begin(), part.end());
                    }
                    for (int i = 0; i < frames; ++i)
                    {
                        double expected = b;
                        for (int k = 0; k < taps && k <= i; ++k)
                            expected += w[(std::size_t)k] * (*input)[(std::size_t)(i - k)];
                        ASSERT_NEAR (out[(std::size_t)i], expected, 1e-5) << "sample " << i;
                    }
                }
            }
}

TEST (NamBuilder, ConvNetFoldsBatchNormalisationIntoItsBlocks)
{
    // One channel, one block of dilation 2: y = head_w * relu (s * (w0 x[n-2] + w1 x[n]) + offset) + head_b,
    // s = gamma / sqrt (var + eps), offset = beta - s * mean.
    auto m =
        model ("ConvNet", json{{"channels", 1}, {"dilations", {2}}, {"batchnorm", true}, {"activation", "ReLU"}}, 9);
    m["weights"] = {0.5,
                    2.0,
                    /* mean */ 0.1,
                    /* var */ 3.0,
                    /* gamma */ 2.0,
                    /* beta */ 0.3,
                    /* eps */ 1.0,
                    /* head */ -1.5,
                    0.25};
    auto dsp = neural::nam::buildModel (m, {});
    EXPECT_EQ (dsp->prewarmSamples(), 3);
    dsp->reset (48000.0, 8);
    const std::vector<float> x{0.2f, -0.4f, 0.6f, 0.1f, -0.9f};
    const auto out = run (*dsp, x);
    const double s = 2.0 / std::sqrt (4.0), offset = 0.3 - s * 0.1;
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        const double older = n >= 2 ? x[n - 2] : 0.0;
        const double z = s * (0.5 * older + 2.0 * x[n]) + offset;
        EXPECT_NEAR (out[n], -1.5 * std::max (z, 0.0) + 0.25, 1e-6) << n;
    }
}

TEST (NamBuilder, ContainersPickTheSubmodelForTheSizeAndListTheirBreakpoints)
{
    const auto gain = [] (double g)
    {
        auto m = model ("Linear", json{{"receptive_field", 1}, {"bias", false}}, 1);
        m["weights"] = {g};
        return m;
    };
    auto c = model ("SlimmableContainer",
                    json{{"submodels",
                          {{{"max_value", 0.3}, {"model", gain (1.0)}},
                           {{"max_value", 0.6}, {"model", gain (2.0)}},
                           {{"max_value", 1.0}, {"model", gain (3.0)}}}}},
                    0, "0.7.0");
    c["sample_rate"] = 44100;
    c["metadata"] = {{"loudness", -12.5}, {"input_level_dbu", 9.0}};
    auto dsp = neural::nam::buildModel (c, {});
    auto* slim = dynamic_cast<neural::nam::SlimmableModel*> (dsp.get());
    ASSERT_NE (slim, nullptr);
    EXPECT_EQ (slim->slimmableSizeBreakpoints(), (std::vector<double>{0.3, 0.6}));
    EXPECT_DOUBLE_EQ (dsp->expectedSampleRate(), 44100.0);
    EXPECT_TRUE (dsp->hasLoudness());
    EXPECT_DOUBLE_EQ (dsp->loudness(), -12.5);
    EXPECT_TRUE (dsp->hasInputLevel());
    EXPECT_FALSE (dsp->hasOutputLevel());

    const std::pair<double, float> picks[] = {{-1.0, 1.0f}, {0.0, 1.0f}, {0.3, 1.0f}, {0.31, 2.0f},
                                              {0.6, 2.0f},  {0.9, 3.0f}, {1.0, 3.0f}, {7.0, 3.0f}};
    dsp->reset (44100.0, 4);
    EXPECT_EQ (run (*dsp, {1.0f})[0], 3.0f); // the largest until a size is chosen
    for (const auto& [size, expected] : picks)
    {
        slim->setSlimmableSize (size);
        dsp->reset (44100.0, 4);
        EXPECT_EQ (run (*dsp, {1.0f})[0], expected) << size;
    }
}

TEST (NamBuilder, KnobCaptureWaveNetsTakeOneInputPerKnob)
{
    auto config = smallWaveNet();
    config["in_channels"] = 3;
    config["layers"][0]["input_size"] = 3;
    config["layers"][0]["condition_size"] = 3;
    // rechannel 2*3 + conv 10 + mixin 2*3 + 1x1 6 + head 3 + scale 1
    auto dsp = neural::nam::buildModel (model ("WaveNet", config, 32), {});
    ASSERT_EQ (dsp->numInputChannels(), 3);
    dsp->reset (48000.0, 8);
    std::vector<float> audio (8, 0.1f), knobA (8, 0.0f), knobB (8, 0.9f), out1 (8), out2 (8);
    const float* first[] = {audio.data(), knobA.data(), knobA.data()};
    const float* second[] = {audio.data(), knobA.data(), knobB.data()};
    float* o1[] = {out1.data()};
    float* o2[] = {out2.data()};
    dsp->process (first, o1, 8);
    dsp->reset (48000.0, 8);
    dsp->process (second, o2, 8);
    EXPECT_NE (out1, out2);
}

TEST (NamBuilder, FeatureWaveNetRunsAndItsOutputDoesNotDependOnBlocks)
{
    auto config = featureWaveNet();
    // A two-channel condition from a small WaveNet condition network.
    auto conditionConfig = smallWaveNet();
    conditionConfig["layers"][0]["head_size"] = 2;
    config["condition_dsp"] = model ("WaveNet", conditionConfig, 27, "0.6.0"); // head 2*2 + 2 biases
    // With a two-wide condition: mixin 4*(2/2) = 4, conv_pre_film 8*(2/2)+8 = 16 and activation_post_film
    // 2*2+2 = 6, so 66 per layer.
    auto dsp = neural::nam::buildModel (model ("WaveNet", config, 4 + 2 * 66 + 3 + 1, "0.6.0"), {});
    EXPECT_EQ (dsp->prewarmSamples(), (1 + 1) + (2 + 4));
    std::vector<float> x (200);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = 0.5f * std::sin (0.05f * (float)i);
    dsp->reset (48000.0, 200);
    const auto whole = run (*dsp, x);
    dsp->reset (48000.0, 13);
    std::vector<float> pieces (x.size());
    for (std::size_t done = 0; done < x.size(); done += 13)
    {
        const int n = (int)std::min<std::size_t> (13, x.size() - done);
        const float* in[] = {x.data() + done};
        float* out[] = {pieces.data() + done};
        dsp->process (in, out, n);
    }
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (whole[i]));
        EXPECT_NEAR (whole[i], pieces[i], 1e-6) << i;
    }
}

TEST (NamBuilder, TheLayer1x1ModulationActsInBlendedLayersOnly)
{
    auto config = featureWaveNet();
    auto& array = config["layers"][0];
    array["condition_size"] = 1;
    array["groups_input_mixin"] = 1;
    array["conv_pre_film"]["groups"] = 1;
    array["dilations"] = {1, 2, 1};
    array["activation"] = {"Softsign", "Softsign", "Softsign"};
    array["gating_mode"] = {"blended", "gated", "gated"};
    array["secondary_activation"] = {"Sigmoid", nullptr, nullptr};
    array["layer1x1_post_film"] = {{"active", true}, {"shift", true}, {"groups", 1}};
    // Per layer: the 64 weights counted above, then this modulation's 8 + 8 -> 80. Rechannel 4 first; head 3 and
    // scale 1 last. A layer's modulation weights start 64 into it.
    auto m = model ("WaveNet", config, 4 + 3 * 80 + 3 + 1, "0.6.0");
    // Weights of a trained network's size, so every path carries a signal well above rounding.
    for (std::size_t i = 0; i < m["weights"].size(); ++i)
        m["weights"][i] = 0.9 * std::sin (12.9898 * (double)(i + 1));
    const std::size_t blended = 4 + 64, gated = 4 + 80 + 64;

    std::vector<float> x (96);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = 0.5f * std::sin (0.07f * (float)i);
    const auto render = [&] (const json& file)
    {
        auto dsp = neural::nam::buildModel (file, {false});
        dsp->reset (48000.0, (int)x.size());
        return run (*dsp, x);
    };
    const auto plain = render (m);
    const auto changed = [&] (std::size_t first)
    {
        auto other = m;
        for (std::size_t i = first; i < first + 16; ++i)
            other["weights"][i] = other["weights"][i].get<double>() + 0.5;
        return render (other);
    };
    // Both layers feed later ones, so either modulation would show in the output if it acted.
    EXPECT_NE (changed (blended), plain);
    EXPECT_EQ (changed (gated), plain);
}

TEST (NamBuilder, TheFastTanhSwitchStaysOnAndAppliesToLaterBuilds)
{
    // Weights that give an output well away from 0 (the generic ones cancel to about 1e-19, which some builds
    // round to 0 in both forms).
    auto m = model ("WaveNet", smallWaveNet(), 24);
    for (std::size_t i = 0; i < m["weights"].size(); ++i)
        m["weights"][i] = 0.5 * std::sin (1.3 * (double)i + 0.4);
    auto exact = neural::nam::buildModel (m, {false});
    neural::nam::enableFastTanh();
    EXPECT_TRUE (neural::nam::fastTanhEnabled());
    auto fast = neural::nam::buildModel (m);
    auto explicitFast = neural::nam::buildModel (m, {true});
    std::vector<float> x (64);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = 2.0f * std::sin (0.3f * (float)i);
    for (auto* d : {exact.get(), fast.get(), explicitFast.get()})
        d->reset (48000.0, 64);
    const auto a = run (*exact, x), b = run (*fast, x), c = run (*explicitFast, x);
    EXPECT_EQ (b, c);
    EXPECT_NE (a, b);
}

/** A plain three-channel WaveNet of `layers` layers with every weight `w` (for fused-kernel choices). */
json plainWaveNet (int layers, double w, const char* activation)
{
    json dilations = json::array();
    for (int i = 0; i < layers; ++i)
        dilations.push_back (1 << i);
    json config = {{"layers",
                    {{{"input_size", 1},
                      {"condition_size", 1},
                      {"head_size", 1},
                      {"channels", 3},
                      {"kernel_size", 3},
                      {"dilations", dilations},
                      {"activation", activation},
                      {"gated", false},
                      {"head_bias", true}}}},
                   {"head", nullptr},
                   {"head_scale", 0.5}};
    // rechannel 3, per layer conv 27 + 3, mixin 3, 1x1 9 + 3; head 3 + 1; head scale
    const std::size_t count = 3 + (std::size_t)layers * 45 + 4 + 1;
    json m = model ("WaveNet", config, count);
    for (auto& v : m["weights"])
        v = w;
    m["weights"].back() = 0.5;
    return m;
}

bool fusedKernels (const neural::nam::Dsp& dsp)
{
    const auto* w = dynamic_cast<const neural::nam::WaveNet*> (&dsp);
    EXPECT_NE (w, nullptr);
    return w != nullptr && w->spec().fastKernels;
}

// The fast form takes fused kernels where their output stays within a few ulp of the reference rounding's, and
// keeps the reference rounding where the network's large internal values would grow the difference. (The render
// tests hold both forms of every shared model to the reference renders.)
TEST (NamBuilder, TheFastFormFusesOnlyWhereTheOutputStaysClose)
{
    const auto tame = plainWaveNet (3, 0.05, "Tanh");
    EXPECT_FALSE (fusedKernels (*neural::nam::buildModel (tame, {false})));
    EXPECT_TRUE (fusedKernels (*neural::nam::buildModel (tame, {true})));

    const auto wild = plainWaveNet (8, 1.7, "ReLU"); // the residual stream grows layer by layer, to about 1e15
    EXPECT_FALSE (fusedKernels (*neural::nam::buildModel (wild, {true})));

    // A network and its condition network are judged together: a tame pair fuses, and a wild condition network
    // (whose few ulp the network it feeds would carry on) keeps both on the reference rounding.
    auto outer = tame;
    outer["config"]["condition_dsp"] = tame;
    EXPECT_TRUE (fusedKernels (*neural::nam::buildModel (outer, {true})));
    EXPECT_FALSE (fusedKernels (*neural::nam::buildModel (outer, {false})));
    auto wildCondition = plainWaveNet (3, 0.05, "ReLU"); // tame alone, but it passes the condition's size on
    EXPECT_TRUE (fusedKernels (*neural::nam::buildModel (wildCondition, {true})));
    wildCondition["config"]["condition_dsp"] = wild;
    EXPECT_FALSE (fusedKernels (*neural::nam::buildModel (wildCondition, {true})));

    // Whatever the choice, the output of the fast form does not depend on the block size.
    for (const auto* m : {&tame, &wild})
    {
        auto dsp = neural::nam::buildModel (*m, {true});
        std::vector<float> x (256);
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = 0.8f * std::sin (0.05f * (float)i);
        dsp->reset (48000.0, 256);
        const auto whole = run (*dsp, x);
        dsp->reset (48000.0, 16);
        std::vector<float> pieces;
        for (std::size_t i = 0; i < x.size(); i += 16)
        {
            const auto part = run (*dsp, std::vector<float> (x.begin() + (long)i, x.begin() + (long)i + 16));
            pieces.insert (pieces.end(), part.begin(), part.end());
        }
        EXPECT_EQ (whole, pieces);
    }
}
} // namespace
