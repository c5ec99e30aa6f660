#include "neural/nam/Convolution.h"

#include "neural/nam/WeightReader.h"

#include <algorithm>

namespace neural::nam::detail
{
using simd::Vec;

ConvWeights readConv (WeightReader& reader, int out, int in, int groups, int kernel, int dilation, bool bias)
{
    ConvWeights c;
    c.out = out;
    c.in = in;
    c.groups = groups;
    c.kernel = kernel;
    c.dilation = dilation;
    c.hasBias = bias;
    const std::size_t count = (std::size_t)out * (std::size_t) (in / groups) * (std::size_t)kernel;
    const float* w = reader.take (count);
    c.weights.assign (w, w + count);
    if (bias)
    {
        const float* b = reader.take ((std::size_t)out);
        c.bias.assign (b, b + out);
    }
    return c;
}

void convolve (const ConvWeights& c, Rows in, Rows out, int n) noexcept
{
    const int outPerGroup = c.out / c.groups, inPerGroup = c.in / c.groups, k = c.kernel;
    for (int o = 0; o < c.out; ++o)
    {
        const int firstInput = (o / outPerGroup) * inPerGroup;
        const float* w = c.weights.data() + (std::size_t)o * (std::size_t)inPerGroup * (std::size_t)k;
        float* y = out.row (o);
        const float bias = c.hasBias ? c.bias[(std::size_t)o] : 0.0f;
        for (int t = 0; t < n; t += simd::width)
        {
            Vec acc{};
            for (int j = 0; j < k; ++j)
            {
                const long delay = (long)(k - 1 - j) * c.dilation;
                Vec s = rounded (w[j] * simd::load (in.row (firstInput) + t - delay));
                for (int i = 1; i < inPerGroup; ++i)
                    s = s + rounded (w[i * k + j] * simd::load (in.row (firstInput + i) + t - delay));
                acc = j == 0 ? s : acc + s;
            }
            if (c.hasBias)
                acc = acc + bias;
            simd::store (y + t, acc);
        }
    }
}

void convolveFused (const ConvWeights& c, Rows in, Rows out, int n) noexcept
{
    const int outPerGroup = c.out / c.groups, inPerGroup = c.in / c.groups, k = c.kernel;
    for (int o = 0; o < c.out; ++o)
    {
        const int firstInput = (o / outPerGroup) * inPerGroup;
        const float* w = c.weights.data() + (std::size_t)o * (std::size_t)inPerGroup * (std::size_t)k;
        float* y = out.row (o);
        const Vec bias = simd::splat (c.hasBias ? c.bias[(std::size_t)o] : 0.0f);
        for (int t = 0; t < n; t += 2 * simd::width)
        {
            Vec a0 = bias, a1 = bias;
            for (int j = 0; j < k; ++j)
            {
                const long delay = (long)(k - 1 - j) * c.dilation;
                for (int i = 0; i < inPerGroup; ++i)
                {
                    const float* x = in.row (firstInput + i) + t - delay;
                    const Vec wv = simd::splat (w[i * k + j]);
                    a0 += wv * simd::load (x);
                    a1 += wv * simd::load (x + simd::width);
                }
            }
            simd::store (y + t, a0);
            simd::store (y + t + simd::width, a1);
        }
    }
}

void addInto (Rows target, Rows addend, int rows, int n) noexcept
{
    for (int r = 0; r < rows; ++r)
    {
        float* y = target.row (r);
        const float* a = addend.row (r);
        for (int t = 0; t < n; t += simd::width)
            simd::store (y + t, simd::load (y + t) + simd::load (a + t));
    }
}

void copyRows (Rows target, Rows source, int rows, int n) noexcept
{
    for (int r = 0; r < rows; ++r)
        std::copy (source.row (r), source.row (r) + n, target.row (r));
}

void zeroRows (Rows target, int rows, int n) noexcept
{
    for (int r = 0; r < rows; ++r)
        std::fill (target.row (r), target.row (r) + n, 0.0f);
}

} // namespace neural::nam::detail
