#include "neural/keras/Network.h"
#include "neural/audio/WavFile.h"
#include "neural/keras/ModelError.h"

#include "tests/neural/keras/KerasTestModels.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/Signals.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <functional>
#include <iomanip>
#include <sstream>

namespace
{
using namespace neural::keras;
using nlohmann::json;

json readJsonFile(const std::filesystem::path& file)
{
    std::ifstream in(file);
    return json::parse(in);
}

std::vector<float> run(Network& network, const std::vector<float>& x, int inputs)
{
    network.reset();
    std::vector<float> y(x.size());
    std::vector<float> in((std::size_t)inputs, 0.25f);
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        in[0] = x[i];
        y[i] = network.forward(in.data());
    }
    return y;
}

/** run() through forwardBlock() in blocks of 37 frames (the last one shorter). */
std::vector<float> runBlocks(Network& network, const std::vector<float>& x, int inputs)
{
    network.reset();
    constexpr std::size_t block = 37;
    std::vector<float> y(x.size());
    std::vector<float> frames(block * (std::size_t)inputs, 0.25f);
    for (std::size_t start = 0; start < x.size(); start += block)
    {
        const std::size_t n = std::min(block, x.size() - start);
        for (std::size_t i = 0; i < n; ++i)
            frames[i * (std::size_t)inputs] = x[start + i];
        network.forwardBlock(frames.data(), y.data() + start, (int)n);
    }
    return y;
}

// The twins may take their quotients from a refined reciprocal estimate and sum in another order: they follow
// the run-time layers to within rounding, and give one output whichever way a signal is split into blocks.
TEST(Network, TwinsGiveTheRunTimeOutputWithinRounding)
{
    const auto x = keras_test::signal(6000, 1);
    std::vector<std::pair<std::string, std::function<std::unique_ptr<Network>(NetworkForm)>>> builds;
    for (int hidden : {8, 40})
        for (int inputs : {1, 2})
            builds.emplace_back("torch LSTM " + std::to_string(hidden) + ", inputs " + std::to_string(inputs),
                                [inputs, hidden](NetworkForm form) {
                                    return buildTorchLstmNetwork(keras_test::torchStateDict(inputs, hidden, 3), inputs,
                                                                 hidden, form);
                                });
    for (int inputs : {1, 3})
        builds.emplace_back("Keras LSTM 12, inputs " + std::to_string(inputs),
                            [inputs](NetworkForm form)
                            {
                                std::mt19937 rng(4);
                                return parseKerasNetwork(
                                    keras_test::aidaDocument(inputs, {keras_test::kerasLstm(inputs, 12, rng),
                                                                      keras_test::kerasDense(12, 1, rng)}),
                                    form);
                            });
    if (!tolvane::test::testdataDir().empty())
        builds.emplace_back("tw40_blues_deluxe_deerinkstudios",
                            [](NetworkForm form)
                            {
                                return parseKerasNetwork(readJsonFile(tolvane::test::testdataDir() / "models" /
                                                                      "tw40_blues_deluxe_deerinkstudios.json"),
                                                         form);
                            });
    if (!tolvane::test::testdataDir().empty())
        builds.emplace_back("lstm8_ts9_pytorch",
                            [](NetworkForm form)
                            {
                                const auto document = readJsonFile(tolvane::test::testdataDir() / "models" /
                                                                   "lstm8_ts9_pytorch.json");
                                return buildTorchLstmNetwork(document.at("state_dict"), 1, 8, form);
                            });

    // Both vector widths where the CPU has the wider one.
    std::vector<bool> widths{false};
    if (kernels::wideVectorsAvailable())
        widths.push_back(true);
    for (const bool wide : widths)
    {
        kernels::allowWideVectors(wide);
        for (const auto& [name, build] : builds)
        {
            const std::string label = name + (wide ? ", AVX-512" : "");
            auto twin = build(NetworkForm::fastest);
            auto runTime = build(NetworkForm::runTime);
            ASSERT_TRUE(twin->isFixedSize()) << label;
            ASSERT_FALSE(runTime->isFixedSize()) << label;
            const auto expected = run(*runTime, x, runTime->inputSize());
            const auto got = run(*twin, x, twin->inputSize());
            const double difference = tolvane::test::maxAbsDifference(got, expected);
            EXPECT_LE(difference, 1e-5) << label;
            std::string key = label + "_max_abs_diff";
            std::replace_if(key.begin(), key.end(), [](char ch) { return !std::isalnum((unsigned char)ch); }, '_');
            std::ostringstream figure;
            figure << std::setprecision(3) << difference;
            RecordProperty(key, figure.str());
            EXPECT_EQ(runBlocks(*twin, x, twin->inputSize()), got) << label << ", in blocks";
            EXPECT_EQ(runBlocks(*runTime, x, runTime->inputSize()), expected) << label << ", run-time form in blocks";
        }
    }
    neural::nam::wide::chooseWidth(neural::nam::wide::Width::fastest);
}

TEST(Network, OtherSizesRunAsRunTimeLayers)
{
    auto lstm16 = buildTorchLstmNetwork(keras_test::torchStateDict(1, 16, 2), 1, 16);
    EXPECT_FALSE(lstm16->isFixedSize());
    EXPECT_EQ(lstm16->layerCount(), 2);
    EXPECT_EQ(lstm16->layer(0).kind, "lstm");
    EXPECT_EQ(lstm16->layer(1).in, 16);

    // A dense layer with an activation becomes two layers, as the format's reader makes it.
    std::mt19937 rng(1);
    auto net = parseKerasNetwork(
        keras_test::aidaDocument(1, {keras_test::kerasDense(1, 4, rng, "tanh"), keras_test::kerasDense(4, 1, rng)}));
    ASSERT_EQ(net->layerCount(), 3);
    EXPECT_EQ(net->layer(1).kind, "activation");
    EXPECT_EQ(net->chainProblem(1), "");
}

TEST(Network, RefusesWhatItCannotRun)
{
    std::mt19937 rng(2);
    const json lstm = keras_test::kerasLstm(1, 4, rng);
    const json dense = keras_test::kerasDense(4, 1, rng);
    auto with = [&](std::function<void(json&)> change)
    {
        json doc = keras_test::aidaDocument(1, {lstm, dense});
        change(doc);
        return doc;
    };
    const struct
    {
        const char* what;
        json document;
        bool unsupported; // UnsupportedLayerError rather than a plain ModelError
        const char* message;
    } cases[] = {
        {"unknown layer type", with([](json& d) { d["layers"][0]["type"] = "conv1d"; }), true, "\"conv1d\""},
        {"unknown dense activation", with([](json& d) { d["layers"][1]["activation"] = "swish"; }), true, "\"swish\""},
        {"unknown activation layer",
         with(
             [](json& d) {
                 d["layers"].push_back({{"type", "activation"}, {"activation", "gelu"}});
             }),
         true, "layer 2: the activation \"gelu\""},
        {"recurrent layer with another activation", with([](json& d) { d["layers"][0]["activation"] = "relu"; }), true,
         "\"relu\""},
        {"no layers array", with([](json& d) { d.erase("layers"); }), false, "\"layers\""},
        {"layer without type", with([](json& d) { d["layers"][1].erase("type"); }), false, "layer 1: has no type"},
        {"ragged kernel",
         with(
             [](json& d) {
                 d["layers"][1]["weights"][0][2] = {0.1, 0.2};
             }),
         false, "layer 1:"},
        {"recurrent kernel of the wrong width", with([](json& d) { d["layers"][0]["weights"][1][0].push_back(0.0); }),
         false, "layer 0:"},
        {"text for a weight", with([](json& d) { d["layers"][1]["weights"][1][0] = "0.5"; }), false, "not a number"},
        {"missing bias of an LSTM", with([](json& d) { d["layers"][0]["weights"].erase(2); }), false, "layer 0:"},
        {"shape and weights disagree",
         with(
             [](json& d) {
                 d["layers"][0]["shape"] = {nullptr, nullptr, 10};
             }),
         false, "shape says 10"},
        {"a layer too wide", keras_test::aidaDocument(1, {keras_test::kerasDense(1, 600, rng)}), false,
         "outside 1 to 512"},
        {"too many layers",
         with(
             [](json& d)
             {
                 for (int i = 0; i < 70; ++i)
                     d["layers"].push_back({{"type", "activation"}, {"activation", "tanh"}});
             }),
         false, "more than 64 layers"},
    };
    for (const auto& c : cases)
    {
        try
        {
            parseKerasNetwork(c.document);
            ADD_FAILURE() << c.what << ": built";
        }
        catch (const UnsupportedLayerError& e)
        {
            EXPECT_TRUE(c.unsupported) << c.what << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
        catch (const ModelError& e)
        {
            EXPECT_FALSE(c.unsupported) << c.what << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
    }

    json state = keras_test::torchStateDict(1, 40, 1);
    json flatHead = state;
    flatHead["lin.weight"] = flatHead["lin.weight"][0]; // 40 numbers instead of one row of 40
    EXPECT_THROW(buildTorchLstmNetwork(flatHead, 1, 40), ModelError);
    json missing = state;
    missing.erase("rec.bias_hh_l0");
    EXPECT_THROW(buildTorchLstmNetwork(missing, 1, 40), ModelError);
    EXPECT_THROW(buildTorchLstmNetwork(state, 2, 40), ModelError); // the tensors are for one input
    EXPECT_THROW(buildTorchLstmNetwork(state, 1, 100000), ModelError);
}

TEST(Network, ReportsLayersThatDoNotChainUp)
{
    std::mt19937 rng(3);
    auto broken = parseKerasNetwork(
        keras_test::aidaDocument(1, {keras_test::kerasDense(1, 16, rng), keras_test::kerasDense(8, 1, rng)}));
    EXPECT_EQ(broken->chainProblem(1), "layer 1 takes 8, is given 16");
    EXPECT_EQ(broken->chainProblem(2), "layer 0 takes 1, is given 2");
    const float x[1] = {0.5f};
    EXPECT_TRUE(std::isfinite(broken->forward(x))); // runs safely, if meaninglessly

    auto empty = parseKerasNetwork(json{{"layers", json::array()}});
    EXPECT_EQ(empty->chainProblem(1), "no layer");
    EXPECT_EQ(empty->forward(x), 0.0f);
}

TEST(Network, RunsWithoutAllocatingAndTakesNonFiniteInputAsSilence)
{
    std::mt19937 rng(6);
    std::vector<std::unique_ptr<Network>> networks;
    networks.push_back(buildTorchLstmNetwork(keras_test::torchStateDict(2, 40, 5), 2, 40));
    networks.push_back(buildTorchLstmNetwork(keras_test::torchStateDict(1, 8, 5), 1, 8));
    json gru =
        keras_test::layer("gru", 5,
                          {keras_test::randomMatrix(2, 15, rng, 0.5f), keras_test::randomMatrix(5, 15, rng, 0.3f),
                           keras_test::randomMatrix(2, 15, rng, 0.2f)});
    networks.push_back(parseKerasNetwork(keras_test::aidaDocument(
        2, {gru, keras_test::kerasDense(5, 3, rng, "relu"), keras_test::kerasDense(3, 1, rng, "sigmoid")})));
    for (auto& network : networks)
    {
        const float silence[2] = {0.0f, 0.0f};
        const float nonFinite[2] = {std::nanf(""), std::numeric_limits<float>::infinity()};
        network->reset();
        const float expected = network->forward(silence);
        network->reset();
        float got = 0.0f;
        {
            tolvane::test::AllocationGuard guard;
            got = network->forward(nonFinite);
            for (int i = 0; i < 1000; ++i)
                network->forward(silence);
            float frames[2 * 64] = {};
            float outputs[64];
            network->forwardBlock(frames, outputs, 64);
            network->reset();
            EXPECT_EQ(guard.allocations(), 0u);
        }
        EXPECT_EQ(got, expected);
    }
}

} // namespace
