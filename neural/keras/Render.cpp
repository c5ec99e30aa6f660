#include "neural/keras/Render.h"

#include "neural/keras/ModelError.h"
#include "neural/keras/Network.h"

#include "framework/text/JsonText.h"
#include "framework/text/RegularFile.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace neural::keras
{
namespace
{
using nlohmann::json;

constexpr std::uintmax_t kMaxFileBytes = 64u * 1024u * 1024u;
constexpr double kProteusRate = 44100.0;
/** AIDA-X's plug-in runs this much silence through the network after every reset; the references do too. */
constexpr int kAidaWarmupSamples = 2048;
constexpr float kKnobFullScale = 10.0f;
constexpr int kMaxRenderBlock = 4096; // larger blocks are split

bool readJson(const std::filesystem::path& file, json& document, std::string& error)
{
    // Through the door: a regular file within the size bound, parsed with the nesting bounded by the parser.
    struct stat info = {};
    const auto text = tolvane::readRegularFile(file, &info, kMaxFileBytes);
    if (!text)
    {
        const bool tooLarge = S_ISREG(info.st_mode) && static_cast<std::uintmax_t>(info.st_size) > kMaxFileBytes;
        error = "The file " + file.filename().string() +
                (tooLarge ? " is too large for a model." : " could not be opened.");
        return false;
    }
    auto parsed = tolvane::parseJsonText(*text, tolvane::kModelFileNesting);
    if (!parsed.ok())
    {
        error = "The file " + file.filename().string() + " is not valid JSON.";
        return false;
    }
    document = std::move(parsed.value);
    return true;
}

KerasFileKind kindOf(const json& document)
{
    if (!document.is_object())
        return KerasFileKind::none;
    const auto layers = document.find("layers");
    if (layers != document.end() && layers->is_array())
        return KerasFileKind::aidaX;
    const auto modelData = document.find("model_data");
    const auto stateDict = document.find("state_dict");
    if (modelData != document.end() && modelData->is_object() && stateDict != document.end() && stateDict->is_object())
        return KerasFileKind::proteus;
    return KerasFileKind::none;
}

/** "metadata"."samplerate" as a positive rate, 0 when absent or unusable. */
double aidaRate(const json& document)
{
    const auto metadata = document.find("metadata");
    if (metadata == document.end() || !metadata->is_object())
        return 0.0;
    const auto rate = metadata->find("samplerate");
    if (rate == metadata->end())
        return 0.0;
    double value = 0.0;
    if (rate->is_number())
        value = rate->get<double>();
    else if (rate->is_string())
    {
        const std::string text = rate->get<std::string>();
        char* end = nullptr;
        value = std::strtod(text.c_str(), &end);
        if (text.empty() || end != text.c_str() + text.size())
            return 0.0;
    }
    return std::isfinite(value) && value > 0.0 ? value : 0.0;
}

double numberOr(const json& object, const char* key, double fallback)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_number() ? it->get<double>() : fallback;
}

/** A JSON number read as an integer (truncated), clamped to a range no file field needs to exceed. */
long long integerOf(const json& value)
{
    constexpr double kLimit = 1.0e9;
    return (long long)std::clamp(value.get<double>(), -kLimit, kLimit);
}

/** Everything a raw render needs from a file. */
struct Chain
{
    std::unique_ptr<Network> network;
    int inputs = 1;
    bool skip = false;
    float inputGain = 1.0f;
    float outputGain = 1.0f;
    double rate = 0.0; // 0: any
    int warmup = 0;
    float knobDefault = 0.0f;
};

float decibelsToGain(double db)
{
    return (float)std::pow(10.0, db / 20.0);
}

void loadAida(const json& document, Chain& chain)
{
    chain.inputs = 1;
    if (const auto shape = document.find("in_shape");
        shape != document.end() && shape->is_array() && !shape->empty() && shape->back().is_number_integer())
    {
        const auto n = shape->back().get<long long>();
        if (n < 1 || n > 3)
            throw ModelError("the model takes " + std::to_string(n) + " inputs; 1 to 3 can be fed");
        chain.inputs = (int)n;
    }
    if (const auto skip = document.find("in_skip"); skip != document.end() && skip->is_number())
    {
        const auto value = integerOf(*skip);
        if (value != 0 && value != 1)
            throw ModelError("\"in_skip\" is " + std::to_string(value) + "; only 0 and 1 are known");
        chain.skip = value == 1;
    }
    chain.inputGain = decibelsToGain(numberOr(document, "in_gain", 0.0));
    chain.outputGain = decibelsToGain(numberOr(document, "out_gain", 0.0));
    chain.rate = aidaRate(document);
    chain.warmup = kAidaWarmupSamples;
    chain.knobDefault = 0.0f;
    chain.network = parseKerasNetwork(document);
    if (const auto problem = chain.network->chainProblem(chain.inputs); !problem.empty())
        throw ModelError("the layers do not fit together (" + problem + ")");
}

void loadProteus(const json& document, Chain& chain)
{
    const json& data = document.at("model_data");
    const std::string unit = data.contains("unit_type") && data["unit_type"].is_string()
                                 ? data["unit_type"].get<std::string>()
                                 : std::string();
    const auto integer = [&data](const char* key, long long fallback)
    {
        const auto it = data.find(key);
        return it != data.end() && it->is_number() ? integerOf(*it) : fallback;
    };
    const long long inputs = integer("input_size", 0);
    const long long hidden = integer("hidden_size", 0);
    const long long layers = integer("num_layers", 0);
    const long long outputs = integer("output_size", 1);
    const long long skip = integer("skip", 1);
    if (unit != "LSTM" || layers != 1 || outputs != 1)
        throw ModelError("the network is unit " + unit + ", layers " + std::to_string(layers) + ", out " +
                         std::to_string(outputs) + "; a one-layer LSTM with one output is needed");
    if (inputs != 1 && inputs != 2)
        throw ModelError("\"input_size\" is " + std::to_string(inputs) + "; 1 or 2 can be fed");
    if (skip != 0 && skip != 1)
        throw ModelError("\"skip\" is " + std::to_string(skip) + "; only 0 and 1 are known");
    if (hidden < 1 || hidden > Limits::maxLayerSize)
        throw ModelError("\"hidden_size\" is " + std::to_string(hidden) + ", outside 1 to " +
                         std::to_string(Limits::maxLayerSize));
    chain.inputs = (int)inputs;
    chain.skip = skip == 1;
    chain.rate = kProteusRate;
    chain.warmup = 0;
    chain.knobDefault = 0.5f; // the Proteus knob starts at 5 of 10
    chain.network = buildTorchLstmNetwork(document.at("state_dict"), (int)inputs, (int)hidden);
}
} // namespace

KerasFileKind kerasFileKind(const std::filesystem::path& file)
{
    try
    {
        json document;
        std::string error;
        return readJson(file, document, error) ? kindOf(document) : KerasFileKind::none;
    }
    catch (const std::exception&)
    {
        return KerasFileKind::none;
    }
}

bool isKerasModelFile(const std::filesystem::path& file)
{
    return kerasFileKind(file) != KerasFileKind::none;
}

double kerasModelSampleRate(const std::filesystem::path& file)
{
    try
    {
        json document;
        std::string error;
        if (!readJson(file, document, error))
            return 0.0;
        switch (kindOf(document))
        {
        case KerasFileKind::aidaX:
            return aidaRate(document);
        case KerasFileKind::proteus:
            return kProteusRate;
        case KerasFileKind::none:
            return 0.0;
        }
    }
    catch (const std::exception&)
    {
    }
    return 0.0;
}

struct RawRenderer::State
{
    Chain chain;
    std::size_t frames = 0;
    std::vector<float> frameInputs, gained, outputs;
};

RawRenderer::RawRenderer() = default;
RawRenderer::~RawRenderer() = default;

bool RawRenderer::open(const std::filesystem::path& model,
                       double rate,
                       const std::vector<std::pair<int, float>>& knobs,
                       int block,
                       std::string& error,
                       KnobUnits units)
{
    state.reset();
    try
    {
        json document;
        if (!readJson(model, document, error))
            return false;
        auto fresh = std::make_unique<State>();
        Chain& chain = fresh->chain;
        const auto kind = kindOf(document);
        if (kind == KerasFileKind::aidaX)
            loadAida(document, chain);
        else if (kind == KerasFileKind::proteus)
            loadProteus(document, chain);
        else
        {
            error = "The file " + model.filename().string() + " is neither an AIDA-X nor a Proteus model.";
            return false;
        }

        if (rate > 0.0 && chain.rate > 0.0 && std::abs(rate - chain.rate) >= 1.0)
        {
            error = "The model runs at " + std::to_string((long long)std::lround(chain.rate)) +
                    " Hz but the input is at " + std::to_string((long long)std::lround(rate)) +
                    " Hz; raw renders do not resample.";
            return false;
        }

        std::vector<float> inputs((std::size_t)chain.inputs, chain.knobDefault);
        for (const auto& [index, value] : knobs)
        {
            if (index < 0 || index >= chain.inputs - 1)
            {
                error = "The model has " + std::to_string(chain.inputs - 1) + " knobs; there is no knob " +
                        std::to_string(index) + ".";
                return false;
            }
            if (!std::isfinite(value))
            {
                error = "A knob value is not a number.";
                return false;
            }
            inputs[(std::size_t)index + 1] =
                units == KnobUnits::network ? value : std::clamp(value / kKnobFullScale, 0.0f, 1.0f);
        }

        // Blocks through forwardBlock(), the way a player runs the network; the output does not depend on their size.
        const int width = chain.inputs;
        fresh->frames = (std::size_t)std::clamp(block, 1, kMaxRenderBlock);
        fresh->frameInputs.resize(fresh->frames * (std::size_t)width);
        fresh->gained.resize(fresh->frames);
        fresh->outputs.resize(fresh->frames);
        for (std::size_t i = 0; i < fresh->frames; ++i)
            std::copy(inputs.begin(), inputs.end(),
                      fresh->frameInputs.begin() + (std::ptrdiff_t)(i * (std::size_t)width));
        chain.network->reset();
        state = std::move(fresh);
        process(nullptr, nullptr, (std::size_t)std::max(state->chain.warmup, 0));
        return true;
    }
    catch (const std::exception& e)
    {
        error = "The model " + model.filename().string() + " could not be built: " + e.what() + ".";
        return false;
    }
}

double RawRenderer::modelRate() const noexcept
{
    return state != nullptr ? state->chain.rate : 0.0;
}

void RawRenderer::process(const float* in, float* out, std::size_t n) noexcept
{
    if (state == nullptr)
    {
        if (out != nullptr)
            std::fill(out, out + n, 0.0f);
        return;
    }
    State& s = *state;
    const std::size_t width = (std::size_t)s.chain.inputs;
    for (std::size_t start = 0; start < n; start += s.frames)
    {
        const std::size_t m = std::min(s.frames, n - start);
        for (std::size_t i = 0; i < m; ++i)
        {
            s.gained[i] = in != nullptr ? in[start + i] * s.chain.inputGain : 0.0f;
            s.frameInputs[i * width] = s.gained[i];
        }
        s.chain.network->forwardBlock(s.frameInputs.data(), s.outputs.data(), (int)m);
        if (out != nullptr)
            for (std::size_t i = 0; i < m; ++i)
                out[start + i] = (s.chain.skip ? s.outputs[i] + s.gained[i] : s.outputs[i]) * s.chain.outputGain;
    }
}

bool renderRaw(const std::filesystem::path& model,
               const float* in,
               float* out,
               std::size_t n,
               double rate,
               const std::vector<std::pair<int, float>>& knobs,
               int block,
               std::string& error)
{
    RawRenderer renderer;
    if (!renderer.open(model, rate, knobs, block, error))
        return false;
    renderer.process(in, out, n);
    return true;
}

} // namespace neural::keras
