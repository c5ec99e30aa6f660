#include "neural/nam/WaveNetConfig.h"

#include "neural/nam/Limits.h"
#include "neural/nam/ModelError.h"

#include <nlohmann/json.hpp>

#include <string>

namespace neural::nam
{
namespace
{
constexpr const char* filmKeys[numFilmSlots] = {"conv_pre_film",         "conv_post_film",      "input_mixin_pre_film",
                                                "input_mixin_post_film", "activation_pre_film", "activation_post_film",
                                                "layer1x1_post_film",    "head1x1_post_film"};

[[noreturn]] void refuse (const std::string& what)
{
    throw ModelError ("WaveNet: " + what);
}

int integer (const nlohmann::json& object, const char* key, int low, int high)
{
    const auto it = object.find (key);
    if (it == object.end() || it->is_null())
        refuse (std::string ("\"") + key + "\" is missing");
    if (!it->is_number_integer() && !it->is_number_unsigned())
        refuse (std::string ("\"") + key + "\" is not a whole number");
    const auto v = it->get<long long>();
    if (v < low || v > high)
        refuse (std::string ("\"") + key + "\" is " + std::to_string (v) + ", outside " + std::to_string (low) + ".." +
                std::to_string (high));
    return (int)v;
}

int integerOr (const nlohmann::json& object, const char* key, int fallback, int low, int high)
{
    const auto it = object.find (key);
    if (it == object.end() || it->is_null())
        return fallback;
    return integer (object, key, low, high);
}

bool boolOr (const nlohmann::json& object, const char* key, bool fallback)
{
    const auto it = object.find (key);
    if (it == object.end() || it->is_null())
        return fallback;
    if (!it->is_boolean())
        refuse (std::string ("\"") + key + "\" is not true or false");
    return it->get<bool>();
}

std::vector<int> integerList (const nlohmann::json& value, const char* key, int count, int low, int high)
{
    if (!value.is_array())
        refuse (std::string ("\"") + key + "\" is not a list");
    if (count >= 0 && (int)value.size() != count)
        refuse (std::string ("\"") + key + "\" has " + std::to_string (value.size()) + " entries for " +
                std::to_string (count) + " layers");
    std::vector<int> out;
    for (const auto& v : value)
    {
        if (!v.is_number_integer() && !v.is_number_unsigned())
            refuse (std::string ("\"") + key + "\" holds something that is not a whole number");
        const auto x = v.get<long long>();
        if (x < low || x > high)
            refuse (std::string ("\"") + key + "\" holds " + std::to_string (x) + ", outside " + std::to_string (low) +
                    ".." + std::to_string (high));
        out.push_back ((int)x);
    }
    return out;
}

/** A per-layer setting given once for all layers or as a list with one entry per layer. */
template <typename T, typename Parse>
std::vector<T> perLayer (const nlohmann::json& value, int layers, const char* key, Parse&& parse)
{
    std::vector<T> out;
    if (value.is_array())
    {
        if ((int)value.size() != layers)
            refuse (std::string ("\"") + key + "\" has " + std::to_string (value.size()) + " entries for " +
                    std::to_string (layers) + " layers");
        for (const auto& v : value)
            out.push_back (parse (v));
    }
    else
        out.assign ((std::size_t)layers, parse (value));
    return out;
}

GatingMode gatingFrom (const nlohmann::json& v)
{
    if (v.is_boolean())
        return v.get<bool>() ? GatingMode::gated : GatingMode::none;
    if (!v.is_string())
        refuse ("\"gating_mode\" is not a name");
    const auto s = v.get<std::string>();
    if (s == "none")
        return GatingMode::none;
    if (s == "gated")
        return GatingMode::gated;
    if (s == "blended")
        return GatingMode::blended;
    refuse ("unknown gating mode \"" + s + "\"");
}

void requireDivisible (int a, int groups, const char* what)
{
    if (a % groups != 0)
        refuse (std::string (what) + ": " + std::to_string (a) + " channels do not split into " +
                std::to_string (groups) + " groups");
}

std::size_t convWeights (long out, long in, long groups, long kernel, bool bias)
{
    return (std::size_t) (out * (in / groups) * kernel + (bias ? out : 0));
}

LayerArraySpec arrayFrom (const nlohmann::json& j, bool fastTanh)
{
    if (!j.is_object())
        refuse ("a layer array is not an object");
    using limits::maxChannels;
    LayerArraySpec a;
    a.inputSize = integer (j, "input_size", 1, maxChannels);
    a.conditionSize = integer (j, "condition_size", 1, maxChannels);
    a.channels = integer (j, "channels", 1, maxChannels);
    a.bottleneck = integerOr (j, "bottleneck", a.channels, 1, maxChannels);

    const auto dil = j.find ("dilations");
    if (dil == j.end())
        refuse ("\"dilations\" is missing");
    a.dilations = integerList (*dil, "dilations", -1, 1, limits::maxDilation);
    const int layers = (int)a.dilations.size();
    if (layers < 1 || layers > limits::maxLayersPerArray)
        refuse ("a layer array has " + std::to_string (layers) + " layers");

    if (const auto ks = j.find ("kernel_sizes"); ks != j.end() && !ks->is_null())
        a.kernelSizes = integerList (*ks, "kernel_sizes", layers, 1, limits::maxKernelSize);
    else
        a.kernelSizes.assign ((std::size_t)layers, integer (j, "kernel_size", 1, limits::maxKernelSize));

    const auto act = j.find ("activation");
    if (act == j.end())
        refuse ("\"activation\" is missing");
    a.activations = perLayer<Activation> (*act, layers, "activation",
                                          [&] (const nlohmann::json& v) { return Activation::fromJson (v, fastTanh); });

    if (const auto g = j.find ("gating_mode"); g != j.end() && !g->is_null())
        a.gating = perLayer<GatingMode> (*g, layers, "gating_mode", gatingFrom);
    else
        a.gating.assign ((std::size_t)layers, boolOr (j, "gated", false) ? GatingMode::gated : GatingMode::none);

    // A gate defaults to the sigmoid; an empty or null name also means the default.
    const auto secondaryFrom = [&] (const nlohmann::json& v)
    {
        if (v.is_null() || (v.is_string() && v.get<std::string>().empty()))
            return Activation::fromJson ("Sigmoid", false);
        return Activation::fromJson (v, fastTanh);
    };
    if (const auto s = j.find ("secondary_activation"); s != j.end())
        a.secondaries = perLayer<Activation> (*s, layers, "secondary_activation", secondaryFrom);
    else
        a.secondaries.assign ((std::size_t)layers, Activation::fromJson ("Sigmoid", false));

    if (const auto h = j.find ("head"); h != j.end() && h->is_object())
    {
        a.headOutChannels = integer (*h, "out_channels", 1, maxChannels);
        a.headKernelSize = integerOr (*h, "kernel_size", 1, 1, limits::maxKernelSize);
        a.headBias = boolOr (*h, "bias", true);
    }
    else
    {
        a.headOutChannels = integer (j, "head_size", 1, maxChannels);
        a.headKernelSize = 1;
        a.headBias = boolOr (j, "head_bias", false);
    }

    a.groupsInput = integerOr (j, "groups_input", 1, 1, maxChannels);
    a.groupsInputMixin = integerOr (j, "groups_input_mixin", 1, 1, maxChannels);

    if (const auto l = j.find ("layer1x1"); l != j.end() && l->is_object())
    {
        a.layer1x1Active = boolOr (*l, "active", true);
        a.layer1x1Groups = integerOr (*l, "groups", 1, 1, maxChannels);
    }
    if (const auto h = j.find ("head1x1"); h != j.end() && h->is_object())
    {
        a.head1x1Active = boolOr (*h, "active", false);
        if (a.head1x1Active)
        {
            a.head1x1OutChannels = integer (*h, "out_channels", 1, maxChannels);
            a.head1x1Groups = integerOr (*h, "groups", 1, 1, maxChannels);
        }
    }
    for (int s = 0; s < numFilmSlots; ++s)
    {
        const auto f = j.find (filmKeys[s]);
        if (f == j.end() || f->is_null())
            continue;
        if (!f->is_object())
            refuse (std::string ("\"") + filmKeys[s] + "\" is not an object");
        auto& film = a.films[(std::size_t)s];
        film.active = boolOr (*f, "active", false);
        film.shift = boolOr (*f, "shift", true);
        film.groups = integerOr (*f, "groups", 1, 1, maxChannels);
    }

    if (const auto p = j.find ("packing"); p != j.end() && !p->is_null())
        refuse ("packed layer arrays are not supported");
    if (const auto s = j.find ("slimmable"); s != j.end() && !s->is_null())
    {
        const auto method = s->find ("method");
        if (!s->is_object() || method == s->end() || !method->is_string() ||
            method->get<std::string>() != "slice_channels_uniform")
            refuse ("unknown slimmable method");
        const auto kwargs = s->find ("kwargs");
        if (kwargs == s->end() || !kwargs->is_object() || !kwargs->contains ("allowed_channels"))
            refuse ("a slimmable layer array names no allowed channels");
        a.slimmableChannels = integerList (kwargs->at ("allowed_channels"), "allowed_channels", -1, 1, a.channels);
        if (a.slimmableChannels.empty() || a.slimmableChannels.size() > 64)
            refuse ("a slimmable layer array names no allowed channels");
        for (std::size_t i = 1; i < a.slimmableChannels.size(); ++i)
            if (a.slimmableChannels[i] <= a.slimmableChannels[i - 1])
                refuse ("slimmable channel counts must rise");
    }

    // Shapes the weights must fit.
    if (!a.layer1x1Active && a.bottleneck != a.channels)
        refuse ("a layer without its 1x1 needs bottleneck == channels");
    for (int l = 0; l < layers; ++l)
    {
        const int convOut = a.gateFactor (l) * a.bottleneck;
        requireDivisible (a.channels, a.groupsInput, "groups_input");
        requireDivisible (convOut, a.groupsInput, "groups_input");
        requireDivisible (a.conditionSize, a.groupsInputMixin, "groups_input_mixin");
        requireDivisible (convOut, a.groupsInputMixin, "groups_input_mixin");
        a.activations[(std::size_t)l].checkChannels (a.bottleneck);
        a.secondaries[(std::size_t)l].checkChannels (a.bottleneck);
        for (int s = 0; s < numFilmSlots; ++s)
        {
            const auto& film = a.films[(std::size_t)s];
            if (!film.active)
                continue;
            requireDivisible (a.conditionSize, film.groups, filmKeys[s]);
            requireDivisible ((film.shift ? 2 : 1) * a.filmChannels ((FilmSlot)s, l), film.groups, filmKeys[s]);
        }
    }
    if (a.layer1x1Active)
    {
        requireDivisible (a.bottleneck, a.layer1x1Groups, "layer1x1 groups");
        requireDivisible (a.channels, a.layer1x1Groups, "layer1x1 groups");
    }
    if (a.head1x1Active)
    {
        requireDivisible (a.bottleneck, a.head1x1Groups, "head1x1 groups");
        requireDivisible (a.head1x1OutChannels, a.head1x1Groups, "head1x1 groups");
    }
    if (a.films[head1x1PostFilm].active && !a.head1x1Active)
        a.films[head1x1PostFilm].active = false; // nothing to modulate
    if (a.films[layer1x1PostFilm].active && !a.layer1x1Active)
        a.films[layer1x1PostFilm].active = false;
    return a;
}
} // namespace

int LayerArraySpec::filmChannels (FilmSlot slot, int layer) const noexcept
{
    switch (slot)
    {
    case convPreFilm:
    case layer1x1PostFilm:
        return channels;
    case convPostFilm:
    case inputMixinPostFilm:
    case activationPreFilm:
        return gateFactor (layer) * bottleneck;
    case inputMixinPreFilm:
        return conditionSize;
    case activationPostFilm:
        return bottleneck;
    case head1x1PostFilm:
        return head1x1OutChannels;
    case numFilmSlots:
        break;
    }
    return 0;
}

std::size_t LayerArraySpec::weightCount() const noexcept
{
    std::size_t n = convWeights (channels, inputSize, 1, 1, false);
    for (int l = 0; l < numLayers(); ++l)
    {
        const int convOut = gateFactor (l) * bottleneck;
        n += convWeights (convOut, channels, groupsInput, kernelSizes[(std::size_t)l], true);
        n += convWeights (convOut, conditionSize, groupsInputMixin, 1, false);
        if (layer1x1Active)
            n += convWeights (channels, bottleneck, layer1x1Groups, 1, true);
        if (head1x1Active)
            n += convWeights (head1x1OutChannels, bottleneck, head1x1Groups, 1, true);
        for (int s = 0; s < numFilmSlots; ++s)
        {
            const auto& film = films[(std::size_t)s];
            if (film.active)
                n += convWeights ((film.shift ? 2 : 1) * filmChannels ((FilmSlot)s, l), conditionSize, film.groups, 1,
                                  true);
        }
    }
    n += convWeights (headOutChannels, headInputChannels(), 1, headKernelSize, headBias);
    return n;
}

long LayerArraySpec::receptiveField() const noexcept
{
    long rf = headKernelSize - 1;
    for (int l = 0; l < numLayers(); ++l)
        rf += (long)dilations[(std::size_t)l] * (kernelSizes[(std::size_t)l] - 1);
    return rf;
}

bool LayerArraySpec::isPlain() const noexcept
{
    for (const auto& f : films)
        if (f.active)
            return false;
    for (const auto g : gating)
        if (g != GatingMode::none)
            return false;
    for (const auto& act : activations)
        if (act.kind != activations.front().kind || act.kind == Activation::Kind::prelu ||
            act.slope != activations.front().slope)
            return false;
    return bottleneck == channels && groupsInput == 1 && groupsInputMixin == 1 && layer1x1Active &&
           layer1x1Groups == 1 && !head1x1Active;
}

std::size_t PostHeadSpec::weightCount() const noexcept
{
    std::size_t n = 0;
    int in = inChannels;
    for (std::size_t i = 0; i < kernelSizes.size(); ++i)
    {
        const int out = i + 1 == kernelSizes.size() ? outChannels : channels;
        n += convWeights (out, in, 1, kernelSizes[i], true);
        in = out;
    }
    return n;
}

long PostHeadSpec::receptiveField() const noexcept
{
    long rf = 1;
    for (const int k : kernelSizes)
        rf += k - 1;
    return rf;
}

int WaveNetSpec::outChannels() const noexcept
{
    if (hasPostHead)
        return postHead.outChannels;
    return arrays.empty() ? 0 : arrays.back().headOutChannels;
}

std::size_t WaveNetSpec::weightCount() const noexcept
{
    std::size_t n = 1; // the output scale, last in the stream
    for (const auto& a : arrays)
        n += a.weightCount();
    if (hasPostHead)
        n += postHead.weightCount();
    return n;
}

WaveNetSpec WaveNetSpec::fromJson (const nlohmann::json& config, bool fastTanh, int conditionChannels)
{
    if (!config.is_object())
        refuse ("\"config\" is not an object");
    const auto layers = config.find ("layers");
    if (layers == config.end() || !layers->is_array() || layers->empty())
        refuse ("\"layers\" must be a non-empty list");
    if ((int)layers->size() > limits::maxLayerArrays)
        refuse ("too many layer arrays");

    WaveNetSpec spec;
    for (const auto& j : *layers)
        spec.arrays.push_back (arrayFrom (j, fastTanh));

    spec.inChannels = integerOr (config, "in_channels", spec.arrays.front().inputSize, 1, limits::maxIoChannels);
    if (spec.arrays.front().inputSize != spec.inChannels)
        refuse ("the first layer array takes " + std::to_string (spec.arrays.front().inputSize) +
                " inputs, the network " + std::to_string (spec.inChannels));
    const int condition = conditionChannels > 0 ? conditionChannels : spec.inChannels;
    for (std::size_t i = 0; i < spec.arrays.size(); ++i)
    {
        const auto& a = spec.arrays[i];
        if (a.conditionSize != condition)
            refuse ("layer array " + std::to_string (i) + " expects a condition of " +
                    std::to_string (a.conditionSize) + " channels, the network gives " + std::to_string (condition));
        if (i == 0)
            continue;
        const auto& previous = spec.arrays[i - 1];
        if (a.inputSize != previous.channels)
            refuse ("layer array " + std::to_string (i) + " takes " + std::to_string (a.inputSize) +
                    " inputs after an array of " + std::to_string (previous.channels) + " channels");
        if (a.headInputChannels() != previous.headOutChannels)
            refuse ("layer array " + std::to_string (i) + " sums a head of " + std::to_string (a.headInputChannels()) +
                    " channels onto one of " + std::to_string (previous.headOutChannels));
    }

    if (const auto head = config.find ("head"); head != config.end() && !head->is_null())
    {
        if (!head->is_object())
            refuse ("\"head\" is not an object");
        spec.hasPostHead = true;
        auto& h = spec.postHead;
        h.inChannels = spec.arrays.back().headOutChannels;
        const int count = integerOr (*head, "num_layers", 1, 1, limits::maxLayersPerArray);
        h.outChannels = integerOr (*head, "out_channels", 1, 1, limits::maxIoChannels);
        h.channels = integerOr (*head, "channels", h.outChannels, 1, limits::maxChannels);
        h.activation =
            Activation::fromJson (head->contains ("activation") ? head->at ("activation") : nlohmann::json(), fastTanh);
        h.activation.checkChannels (h.inChannels);
        if (const auto ks = head->find ("kernel_sizes"); ks != head->end() && !ks->is_null())
            h.kernelSizes = integerList (*ks, "kernel_sizes", count, 1, limits::maxKernelSize);
        else
            h.kernelSizes.assign ((std::size_t)count, integerOr (*head, "kernel_size", 1, 1, limits::maxKernelSize));
    }
    if (spec.outChannels() > limits::maxIoChannels)
        refuse ("the network has " + std::to_string (spec.outChannels()) + " outputs");
    return spec;
}

} // namespace neural::nam
