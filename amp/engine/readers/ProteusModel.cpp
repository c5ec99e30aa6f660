#include "amp/engine/readers/ProteusModel.h"

#include "amp/engine/knobs/Knobs.h"
#include "amp/engine/readers/ReaderSupport.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace vantrel
{
namespace
{
using nlohmann::json;
using detail::built;
using detail::refusal;

constexpr int kHidden = 40;
constexpr int kGates = 4 * kHidden;
/** 1 - exp(-1 / (0.2 * 44100)): the knob and offset glides of 0.2 s at the model's fixed rate. */
constexpr float kGlideCoefficient = 0.0001133722544182092f;
/** The probe warms up for 50 ms after a knob change and then runs at most 5 s (at 44.1 kHz). */
constexpr int kProbeWarmup = 2205;
constexpr int kProbeLimit = 220500;
/** Warm-up on silence at reset runs at most one second. */
constexpr int kWarmupLimit = 44100;
/** The knob runs from 0 to 10 and starts in the middle. */
constexpr float kKnobTop = 10.0f;
constexpr float kKnobDefault = 5.0f;

/** A whole number of "model_data" (`fallback` when absent); another type, or a fraction, throws. */
long long wholeNumber(const json& data, const char* key, long long fallback)
{
    const auto it = data.find(key);
    if (it == data.end())
        return fallback;
    if (!it->is_number())
        throw std::runtime_error(std::string("model_data \"") + key + "\" is not a number");
    const double value = it->get<double>();
    if (value != std::trunc(value))
        throw std::runtime_error(std::string("model_data \"") + key + "\" is not a whole number");
    // Beyond any size a file could mean; clamped so it prints and compares safely.
    constexpr double kLimit = 1.0e15;
    return static_cast<long long>(std::clamp(value, -kLimit, kLimit));
}

std::string textOr(const json& data, const char* key)
{
    const auto it = data.find(key);
    if (it == data.end())
        return {};
    if (!it->is_string())
        throw std::runtime_error(std::string("model_data \"") + key + "\" is not text");
    return it->get<std::string>();
}

const json& requiredObject(const json& document, const char* key)
{
    const json& value = document.at(key);
    if (!value.is_object())
        throw std::runtime_error(std::string("\"") + key + "\" is not an object");
    return value;
}

bool tensorsFit(const json& stateDict, int inputs)
{
    const auto has = [&](const char* key, int rows, int cols)
    {
        const auto it = stateDict.find(key);
        return it != stateDict.end() && detail::tensorShape(*it, rows, cols);
    };
    return has("rec.weight_ih_l0", kGates, inputs) && has("rec.weight_hh_l0", kGates, kHidden) &&
           has("rec.bias_ih_l0", kGates, 0) && has("rec.bias_hh_l0", kGates, 0) && has("lin.weight", 1, kHidden) &&
           has("lin.bias", 1, 0);
}

template <typename Network>
std::unique_ptr<Network> takeAs(std::unique_ptr<neural::keras::Network>& network)
{
    if (auto* typed = dynamic_cast<Network*>(network.get()))
    {
        network.release();
        return std::unique_ptr<Network>(typed);
    }
    return nullptr;
}

} // namespace

ProteusModel::ProteusModel(std::unique_ptr<neural::keras::Network> network, ModelInfo info, bool addInput)
    : NativeRateModel(std::move(info)), skip(addInput)
{
    mono = takeAs<MonoNetwork>(network);
    if (mono == nullptr)
        withKnob = takeAs<KnobNetwork>(network);
    if (mono == nullptr && withKnob == nullptr)
        throw std::invalid_argument("a Proteus model needs a 40-unit LSTM network of one or two inputs");
    if (mono != nullptr && !modelInfo.knobs.empty())
    {
        // The network has no knob input to feed.
        modelInfo.knobs.clear();
        knobs.initialise(modelInfo.knobs, false);
    }
    modelInfo.trainedSampleRate = kRate;
}

ProteusModel::~ProteusModel() = default;

void ProteusModel::setSilenceProbe(std::unique_ptr<neural::keras::Network> network)
{
    probe = withKnob != nullptr && knobs.count > 0 ? takeAs<KnobNetwork>(network) : nullptr;
}

float ProteusModel::step(float x) noexcept
{
    x = std::isfinite(x) ? x : 0.0f;
    float y;
    if (withKnob != nullptr)
    {
        knobs.smooth();
        const float input[2] = {x, knobs.current[0]};
        y = withKnob->step(input);
    }
    else
        y = mono->step(&x);
    return skip ? y + x : y;
}

float ProteusModel::probeStep() noexcept
{
    const float input[2] = {0.0f, knobs.current[0]};
    return probe->step(input);
}

void ProteusModel::clearNetwork() noexcept
{
    if (mono != nullptr)
        mono->reset();
    if (withKnob != nullptr)
        withKnob->reset();
}

void ProteusModel::reset(double hostRate, int maxBlockSize)
{
    const std::int32_t generation = beginReset(hostRate, maxBlockSize, kRate);
    clearNetwork();
    // The model always runs at 44.1 kHz, so its knob glides by that rate whatever the host's.
    knobs.prepare(kRate);
    knobs.coefficient = kGlideCoefficient;
    settle(kWarmupLimit);

    if (probe == nullptr)
        return;
    probe->reset();
    startTracking(generation, kProbeWarmup, kProbeLimit, kGlideCoefficient);
}

bool ProteusModel::renderNative(const float* in, float* out, int numSamples)
{
    clearNetwork();
    for (int k = 0; k < knobs.count; ++k)
        knobs.current[static_cast<std::size_t>(k)] = knobs.target[static_cast<std::size_t>(k)].load();
    for (int i = 0; i < numSamples; ++i)
        out[i] = step(in[i]);
    clearNetwork();
    return true;
}

namespace detail
{

bool tensorShape(const json& tensor, int rows, int cols)
{
    if (!tensor.is_array() || rows < 0 || tensor.size() != static_cast<std::size_t>(rows))
        return false;
    for (const auto& element : tensor)
    {
        if (cols == 0)
        {
            if (!element.is_number())
                return false;
            continue;
        }
        if (!element.is_array() || element.size() != static_cast<std::size_t>(cols))
            return false;
        for (const auto& value : element)
            if (!value.is_number())
                return false;
    }
    return true;
}

LoadResult loadProteusFile(const std::filesystem::path& path, const std::string& fileName)
{
    return loadProteusRead(readModelJson(path), fileName);
}

LoadResult loadProteusRead(const JsonRead& read, const std::string& fileName)
{
    if (read.status == JsonReadStatus::cannotOpen)
        return refusal(LoadResult::kCannotOpen, proteusSentence::kCannotOpen, read.detail);
    try
    {
        const json& document = modelObject(read);
        const json& data = requiredObject(document, "model_data");
        const json& stateDict = requiredObject(document, "state_dict");
        const std::string unit = textOr(data, "unit_type");
        const long long inputs = wholeNumber(data, "input_size", 0);
        const long long hidden = wholeNumber(data, "hidden_size", 0);
        const long long layers = wholeNumber(data, "num_layers", 0);
        const long long outputs = wholeNumber(data, "output_size", 1);
        const long long skip = wholeNumber(data, "skip", 1);

        if (hidden != kHidden || layers != 1 || unit != "LSTM" || outputs != 1)
            return refusal(LoadResult::kUnsupported, proteusSentence::kKind,
                           "unit " + unit + ", hidden " + std::to_string(hidden) + ", layers " +
                               std::to_string(layers) + ", out " + std::to_string(outputs));
        if (inputs == 3)
            return refusal(LoadResult::kUnsupported, proteusSentence::kTwoKnobs, "input_size 3");
        if (inputs != 1 && inputs != 2)
            return refusal(LoadResult::kUnsupported, proteusSentence::kKind, "input_size " + std::to_string(inputs));
        if (skip != 0 && skip != 1)
            return refusal(LoadResult::kUnsupported, proteusSentence::kKind, "skip " + std::to_string(skip));
        const int n = static_cast<int>(inputs);
        if (!tensorsFit(stateDict, n))
            return refusal(LoadResult::kDamaged, proteusSentence::kDamaged,
                           "state_dict tensors missing or the wrong shape");

        auto network = neural::keras::buildTorchLstmNetwork(stateDict, n, kHidden);
        ModelInfo info;
        info.name = fileName;
        info.format = "Proteus";
        if (n == 2)
        {
            KnobSpec spec;
            spec.min = 0.0f;
            spec.max = kKnobTop;
            spec.defaultValue = kKnobDefault;
            spec.label = knobHintFromTitle(fileName);
            info.knobs.push_back(spec);
        }
        auto model = std::make_unique<ProteusModel>(std::move(network), std::move(info), skip == 1);
        if (n == 2)
            model->setSilenceProbe(neural::keras::buildTorchLstmNetwork(stateDict, n, kHidden));
        return built(std::move(model));
    }
    catch (const std::exception& e)
    {
        return refusal(LoadResult::kDamaged, proteusSentence::kDamaged, e.what());
    }
}

} // namespace detail
} // namespace vantrel
