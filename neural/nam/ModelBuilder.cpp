#include "neural/nam/ModelBuilder.h"

#include "neural/nam/Activation.h"
#include "neural/nam/Limits.h"
#include "neural/nam/Linear.h"
#include "neural/nam/Lstm.h"
#include "neural/nam/ModelError.h"
#include "neural/nam/Slimmable.h"
#include "neural/nam/WaveNet.h"
#include "neural/nam/WeightReader.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>

namespace neural::nam
{
namespace
{
constexpr std::uintmax_t maxFileBytes = std::uintmax_t (256) << 20;

const nlohmann::json& required (const nlohmann::json& object, const char* key)
{
    const auto it = object.find (key);
    if (it == object.end())
        throw ModelError (std::string ("the model has no \"") + key + "\"");
    return *it;
}

int integer (const nlohmann::json& object, const char* key, int fallback, int low, int high, const char* architecture)
{
    const auto it = object.find (key);
    if (it == object.end() || it->is_null())
    {
        if (fallback < low)
            throw ModelError (std::string (architecture) + ": \"" + key + "\" is missing");
        return fallback;
    }
    if (!it->is_number_integer() && !it->is_number_unsigned())
        throw ModelError (std::string (architecture) + ": \"" + key + "\" is not a whole number");
    const auto v = it->get<long long>();
    if (v < low || v > high)
        throw ModelError (std::string (architecture) + ": \"" + key + "\" is " + std::to_string (v) + ", outside " +
                          std::to_string (low) + ".." + std::to_string (high));
    return (int)v;
}

std::vector<float> weightsOf (const nlohmann::json& model)
{
    const auto& w = required (model, "weights");
    if (!w.is_array())
        throw ModelError ("\"weights\" is not a list");
    if (w.size() > limits::maxWeights)
        throw ModelError ("the model has " + std::to_string (w.size()) + " weights, more than this build plays");
    std::vector<float> out;
    out.reserve (w.size());
    for (const auto& v : w)
    {
        if (!v.is_number())
            throw ModelError ("\"weights\" holds something that is not a number");
        out.push_back (v.get<float>());
    }
    return out;
}

void readMetadata (const nlohmann::json& model, Dsp& dsp)
{
    if (const auto rate = model.find ("sample_rate"); rate != model.end() && rate->is_number())
    {
        const double r = rate->get<double>();
        dsp.setExpectedSampleRate (std::isfinite (r) && r > 0.0 ? r : -1.0);
    }
    const auto meta = model.find ("metadata");
    if (meta == model.end() || !meta->is_object())
        return;
    const auto number = [&] (const char* key, auto&& set)
    {
        if (const auto it = meta->find (key); it != meta->end() && it->is_number() && std::isfinite (it->get<double>()))
            set (it->get<double>());
    };
    number ("loudness", [&] (double v) { dsp.setLoudness (v); });
    number ("input_level_dbu", [&] (double v) { dsp.setInputLevel (v); });
    number ("output_level_dbu", [&] (double v) { dsp.setOutputLevel (v); });
}

void requireNoWeights (const std::vector<float>& weights, const char* architecture)
{
    if (!weights.empty())
        throwWeightMismatch (architecture, 0, weights.size());
}

/** Which kernels a WaveNet takes. Fused kernels round differently from the reference, and networks with large
    internal values grow those few ulp; so a network whose output is heard as it is, played in the fast form,
    probes both and keeps the fused one only when it stays close (`probe`). A condition network's few ulp are
    amplified by the network it feeds, so it is never judged on its own: it takes what its network's probe chose
    for the whole (`strict` or `fused`). The exact form is always `strict`. */
enum class Kernels
{
    probe,
    strict,
    fused
};

std::unique_ptr<Dsp> build (const nlohmann::json& model, int depth, bool fastTanh, Kernels kernels = Kernels::probe);

/** The largest difference between two networks' first outputs on a loud, guitar-like probe (a decaying chord
    near full scale with a little noise; knob inputs at half way). */
double probeDifference (Dsp& a, Dsp& b)
{
    constexpr int block = 64, frames = 12288;
    constexpr double rate = 48000.0;
    a.reset (rate, block);
    b.reset (rate, block);
    const auto inputs = (std::size_t)a.numInputChannels();
    std::vector<std::vector<float>> in (inputs, std::vector<float> (block, 0.5f));
    std::vector<std::vector<float>> outA ((std::size_t)a.numOutputChannels(), std::vector<float> (block));
    std::vector<std::vector<float>> outB = outA;
    std::vector<const float*> ins;
    std::vector<float*> pa, pb;
    for (auto& c : in)
        ins.push_back (c.data());
    for (std::size_t c = 0; c < outA.size(); ++c)
    {
        pa.push_back (outA[c].data());
        pb.push_back (outB[c].data());
    }
    std::uint32_t seed = 12345;
    double worst = 0.0;
    for (int start = 0; start < frames; start += block)
    {
        for (int i = 0; i < block; ++i)
        {
            const double t = (start + i) / rate;
            seed = seed * 1664525u + 1013904223u;
            const double noise = ((double)(seed >> 8) / 16777216.0 - 0.5) * 0.02;
            const double envelope = 0.95 * std::exp (-3.0 * std::fmod (t, 0.128) / 0.128);
            in[0][(std::size_t)i] = (float)(envelope * (0.5 * std::sin (2.0 * std::numbers::pi * 82.41 * t) +
                                                        0.3 * std::sin (2.0 * std::numbers::pi * 123.47 * t) +
                                                        0.2 * std::sin (2.0 * std::numbers::pi * 164.81 * t)) +
                                            noise);
        }
        a.process (ins.data(), pa.data(), block);
        b.process (ins.data(), pb.data(), block);
        for (std::size_t c = 0; c < outA.size(); ++c)
            for (int i = 0; i < block; ++i)
                worst = std::max (worst, (double)std::abs (outA[c][(std::size_t)i] - outB[c][(std::size_t)i]));
    }
    return std::isfinite (worst) ? worst : INFINITY;
}

std::unique_ptr<Dsp>
buildWaveNet (const nlohmann::json& config,
              const std::vector<float>& weights,
              int depth,
              bool fastTanh,
              Kernels kernels)
{
    if (!fastTanh)
        kernels = Kernels::strict;
    const nlohmann::json* conditionConfig = nullptr;
    if (const auto c = config.find ("condition_dsp"); c != config.end() && !c->is_null())
        conditionConfig = &*c;
    // The condition network is built afresh for each candidate: each network holds its own state.
    const auto conditionFor = [&] (bool fused) -> std::unique_ptr<Dsp>
    {
        if (conditionConfig == nullptr)
            return nullptr;
        return build (*conditionConfig, depth + 1, fastTanh, fused ? Kernels::fused : Kernels::strict);
    };
    std::unique_ptr<Dsp> condition = conditionFor (kernels != Kernels::strict); // the fused candidate's when probing
    WaveNetSpec spec = WaveNetSpec::fromJson (config, fastTanh, condition ? condition->numOutputChannels() : -1);
    if (condition != nullptr && condition->numInputChannels() != spec.inChannels)
        throw ModelError ("WaveNet: the condition network takes " + std::to_string (condition->numInputChannels()) +
                          " inputs, the network " + std::to_string (spec.inChannels));

    if (weights.size() != spec.weightCount())
        throwWeightMismatch ("WaveNet", spec.weightCount(), weights.size());

    // Delay lines: refuse networks whose history alone would take unreasonable memory.
    std::size_t history = 0;
    for (const auto& a : spec.arrays)
        for (int l = 0; l < a.numLayers(); ++l)
            history += (std::size_t)a.channels * (std::size_t)a.dilations[(std::size_t)l] *
                       (std::size_t) (a.kernelSizes[(std::size_t)l] - 1);
    if (history > limits::maxHistoryFloats)
        throw ModelError ("WaveNet: the network's delay lines would hold " + std::to_string (history) + " samples");

    bool slimmable = false;
    for (const auto& a : spec.arrays)
        slimmable = slimmable || !a.slimmableChannels.empty();
    if (slimmable && condition != nullptr)
        throw ModelError ("WaveNet: a slimmable network with a condition network is not supported");

    const auto make = [&] (bool fastKernels, std::unique_ptr<Dsp> conditionDsp) -> std::unique_ptr<Dsp>
    {
        WaveNetSpec s = spec;
        s.fastKernels = fastKernels;
        if (slimmable)
            return std::make_unique<SlimmableWaveNet> (std::move (s), weights);
        return std::make_unique<WaveNet> (std::move (s), weights, std::move (conditionDsp));
    };
    if (kernels != Kernels::probe)
        return make (kernels == Kernels::fused, std::move (condition));

    // Played in the fast form, the network may run on fused kernels throughout (its condition network too), which
    // are faster but round differently: a few ulp of each value, which networks with large internal values grow
    // past the fast form's tolerance against the reference renders (1e-5). So both forms play a probe, and the
    // fused one is kept only when it stays well within that. Only the outermost network probes, so a chain of
    // condition networks is built a fixed number of times, not once more at every level.
    constexpr double fusedTolerance = 2e-6;
    const auto fused = make (true, std::move (condition)), strict = make (false, conditionFor (false));
    const bool keepFused = probeDifference (*fused, *strict) <= fusedTolerance;
    return make (keepFused, conditionFor (keepFused)); // one that has never been reset, as every other build hands out
}

std::unique_ptr<Dsp> buildLstm (const nlohmann::json& config, const std::vector<float>& weights, bool fastTanh)
{
    LstmSpec spec;
    spec.numLayers = integer (config, "num_layers", -1, 1, limits::maxLstmLayers, "LSTM");
    spec.inputSize = integer (config, "input_size", -1, 1, limits::maxIoChannels, "LSTM");
    spec.hiddenSize = integer (config, "hidden_size", -1, 1, limits::maxLstmHidden, "LSTM");
    spec.outChannels = integer (config, "out_channels", 1, 1, limits::maxIoChannels, "LSTM");
    if (weights.size() != spec.weightCount())
        throwWeightMismatch ("LSTM", spec.weightCount(), weights.size());
    return std::make_unique<Lstm> (spec, weights, fastTanh);
}

std::unique_ptr<Dsp> buildConvNet (const nlohmann::json& config, const std::vector<float>& weights, bool fastTanh)
{
    ConvNetSpec spec;
    spec.channels = integer (config, "channels", -1, 1, limits::maxChannels, "ConvNet");
    spec.batchnorm = config.value ("batchnorm", false);
    spec.outChannels = integer (config, "out_channels", 1, 1, limits::maxIoChannels, "ConvNet");
    const auto d = config.find ("dilations");
    if (d == config.end() || !d->is_array() || d->empty() || (int)d->size() > limits::maxLayersPerArray)
        throw ModelError ("ConvNet: \"dilations\" must be a non-empty list");
    for (const auto& v : *d)
    {
        if (!v.is_number_integer() || v.get<long long>() < 1 || v.get<long long>() > limits::maxDilation)
            throw ModelError ("ConvNet: a dilation is not a whole number in range");
        spec.dilations.push_back (v.get<int>());
    }
    spec.activation = Activation::fromJson (
        config.contains ("activation") ? config.at ("activation") : nlohmann::json ("Tanh"), fastTanh);
    spec.activation.checkChannels (spec.channels);
    if (weights.size() != spec.weightCount())
        throwWeightMismatch ("ConvNet", spec.weightCount(), weights.size());
    return std::make_unique<ConvNet> (spec, weights);
}

std::unique_ptr<Dsp> buildLinear (const nlohmann::json& config, const std::vector<float>& weights)
{
    const int rf = integer (config, "receptive_field", -1, 1, limits::maxLinearReceptiveField, "Linear");
    const bool bias = config.value ("bias", false);
    if (weights.size() != Linear::weightCount (rf, bias))
        throwWeightMismatch ("Linear", Linear::weightCount (rf, bias), weights.size());
    return std::make_unique<Linear> (rf, bias, weights);
}

std::unique_ptr<Dsp>
buildContainer (
    const nlohmann::json& config, const std::vector<float>& weights, int depth, bool fastTanh, Kernels kernels)
{
    requireNoWeights (weights, "SlimmableContainer");
    const auto subs = config.find ("submodels");
    if (subs == config.end() || !subs->is_array() || subs->empty())
        throw ModelError ("SlimmableContainer: 'submodels' must be a non-empty array");
    if ((int)subs->size() > limits::maxSubmodels)
        throw ModelError ("SlimmableContainer: too many submodels");
    std::vector<std::pair<double, std::unique_ptr<Dsp>>> models;
    for (const auto& s : *subs)
    {
        if (!s.is_object())
            throw ModelError ("SlimmableContainer: a submodel is not an object");
        const auto& maxValue = required (s, "max_value");
        if (!maxValue.is_number() || !std::isfinite (maxValue.get<double>()))
            throw ModelError ("SlimmableContainer: \"max_value\" is not a number");
        models.emplace_back (maxValue.get<double>(),
                             build (required (s, "model"), depth + 1, fastTanh, kernels));
    }
    return std::make_unique<SlimmableContainer> (std::move (models));
}

std::unique_ptr<Dsp> build (const nlohmann::json& model, int depth, bool fastTanh, Kernels kernels)
{
    if (depth > limits::maxNestingDepth)
        throw ModelError ("models are nested more than " + std::to_string (limits::maxNestingDepth) + " deep");
    if (!model.is_object())
        throw ModelError ("the model is not a JSON object");
    const auto& version = required (model, "version");
    if (!version.is_string())
        throw ModelError ("\"version\" is not text");
    if (!isSupportedVersion (version.get<std::string>()))
        throw ModelError ("model version " + version.get<std::string>() +
                          " is not supported (this build plays 0.5 to 0.7)");
    const auto& arch = required (model, "architecture");
    if (!arch.is_string())
        throw ModelError ("\"architecture\" is not text");
    const std::string architecture = arch.get<std::string>();
    const auto& config = required (model, "config");
    if (!config.is_object())
        throw ModelError ("\"config\" is not an object");
    const std::vector<float> weights = weightsOf (model);

    std::unique_ptr<Dsp> dsp;
    if (architecture == "WaveNet")
        dsp = buildWaveNet (config, weights, depth, fastTanh, kernels);
    else if (architecture == "LSTM")
        dsp = buildLstm (config, weights, fastTanh);
    else if (architecture == "ConvNet")
        dsp = buildConvNet (config, weights, fastTanh);
    else if (architecture == "Linear")
        dsp = buildLinear (config, weights);
    else if (architecture == "SlimmableContainer")
        dsp = buildContainer (config, weights, depth, fastTanh, kernels);
    else
        throw ModelError ("unknown architecture \"" + architecture + "\"");

    readMetadata (model, *dsp);
    return dsp;
}
} // namespace

bool isSupportedVersion (const std::string& version) noexcept
{
    int major = -1, minor = -1, patch = -1;
    char tail = 0;
    if (std::sscanf (version.c_str(), "%d.%d.%d%c", &major, &minor, &patch, &tail) != 3)
        return false;
    return major == 0 && minor >= 5 && minor <= 7 && patch >= 0;
}

std::unique_ptr<Dsp> buildModel (const nlohmann::json& model)
{
    return buildModel (model, {fastTanhEnabled()});
}

std::unique_ptr<Dsp> buildModel (const nlohmann::json& model, const BuildOptions& options)
{
    try
    {
        return build (model, 0, options.fastTanh);
    }
    catch (const nlohmann::json::exception& e)
    {
        throw ModelError (std::string ("the model does not fit the format: ") + e.what());
    }
}

std::unique_ptr<Dsp> loadModel (const std::filesystem::path& file)
{
    return loadModel (file, {fastTanhEnabled()});
}

std::unique_ptr<Dsp> loadModel (const std::filesystem::path& file, const BuildOptions& options)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size (file, ec);
    if (ec)
        throw ModelError ("the model file cannot be read: " + ec.message());
    if (size > maxFileBytes)
        throw ModelError ("the model file is larger than 256 MiB");
    std::ifstream stream (file, std::ios::binary);
    if (!stream)
        throw ModelError ("the model file cannot be opened");
    nlohmann::json model;
    try
    {
        stream >> model;
    }
    catch (const nlohmann::json::exception& e)
    {
        throw ModelError (std::string ("the model file is not valid JSON: ") + e.what());
    }
    return buildModel (model, options);
}

} // namespace neural::nam
