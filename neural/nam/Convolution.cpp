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

namespace
{
/** V vectors of one output row from frame t, in the reference order: several independent chains of dependent
    additions keep the adder busy, and each lane still sees the same operations in the same order. */
struct StrictTile
{
    template <int V>
    [[gnu::always_inline]] static void
    run (const ConvWeights& c, const float* w, float bias, Rows in, int firstInput, float* y, int t) noexcept
    {
        const int inPerGroup = c.in / c.groups, k = c.kernel;
        Vec acc[V]{};
        for (int j = 0; j < k; ++j)
        {
            const long delay = (long)(k - 1 - j) * c.dilation;
            Vec s[V];
            const float* x = in.row (firstInput) + t - delay;
            for (int v = 0; v < V; ++v)
                s[v] = rounded (w[j] * simd::load (x + v * simd::width));
            for (int i = 1; i < inPerGroup; ++i)
            {
                x = in.row (firstInput + i) + t - delay;
                for (int v = 0; v < V; ++v)
                    s[v] = s[v] + rounded (w[i * k + j] * simd::load (x + v * simd::width));
            }
            for (int v = 0; v < V; ++v)
                acc[v] = j == 0 ? s[v] : acc[v] + s[v];
        }
        for (int v = 0; v < V; ++v)
        {
            if (c.hasBias)
                acc[v] = acc[v] + bias;
            simd::store (y + t + v * simd::width, acc[v]);
        }
    }
};

/** The same V vectors with fused multiply-adds, the bias first. */
struct FusedTile
{
    template <int V>
    [[gnu::always_inline]] static void
    run (const ConvWeights& c, const float* w, float bias, Rows in, int firstInput, float* y, int t) noexcept
    {
        const int inPerGroup = c.in / c.groups, k = c.kernel;
        Vec a[V];
        for (int v = 0; v < V; ++v)
            a[v] = simd::splat (bias);
        for (int j = 0; j < k; ++j)
        {
            const long delay = (long)(k - 1 - j) * c.dilation;
            for (int i = 0; i < inPerGroup; ++i)
            {
                const float* x = in.row (firstInput + i) + t - delay;
                const Vec wv = simd::splat (w[i * k + j]);
                for (int v = 0; v < V; ++v)
                    a[v] += wv * simd::load (x + v * simd::width);
            }
        }
        for (int v = 0; v < V; ++v)
            simd::store (y + t + v * simd::width, a[v]);
    }
};

/** Every output row in tiles of four vectors, the last 16 frames in one of two (n is a multiple of 16). The tiles
    are forced inline: left to itself, GCC built a loop that measured 7 % slower. */
template <class Tile>
[[gnu::always_inline]] inline void convolveInTiles (const ConvWeights& c, Rows in, Rows out, int n) noexcept
{
    const int outPerGroup = c.out / c.groups, inPerGroup = c.in / c.groups, k = c.kernel;
    for (int o = 0; o < c.out; ++o)
    {
        const int firstInput = (o / outPerGroup) * inPerGroup;
        const float* w = c.weights.data() + (std::size_t)o * (std::size_t)inPerGroup * (std::size_t)k;
        float* y = out.row (o);
        const float bias = c.hasBias ? c.bias[(std::size_t)o] : 0.0f;
        int t = 0;
        for (; t + 4 * simd::width <= n; t += 4 * simd::width)
            Tile::template run<4> (c, w, bias, in, firstInput, y, t);
        for (; t < n; t += 2 * simd::width)
            Tile::template run<2> (c, w, bias, in, firstInput, y, t);
    }
}
} // namespace

void convolve (const ConvWeights& c, Rows in, Rows out, int n) noexcept
{
    convolveInTiles<StrictTile> (c, in, out, n);
}

void convolveFused (const ConvWeights& c, Rows in, Rows out, int n) noexcept
{
    convolveInTiles<FusedTile> (c, in, out, n);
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
