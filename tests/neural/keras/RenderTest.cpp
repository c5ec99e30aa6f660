#include "neural/keras/Render.h"
#include "neural/audio/WavFile.h"
#include "neural/keras/Network.h"

#include "tests/neural/keras/KerasTestModels.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iomanip>
#include <sstream>

namespace
{
using namespace neural::keras;
using nlohmann::json;

std::filesystem::path writeModel(const json& document, const std::string& name)
{
    const auto file = tolvane::test::temporaryFolder() / name;
    std::ofstream(file) << document.dump();
    return file;
}

std::vector<float> readMono(const std::filesystem::path& file)
{
    neural::WavData wav;
    std::string error;
    EXPECT_TRUE(neural::readWav(file, wav, error)) << error;
    return wav.channel(0);
}

TEST(RenderRaw, MatchesTheReferenceRenders)
{
    TOLVANE_REQUIRE_TESTDATA();
    const auto dir = tolvane::test::testdataDir();
    const struct
    {
        const char* model;
        const char* signal;
        double rate;
    } references[] = {
        {"tw40_blues_deluxe_deerinkstudios", "test_signal_48k.wav", 48000.0},
        {"lstm8_ts9_pytorch", "test_signal_44k1.wav", 44100.0},
    };
    // Both vector widths where the CPU has the wider one (each has its own register kernels).
    std::vector<bool> widths{false};
    if (kernels::wideVectorsAvailable())
        widths.push_back(true);
    for (const bool wide : widths)
    {
        kernels::allowWideVectors(wide);
        for (const auto& ref : references)
        {
            const std::string label = std::string(ref.model) + (wide ? ", AVX-512" : ", AVX2");
            const auto x = readMono(dir / ref.signal);
            const auto expected = readMono(dir / "renders" / (std::string(ref.model) + ".wav"));
            ASSERT_EQ(x.size(), expected.size());
            std::vector<float> y(x.size());
            std::string error;
            ASSERT_TRUE(renderRaw(dir / "models" / (std::string(ref.model) + ".json"), x.data(), y.data(), y.size(),
                                  ref.rate, {}, 64, error))
                << error;
            double worst = 0.0;
            for (std::size_t i = 0; i < y.size(); ++i)
                worst = std::max(worst, (double)std::abs(y[i] - expected[i]));
            EXPECT_LT(worst, 1e-5) << label;
            std::ostringstream figure;
            figure << std::setprecision(3) << worst;
            RecordProperty(std::string(ref.model) + (wide ? "_avx512" : "_avx2") + "_max_abs_diff", figure.str());

            // Other block sizes (one sample; more than the largest block, so split, with a short last one) give
            // the same samples.
            for (int block : {1, 10000})
            {
                std::vector<float> other(x.size());
                ASSERT_TRUE(renderRaw(dir / "models" / (std::string(ref.model) + ".json"), x.data(), other.data(),
                                      other.size(), ref.rate, {}, block, error))
                    << error;
                EXPECT_EQ(other, y) << label << ", blocks of " << block;
            }
        }
    }
    neural::nam::wide::chooseWidth(neural::nam::wide::Width::fastest);
}

// A stateless three-input model shows every convention at once: gains, skip and the knobs' scaling.
TEST(RenderRaw, AppliesGainsSkipAndKnobs)
{
    const json document = {{"in_shape", {nullptr, nullptr, 3}},
                           {"in_gain", -6.0},
                           {"out_gain", 6.0},
                           {"in_skip", 1},
                           {"layers", {keras_test::layer("dense", 1, {{{0.5}, {0.25}, {-1.0}}, {0.125}})}}};
    const auto file = writeModel(document, "gains.json");
    const std::vector<float> x{0.0f, 0.5f, -1.0f};
    std::vector<float> y(3);
    std::string error;
    ASSERT_TRUE(renderRaw(file, x.data(), y.data(), 3, 0.0, {{0, 5.0f}, {1, 12.0f}}, 64, error)) << error;
    const double inGain = std::pow(10.0, -6.0 / 20.0), outGain = std::pow(10.0, 6.0 / 20.0);
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const double xg = x[i] * inGain;
        const double net = 0.5 * xg + 0.25 * 0.5 - 1.0 * 1.0 + 0.125; // knob 1 at 5 of 10, knob 2 clamped to 10
        EXPECT_NEAR(y[i], (net + xg) * outGain, 1e-6) << i;
    }
}

TEST(RenderRaw, WarmsAidaModelsUpAndRunsProteusModelsFromReset)
{
    const auto x = keras_test::signal(3000, 9);
    std::mt19937 rng(12);
    const json aida =
        keras_test::aidaDocument(1, {keras_test::kerasLstm(1, 6, rng), keras_test::kerasDense(6, 1, rng)});
    const json proteus = {
        {"model_data", {{"unit_type", "LSTM"}, {"input_size", 2}, {"hidden_size", 40}, {"num_layers", 1}}},
        {"state_dict", keras_test::torchStateDict(2, 40, 13)}};

    // AIDA-X: 2048 samples of silence first, no skip.
    auto network = parseKerasNetwork(aida);
    network->reset();
    const float zero = 0.0f;
    for (int i = 0; i < 2048; ++i)
        network->forward(&zero);
    std::vector<float> expected(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        expected[i] = network->forward(&x[i]);
    std::vector<float> y(x.size());
    std::string error;
    ASSERT_TRUE(renderRaw(writeModel(aida, "warm.json"), x.data(), y.data(), y.size(), 0.0, {}, 64, error)) << error;
    EXPECT_EQ(y, expected);

    // Proteus: from reset, the knob at its default 5 (0.5 to the network), the input added (skip defaults to 1).
    auto lstm = buildTorchLstmNetwork(proteus["state_dict"], 2, 40);
    lstm->reset();
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const float in[2] = {x[i], 0.5f};
        expected[i] = lstm->forward(in) + x[i];
    }
    ASSERT_TRUE(renderRaw(writeModel(proteus, "proteus.json"), x.data(), y.data(), y.size(), 44100.0, {}, 64, error))
        << error;
    EXPECT_EQ(y, expected);
}

TEST(RenderRaw, RefusesWithAReason)
{
    std::mt19937 rng(14);
    const json dense = keras_test::kerasDense(1, 1, rng);
    const json proteus = {
        {"model_data", {{"unit_type", "LSTM"}, {"input_size", 1}, {"hidden_size", 8}, {"num_layers", 1}}},
        {"state_dict", keras_test::torchStateDict(1, 8, 15)}};
    auto changed = [](json doc, const json::json_pointer& where, json value)
    {
        doc[where] = std::move(value);
        return doc;
    };
    const struct
    {
        const char* what;
        std::string text; // the file's contents
        double rate;
        std::vector<std::pair<int, float>> knobs;
        const char* message;
    } cases[] = {
        {"not JSON", "{\"layers\": [", 0.0, {}, "not valid JSON"},
        {"another JSON", json{{"hello", 1}}.dump(), 0.0, {}, "neither an AIDA-X nor a Proteus"},
        {"unsupported layer", json{{"layers", {{{"type", "conv1d"}}}}}.dump(), 0.0, {}, "\"conv1d\""},
        {"four inputs", json{{"in_shape", {nullptr, 4}}, {"layers", {dense}}}.dump(), 0.0, {}, "takes 4 inputs"},
        {"unknown skip", json{{"in_skip", 2}, {"layers", {dense}}}.dump(), 0.0, {}, "\"in_skip\" is 2"},
        {"layers that do not fit",
         json{{"in_shape", {nullptr, 2}}, {"layers", {dense}}}.dump(),
         0.0,
         {},
         "layer 0 takes 1, is given 2"},
        {"a knob the model lacks", json{{"layers", {dense}}}.dump(), 0.0, {{0, 5.0f}}, "no knob 0"},
        {"input at another rate",
         json{{"layers", {dense}}, {"metadata", {{"samplerate", "48000"}}}}.dump(),
         44100.0,
         {},
         "runs at 48000 Hz"},
        {"a GRU Proteus file",
         changed(proteus, "/model_data/unit_type"_json_pointer, "GRU").dump(),
         0.0,
         {},
         "unit GRU"},
        {"a two-knob Proteus file",
         changed(proteus, "/model_data/input_size"_json_pointer, 3).dump(),
         0.0,
         {},
         "\"input_size\" is 3"},
        {"a damaged Proteus file",
         changed(proteus, "/state_dict/lin.bias"_json_pointer, "x").dump(),
         0.0,
         {},
         "lin.bias"},
    };
    for (const auto& c : cases)
    {
        const auto file = tolvane::test::temporaryFolder() / "model.json";
        std::ofstream(file) << c.text;
        const float x = 0.1f;
        float y = 0.0f;
        std::string error;
        EXPECT_FALSE(renderRaw(file, &x, &y, 1, c.rate, c.knobs, 64, error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
    std::string error;
    float y = 0.0f;
    EXPECT_FALSE(renderRaw(tolvane::test::temporaryFolder() / "absent.json", &y, &y, 1, 0.0, {}, 64, error));
    EXPECT_NE(error.find("could not be opened"), std::string::npos) << error;
}

TEST(RenderRaw, TellsTheFormatsApart)
{
    std::mt19937 rng(16);
    const auto aida =
        writeModel({{"layers", {keras_test::kerasDense(1, 1, rng)}}, {"metadata", {{"samplerate", 44100}}}}, "a.json");
    const auto proteus = writeModel({{"model_data", json::object()}, {"state_dict", json::object()}}, "p.json");
    const auto other = writeModel({{"version", "0.5.4"}, {"architecture", "WaveNet"}}, "n.nam");
    EXPECT_EQ(kerasFileKind(aida), KerasFileKind::aidaX);
    EXPECT_EQ(kerasFileKind(proteus), KerasFileKind::proteus);
    EXPECT_EQ(kerasFileKind(other), KerasFileKind::none);
    EXPECT_EQ(kerasFileKind(tolvane::test::temporaryFolder() / "absent.json"), KerasFileKind::none);
    EXPECT_TRUE(isKerasModelFile(aida));
    EXPECT_FALSE(isKerasModelFile(other));
    EXPECT_EQ(kerasModelSampleRate(aida), 44100.0);
    EXPECT_EQ(kerasModelSampleRate(proteus), 44100.0);
    EXPECT_EQ(kerasModelSampleRate(other), 0.0);
}

} // namespace
