#pragma once

#include <cmath>

namespace tolvane::dsp
{

/** tanh(x) in single precision within 2e-7 of the library's, at a fraction of its cost (the library goes through
    expm1): an odd polynomial (Taylor to x^13) below |x| = 0.5, and 1 - 2 / (e^2|x| + 1) with the sign of x
    above. Large inputs give +-1, a NaN gives a NaN. For saturators that run several times per sample. */
inline float fastTanh(float x) noexcept
{
    const float a = std::fabs(x);
    if (a < 0.5f)
    {
        const float x2 = x * x;
        return x * (1.0f + x2 * (-1.0f / 3.0f + x2 * (2.0f / 15.0f + x2 * (-17.0f / 315.0f + x2 * (62.0f / 2835.0f
                    + x2 * (-1382.0f / 155925.0f + x2 * (21844.0f / 6081075.0f)))))));
    }
    return std::copysign(1.0f - 2.0f / (std::exp(2.0f * a) + 1.0f), x);
}

} // namespace tolvane::dsp
