#include "neural/nam/Linear.h"

#include "neural/nam/Simd.h"
#include "neural/nam/WeightReader.h"

#include <algorithm>
#include <cmath>

namespace neural::nam
{
using namespace detail;

namespace
{
long rewindSpan (int blockCapacity)
{
    return std::max (4L * blockCapacity, 2048L);
}
} // namespace

Linear::Linear (int receptiveField, bool bias, const std::vector<float>& weights) : Dsp (1, 1)
{
    if (weights.size() != weightCount (receptiveField, bias))
        throwWeightMismatch ("Linear", weightCount (receptiveField, bias), weights.size());
    WeightReader reader (weights);
    filter = readConv (reader, 1, 1, 1, receptiveField, 1, bias);
    // The file holds the impulse response itself, newest tap first (w[0] scales the current sample), while a
    // convolution's kernel lists its taps oldest first.
    std::reverse (filter.weights.begin(), filter.weights.end());
}

void Linear::prepare (double, int maxBlock)
{
    const int capacity = paddedFrames (maxBlock);
    rewindLimit = rewindSpan (capacity);
    input.resize (1, filter.kernel - 1, (int)rewindLimit + capacity);
    output.resize (1, capacity);
    position = 0;
}

void Linear::processBlock (const float* const* inputs, float* const* outputs, int n) noexcept
{
    const int padded = paddedFrames (n);
    if (position + padded > rewindLimit)
    {
        input.rewind (position);
        position = 0;
    }
    Rows x = input.at (position);
    sanitiseInto (x.row (0), inputs[0], n);
    std::fill (x.row (0) + n, x.row (0) + padded, 0.0f);
    convolve (filter, x, output.rows(), padded);
    std::copy (output.rows().row (0), output.rows().row (0) + n, outputs[0]);
    position += n;
}

std::size_t ConvNetSpec::weightCount() const noexcept
{
    std::size_t n = 0;
    int in = 1;
    for (std::size_t i = 0; i < dilations.size(); ++i)
    {
        n += (std::size_t)channels * (std::size_t)in * 2 + (batchnorm ? 0 : (std::size_t)channels);
        if (batchnorm)
            n += 4 * (std::size_t)channels + 1; // running mean, running variance, weight, bias, epsilon
        in = channels;
    }
    return n + (std::size_t)outChannels * ((std::size_t)channels + 1);
}

ConvNet::ConvNet (const ConvNetSpec& spec, const std::vector<float>& weights) : Dsp (1, spec.outChannels), shape (spec)
{
    if (weights.size() != spec.weightCount())
        throwWeightMismatch ("ConvNet", spec.weightCount(), weights.size());
    WeightReader reader (weights);
    int in = 1;
    for (const int d : spec.dilations)
    {
        Block b;
        b.conv = readConv (reader, spec.channels, in, 1, 2, d, !spec.batchnorm);
        if (spec.batchnorm)
        {
            const std::size_t c = (std::size_t)spec.channels;
            const float* mean = reader.take (c);
            const float* variance = reader.take (c);
            const float* weight = reader.take (c);
            const float* bias = reader.take (c);
            const float eps = reader.next();
            for (std::size_t i = 0; i < c; ++i)
            {
                const float s = weight[i] / std::sqrt (eps + variance[i]);
                b.scale.push_back (s);
                b.offset.push_back (bias[i] - s * mean[i]);
            }
        }
        blocks.push_back (std::move (b));
        in = spec.channels;
    }
    head = readConv (reader, spec.outChannels, in, 1, 1, 1, true);
}

int ConvNet::prewarmFrames() const noexcept
{
    long frames = 1;
    for (const int d : shape.dilations)
        frames += d;
    return (int)std::min<long> (frames, 1 << 30);
}

void ConvNet::prepare (double, int maxBlock)
{
    const int capacity = paddedFrames (maxBlock);
    rewindLimit = rewindSpan (capacity);
    for (auto& b : blocks)
        b.input.resize (b.conv.in, b.conv.dilation, (int)rewindLimit + capacity);
    work.resize (shape.channels + shape.outChannels, capacity);
    position = 0;
}

void ConvNet::processBlock (const float* const* inputs, float* const* outputs, int n) noexcept
{
    const int padded = paddedFrames (n);
    if (position + padded > rewindLimit)
    {
        for (auto& b : blocks)
            b.input.rewind (position);
        position = 0;
    }
    Rows x = blocks.front().input.at (position);
    sanitiseInto (x.row (0), inputs[0], n);
    std::fill (x.row (0) + n, x.row (0) + padded, 0.0f);

    Rows y = work.rows();
    for (std::size_t i = 0; i < blocks.size(); ++i)
    {
        auto& b = blocks[i];
        Rows target = i + 1 < blocks.size() ? blocks[i + 1].input.at (position) : y;
        convolve (b.conv, b.input.at (position), target, padded);
        for (int c = 0; c < shape.channels; ++c)
        {
            float* row = target.row (c);
            if (!b.scale.empty())
                for (int t = 0; t < padded; t += simd::width)
                    simd::store (row + t,
                                 rounded (simd::load (row + t) * b.scale[(std::size_t)c]) + b.offset[(std::size_t)c]);
        }
        shape.activation.apply (target.data, shape.channels, target.stride, padded);
    }
    Rows out = y.offset (shape.channels);
    convolve (head, y, out, padded);
    for (int c = 0; c < shape.outChannels; ++c)
        std::copy (out.row (c), out.row (c) + n, outputs[c]);
    position += n;
}

} // namespace neural::nam
