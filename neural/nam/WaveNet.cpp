#include "neural/nam/WaveNet.h"

#include "neural/nam/Convolution.h"
#include "neural/nam/FastArray.h"
#include "neural/nam/Simd.h"
#include "neural/nam/WeightReader.h"

#include <algorithm>

namespace neural::nam
{
using simd::Vec;
using namespace detail;

WaveNet::WaveNet (WaveNetSpec spec, const std::vector<float>& weights, std::unique_ptr<Dsp> conditionDsp)
    : Dsp (spec.inChannels, spec.outChannels()), config (std::move (spec)), conditionNetwork (std::move (conditionDsp))
{
    if (weights.size() != config.weightCount())
        throwWeightMismatch ("WaveNet", config.weightCount(), weights.size());

    WeightReader reader (weights);
    for (const auto& s : config.arrays)
    {
        Array a;
        a.spec = s;
        a.rechannel = readConv (reader, s.channels, s.inputSize, 1, 1, 1, false);
        for (int l = 0; l < s.numLayers(); ++l)
        {
            Layer layer;
            const int convOut = s.gateFactor (l) * s.bottleneck;
            const int k = s.kernelSizes[(std::size_t)l], d = s.dilations[(std::size_t)l];
            layer.conv = readConv (reader, convOut, s.channels, s.groupsInput, k, d, true);
            layer.mixin = readConv (reader, convOut, s.conditionSize, s.groupsInputMixin, 1, 1, false);
            if (s.layer1x1Active)
                layer.layer1x1 = readConv (reader, s.channels, s.bottleneck, s.layer1x1Groups, 1, 1, true);
            if (s.head1x1Active)
                layer.head1x1 = readConv (reader, s.head1x1OutChannels, s.bottleneck, s.head1x1Groups, 1, 1, true);
            for (int f = 0; f < numFilmSlots; ++f)
            {
                const auto& fs = s.films[(std::size_t)f];
                if (!fs.active)
                    continue;
                auto& film = layer.films[f];
                film.shift = fs.shift;
                film.channels = s.filmChannels ((FilmSlot)f, l);
                film.conv =
                    readConv (reader, (fs.shift ? 2 : 1) * film.channels, s.conditionSize, fs.groups, 1, 1, true);
                // The layer 1x1's modulation only takes effect in blended layers: gated and plain layers read its
                // weights (the stream stays in step) and leave them unused, as the reference renders show.
                film.active = f != layer1x1PostFilm || s.gating[(std::size_t)l] == GatingMode::blended;
            }
            layer.activation = s.activations[(std::size_t)l];
            layer.secondary = s.secondaries[(std::size_t)l];
            layer.gating = s.gating[(std::size_t)l];
            a.layers.push_back (std::move (layer));
        }
        a.head = readConv (reader, s.headOutChannels, s.headInputChannels(), 1, s.headKernelSize, 1, s.headBias);
        arrays.push_back (std::move (a));
    }
    if (config.hasPostHead)
    {
        const auto& h = config.postHead;
        int in = h.inChannels;
        for (std::size_t i = 0; i < h.kernelSizes.size(); ++i)
        {
            const int out = i + 1 == h.kernelSizes.size() ? h.outChannels : h.channels;
            PostLayer p;
            p.conv = readConv (reader, out, in, 1, h.kernelSizes[i], 1, true);
            postLayers.push_back (std::move (p));
            in = out;
        }
        postActivation = h.activation;
    }
    headScale = reader.next();

    for (auto& a : arrays)
        a.fast = detail::FastArray::create (
            a.spec, a.rechannel,
            [&]
            {
                std::vector<detail::FastArray::LayerWeights> w;
                for (const auto& l : a.layers)
                    w.push_back ({&l.conv, &l.mixin, &l.layer1x1});
                return w;
            }(),
            config.fastKernels);
}

WaveNet::~WaveNet() = default;

bool WaveNet::usesFastKernel (int index) const noexcept
{
    return index >= 0 && index < (int)arrays.size() && arrays[(std::size_t)index].fast != nullptr;
}

int WaveNet::prewarmFrames() const noexcept
{
    long frames = conditionNetwork != nullptr ? conditionNetwork->prewarmSamples() : 1;
    for (const auto& a : config.arrays)
        frames += a.receptiveField();
    if (config.hasPostHead)
        frames += config.postHead.receptiveField() - 1;
    return (int)std::min<long> (frames, 1 << 30);
}

std::string WaveNet::widthKind() const
{
    std::string kind = "wavenet";
    bool any = false;
    for (const auto& a : arrays)
        if (a.fast != nullptr && a.fast->fused())
        {
            kind.append (" ").append (std::to_string (a.spec.channels));
            kind.append ("x").append (std::to_string (a.spec.numLayers()));
            any = true;
        }
    if (!any)
        return {};
    return kind.append (config.fastKernels ? " fast" : " exact");
}

void WaveNet::useWide (bool wide) noexcept
{
    for (auto& a : arrays)
        if (a.fast != nullptr)
            a.fast->useWide (wide);
}

void WaveNet::prepare (double rate, int maxBlock)
{
    if (conditionNetwork != nullptr)
        conditionNetwork->prepareWithoutPrewarm (rate, maxBlock);

    blockCapacity = paddedFrames (maxBlock);
    // Rewinding moves each line's history, so it should be rare; but every line spans its history plus the frames
    // between rewinds, and lines that outgrow the core's cache cost far more than the moves (a 16-channel capture
    // runs half again as fast with 512 frames between rewinds as with 2048).
    rewindLimit = std::max (4L * blockCapacity, 512L);
    const int span = (int)rewindLimit + blockCapacity;
    position = 0;

    int widest = config.inChannels;
    for (auto& a : arrays)
    {
        const auto& s = a.spec;
        for (int l = 0; l < s.numLayers(); ++l)
        {
            auto& layer = a.layers[(std::size_t)l];
            const int hist = (s.kernelSizes[(std::size_t)l] - 1) * s.dilations[(std::size_t)l];
            if (a.fast == nullptr)
                layer.input.resize (s.channels, hist, span);
            if (layer.films[convPreFilm].active)
                layer.filmedInput.resize (s.channels, hist, span);
            widest = std::max ({widest, s.channels, 2 * s.bottleneck, s.headInputChannels(), s.conditionSize});
        }
        a.headSum.resize (s.headInputChannels(), s.headKernelSize - 1, span);
        a.output.resize (s.channels, blockCapacity);
        a.headOutput.resize (s.headOutChannels, blockCapacity);
        if (a.fast != nullptr)
            a.fast->prepare (blockCapacity);
    }
    for (auto& p : postLayers)
    {
        p.input.resize (p.conv.in, p.conv.kernel - 1, span);
        widest = std::max ({widest, p.conv.in, p.conv.out});
    }

    inputBlock.resize (config.inChannels, blockCapacity);
    conditionBlock.resize (std::max (1, config.conditionChannels()), blockCapacity);
    z.resize (widest, blockCapacity);
    mix.resize (widest, blockCapacity);
    filmParams.resize (2 * widest, blockCapacity);
    scratch.resize (widest, blockCapacity);
    postBlock.resize (widest, blockCapacity);

    inputPointers.resize ((std::size_t)config.inChannels);
    for (int c = 0; c < config.inChannels; ++c)
        inputPointers[(std::size_t)c] = inputBlock.rows().row (c);
    conditionPointers.resize ((std::size_t)std::max (1, config.conditionChannels()));
    for (std::size_t c = 0; c < conditionPointers.size(); ++c)
        conditionPointers[c] = conditionBlock.rows().row ((int)c);
}

void WaveNet::rewindAll() noexcept
{
    for (auto& a : arrays)
    {
        for (auto& l : a.layers)
        {
            l.input.rewind (position);
            l.filmedInput.rewind (position);
        }
        a.headSum.rewind (position);
        if (a.fast != nullptr)
            a.fast->rewind (position);
    }
    for (auto& p : postLayers)
        p.input.rewind (position);
    position = 0;
}

void WaveNet::processBlock (const float* const* inputs, float* const* outputs, int n) noexcept
{
    const int padded = paddedFrames (n);
    if (position + padded > rewindLimit)
        rewindAll();

    Rows in = inputBlock.rows();
    for (int c = 0; c < config.inChannels; ++c)
    {
        sanitiseInto (in.row (c), inputs[c], n);
        std::fill (in.row (c) + n, in.row (c) + padded, 0.0f);
    }

    Rows condition = in;
    if (conditionNetwork != nullptr)
    {
        conditionNetwork->process (inputPointers.data(), conditionPointers.data(), n);
        condition = conditionBlock.rows();
    }

    Rows layerInput = in;
    Rows headIn{};
    for (auto& a : arrays)
    {
        runArray (a, layerInput, condition, headIn, padded);
        layerInput = a.output.rows();
        headIn = a.headOutput.rows();
    }

    // The last head, scaled; then the post-stack head when there is one.
    auto& last = arrays.back();
    Rows y = postBlock.rows();
    for (int c = 0; c < last.spec.headOutChannels; ++c)
    {
        const float* h = last.headOutput.rows().row (c);
        float* o = y.row (c);
        for (int t = 0; t < padded; t += simd::width)
            simd::store (o + t, simd::load (h + t) * headScale);
    }
    for (std::size_t i = 0; i < postLayers.size(); ++i)
    {
        auto& p = postLayers[i];
        Rows hist = p.input.at (position);
        copyRows (hist, y, p.conv.in, padded);
        postActivation.apply (hist.data, p.conv.in, hist.stride, padded);
        convolveAny (p.conv, hist, y, padded);
    }
    for (int c = 0; c < numOutputChannels(); ++c)
        std::copy (y.row (c), y.row (c) + n, outputs[c]);

    position += n;
}

void WaveNet::runArray (Array& a, Rows input, Rows condition, Rows headIn, int n) noexcept
{
    const auto& s = a.spec;
    Rows headSum = a.headSum.at (position);
    if (headIn.data != nullptr)
        copyRows (headSum, headIn, s.headInputChannels(), n);
    else
        zeroRows (headSum, s.headInputChannels(), n);

    if (a.fast != nullptr)
    {
        a.fast->run (input, condition, headSum, a.output.rows(), position, n);
        a.fast->head (a.head, headSum, a.headOutput.rows(), n);
        return;
    }

    convolveAny (a.rechannel, input, a.layers.front().input.at (position), n);
    for (int l = 0; l < s.numLayers(); ++l)
    {
        const bool last = l + 1 == s.numLayers();
        Rows output = last ? a.output.rows() : a.layers[(std::size_t)l + 1].input.at (position);
        runLayer (a, l, condition, output, headSum, n);
    }
    convolveAny (a.head, headSum, a.headOutput.rows(), n);
}

void WaveNet::convolveAny (const ConvWeights& c, Rows in, Rows out, int n) const noexcept
{
    if (config.fastKernels)
        convolveFused (c, in, out, n);
    else
        convolve (c, in, out, n);
}

void WaveNet::applyFilm (const Film& film, Rows target, Rows condition, int n) noexcept
{
    Rows params = filmParams.rows();
    convolveAny (film.conv, condition, params, n);
    for (int r = 0; r < film.channels; ++r)
    {
        float* x = target.row (r);
        const float* scale = params.row (r);
        const float* shift = film.shift ? params.row (film.channels + r) : nullptr;
        for (int t = 0; t < n; t += simd::width)
        {
            Vec v = rounded (simd::load (x + t) * simd::load (scale + t));
            if (shift != nullptr)
                v = v + simd::load (shift + t);
            simd::store (x + t, v);
        }
    }
}

void WaveNet::runLayer (Array& a, int index, Rows condition, Rows output, Rows headSum, int n) noexcept
{
    const auto& s = a.spec;
    Layer& layer = a.layers[(std::size_t)index];
    const int b = s.bottleneck, c = s.channels;
    const int convOut = s.gateFactor (index) * b;
    Rows x = layer.input.at (position);

    Rows convInput = x;
    if (layer.films[convPreFilm].active)
    {
        convInput = layer.filmedInput.at (position);
        copyRows (convInput, x, c, n);
        applyFilm (layer.films[convPreFilm], convInput, condition, n);
    }

    Rows zr = z.rows();
    convolveAny (layer.conv, convInput, zr, n);
    if (layer.films[convPostFilm].active)
        applyFilm (layer.films[convPostFilm], zr, condition, n);

    Rows mixinSource = condition;
    if (layer.films[inputMixinPreFilm].active)
    {
        mixinSource = scratch.rows();
        copyRows (mixinSource, condition, s.conditionSize, n);
        applyFilm (layer.films[inputMixinPreFilm], mixinSource, condition, n);
    }
    Rows m = mix.rows();
    convolveAny (layer.mixin, mixinSource, m, n);
    if (layer.films[inputMixinPostFilm].active)
        applyFilm (layer.films[inputMixinPostFilm], m, condition, n);
    addInto (zr, m, convOut, n);

    if (layer.films[activationPreFilm].active)
        applyFilm (layer.films[activationPreFilm], zr, condition, n);

    // Activation and gating: the result is in the first b rows of z.
    switch (layer.gating)
    {
    case GatingMode::none:
        layer.activation.apply (zr.data, b, zr.stride, n);
        break;
    case GatingMode::gated:
        layer.activation.apply (zr.data, b, zr.stride, n);
        layer.secondary.apply (zr.row (b), b, zr.stride, n);
        for (int r = 0; r < b; ++r)
        {
            float* y = zr.row (r);
            const float* g = zr.row (b + r);
            for (int t = 0; t < n; t += simd::width)
                simd::store (y + t, simd::load (y + t) * simd::load (g + t));
        }
        break;
    case GatingMode::blended:
    {
        Rows raw = mix.rows();
        copyRows (raw, zr, b, n);
        layer.activation.apply (zr.data, b, zr.stride, n);
        layer.secondary.apply (zr.row (b), b, zr.stride, n);
        for (int r = 0; r < b; ++r)
        {
            float* y = zr.row (r);
            const float* g = zr.row (b + r);
            const float* lin = raw.row (r);
            for (int t = 0; t < n; t += simd::width)
            {
                const Vec gv = simd::load (g + t);
                const Vec blend = rounded (gv * simd::load (y + t)) + rounded ((1.0f - gv) * simd::load (lin + t));
                simd::store (y + t, blend);
            }
        }
        break;
    }
    }
    if (layer.films[activationPostFilm].active)
        applyFilm (layer.films[activationPostFilm], zr, condition, n);

    // Residual: output = input + layer1x1 (activation).
    if (s.layer1x1Active)
    {
        Rows r = scratch.rows();
        convolveAny (layer.layer1x1, zr, r, n);
        if (layer.films[layer1x1PostFilm].active)
            applyFilm (layer.films[layer1x1PostFilm], r, condition, n);
        for (int ch = 0; ch < c; ++ch)
        {
            const float* xi = x.row (ch);
            const float* ri = r.row (ch);
            float* o = output.row (ch);
            for (int t = 0; t < n; t += simd::width)
                simd::store (o + t, simd::load (xi + t) + simd::load (ri + t));
        }
    }
    else
    {
        for (int ch = 0; ch < c; ++ch)
        {
            const float* xi = x.row (ch);
            const float* ai = zr.row (ch);
            float* o = output.row (ch);
            for (int t = 0; t < n; t += simd::width)
                simd::store (o + t, simd::load (xi + t) + simd::load (ai + t));
        }
    }

    // Head: the activation (or its head 1x1) is summed.
    if (s.head1x1Active)
    {
        Rows h = mix.rows();
        convolveAny (layer.head1x1, zr, h, n);
        if (layer.films[head1x1PostFilm].active)
            applyFilm (layer.films[head1x1PostFilm], h, condition, n);
        addInto (headSum, h, s.head1x1OutChannels, n);
    }
    else
        addInto (headSum, zr, b, n);
}

} // namespace neural::nam
