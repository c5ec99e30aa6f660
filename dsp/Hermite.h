#pragma once

namespace tolvane::dsp
{

/** Four-point cubic Hermite interpolation between `x0` and `x1` at `f` (0..1), with `xm1` before and `x2` after
    them: the curve passes through the two middle samples with the slopes their neighbours give (the Catmull-Rom
    curve). The one cubic kernel: every cubic read of a line or a sample goes through it, a float at a time or
    as lanes of a vector of floats (`hermite4Lanes`), each lane as the float form would give it. Pure. */
template <typename Lanes>
inline Lanes hermite4Lanes(Lanes xm1, Lanes x0, Lanes x1, Lanes x2, Lanes f) noexcept
{
    const Lanes c1 = (x1 - xm1) * 0.5f;
    const Lanes e = x0 - x1;
    const Lanes w = e + c1;
    const Lanes a = (x2 - x0) * 0.5f + (e + w);
    const Lanes b = w + a;
    return ((a * f - b) * f + c1) * f + x0;
}

inline float hermite4(float xm1, float x0, float x1, float x2, float f) noexcept
{
    return hermite4Lanes(xm1, x0, x1, x2, f);
}

} // namespace tolvane::dsp
