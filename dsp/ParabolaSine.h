#pragma once

#include "dsp/Lanes.h"

#include <cmath>

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace tolvane::dsp
{

/** sin(2 pi phase) by a parabola through the sine's zeros and peaks and one correction step that pulls it onto the
    sine (within about 1e-3), for any finite phase in turns. Branch-free and inline, so a loop of them vectorises;
    cheaper than the folded series of `Phasor::fastSine`, and coarser. The two fused steps are written out, so the
    float and the eight-lane form round alike wherever they are compiled (left to the compiler, a - b c may fuse
    either product). */
inline float parabolaSine(float phase) noexcept
{
    const float wrapped = phase - std::floor(phase);
    const float y = wrapped >= 0.5f ? wrapped - 1.0f : wrapped;
    const float theta = 6.2831855f * y;
    const float bend = 0.40528473f * theta * std::fabs(theta);
    const float s = std::fma(theta, 1.2732395f, -bend);
    return std::fma(std::fma(std::fabs(s), s, -s), 0.225f, s);
}

/** `parabolaSine` of eight phases at once, each lane with the same steps, so a lane rounds as the single call. */
inline Floats8 parabolaSine(Floats8 phase) noexcept
{
#if defined(__AVX2__)
    const auto abs = [](Floats8 v) { return Floats8(_mm256_andnot_ps(_mm256_set1_ps(-0.0f), __m256(v))); };
    const auto fma = [](Floats8 a, Floats8 b, Floats8 c)
    { return Floats8(_mm256_fmadd_ps(__m256(a), __m256(b), __m256(c))); };
    const Floats8 whole = Floats8(_mm256_floor_ps(__m256(phase)));
#else
    const auto abs = [](Floats8 v)
    {
        for (int k = 0; k < 8; ++k)
            v[k] = std::fabs(v[k]);
        return v;
    };
    const auto fma = [](Floats8 a, Floats8 b, Floats8 c)
    {
        for (int k = 0; k < 8; ++k)
            a[k] = std::fma(a[k], b[k], c[k]);
        return a;
    };
    Floats8 whole;
    for (int k = 0; k < 8; ++k)
        whole[k] = std::floor(phase[k]);
#endif
    const Floats8 wrapped = phase - whole;
    const Floats8 y = wrapped >= 0.5f ? wrapped - 1.0f : wrapped;
    const Floats8 theta = 6.2831855f * y;
    const Floats8 bend = 0.40528473f * theta * abs(theta);
    const Floats8 s = fma(theta, Floats8{} + 1.2732395f, -bend);
    return fma(fma(abs(s), s, -s), Floats8{} + 0.225f, s);
}

} // namespace tolvane::dsp
