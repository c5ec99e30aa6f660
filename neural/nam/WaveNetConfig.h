#pragma once

#include "neural/nam/Activation.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <vector>

namespace neural::nam
{

/** How a layer turns its pre-activation into its output. `gated` and `blended` layers compute twice the
    bottleneck channels: `gated` gives act(a) * gate(b), `blended` gives gate(b) * act(a) + (1 - gate(b)) * a,
    with gate the secondary activation (Sigmoid unless the file names another). */
enum class GatingMode
{
    none,
    gated,
    blended
};

/** The places a layer can modulate a signal by the condition (feature-wise scale and optional shift), in the
    order their weights follow the layer's own. `layer1x1PostFilm` always has its weights read but acts in blended
    layers only. */
enum FilmSlot
{
    convPreFilm,
    convPostFilm,
    inputMixinPreFilm,
    inputMixinPostFilm,
    activationPreFilm,
    activationPostFilm,
    layer1x1PostFilm,
    head1x1PostFilm,
    numFilmSlots
};

struct FilmSpec
{
    bool active = false;
    bool shift = true;
    int groups = 1;
};

/** One layer array of a WaveNet, as the file's "layers" entry describes it. */
struct LayerArraySpec
{
    int inputSize = 1;
    int conditionSize = 1;
    int channels = 1;
    int bottleneck = 1;
    std::vector<int> kernelSizes, dilations;
    std::vector<Activation> activations, secondaries;
    std::vector<GatingMode> gating;
    int headOutChannels = 1;
    int headKernelSize = 1;
    bool headBias = false;
    int groupsInput = 1;
    int groupsInputMixin = 1;
    bool layer1x1Active = true;
    int layer1x1Groups = 1;
    bool head1x1Active = false;
    int head1x1OutChannels = 0;
    int head1x1Groups = 1;
    std::array<FilmSpec, numFilmSlots> films{};
    /** Channel counts a slimmable array may be cut to (empty: not slimmable). */
    std::vector<int> slimmableChannels;

    int numLayers() const noexcept { return (int)dilations.size(); }
    int gateFactor (int layer) const noexcept { return gating[(std::size_t)layer] == GatingMode::none ? 1 : 2; }
    /** Channels the head sums per layer: the head 1x1's outputs, or the bottleneck. */
    int headInputChannels() const noexcept { return head1x1Active ? head1x1OutChannels : bottleneck; }
    /** Channels a FiLM in `slot` of `layer` modulates. */
    int filmChannels (FilmSlot slot, int layer) const noexcept;
    /** Weights this array reads, in file order. */
    std::size_t weightCount() const noexcept;
    /** Samples of input history the array needs: sum of dilation * (kernel - 1), plus the head's kernel - 1. */
    long receptiveField() const noexcept;
    /** True when nothing but plain convolutions, one activation and the 1x1s are used (the fast kernels' case). */
    bool isPlain() const noexcept;
};

/** The optional stack after the last layer array: num_layers times (activation, convolution). */
struct PostHeadSpec
{
    int inChannels = 1;
    int channels = 1;
    int outChannels = 1;
    Activation activation;
    std::vector<int> kernelSizes;

    std::size_t weightCount() const noexcept;
    long receptiveField() const noexcept;
};

/** A whole WaveNet configuration (without the condition network, which is a model of its own). */
struct WaveNetSpec
{
    int inChannels = 1;
    std::vector<LayerArraySpec> arrays;
    bool hasPostHead = false;
    PostHeadSpec postHead;
    /** Run on fused kernels throughout (multiply-adds fused, sums in any order: a few ulp from the reference
        library's order of roundings). Not read from the file: the builder picks it for networks played in the
        fast form whose output stays close to the reference rounding's. */
    bool fastKernels = false;

    int outChannels() const noexcept;
    int conditionChannels() const noexcept { return arrays.empty() ? 0 : arrays.front().conditionSize; }
    /** Every weight: the arrays, the post-stack head and the output scale, in file order. */
    std::size_t weightCount() const noexcept;

    /** Reads "config" (without "condition_dsp"); `conditionChannels` is what feeds the layers' condition inputs
        (the input channels, or a condition network's outputs). Throws ModelError for anything inconsistent or
        beyond the limits. */
    static WaveNetSpec fromJson (const nlohmann::json& config, bool fastTanh, int conditionChannels);
};

} // namespace neural::nam
