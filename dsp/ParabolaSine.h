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
    cheaper than the folded series of `Phasor::fastSine`, and coarser. */
inline float parabolaSine(float phase) noexcept
{
    const float wrapped = phase - std::floor(phase);
    const float y = wrapped >= 0.5f ? wrapped - 1.0f : wrapped;
    const float theta = 6.2831855f * y;
    const float s = 1.2732395f * theta - 0.40528473f * theta * std::fabs(theta);
    return s + 0.225f * (s * std::fabs(s) - s);
}

/** `parabolaSine` of eight phases at once, each lane with the same steps, so a lane rounds as the single call. */
inline Floats8 parabolaSine(Floats8 phase) noexcept
{
#if defined(__AVX2__)
    const Floats8 whole = Floats8(_mm256_floor_ps(__m256(phase)));
    const auto abs = [](Floats8 v) { return Floats8(_mm256_andnot_ps(_mm256_set1_ps(-0.0f), __m256(v))); };
#else
    Floats8 whole;
    for (int k = 0; k < 8; ++k)
        whole[k] = std::floor(phase[k]);
    const auto abs = [](Floats8 v)
    {
        for (int k = 0; k < 8; ++k)
            v[k] = std::fabs(v[k]);
        return v;
    };
#endif
    const Floats8 wrapped = phase - whole;
    const Floats8 y = wrapped >= 0.5f ? wrapped - 1.0f : wrapped;
    const Floats8 theta = 6.2831855f * y;
    const Floats8 s = 1.2732395f * theta - 0.40528473f * theta * abs(theta);
    return s + 0.225f * (s * abs(s) - s);
}

} // namespace tolvane::dsp
