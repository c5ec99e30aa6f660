#include "amp/engine/readers/AidaModel.h"

#include "amp/engine/knobs/Knobs.h"
#include "amp/engine/readers/ReaderSupport.h"
#include "dsp/Engine.h"

#include "neural/keras/ModelError.h"
#include "neural/keras/Network.h"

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

/** Without a stated trained rate the model warms up (and times its probe) as if at 48 kHz. */
constexpr double kAssumedRate = 48000.0;
/** The knobs and the offset follower glide with this time constant. */
constexpr double kGlideSeconds = 0.2;
/** The probe warms up this long after each knob change... */
constexpr double kProbeWarmupSeconds = 0.05;
/** ...and then runs at most this long. */
constexpr int kProbeLimitSeconds = 5;
/** AIDA-X knobs run from 0 to 10; the network sees value / 10. */
constexpr float kKnobTop = 10.0f;


/** The network's input count from "in_shape": its last element when a JSON integer, else 1. */
long long inputCountOf(const json& document)
{
    const auto shape = document.find("in_shape");
    if (shape == document.end() || !shape->is_array() || shape->empty())
        return 1;
    const json& last = shape->back();
    if (last.is_number_unsigned())
        return static_cast<long long>(std::min<std::uint64_t>(last.get<std::uint64_t>(), 1u << 30));
    if (last.is_number_integer())
        return last.get<long long>();
    return 1;
}

/** A gain in dB from `key` as a linear factor (1 when absent); a gain beyond what a float holds is refused. */
float gainOf(const json& document, const char* key)
{
    const auto it = document.find(key);
    if (it == document.end() || !it->is_number())
        return 1.0f;
    const double db = it->get<double>();
    const auto linear = static_cast<float>(std::pow(10.0, db / 20.0));
    if (!std::isfinite(linear))
        throw std::runtime_error(std::string("\"") + key + "\" of " + detail::plainNumber(db) + " dB is out of range");
    return linear;
}

} // namespace

AidaModel::AidaModel(std::unique_ptr<neural::keras::Network> net, ModelInfo info, int inputCount, bool addInput,
                     float inGain, float outGain)
    : NativeRateModel(std::move(info)), network(std::move(net)), inputs(std::clamp(inputCount, 1, kMaxInputs)),
      skip(addInput), inputGain(inGain), outputGain(outGain)
{
    if (network == nullptr)
        throw std::invalid_argument("an AIDA-X model needs a network");
}

AidaModel::~AidaModel() = default;

void AidaModel::setProbe(std::unique_ptr<neural::keras::Network> probeNetwork)
{
    if (knobs.count > 0)
        probe = std::move(probeNetwork);
    else
        probe.reset();
}

float AidaModel::step(float x) noexcept
{
    knobs.smooth();
    x = std::isfinite(x) ? x * inputGain : 0.0f;
    const float input[kMaxInputs] = {x, knobs.current[0], knobs.current[1]};
    const float y = network->forward(input);
    return (skip ? y + x : y) * outputGain;
}

float AidaModel::probeStep() noexcept
{
    // The audio input stays 0; the knobs follow their smoothed values.
    for (int k = 0; k < knobs.count && k + 1 < kMaxInputs; ++k)
        probeInput[static_cast<std::size_t>(k + 1)] = knobs.current[static_cast<std::size_t>(k)];
    return probe->forward(probeInput.data());
}

void AidaModel::reset(double hostRate, int maxBlockSize)
{
    const double trained = modelInfo.trainedSampleRate;
    const std::int32_t generation = beginReset(hostRate, maxBlockSize, trained);

    network->reset();
    const double modelRate = modelInfo.resampled ? trained : hostRate;
    knobs.prepare(modelRate);
    settle(trained > 0.0 ? static_cast<int>(trained) : static_cast<int>(kAssumedRate));

    if (probe == nullptr)
        return;
    const double r = trained > 0.0 ? trained : kAssumedRate;
    const double followRate = tolvane::dsp::usableRate(modelRate);
    probe->reset();
    probeInput.fill(0.0f);
    startTracking(generation, std::max(1, static_cast<int>(kProbeWarmupSeconds * r)),
                  std::max(256, kProbeLimitSeconds * static_cast<int>(r)),
                  static_cast<float>(1.0 - std::exp(-1.0 / (kGlideSeconds * followRate))));
}

bool AidaModel::renderNative(const float* in, float* out, int numSamples)
{
    network->reset();
    for (int i = 0; i < numSamples; ++i)
        out[i] = step(in[i]);
    network->reset();
    return true;
}

namespace detail
{

LoadResult loadAidaFile(const std::filesystem::path& path, const AidaMeta& meta)
{
    return loadAidaRead(readModelJson(path), meta);
}

LoadResult loadAidaRead(const JsonRead& read, const AidaMeta& meta)
{
    if (read.status == JsonReadStatus::cannotOpen)
        return refusal(LoadResult::kCannotOpen, aidaSentence::kCannotOpen, read.detail);
    try
    {
        const json& document = modelObject(read);

        const long long inputs = inputCountOf(document);
        if (inputs < 1 || inputs > AidaModel::kMaxInputs)
            return refusal(LoadResult::kUnsupported, aidaSentence::kTooManyInputs,
                           "in_shape asks for " + std::to_string(inputs) + " inputs");

        bool skip = false;
        if (const auto s = document.find("in_skip"); s != document.end() && s->is_number())
        {
            const double value = std::trunc(s->get<double>());
            if (value != 0.0 && value != 1.0)
                return refusal(LoadResult::kUnsupported, aidaSentence::kTrainedOtherwise,
                               "in_skip " + plainNumber(value));
            skip = value == 1.0;
        }
        const float inputGain = gainOf(document, "in_gain");
        const float outputGain = gainOf(document, "out_gain");

        const double trained = tolvane::dsp::isUsableRate(meta.sampleRate) ? meta.sampleRate : -1.0;
        if (trained > 0.0 && trained < kLowestTrainedRate)
        {
            LoadResult result = refusal(LoadResult::kUnsupported, "", trainedRateDetail(trained));
            result.message = belowLowestRateSentence("That model was trained", trained);
            return result;
        }
        if (trained > kHighestTrainedRate)
            return refusal(LoadResult::kUnsupported, aidaSentence::kTrainedOtherwise, trainedRateDetail(trained));

        std::unique_ptr<neural::keras::Network> network;
        try
        {
            network = neural::keras::parseKerasNetwork(document);
        }
        catch (const neural::keras::UnsupportedLayerError& e)
        {
            return refusal(LoadResult::kUnsupported, aidaSentence::kUnknownLayer, e.what());
        }
        if (network == nullptr)
            return refusal(LoadResult::kUnsupported, aidaSentence::kUnknownLayer, "no network was built");
        const int n = static_cast<int>(inputs);
        if (const std::string problem = network->chainProblem(n); !problem.empty())
            return refusal(LoadResult::kUnsupported, aidaSentence::kNotBuilt, problem);

        ModelInfo info;
        info.name = meta.fileName;
        info.embeddedName = meta.embeddedName;
        info.format = "AIDA-X";
        info.trainedSampleRate = trained;
        for (int k = 1; k < n; ++k)
        {
            KnobSpec spec;
            spec.min = 0.0f;
            spec.max = kKnobTop;
            spec.defaultValue = 0.0f;
            info.knobs.push_back(spec);
        }
        if (info.knobs.size() == 1)
            info.knobs.front().label = knobHintFromTitle(meta.fileName);

        std::unique_ptr<neural::keras::Network> probe;
        if (n >= 2)
        {
            probe = neural::keras::parseKerasNetwork(document);
            if (probe == nullptr || probe->inputSize() != n)
                return refusal(LoadResult::kUnsupported, aidaSentence::kNotBuilt, "the probe network did not build");
        }

        auto model = std::make_unique<AidaModel>(std::move(network), std::move(info), n, skip, inputGain, outputGain);
        if (probe != nullptr)
            model->setProbe(std::move(probe));
        return built(std::move(model));
    }
    catch (const std::exception& e)
    {
        return refusal(LoadResult::kUnsupported, aidaSentence::kNotBuilt, e.what());
    }
}

} // namespace detail
} // namespace vantrel
