#pragma once

// Small model files of our own for the reader tests: tiny networks of every kind the readers take, built as JSON
// with exactly the weights their shapes ask for, and written to a temporary folder.

#include "neural/nam/WaveNetConfig.h"
#include "tests/support/TestData.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vantrel::test
{

using nlohmann::json;

/** `count` small deterministic weights (no zeros, mixed signs). */
inline json someWeights(std::size_t count, double scale = 0.2)
{
    json weights = json::array();
    for (std::size_t i = 0; i < count; ++i)
        weights.push_back(scale * std::sin(0.7 * static_cast<double>(i) + 0.3));
    return weights;
}

/** A table row's name as a test name: letters and digits kept, everything else "_". */
inline std::string caseName(const char* text)
{
    std::string name;
    for (const char* p = text; *p != '\0'; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) != 0 ? *p : '_';
    return name;
}

/** Writes `text` to a fresh file `name` in the test's temporary folder. */
inline std::filesystem::path writeFixture(const std::string& name, const std::string& text)
{
    static int serial = 0;
    std::string folderName = "f"; // appended, not "f" + ...: GCC 12 warns falsely about the latter
    folderName += std::to_string(++serial);
    const auto folder = tolvane::test::temporaryFolder() / folderName;
    std::filesystem::create_directories(folder);
    const auto path = folder / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

inline std::filesystem::path writeFixture(const std::string& name, const json& document)
{
    return writeFixture(name, document.dump());
}

// ---- Neural amp model files -------------------------------------------------------------------------------

/** A linear filter of `taps` taps: the smallest NAM network. */
inline json namLinear(int taps = 2, const char* version = "0.5.4")
{
    return {{"version", version},
            {"architecture", "Linear"},
            {"config", {{"receptive_field", taps}, {"bias", false}}},
            {"weights", someWeights(static_cast<std::size_t>(taps))},
            {"sample_rate", 48000}};
}

/** Weights an LSTM of these sizes takes. */
inline std::size_t lstmWeightCount(int layers, int inputs, int hidden, int outputs)
{
    const std::size_t h = static_cast<std::size_t>(hidden);
    return h * (4 * h + 4 * static_cast<std::size_t>(inputs) + 6) +
           static_cast<std::size_t>(layers - 1) * h * (8 * h + 6) + static_cast<std::size_t>(outputs) * (h + 1);
}

/** An LSTM with `weightCount` weights (the right count when negative). `outputs` < 1 leaves out_channels out. */
inline json namLstm(int layers, int inputs, int hidden, int outputs = 0, long long weightCount = -1)
{
    json config = {{"num_layers", layers}, {"input_size", inputs}, {"hidden_size", hidden}};
    if (outputs > 0)
        config["out_channels"] = outputs;
    const std::size_t count = weightCount >= 0 ? static_cast<std::size_t>(weightCount)
                                               : lstmWeightCount(layers, inputs, hidden, std::max(outputs, 1));
    return {{"version", "0.5.4"},
            {"architecture", "LSTM"},
            {"config", config},
            {"weights", someWeights(count, 0.1)},
            {"sample_rate", 48000}};
}

/** One small WaveNet layer array over `inputs` input and condition channels. */
inline json waveNetArray(int inputs, int channels = 2, std::vector<int> dilations = {1, 2}, int kernel = 2)
{
    return {{"input_size", inputs},     {"condition_size", inputs}, {"head_size", 1},     {"channels", channels},
            {"kernel_size", kernel},    {"dilations", dilations},   {"activation", "Tanh"}, {"gated", false},
            {"head_bias", false}};
}

inline json waveNetConfig(int inputs)
{
    return {{"layers", json::array({waveNetArray(inputs)})}, {"head", nullptr}, {"head_scale", 0.02}};
}

/** Weights the WaveNet `config` takes (knob-capture keys such as "params" are ignored by the count). */
inline std::size_t waveNetWeightCount(json config)
{
    config.erase("params");
    return neural::nam::WaveNetSpec::fromJson(config, false, -1).weightCount();
}

/** A WaveNet over `inputs` input channels with its exact weights. */
inline json namWaveNet(int inputs = 1, json config = nullptr)
{
    if (config.is_null())
        config = waveNetConfig(inputs);
    return {{"version", "0.5.4"},
            {"architecture", "WaveNet"},
            {"config", config},
            {"weights", someWeights(waveNetWeightCount(config))},
            {"sample_rate", 48000}};
}

/** A slimmable container of `submodels` (max values spread evenly up to 1). */
inline json namContainer(const std::vector<json>& submodels)
{
    json subs = json::array();
    for (std::size_t i = 0; i < submodels.size(); ++i)
        subs.push_back({{"max_value", static_cast<double>(i + 1) / static_cast<double>(submodels.size())},
                        {"model", submodels[i]}});
    return {{"version", "0.7.0"},
            {"architecture", "SlimmableContainer"},
            {"config", {{"submodels", subs}}},
            {"weights", json::array()},
            {"sample_rate", 48000}};
}

/** `model` with `levels` containers around it, one submodel each. */
inline json nestedInContainers(json model, int levels)
{
    for (int i = 0; i < levels; ++i)
        model = namContainer({model});
    return model;
}

inline json knobParam(const std::string& name, double min = 0.0, double max = 10.0, double defaultValue = 5.0)
{
    return {{"name", name}, {"min", min}, {"max", max}, {"default", defaultValue}, {"type", "continuous"}};
}

/** A knob capture: a WaveNet over 1 + knobs inputs, with its params and exact weights. */
inline json namKnobCapture(const std::vector<std::string>& knobNames, const char* version = "1.0.0")
{
    json params = json::array();
    for (const auto& name : knobNames)
        params.push_back(knobParam(name));
    json config = waveNetConfig(static_cast<int>(knobNames.size()) + 1);
    config["params"] = params;
    return {{"version", version},
            {"architecture", "ConcatWaveNet"},
            {"config", config},
            {"weights", someWeights(waveNetWeightCount(config))},
            {"sample_rate", 48000}};
}

// ---- AIDA-X files --------------------------------------------------------------------------------------

/** A Keras dense layer of `in` x `out` with the given kernel rows (in rows of out values) and bias. */
inline json kerasDense(const std::vector<std::vector<double>>& kernel, const std::vector<double>& bias,
                       const char* activation = "")
{
    return {{"type", "dense"},
            {"activation", activation},
            {"shape", {nullptr, nullptr, static_cast<int>(bias.size())}},
            {"weights", {kernel, bias}}};
}

/** A Keras LSTM layer of `inputs` inputs and `hidden` units with small deterministic weights. */
inline json kerasLstm(int inputs, int hidden)
{
    const auto matrix = [](int rows, int cols, double phase)
    {
        std::vector<std::vector<double>> m(static_cast<std::size_t>(rows));
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                m[static_cast<std::size_t>(r)].push_back(0.3 * std::sin(phase + 0.37 * r + 0.91 * c));
        return m;
    };
    std::vector<double> bias;
    for (int i = 0; i < 4 * hidden; ++i)
        bias.push_back(0.05 * std::cos(0.5 * i));
    return {{"type", "lstm"},
            {"activation", ""},
            {"shape", {nullptr, nullptr, hidden}},
            {"weights", {matrix(inputs, 4 * hidden, 0.1), matrix(hidden, 4 * hidden, 0.7), bias}}};
}

/** An AIDA-X document: LSTM of `hidden` units over `inputs` inputs, then a dense head to one output. */
inline json aidaDocument(int inputs, int hidden = 4)
{
    std::vector<std::vector<double>> head(static_cast<std::size_t>(hidden));
    for (int i = 0; i < hidden; ++i)
        head[static_cast<std::size_t>(i)] = {0.4 * std::cos(1.3 * i)};
    return {{"in_shape", {nullptr, nullptr, inputs}},
            {"layers", {kerasLstm(inputs, hidden), kerasDense(head, {0.01})}},
            {"metadata", {{"name", "Tiny"}, {"samplerate", 48000}}}};
}

/** An AIDA-X document of one dense layer: y = sum_i weights[i] * input[i] + bias. */
inline json aidaLinear(const std::vector<double>& weights, double bias)
{
    std::vector<std::vector<double>> kernel;
    for (double w : weights)
        kernel.push_back({w});
    return {{"in_shape", {nullptr, nullptr, static_cast<int>(weights.size())}},
            {"layers", {kerasDense(kernel, {bias})}}};
}

// ---- Proteus files -------------------------------------------------------------------------------------

/** A Proteus document of `hidden` units over `inputs` inputs with tensors of the right shapes. */
inline json proteusDocument(int inputs, int hidden = 40)
{
    const auto rows = [](int count, int cols, double phase)
    {
        json m = json::array();
        for (int r = 0; r < count; ++r)
        {
            json row = json::array();
            for (int c = 0; c < cols; ++c)
                row.push_back(0.15 * std::sin(phase + 0.23 * r + 0.77 * c));
            m.push_back(row);
        }
        return m;
    };
    const auto flat = [](int count, double phase)
    {
        json v = json::array();
        for (int i = 0; i < count; ++i)
            v.push_back(0.05 * std::cos(phase + 0.41 * i));
        return v;
    };
    const int gates = 4 * hidden;
    return {{"model_data",
             {{"model", "SimpleRNN"},
              {"input_size", inputs},
              {"output_size", 1},
              {"unit_type", "LSTM"},
              {"num_layers", 1},
              {"hidden_size", hidden},
              {"bias_fl", true}}},
            {"state_dict",
             {{"rec.weight_ih_l0", rows(gates, inputs, 0.2)},
              {"rec.weight_hh_l0", rows(gates, hidden, 0.9)},
              {"rec.bias_ih_l0", flat(gates, 0.1)},
              {"rec.bias_hh_l0", flat(gates, 1.1)},
              {"lin.weight", rows(1, hidden, 2.0)},
              {"lin.bias", {0.02}}}}};
}

} // namespace vantrel::test
