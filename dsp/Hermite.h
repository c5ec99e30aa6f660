#pragma once

#include "dsp/Lanes.h"

namespace tolvane::dsp
{

/** The cubic Hermite curve of `hermite4` for any value type with float arithmetic: a float, or eight lanes of
    floats computed side by side with the same steps, so a lane rounds exactly as the single read does. */
template <class Value>
inline Value hermiteCurve(Value xm1, Value x0, Value x1, Value x2, Value f) noexcept
{
    const Value c1 = (x1 - xm1) * 0.5f;
    const Value e = x0 - x1;
    const Value w = e + c1;
    const Value a = (x2 - x0) * 0.5f + (e + w);
    const Value b = w + a;
    return ((a * f - b) * f + c1) * f + x0;
}

/** Four-point cubic Hermite interpolation between `x0` and `x1` at `f` (0..1), with `xm1` before and `x2` after
    them: the curve passes through the two middle samples with the slopes their neighbours give (the Catmull-Rom
    curve). The one cubic kernel: every cubic read of a line or a sample goes through it. Pure. */
inline float hermite4(float xm1, float x0, float x1, float x2, float f) noexcept
{
    return hermiteCurve(xm1, x0, x1, x2, f);
}

/** `hermite4` of eight reads at once, lane by lane. */
inline Floats8 hermite4(Floats8 xm1, Floats8 x0, Floats8 x1, Floats8 x2, Floats8 f) noexcept
{
    return hermiteCurve(xm1, x0, x1, x2, f);
}

} // namespace tolvane::dsp
