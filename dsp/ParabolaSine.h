#pragma once

#include "dsp/Lanes.h"

#include <cmath>

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace tolvane::dsp
{

namespace parabola
{
/** The steps of `parabolaSine` and `parabolaSineFusedBend`: the parabola is slope·theta - bend·|theta|; `kBendFused`
    picks which of its two products is fused into the difference; the other, an addend of an explicit fma, is
    rounded on its own whatever the compiler's contraction. The correction step fuses both of its products in
    either. */
template <bool kBendFused>
inline float one(float phase) noexcept
{
    const float wrapped = phase - std::floor(phase);
    const float y = wrapped >= 0.5f ? wrapped - 1.0f : wrapped;
    const float theta = 6.2831855f * y;
    const float bend = 0.40528473f * theta;
    const float s = kBendFused ? std::fma(-bend, std::fabs(theta), theta * 1.2732395f)
                               : std::fma(theta, 1.2732395f, -(bend * std::fabs(theta)));
    return std::fma(std::fma(std::fabs(s), s, -s), 0.225f, s);
}

/** `one` of eight phases at once, each lane with the same steps, so a lane rounds as the single call. */
template <bool kBendFused>
inline Floats8 lanes(Floats8 phase) noexcept
{
#if defined(__AVX2__)
    const auto abs = [](Floats8 v) { return Floats8(_mm256_andnot_ps(_mm256_set1_ps(-0.0f), __m256(v))); };
    const auto fma = [](Floats8 a, Floats8 b, Floats8 c)
    { return Floats8(_mm256_fmadd_ps(__m256(a), __m256(b), __m256(c))); };
    const Floats8 whole = Floats8(_mm256_floor_ps(__m256(phase)));
    const auto fold = [](Floats8 w)
    {
        const __m256 upper = _mm256_cmp_ps(__m256(w), _mm256_set1_ps(0.5f), _CMP_GE_OQ);
        return Floats8(_mm256_blendv_ps(__m256(w), __m256(w - 1.0f), upper));
    };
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
    const auto fold = [](Floats8 w) { return w >= 0.5f ? w - 1.0f : w; };
#endif
    const Floats8 wrapped = phase - whole;
    const Floats8 y = fold(wrapped);
    const Floats8 theta = 6.2831855f * y;
    const Floats8 bend = 0.40528473f * theta;
    const Floats8 s = kBendFused ? fma(-bend, abs(theta), theta * 1.2732395f)
                                 : fma(theta, Floats8{} + 1.2732395f, -(bend * abs(theta)));
    return fma(fma(abs(s), s, -s), Floats8{} + 0.225f, s);
}
} // namespace parabola

/** sin(2 pi phase) by a parabola through the sine's zeros and peaks and one correction step that pulls it onto the
    sine (within about 1e-3), for any finite phase in turns. Branch-free and inline, so a loop of them vectorises;
    cheaper than the folded series of `Phasor::fastSine`, and coarser. Every fused step is written out, so the
    float and the eight-lane form round alike wherever they are compiled (left to the compiler, a - b c may fuse
    either product): here the parabola's slope product is the fused one. */
inline float parabolaSine(float phase) noexcept
{
    return parabola::one<false>(phase);
}

/** `parabolaSine` of eight phases at once, each lane with the same steps, so a lane rounds as the single call. */
inline Floats8 parabolaSine(Floats8 phase) noexcept
{
    return parabola::lanes<false>(phase);
}

/** The parabola sine with the bend product (0.40528473 theta |theta|) fused into the parabola's difference and the
    slope product rounded alone: within a rounding of `parabolaSine`, for the voices that have always had it so. */
inline float parabolaSineFusedBend(float phase) noexcept
{
    return parabola::one<true>(phase);
}

/** `parabolaSineFusedBend` of eight phases at once, each lane rounding as the single call. */
inline Floats8 parabolaSineFusedBend(Floats8 phase) noexcept
{
    return parabola::lanes<true>(phase);
}

} // namespace tolvane::dsp
