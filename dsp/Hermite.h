#pragma once

namespace tolvane::dsp
{

/** Four-point cubic Hermite interpolation between `x0` and `x1` at `f` (0..1), with `xm1` before and `x2` after
    them: the curve passes through the two middle samples with the slopes their neighbours give (the Catmull-Rom
    curve). The one cubic kernel: every cubic read of a line or a sample goes through it. Pure. */
inline float hermite4(float xm1, float x0, float x1, float x2, float f) noexcept
{
    const float c1 = (x1 - xm1) * 0.5f;
    const float e = x0 - x1;
    const float w = e + c1;
    const float a = (x2 - x0) * 0.5f + (e + w);
    const float b = w + a;
    return ((a * f - b) * f + c1) * f + x0;
}

} // namespace tolvane::dsp
