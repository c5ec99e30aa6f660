#include "tuner/RealAcf.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tolvane::tuner::detail
{

namespace
{
/** One block of radix-2 butterflies: the low and high halves (`span` values each) never overlap, which the
    restrict-qualified parameters tell the compiler, so the spans run in vector registers. */
[[gnu::noinline]] void butterflies (float* __restrict loR, float* __restrict loI, float* __restrict hiR,
                                    float* __restrict hiI, const float* __restrict c, const float* __restrict w,
                                    int span) noexcept
{
    for (int k = 0; k < span; ++k)
    {
        const float tr = hiR[k] * c[k] - hiI[k] * w[k];
        const float ti = hiR[k] * w[k] + hiI[k] * c[k];
        hiR[k] = loR[k] - tr;
        hiI[k] = loI[k] - ti;
        loR[k] += tr;
        loI[k] += ti;
    }
}
} // namespace

void RealAcf::init (int size)
{
    int p = 4;
    while (p < size)
        p *= 2;
    n = p;
    half = n / 2;
    bits = 0;
    while ((1 << bits) < half)
        ++bits;

    stageCos.assign ((std::size_t) half, 0.0f);
    stageSin.assign ((std::size_t) half, 0.0f);
    for (int s = 1; s < half; s *= 2)
        for (int k = 0; k < s; ++k)
        {
            const double angle = std::numbers::pi * k / s;
            stageCos[(std::size_t) (s - 1 + k)] = (float) std::cos (angle);
            stageSin[(std::size_t) (s - 1 + k)] = (float) -std::sin (angle);
        }

    postCos.assign ((std::size_t) half + 1, 0.0f);
    postSin.assign ((std::size_t) half + 1, 0.0f);
    for (int k = 0; k <= half; ++k)
    {
        const double angle = 2.0 * std::numbers::pi * k / n;
        postCos[(std::size_t) k] = (float) std::cos (angle);
        postSin[(std::size_t) k] = (float) -std::sin (angle);
    }

    bitrev.assign ((std::size_t) half, 0);
    for (int q = 0; q < half; ++q)
    {
        int reversed = 0;
        for (int b = 0; b < bits; ++b)
            if (q & (1 << b))
                reversed |= 1 << (bits - 1 - b);
        bitrev[(std::size_t) q] = reversed;
    }

    re.assign ((std::size_t) half, 0.0f);
    im.assign ((std::size_t) half, 0.0f);
    power.assign ((std::size_t) half + 1, 0.0f);
}

void RealAcf::transform() noexcept
{
    float* const xr = re.data();
    float* const xi = im.data();
    for (int q = 0; q < half; ++q)
    {
        const int r = bitrev[(std::size_t) q];
        if (q < r)
        {
            std::swap (xr[q], xr[r]);
            std::swap (xi[q], xi[r]);
        }
    }
    for (int s = 1; s < half; s *= 2)
    {
        const float* const c = stageCos.data() + (s - 1);
        const float* const w = stageSin.data() + (s - 1);
        if (s >= 8)
        {
            for (int j = 0; j < half; j += 2 * s)
                butterflies (xr + j, xi + j, xr + j + s, xi + j + s, c, w, s);
            continue;
        }
        // Spans too short for vector registers: the same butterflies without a call per block.
        for (int j = 0; j < half; j += 2 * s)
            for (int k = 0; k < s; ++k)
            {
                const int a = j + k, b = a + s;
                const float tr = xr[b] * c[k] - xi[b] * w[k];
                const float ti = xr[b] * w[k] + xi[b] * c[k];
                xr[b] = xr[a] - tr;
                xi[b] = xi[a] - ti;
                xr[a] += tr;
                xi[a] += ti;
            }
    }
}

void RealAcf::autocorrelate (const float* frame, int count, float* r, int maxLag) noexcept
{
    // Pack the real window as half complex values: even samples real, odd samples imaginary.
    const int pairs = std::min (count / 2, half);
    for (int q = 0; q < pairs; ++q)
    {
        re[(std::size_t) q] = frame[2 * q];
        im[(std::size_t) q] = frame[2 * q + 1];
    }
    for (int q = pairs; q < half; ++q)
    {
        const int i = 2 * q;
        re[(std::size_t) q] = i < count ? frame[i] : 0.0f;
        im[(std::size_t) q] = 0.0f;
    }
    transform();

    // Split the packed spectrum into the spectrum of the real window and take its power.
    for (int k = 0; k <= half; ++k)
    {
        const int a = k < half ? k : 0;
        const int b = k > 0 ? half - k : 0;
        const float reA = re[(std::size_t) a], imA = im[(std::size_t) a];
        const float reB = re[(std::size_t) b], imB = im[(std::size_t) b];
        const float u = (imA + imB) * 0.5f;
        const float v = -(reA - reB) * 0.5f;
        const float c = postCos[(std::size_t) k], s = postSin[(std::size_t) k];
        const float xRe = c * u + (reA + reB) * 0.5f - s * v;
        const float xIm = s * u + c * v + (imA - imB) * 0.5f;
        power[(std::size_t) k] = xRe * xRe + xIm * xIm;
    }

    // Pack the (real, even) power spectrum back into half complex values, conjugated, so that the forward
    // transform acts as the inverse one.
    for (int k = 0; k < half; ++k)
    {
        const float g = power[(std::size_t) k];
        const float h = power[(std::size_t) (half - k)];
        const float i = (g - h) * 0.5f;
        re[(std::size_t) k] = postSin[(std::size_t) k] * i + (g + h) * 0.5f;
        im[(std::size_t) k] = -postCos[(std::size_t) k] * i;
    }
    transform();

    const float scale = 1.0f / (float) half;
    for (int tau = 0; tau <= maxLag; ++tau)
        r[tau] = ((tau & 1) == 0 ? re[(std::size_t) (tau / 2)] : -im[(std::size_t) ((tau - 1) / 2)]) * scale;
}

} // namespace tolvane::tuner::detail
