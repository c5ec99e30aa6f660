#include "plugins/plenwick/RoarSample.h"

#include "dsp/Engine.h"

#include <algorithm>
#include <cmath>

namespace tolvane::plenwick
{

std::vector<float> makeRoarSample(const float* samples, int count, double rate)
{
    if (samples == nullptr || count <= 8)
        return {};
    const double sr = tolvane::dsp::usableRate(rate);
    const int kept = static_cast<int>(std::min(std::trunc(6.0 * sr), static_cast<double>(count)));
    const auto n = static_cast<long long>(std::floor(static_cast<double>(kept) * kRoarRate / sr));
    if (n <= 8)
        return {};

    auto at = [&](int k) { return std::isfinite(samples[k]) ? samples[k] : 0.0f; };
    std::vector<float> out(static_cast<size_t>(n));
    for (long long i = 0; i < n; ++i)
    {
        const double p = static_cast<double>(i) * sr / kRoarRate;
        const int k = std::min(static_cast<int>(p), kept - 1);
        const float a = at(k), b = at(std::min(k + 1, kept - 1));
        out[static_cast<size_t>(i)] = a + (b - a) * static_cast<float>(p - k);
    }
    float peak = 0.0f;
    for (const float v : out)
        peak = std::max(peak, std::abs(v));
    if (peak > 1e-6f)
        for (float& v : out)
            v *= kRoarPeak / peak;
    return out;
}

} // namespace tolvane::plenwick
