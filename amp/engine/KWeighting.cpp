#include "amp/engine/KWeighting.h"

#include <numbers>

namespace vantrel
{

Biquad Biquad::highShelf(double sampleRate, double f0, double gainDb, double q) noexcept
{
    const double a = std::pow(10.0, gainDb / 40.0);
    const double w = 2.0 * std::numbers::pi * f0 / sampleRate;
    const double cosw = std::cos(w);
    const double alpha = std::sin(w) / (2.0 * q);
    const double twoSqrtAAlpha = 2.0 * std::sqrt(a) * alpha;

    const double a0 = (a + 1.0) - (a - 1.0) * cosw + twoSqrtAAlpha;
    Biquad f;
    f.b0 = a * ((a + 1.0) + (a - 1.0) * cosw + twoSqrtAAlpha) / a0;
    f.b1 = -2.0 * a * ((a - 1.0) + (a + 1.0) * cosw) / a0;
    f.b2 = a * ((a + 1.0) + (a - 1.0) * cosw - twoSqrtAAlpha) / a0;
    f.a1 = 2.0 * ((a - 1.0) - (a + 1.0) * cosw) / a0;
    f.a2 = ((a + 1.0) - (a - 1.0) * cosw - twoSqrtAAlpha) / a0;
    return f;
}

Biquad Biquad::highPass(double sampleRate, double f0, double q) noexcept
{
    const double w = 2.0 * std::numbers::pi * f0 / sampleRate;
    const double cosw = std::cos(w);
    const double alpha = std::sin(w) / (2.0 * q);

    const double a0 = 1.0 + alpha;
    Biquad f;
    f.b0 = (1.0 + cosw) / 2.0 / a0;
    f.b1 = -(1.0 + cosw) / a0;
    f.b2 = f.b0;
    f.a1 = -2.0 * cosw / a0;
    f.a2 = (1.0 - alpha) / a0;
    return f;
}

void KWeighting::design(double sampleRate) noexcept
{
    const double rate = sampleRate > 0.0 && std::isfinite(sampleRate) ? sampleRate : 48000.0;
    shelf = Biquad::highShelf(rate, kShelfHz, kShelfGainDb, kShelfQ);
    highPass = Biquad::highPass(rate, kHighPassHz, kHighPassQ);
}

} // namespace vantrel
