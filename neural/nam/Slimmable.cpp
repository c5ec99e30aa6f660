#include "neural/nam/Slimmable.h"

#include "neural/nam/ModelError.h"
#include "neural/nam/WaveNet.h"
#include "neural/nam/WeightReader.h"

#include <algorithm>
#include <cmath>

namespace neural::nam
{

SlimmableContainer::SlimmableContainer (std::vector<std::pair<double, std::unique_ptr<Dsp>>> submodels)
    : Dsp (submodels.empty() ? 1 : submodels.front().second->numInputChannels(),
           submodels.empty() ? 1 : submodels.front().second->numOutputChannels()),
      models (std::move (submodels))
{
    if (models.empty())
        throw ModelError ("SlimmableContainer: 'submodels' must be a non-empty array");
    for (const auto& m : models)
        if (m.second->numInputChannels() != numInputChannels() || m.second->numOutputChannels() != numOutputChannels())
            throw ModelError ("SlimmableContainer: submodels differ in their input or output channels");
    active = (int)models.size() - 1;
}

void SlimmableContainer::setSlimmableSize (double size)
{
    const double q = std::isfinite (size) ? std::clamp (size, 0.0, 1.0) : 1.0;
    active = (int)models.size() - 1;
    for (std::size_t i = 0; i < models.size(); ++i)
        if (q <= models[i].first)
        {
            active = (int)i;
            break;
        }
}

std::vector<double> SlimmableContainer::slimmableSizeBreakpoints() const
{
    std::vector<double> points;
    for (std::size_t i = 0; i + 1 < models.size(); ++i)
        points.push_back (models[i].first);
    return points;
}

bool SlimmableContainer::supportsArbitrarySampleRate() const noexcept
{
    return models[(std::size_t)active].second->supportsArbitrarySampleRate();
}

void SlimmableContainer::prepare (double rate, int maxBlock)
{
    for (std::size_t i = 0; i < models.size(); ++i)
        if ((int)i != active)
            models[i].second->prepareWithoutPrewarm (rate, maxBlock);
    models[(std::size_t)active].second->reset (rate, maxBlock);
}

void SlimmableContainer::prewarm() {} // the active submodel prewarmed itself in prepare()

int SlimmableContainer::prewarmFrames() const noexcept
{
    return models[(std::size_t)active].second->prewarmSamples();
}

void SlimmableContainer::processBlock (const float* const* inputs, float* const* outputs, int n) noexcept
{
    models[(std::size_t)active].second->process (inputs, outputs, n);
}

namespace
{
/** Copies the first `keepRows` rows and `keepCols` columns of a rows x cols x kernel weight block (then the first
    keepRows biases when `bias`), moving the reader past the whole block. */
void sliceConv (WeightReader& reader,
                std::vector<float>& out,
                int rows,
                int cols,
                int kernel,
                bool bias,
                int keepRows,
                int keepCols)
{
    const float* w = reader.take ((std::size_t)rows * (std::size_t)cols * (std::size_t)kernel);
    for (int r = 0; r < keepRows; ++r)
        for (int c = 0; c < keepCols; ++c)
            for (int k = 0; k < kernel; ++k)
                out.push_back (
                    w[((std::size_t)r * (std::size_t)cols + (std::size_t)c) * (std::size_t)kernel + (std::size_t)k]);
    if (bias)
    {
        const float* b = reader.take ((std::size_t)rows);
        out.insert (out.end(), b, b + keepRows);
    }
}

int stepsOf (const WaveNetSpec& spec)
{
    int steps = 1;
    for (const auto& a : spec.arrays)
        steps = std::max (steps, (int)a.slimmableChannels.size());
    return steps;
}

int channelsAt (const LayerArraySpec& a, int step, int steps)
{
    if (a.slimmableChannels.empty())
        return a.channels;
    const int n = (int)a.slimmableChannels.size();
    // Arrays with fewer choices than the network follow the same fraction of their list.
    const int i = steps <= 1 ? n - 1 : std::min (n - 1, (int)std::lround ((double)step * (n - 1) / (steps - 1)));
    return a.slimmableChannels[(std::size_t)i];
}
} // namespace

SlimmableWaveNet::SlimmableWaveNet (WaveNetSpec spec, std::vector<float> weights)
    : Dsp (spec.inChannels, spec.outChannels()), full (std::move (spec)), fullWeights (std::move (weights))
{
    if (fullWeights.size() != full.weightCount())
        throwWeightMismatch ("WaveNet", full.weightCount(), fullWeights.size());
    for (const auto& a : full.arrays)
        if (!a.slimmableChannels.empty() && !(a.isPlain() || (a.bottleneck == a.channels && !a.head1x1Active)))
            throw ModelError ("WaveNet: slimmable layer arrays with bottlenecks or head 1x1s are not supported");
    for (const auto& a : full.arrays)
        for (int l = 0; l < a.numLayers(); ++l)
            if (!a.slimmableChannels.empty() &&
                (a.gateFactor (l) != 1 || a.groupsInput != 1 || a.groupsInputMixin != 1 || a.layer1x1Groups != 1))
                throw ModelError ("WaveNet: slimmable layer arrays with gating or groups are not supported");
    steps = stepsOf (full);
    build (steps - 1);
}

SlimmableWaveNet::~SlimmableWaveNet() = default;

void SlimmableWaveNet::build (int stepIndex)
{
    WaveNetSpec spec = full;
    std::vector<float> weights;
    weights.reserve (fullWeights.size());
    WeightReader reader (fullWeights);
    int previousFull = 0, previousKept = 0;
    for (std::size_t i = 0; i < full.arrays.size(); ++i)
    {
        const auto& a = full.arrays[i];
        const int c = channelsAt (a, stepIndex, steps);
        const int inFull = a.inputSize, inKept = i == 0 ? a.inputSize : previousKept;
        (void)previousFull;
        sliceConv (reader, weights, a.channels, inFull, 1, false, c, inKept);
        for (int l = 0; l < a.numLayers(); ++l)
        {
            sliceConv (reader, weights, a.channels, a.channels, a.kernelSizes[(std::size_t)l], true, c, c);
            sliceConv (reader, weights, a.channels, a.conditionSize, 1, false, c, a.conditionSize);
            if (a.layer1x1Active)
                sliceConv (reader, weights, a.channels, a.channels, 1, true, c, c);
            for (int f = 0; f < numFilmSlots; ++f)
            {
                const auto& film = a.films[(std::size_t)f];
                if (!film.active)
                    continue;
                if (film.groups != 1 || (f != inputMixinPreFilm && a.filmChannels ((FilmSlot)f, l) != a.channels))
                    throw ModelError ("WaveNet: this slimmable layer array's modulation cannot be sliced");
                const int rows = a.filmChannels ((FilmSlot)f, l);
                const int keep = f == inputMixinPreFilm ? rows : c;
                // Scale rows then shift rows, each cut to the kept channels.
                const float* w =
                    reader.take ((std::size_t) (film.shift ? 2 : 1) * (std::size_t)rows * (std::size_t)a.conditionSize);
                const float* b = reader.take ((std::size_t) (film.shift ? 2 : 1) * (std::size_t)rows);
                for (int part = 0; part < (film.shift ? 2 : 1); ++part)
                    for (int r = 0; r < keep; ++r)
                        for (int k = 0; k < a.conditionSize; ++k)
                            weights.push_back (
                                w[(std::size_t) (part * rows + r) * (std::size_t)a.conditionSize + (std::size_t)k]);
                for (int part = 0; part < (film.shift ? 2 : 1); ++part)
                    for (int r = 0; r < keep; ++r)
                        weights.push_back (b[part * rows + r]);
            }
        }
        sliceConv (reader, weights, a.headOutChannels, a.headInputChannels(), a.headKernelSize, a.headBias,
                   a.headOutChannels, c);
        auto& s = spec.arrays[i];
        s.channels = c;
        s.bottleneck = c;
        s.inputSize = inKept;
        s.slimmableChannels.clear();
        previousFull = a.channels;
        previousKept = c;
    }
    while (reader.remaining() > 0) // post-stack head and output scale
        weights.push_back (reader.next());
    network = std::make_unique<WaveNet> (std::move (spec), weights, nullptr);
    index = stepIndex;
}

void SlimmableWaveNet::setSlimmableSize (double size)
{
    const double q = std::isfinite (size) ? std::clamp (size, 0.0, 1.0) : 1.0;
    // Sizes up to and including i / steps pick the (i - 1)-th form.
    const int step = std::clamp ((int)std::ceil (q * steps - 1e-9) - 1, 0, steps - 1);
    if (step != index || network == nullptr)
        build (step);
}

std::vector<double> SlimmableWaveNet::slimmableSizeBreakpoints() const
{
    std::vector<double> points;
    for (int i = 1; i < steps; ++i)
        points.push_back ((double)i / steps);
    return points;
}

void SlimmableWaveNet::prepare (double rate, int maxBlock)
{
    network->reset (rate, maxBlock);
}

void SlimmableWaveNet::processBlock (const float* const* inputs, float* const* outputs, int n) noexcept
{
    network->process (inputs, outputs, n);
}

} // namespace neural::nam
