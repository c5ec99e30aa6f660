#include "amp/engine/readers/NamReader.h"

#include "amp/engine/knobs/Knobs.h"
#include "amp/engine/readers/ReaderSupport.h"
#include "amp/engine/runner/VantrelNam.h"

#include "neural/nam/Activation.h"
#include "neural/nam/Dsp.h"
#include "neural/nam/ModelBuilder.h"
#include "neural/nam/Slimmable.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vantrel::detail
{
namespace
{
using nlohmann::json;

/** The file cannot be read as a neural amp model file at all: missing, unreadable, not JSON, not an object, or
    without one of the four keys every such file has. */
class NamFileInvalid : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

std::string asciiLower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

/** A short printable form of a value for detail texts. */
std::string shortText(const json& value)
{
    if (value.is_string())
        return value.get<std::string>();
    std::string text = value.dump();
    if (text.size() > 40)
        text = text.substr(0, 40) + "...";
    return text;
}

/** Checks a read file: present and readable, one JSON object holding "version", "architecture", "config" and
    "weights". Files beyond the reader's size and nesting bounds are refused as shapes. */
const json& validateNamFile(const JsonRead& read)
{
    switch (read.status)
    {
    case JsonReadStatus::ok:
        break;
    case JsonReadStatus::tooLarge:
    case JsonReadStatus::tooDeep:
        throw NamShapeRefused(namSentence::kShape, read.detail);
    case JsonReadStatus::cannotOpen:
        throw NamFileInvalid("the file cannot be read: " + read.detail);
    case JsonReadStatus::notJson:
        throw NamFileInvalid(read.detail);
    }
    if (!read.value.is_object())
        throw NamFileInvalid("the file's root is not a JSON object");
    for (const char* key : {"version", "architecture", "config", "weights"})
        if (!read.value.contains(key))
            throw NamFileInvalid(std::string("the file has no \"") + key + "\"");
    return read.value;
}

const json& requiredKey(const json& model, const char* key)
{
    const auto it = model.find(key);
    if (it == model.end())
        throw std::runtime_error(std::string("the model has no \"") + key + "\"");
    return *it;
}

std::string requiredText(const json& model, const char* key)
{
    const json& value = requiredKey(model, key);
    if (!value.is_string())
        throw std::runtime_error(std::string("\"") + key + "\" is not text");
    return value.get<std::string>();
}

/** "weights" must be an array of numbers (the engine converts them to floats and checks their count). */
void requireWeights(const json& model)
{
    const json& weights = requiredKey(model, "weights");
    if (!weights.is_array())
        throw std::runtime_error("\"weights\" is not an array");
    for (const auto& w : weights)
        if (!w.is_number())
            throw std::runtime_error("\"weights\" holds something that is not a number");
}

/** The trained rate a model object states: -1 when it states none. A stated rate outside the range the
    resampler runs is refused: the runner would size its buffers by it. */
double trainedRateOf(const json& model)
{
    const auto it = model.find("sample_rate");
    if (it == model.end() || it->is_null())
        return -1.0;
    if (!it->is_number())
        throw std::runtime_error("\"sample_rate\" is not a number");
    const double rate = it->get<double>();
    if (!(rate > 0.0))
        return -1.0;
    if (rate < kLowestTrainedRate)
        throw NamShapeRefused(belowLowestRateSentence("That capture was trained", rate), trainedRateDetail(rate));
    if (rate > kHighestTrainedRate)
        throw NamShapeRefused(namSentence::kShape, trainedRateDetail(rate));
    return rate;
}

/** A non-negative count read from a JSON number; anything else counts 0 (the engine refuses it later). */
double countOf(const json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_number() ? std::max(0.0, it->get<double>()) : 0.0;
}

/** Delay-line samples one WaveNet layer array asks for. */
double layerArrayDelay(const json& array)
{
    if (!array.is_object())
        return 0.0;
    const auto dilations = array.find("dilations");
    if (dilations == array.end() || !dilations->is_array())
        return 0.0;
    const double channels = countOf(array, "channels");
    const auto kernels = array.find("kernel_sizes");
    const bool perLayer = kernels != array.end() && kernels->is_array() && kernels->size() == dilations->size();
    const double kernel = countOf(array, "kernel_size");
    double total = 0.0;
    for (std::size_t l = 0; l < dilations->size(); ++l)
    {
        const json& d = (*dilations)[l];
        const double dilation = d.is_number() ? std::max(0.0, d.get<double>()) : 0.0;
        const json* k = perLayer ? &(*kernels)[l] : nullptr;
        const double size = k != nullptr ? (k->is_number() ? std::max(0.0, k->get<double>()) : 0.0) : kernel;
        total += channels * (dilation * std::max(0.0, size - 1.0) + static_cast<double>(namBounds::kLineOverhead));
    }
    return total;
}

/** The architecture and configuration of a model object; null `config` when either is missing or mistyped. */
struct ModelParts
{
    std::string architecture;
    const json* config = nullptr;
};

ModelParts partsOf(const json& model)
{
    ModelParts parts;
    if (!model.is_object())
        return parts;
    const auto arch = model.find("architecture");
    const auto config = model.find("config");
    if (arch != model.end() && arch->is_string() && config != model.end() && config->is_object())
    {
        parts.architecture = arch->get<std::string>();
        parts.config = &*config;
    }
    return parts;
}

/** Delay-line samples every convolutional network in a model object asks for, containers and condition
    networks included. */
double modelDelay(const json& model)
{
    const auto [architecture, config] = partsOf(model);
    if (config == nullptr)
        return 0.0;
    double total = 0.0;
    if (architecture == "WaveNet" || architecture == "ConcatWaveNet")
    {
        if (const auto layers = config->find("layers"); layers != config->end() && layers->is_array())
            for (const auto& array : *layers)
                total += layerArrayDelay(array);
        if (const auto condition = config->find("condition_dsp"); condition != config->end())
            total += modelDelay(*condition);
    }
    else if (architecture == "ConvNet")
    {
        const double channels = countOf(*config, "channels");
        if (const auto dilations = config->find("dilations"); dilations != config->end() && dilations->is_array())
            for (const auto& d : *dilations)
                total += channels * ((d.is_number() ? std::max(0.0, d.get<double>()) : 0.0) +
                                     static_cast<double>(namBounds::kLineOverhead));
    }
    else if (architecture == "SlimmableContainer")
    {
        if (const auto subs = config->find("submodels"); subs != config->end() && subs->is_array())
            for (const auto& s : *subs)
                if (s.is_object() && s.contains("model"))
                    total += modelDelay(s.at("model"));
    }
    return total;
}

/** Networks a model object builds: every container submodel and condition network counts. */
double networkCount(const json& model)
{
    if (!model.is_object())
        return 0.0;
    const auto [architecture, config] = partsOf(model);
    if (config == nullptr)
        return 1.0;
    double count = 1.0;
    if (architecture == "SlimmableContainer")
    {
        count = 0.0;
        if (const auto subs = config->find("submodels"); subs != config->end() && subs->is_array())
            for (const auto& s : *subs)
                if (s.is_object() && s.contains("model"))
                    count += networkCount(s.at("model"));
    }
    else if (const auto condition = config->find("condition_dsp"); condition != config->end() && !condition->is_null())
        count += networkCount(*condition);
    return count;
}

/** Refuses a file whose networks together would take more than the bounds allow. `copies` counts networks that
    are built more than once (a knob capture builds its network twice). */
void checkFileBudget(const json& model, double copies)
{
    const double networks = networkCount(model) * copies;
    if (networks > static_cast<double>(namBounds::kMaxNetworks))
        throw NamShapeRefused(namSentence::kShape, "the file builds " + plainNumber(networks) +
                                                       " networks; this player builds at most " +
                                                       std::to_string(namBounds::kMaxNetworks));
    const double delay = modelDelay(model) * copies;
    if (delay > static_cast<double>(namBounds::kMaxDelaySamples))
        throw NamShapeRefused(namSentence::kShape, "the file's delay lines would hold " + plainNumber(delay) +
                                                       " samples; this player allows " +
                                                       std::to_string(namBounds::kMaxDelaySamples));
}

/** A whole number from an LSTM configuration; `fallback` when absent and not required. */
long long lstmSize(const json& config, const char* key, bool required, long long fallback)
{
    const auto it = config.find(key);
    if (it == config.end() || it->is_null())
    {
        if (required)
            throw std::runtime_error(std::string("LSTM config has no \"") + key + "\"");
        return fallback;
    }
    if (it->is_number_unsigned())
        return static_cast<long long>(
            std::min<std::uint64_t>(it->get<std::uint64_t>(), std::numeric_limits<long long>::max()));
    if (it->is_number_integer())
        return it->get<long long>();
    throw std::runtime_error(std::string("LSTM config \"") + key + "\" is not a whole number");
}

/** An LSTM's weight count follows from its configuration; a file whose count differs is damaged. Checked here
    so the sentence is the same whatever the engine would have said. */
void checkLstmWeights(const json& config, std::size_t weightCount)
{
    if (!config.is_object())
        throw std::runtime_error("LSTM config is not an object");
    const long long layers = lstmSize(config, "num_layers", true, 0);
    const long long inputs = lstmSize(config, "input_size", true, 0);
    const long long hidden = lstmSize(config, "hidden_size", true, 0);
    const long long outputs = lstmSize(config, "out_channels", false, 1);
    if (layers < 1 || inputs < 1 || hidden < 1 || outputs < 1 || hidden > namBounds::kMaxLstmHidden ||
        layers > namBounds::kMaxLstmLayers)
        throw std::runtime_error("Weight mismatch: LSTM config out of range");

    // Per layer: the gate matrix over input and hidden state, the gate bias, the initial hidden and cell
    // states; then the output head with its bias. Wide arithmetic: input_size and out_channels are unbounded.
    using Wide = unsigned __int128;
    const Wide h = static_cast<Wide>(hidden);
    const Wide expected = h * (4 * h + 4 * static_cast<Wide>(inputs) + 6) +
                          static_cast<Wide>(layers - 1) * h * (8 * h + 6) +
                          static_cast<Wide>(outputs) * (h + 1);
    if (expected > std::numeric_limits<std::uint64_t>::max())
        throw std::runtime_error("Weight mismatch: LSTM config out of range");
    if (expected != static_cast<Wide>(weightCount))
        throw std::runtime_error("Weight mismatch: LSTM expects " + std::to_string(static_cast<std::uint64_t>(expected)) +
                                 " weights, file has " + std::to_string(weightCount));
}

/** The optional loudness and levels of a container's "metadata", handed to its network. */
void applyContainerMetadata(const json& model, neural::nam::Dsp& network)
{
    const auto metadata = model.find("metadata");
    if (metadata == model.end() || !metadata->is_object())
        return;
    const auto number = [&](const char* key, auto&& set)
    {
        const auto it = metadata->find(key);
        if (it == metadata->end() || it->is_null())
            return;
        if (!it->is_number())
            throw std::runtime_error(std::string("metadata \"") + key + "\" is not a number");
        set(it->get<double>());
    };
    number("loudness", [&](double v) { network.setLoudness(v); });
    number("input_level_dbu", [&](double v) { network.setInputLevel(v); });
    number("output_level_dbu", [&](double v) { network.setOutputLevel(v); });
}

std::unique_ptr<neural::nam::Dsp> buildContainer(const json& model, const std::string& version, int depth,
                                                 double trainedRate)
{
    if (!neural::nam::isSupportedVersion(version))
        throw std::runtime_error("SlimmableContainer version " + version + " is not supported");
    const json& config = model.at("config");
    const auto subs = config.is_object() ? config.find("submodels") : config.end();
    if (!config.is_object() || subs == config.end() || !subs->is_array() || subs->empty())
        throw std::runtime_error("SlimmableContainer: 'submodels' must be a non-empty array");
    if (subs->size() > namBounds::kMaxSubmodels)
        throw NamShapeRefused(namSentence::kShape, "a SlimmableContainer of " + std::to_string(subs->size()) +
                                                       " submodels; this player plays at most " +
                                                       std::to_string(namBounds::kMaxSubmodels));

    std::vector<std::pair<double, std::unique_ptr<neural::nam::Dsp>>> submodels;
    for (const auto& element : *subs)
    {
        if (!element.is_object())
            throw std::runtime_error("SlimmableContainer: a submodel is not an object");
        const auto maxValue = element.find("max_value");
        if (maxValue == element.end() || !maxValue->is_number())
            throw std::runtime_error("SlimmableContainer: a submodel has no number \"max_value\"");
        const auto submodel = element.find("model");
        if (submodel == element.end())
            throw std::runtime_error("SlimmableContainer: a submodel has no \"model\"");
        submodels.emplace_back(maxValue->get<double>(), buildMeasuredNam(*submodel, depth + 1, true));
    }
    auto container = std::make_unique<neural::nam::SlimmableContainer>(std::move(submodels));
    container->setExpectedSampleRate(trainedRate);
    applyContainerMetadata(model, *container);
    return container;
}

/** "major.minor.patch" with non-negative whole numbers; throws for anything else. */
struct Version
{
    int major = 0, minor = 0, patch = 0;
};

Version parseVersion(const std::string& text)
{
    Version v;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%d.%d.%d%c", &v.major, &v.minor, &v.patch, &tail) != 3 || v.major < 0 ||
        v.minor < 0 || v.patch < 0 || text.find_first_of(" \t\n+") != std::string::npos)
        throw std::runtime_error("unreadable version " + text);
    return v;
}

/** The knob specs of a knob capture's "params", in file order. */
std::vector<KnobSpec> knobSpecsOf(const json& config)
{
    const auto params = config.is_object() ? config.find("params") : config.end();
    if (!config.is_object() || params == config.end() || !params->is_array() || params->empty())
        throw std::runtime_error("ConcatWaveNet config missing 'params'");

    std::vector<KnobSpec> specs;
    std::unordered_set<std::string> names;
    for (const auto& param : *params)
    {
        if (!param.is_object() || !param.contains("name") || !param.contains("min") || !param.contains("max") ||
            !param.contains("default"))
            throw std::runtime_error("ConcatWaveNet param without name/min/max/default");
        std::string type = "continuous";
        if (const auto t = param.find("type"); t != param.end())
        {
            if (!t->is_string())
                throw std::runtime_error("ConcatWaveNet param type is not text");
            type = t->get<std::string>();
        }
        if (type != "continuous")
            throw NamShapeRefused(namSentence::kKnobKind,
                                  "a '" + type + "' parameter (only continuous knobs are played)");

        const json& name = param.at("name");
        if (!name.is_string())
            throw std::runtime_error("ConcatWaveNet param name is not text");
        for (const char* key : {"min", "max", "default"})
            if (!param.at(key).is_number())
                throw std::runtime_error(std::string("ConcatWaveNet param ") + key + " is not a number");
        KnobSpec spec;
        spec.key = name.get<std::string>();
        spec.min = static_cast<float>(param.at("min").get<double>());
        spec.max = static_cast<float>(param.at("max").get<double>());
        spec.defaultValue = static_cast<float>(param.at("default").get<double>());

        if (spec.key.empty() || !names.insert(spec.key).second)
            throw std::runtime_error("ConcatWaveNet param name empty or repeated");
        if (!std::isfinite(spec.min) || !std::isfinite(spec.max) || !std::isfinite(spec.defaultValue) ||
            !(spec.max > spec.min) || spec.defaultValue < spec.min || spec.defaultValue > spec.max)
            throw std::runtime_error("ConcatWaveNet param '" + spec.key + "' range invalid");
        specs.push_back(std::move(spec));
    }
    return specs;
}

/** Refuses knob-capture layer arrays this player cannot feed: packed or slimmable ones. */
void refuseUnplayedArray(const json& array)
{
    if (const auto p = array.find("packing"); p != array.end() && !p->is_null())
        throw NamShapeRefused(namSentence::kKnobKind, "packed layer arrays");
    if (const auto s = array.find("slimmable"); s != array.end() && !s->is_null())
        throw NamShapeRefused(namSentence::kKnobKind, "a slimmable inner WaveNet");
}

/** The sizes in `array` that must name the network's K inputs (when present) are set to K. */
void requireSize(json& array, const char* key, int inputs, const char* problem)
{
    if (const auto it = array.find(key); it != array.end() && *it != json(inputs))
        throw std::runtime_error(problem);
    array[key] = inputs;
}

/** The knob capture's configuration as a plain WaveNet over K = 1 + knobs input channels. */
json innerWaveNetConfig(const json& config, int inputs)
{
    json inner = config;
    inner.erase("params");
    inner["in_channels"] = inputs;
    const auto layers = inner.find("layers");
    if (layers == inner.end() || !layers->is_array() || layers->empty())
        throw std::runtime_error("ConcatWaveNet config must define at least one layer array");
    bool first = true;
    for (auto& array : *layers)
    {
        if (array.is_object())
        {
            refuseUnplayedArray(array);
            if (first)
                requireSize(array, "input_size", inputs, "ConcatWaveNet first layer input_size must equal 1 + knobs");
            requireSize(array, "condition_size", inputs, "ConcatWaveNet condition_size must equal 1 + knobs");
        }
        first = false;
    }
    if (jsonHasContainer(inner))
        throw NamShapeRefused(namSentence::kShape, "a SlimmableContainer inside ConcatWaveNet");
    return inner;
}

std::string metadataText(const json& metadata, const char* key)
{
    const auto it = metadata.find(key);
    if (it == metadata.end() || !it->is_string())
        return {};
    const std::string& text = it->get_ref<const std::string&>();
    const std::string lower = asciiLower(text);
    if (lower == "t3k-null" || lower == "null" || lower == "none")
        return {};
    return text;
}

} // namespace

NamShapeRefused::NamShapeRefused(std::string sentence, const std::string& detail)
    : std::runtime_error(detail), playerSentence(std::move(sentence))
{
}

void ensureNamFastTanh() noexcept
{
    static std::once_flag once;
    std::call_once(once, [] { neural::nam::enableFastTanh(); });
}

bool jsonHasContainer(const json& value)
{
    if (value.is_object())
    {
        const auto arch = value.find("architecture");
        if (arch != value.end() && arch->is_string() && arch->get_ref<const std::string&>() == "SlimmableContainer")
            return true;
    }
    if (value.is_object() || value.is_array())
        for (const auto& element : value)
            if (jsonHasContainer(element))
                return true;
    return false;
}

std::unique_ptr<neural::nam::Dsp> buildMeasuredNam(const json& model, int depth, bool isSubmodel)
{
    if (depth > namBounds::kMaxDepth)
        throw NamShapeRefused(namSentence::kShape, "containers nested more than 4 deep");
    if (!model.is_object())
        throw std::runtime_error("the model is not a JSON object");

    const std::string version = requiredText(model, "version");
    const std::string architecture = requiredText(model, "architecture");
    const json& config = requiredKey(model, "config");
    requireWeights(model);
    const double trainedRate = trainedRateOf(model);
    if (depth == 0)
        checkFileBudget(model, 1.0);

    if (architecture == "SlimmableContainer")
        return buildContainer(model, version, depth, trainedRate);

    if (jsonHasContainer(config))
        throw NamShapeRefused(namSentence::kShape,
                              "a SlimmableContainer inside " + architecture + " (NAM builds it out of reach)");
    if (architecture == "LSTM")
        checkLstmWeights(config, model.at("weights").size());

    std::unique_ptr<neural::nam::Dsp> network = neural::nam::buildModel(model);
    if (network == nullptr)
    {
        if (depth > 0)
            throw std::runtime_error("a container submodel could not be built");
        return nullptr;
    }
    if (network->numInputChannels() != 1)
        throw NamShapeRefused(namSentence::kTooManyInputs,
                              architecture + " takes " + std::to_string(network->numInputChannels()) + " inputs");
    if (isSubmodel && network->numOutputChannels() != 1)
        throw NamShapeRefused(namSentence::kShape, "a container submodel (" + architecture + ") gives " +
                                                       std::to_string(network->numOutputChannels()) +
                                                       " outputs; the container claims 1");
    return network;
}

ModelInfo namInfoFrom(const json& file, const std::filesystem::path& path, const neural::nam::Dsp& network)
{
    ModelInfo info;
    info.name = path.filename().string();
    info.format = "NAM";
    if (const auto metadata = file.find("metadata"); metadata != file.end() && metadata->is_object())
    {
        info.embeddedName = metadataText(*metadata, "name");
        info.gearMake = metadataText(*metadata, "gear_make");
        info.gearModel = metadataText(*metadata, "gear_model");
        info.gearType = metadataText(*metadata, "gear_type");
        info.toneType = metadataText(*metadata, "tone_type");
    }
    const double rate = network.expectedSampleRate();
    info.trainedSampleRate = rate > 0.0 ? rate : -1.0;
    // A figure no audio can have is damaged: the model counts as carrying none and gets measured.
    info.hasLoudness = network.hasLoudness() && isPlausibleLoudness(network.loudness());
    info.loudnessDb = info.hasLoudness ? network.loudness() : 0.0;
    info.loudnessMeasured = false;
    info.outputChannels = 1;
    return info;
}

LoadResult loadConcatNam(const json& file, const std::filesystem::path& path)
{
    const auto versionValue = file.find("version");
    const std::string versionText = versionValue != file.end() ? shortText(*versionValue) : std::string();
    Version version;
    try
    {
        if (versionValue == file.end() || !versionValue->is_string())
            throw std::runtime_error("the version is not text");
        version = parseVersion(versionText);
    }
    catch (const std::exception&)
    {
        return refusal(LoadResult::kDamaged, namSentence::kNotComplete, "version " + versionText);
    }
    if (version.major != 1 || version.minor > 0)
        return refusal(LoadResult::kUnsupported, namSentence::kKnobFormatNewer, "ConcatWaveNet version " + versionText);

    const json& config = file.at("config");
    std::vector<KnobSpec> specs = knobSpecsOf(config);
    if (specs.size() > static_cast<std::size_t>(KnobBank::kMaxKnobs))
        throw NamShapeRefused(namSentence::kTooManyKnobs, std::to_string(specs.size()) + " knobs");
    const std::size_t unplaced = layoutKnobs(specs).extra.size();
    if (unplaced >= 4)
        throw NamShapeRefused(namSentence::kTooManyKnobs,
                              std::to_string(unplaced) + " knobs without a named place on the panel");
    if (config.contains("condition_dsp"))
        throw NamShapeRefused(namSentence::kKnobKind, "ConcatWaveNet with a condition_dsp");

    const int inputs = static_cast<int>(specs.size()) + 1;
    json inner = json::object();
    inner["version"] = "0.7.0";
    inner["architecture"] = "WaveNet";
    inner["config"] = innerWaveNetConfig(config, inputs);
    inner["metadata"] = file.contains("metadata") ? file.at("metadata") : json();
    if (file.contains("sample_rate"))
        inner["sample_rate"] = file.at("sample_rate");
    inner["weights"] = file.at("weights");
    requireWeights(inner);
    trainedRateOf(inner);
    checkFileBudget(inner, 2.0); // the silence probe is a second copy

    std::unique_ptr<neural::nam::Dsp> first = neural::nam::buildModel(inner);
    if (first == nullptr)
        return refusal(LoadResult::kDamaged, namSentence::kNotBuilt, "the inner WaveNet was not built");
    if (first->numInputChannels() != inputs || first->numOutputChannels() < 1)
        throw NamShapeRefused(namSentence::kShape, "the inner WaveNet takes " +
                                                       std::to_string(first->numInputChannels()) +
                                                       " inputs, expected " + std::to_string(inputs));
    std::unique_ptr<neural::nam::Dsp> second = neural::nam::buildModel(inner);
    if (second == nullptr || second->numInputChannels() != inputs)
        return refusal(LoadResult::kDamaged, namSentence::kNotBuilt, "the silence probe network was not built");

    ModelInfo info = namInfoFrom(file, path, *first);
    info.format = "Parametric NAM";
    info.knobs = std::move(specs);
    auto model = std::make_unique<VantrelNam>(std::move(first), std::move(info), 1.0f);
    model->setProbe(std::move(second));
    return built(std::move(model));
}

LoadResult loadNam(const std::filesystem::path& path)
{
    ensureNamFastTanh();
    return loadNamRead(readModelJson(path), path);
}

LoadResult loadNamRead(const JsonRead& read, const std::filesystem::path& path)
{
    ensureNamFastTanh();
    try
    {
        const json& file = validateNamFile(read);
        if (const auto& arch = file.at("architecture"); arch.is_string())
        {
            const std::string& architecture = arch.get_ref<const std::string&>();
            if (architecture == "ConcatWaveNet")
                return loadConcatNam(file, path);
            if (architecture == "ConcatLSTM" || architecture == "HyperA2" || architecture == "HyperWaveNet")
                return refusal(LoadResult::kUnsupported, namSentence::kKnobKind, architecture);
        }

        std::unique_ptr<neural::nam::Dsp> network = buildMeasuredNam(file, 0, false);
        if (network == nullptr)
            return refusal(LoadResult::kDamaged, namSentence::kNotBuilt, "the engine built no network");
        ModelInfo info = namInfoFrom(file, path, *network);
        return built(std::make_unique<VantrelNam>(std::move(network), std::move(info), 1.0f));
    }
    catch (const NamFileInvalid& e)
    {
        return refusal(LoadResult::kDamaged, namSentence::kNotComplete, e.what());
    }
    catch (const NamShapeRefused& e)
    {
        LoadResult result = refusal(LoadResult::kUnsupported, "", e.what());
        result.message = e.sentence();
        return result;
    }
    catch (const std::exception& e)
    {
        const std::string detail = e.what();
        const bool weightsDoNotFit = detail.find("Weight mismatch") != std::string::npos ||
                                     detail.find("weight stream") != std::string::npos ||
                                     detail.find("touch all the weights") != std::string::npos;
        if (weightsDoNotFit)
            return refusal(LoadResult::kDamaged, namSentence::kDamaged, detail);
        return refusal(LoadResult::kUnsupported, namSentence::kCannotRun, detail);
    }
}

} // namespace vantrel::detail
