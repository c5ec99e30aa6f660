// The shared reference models: each file the readers accept loads with the right information and, run raw at its
// own rate, plays its reference render; the files they refuse get the right sentence.

#include "amp/engine/readers/AidaModel.h"
#include "amp/engine/readers/ReaderSupport.h"
#include "amp/engine/loading/ModelLoading.h"
#include "amp/engine/readers/NamReader.h"
#include "amp/engine/readers/ProteusModel.h"
#include "neural/audio/WavFile.h"
#include "neural/nam/Dsp.h"
#include "tests/support/TestData.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace vantrel
{
namespace
{
namespace fs = std::filesystem;
using nlohmann::json;

/** Raw renders of recurrent networks may drift this far from the references (convolutional ones stay far
    closer; the accumulated error of the recurrent ones sets the bound). */
constexpr float kTolerance = 1e-4f;

json readJson(const fs::path& file)
{
    std::ifstream stream(file);
    return json::parse(stream);
}

std::vector<float> readMono(const fs::path& file)
{
    neural::WavData wav;
    std::string error;
    EXPECT_TRUE(neural::readWav(file, wav, error)) << file << ": " << error;
    return wav.channel(0);
}

float maxDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    EXPECT_EQ(a.size(), b.size());
    float worst = 0.0f;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

/** The network alone, as the references were made: reset at its own rate (48 kHz without one) for blocks of 64,
    then the signal in blocks of 64. */
std::vector<float> renderLikeTheReferences(neural::nam::Dsp& network, const std::vector<float>& in)
{
    constexpr int kBlock = 64;
    const double rate = network.expectedSampleRate() > 0.0 ? network.expectedSampleRate() : 48000.0;
    network.reset(rate, kBlock);
    std::vector<float> out(in.size());
    std::vector<std::vector<float>> channels(static_cast<std::size_t>(network.numOutputChannels()),
                                             std::vector<float>(kBlock));
    std::vector<float*> outputs;
    for (auto& c : channels)
        outputs.push_back(c.data());
    for (std::size_t done = 0; done < in.size(); done += kBlock)
    {
        const int n = static_cast<int>(std::min<std::size_t>(kBlock, in.size() - done));
        const float* inputs[] = {in.data() + done};
        network.process(inputs, outputs.data(), n);
        std::copy_n(outputs[0], n, out.begin() + static_cast<long>(done));
    }
    return out;
}

std::vector<float> renderNative(Model& model, const std::vector<float>& in)
{
    std::vector<float> out(in.size(), 0.0f);
    EXPECT_TRUE(model.renderNative(in.data(), out.data(), static_cast<int>(in.size())));
    return out;
}

/** The reference figure `key` as a number; NaN when it is null or absent. */
double figure(const json& entry, const char* key)
{
    const auto it = entry.find(key);
    return it != entry.end() && it->is_number() ? it->get<double>() : std::nan("");
}

class ReaderReferences : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (tolvane::test::testdataDir().empty())
            GTEST_SKIP() << "shared test data is not on this machine";
        root = tolvane::test::testdataDir();
        metadata = readJson(root / "metadata.json");
        signal48k = readMono(root / "test_signal_48k.wav");
    }

    fs::path root;
    json metadata;
    std::vector<float> signal48k;
};

TEST_F(ReaderReferences, NeuralAmpModelsLoadReportTheirInfoAndPlayTheirRenders)
{
    int checked = 0;
    for (const auto& [name, entry] : metadata.at("models").items())
    {
        if (entry.at("format") != "NAM")
            continue;
        SCOPED_TRACE(name);
        const fs::path path = root / "models" / name;
        LoadResult result = loadModelUnmeasured(path);
        ASSERT_EQ(result.status, LoadResult::kBuilt) << result.message << " / " << result.detail;
        EXPECT_TRUE(result.message.empty());
        Model& model = *result.model;

        const ModelInfo& info = model.info();
        EXPECT_EQ(info.name, name);
        EXPECT_EQ(info.format, "NAM");
        EXPECT_EQ(info.trainedSampleRate, entry.at("expected_sample_rate").get<double>());
        const double loudness = figure(entry, "loudness");
        EXPECT_EQ(info.hasLoudness, !std::isnan(loudness));
        if (info.hasLoudness)
        {
            EXPECT_NEAR(info.loudnessDb, loudness, 1e-5);
        }
        EXPECT_FALSE(info.loudnessMeasured);
        EXPECT_EQ(info.outputChannels, 1);
        EXPECT_TRUE(info.knobs.empty());
        EXPECT_EQ(model.hasQuality(), entry.at("slimmable").get<bool>());

        // The calibration levels reach the network (containers take them from their own metadata).
        const auto network = detail::buildMeasuredNam(readJson(path), 0, false);
        ASSERT_NE(network, nullptr);
        const double inputLevel = figure(entry, "input_level_dbu");
        const double outputLevel = figure(entry, "output_level_dbu");
        EXPECT_EQ(network->hasInputLevel(), !std::isnan(inputLevel));
        EXPECT_EQ(network->hasOutputLevel(), !std::isnan(outputLevel));
        if (network->hasInputLevel())
        {
            EXPECT_NEAR(network->inputLevelDbu(), inputLevel, 1e-5);
        }
        if (network->hasOutputLevel())
        {
            EXPECT_NEAR(network->outputLevelDbu(), outputLevel, 1e-5);
        }

        // Played at its own rate, it runs without a resampler.
        model.reset(48000.0, 64);
        EXPECT_EQ(info.sampleRate, 48000.0);
        EXPECT_FALSE(info.resampled);
        EXPECT_EQ(model.latencySamples(), 0);

        ++checked;

        // The network the reader built plays the reference made with the fast tanh (the reader switches it on).
        const auto reference = readMono(root / "renders" / entry.at("render_fast_tanh").get<std::string>());
        EXPECT_LE(maxDifference(renderLikeTheReferences(*network, signal48k), reference), kTolerance);

        // So does the model's raw render, where the network's settling does not hang on the block size: an LSTM
        // without a trained rate settles on silence for exactly one block, and the raw render's blocks are 2048
        // samples against the references' 64 (with the fast tanh such a network is still moving after 64).
        const bool settlesForOneBlock = entry.at("prewarm_samples").get<int>() == 1;
        if (!settlesForOneBlock)
        {
            EXPECT_LE(maxDifference(renderNative(model, signal48k), reference), kTolerance);
        }
        if (const auto slim = entry.find("slim0"); slim != entry.end())
        {
            model.setQuality(0.0);
            const auto smallest = readMono(root / "renders" / slim->at("render_fast_tanh").get<std::string>());
            EXPECT_LE(maxDifference(renderNative(model, signal48k), smallest), kTolerance);
            model.setQuality(1.0);
        }

    }
    EXPECT_EQ(checked, 14);
}

TEST_F(ReaderReferences, CaptureTrainedAt48kIsResampledIn44k1)
{
    LoadResult result = loadModelUnmeasured(root / "models" / "wavenet.nam");
    ASSERT_EQ(result.status, LoadResult::kBuilt);
    result.model->reset(44100.0, 64);
    EXPECT_TRUE(result.model->info().resampled);
    EXPECT_EQ(result.model->latencySamples(), measuredResamplerLatency(48000.0, 44100.0));
}

TEST_F(ReaderReferences, AidaModelLoadsAndPlaysItsRenderAfterItsPreBuffer)
{
    const json& entry = metadata.at("models").at("tw40_blues_deluxe_deerinkstudios.json");
    LoadResult result = loadModelUnmeasured(root / "models" / "tw40_blues_deluxe_deerinkstudios.json");
    ASSERT_EQ(result.status, LoadResult::kBuilt) << result.detail;
    const ModelInfo& info = result.model->info();
    EXPECT_EQ(info.format, "AIDA-X");
    EXPECT_EQ(info.name, "tw40_blues_deluxe_deerinkstudios.json");
    EXPECT_EQ(info.embeddedName, "tw40_blues_deluxe_deerinkstudios");
    EXPECT_EQ(info.trainedSampleRate, entry.at("trained_rate").get<double>());
    EXPECT_FALSE(info.hasLoudness);
    EXPECT_TRUE(info.knobs.empty());

    // The reference ran 2048 samples of silence after its reset before the signal.
    const int preBuffer = entry.at("warmup_samples").get<int>();
    std::vector<float> in(static_cast<std::size_t>(preBuffer), 0.0f);
    in.insert(in.end(), signal48k.begin(), signal48k.end());
    auto out = renderNative(*result.model, in);
    out.erase(out.begin(), out.begin() + preBuffer);
    const auto reference = readMono(root / "renders" / entry.at("render").get<std::string>());
    EXPECT_LE(maxDifference(out, reference), kTolerance);

    // Played, the offset at silence goes: the warm-up lands near the converged offset of the reference.
    auto& model = dynamic_cast<AidaModel&>(*result.model);
    model.reset(48000.0, 64);
    EXPECT_NEAR(model.silenceOffset(), entry.at("offset_at_silence_converged").get<double>(), 1e-5);
    EXPECT_FALSE(model.info().resampled);
}

TEST_F(ReaderReferences, ProteusLayoutFileOfEightUnitsIsRefused)
{
    const LoadResult result = loadModelUnmeasured(root / "models" / "lstm8_ts9_pytorch.json");
    EXPECT_EQ(result.status, LoadResult::kUnsupported);
    EXPECT_EQ(result.message, detail::proteusSentence::kKind);
    EXPECT_EQ(result.detail, "unit LSTM, hidden 8, layers 1, out 1");
    EXPECT_EQ(result.model, nullptr);
}

} // namespace
} // namespace vantrel
