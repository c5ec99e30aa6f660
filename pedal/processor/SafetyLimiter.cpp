#include "pedal/processor/SafetyLimiter.h"

#include "pedal/processor/NonFinite.h"

#include <algorithm>
#include <cmath>

namespace tolvane::pedal
{
namespace
{
constexpr double kQuietPeak = 1e-9; // below this a sample is silence: no gain is derived from it

/** What one limited sample becomes: 0 when non-finite, untouched at unity gain, else scaled and clamped. */
inline float limited(float sample, double gain) noexcept
{
    if (gain >= 1.0)
        return sample;
    return std::clamp(static_cast<float>(static_cast<double>(sample) * gain), -1.0f, 1.0f);
}
} // namespace

void SafetyLimiter::process(juce::AudioBuffer<float>& buffer, int outs, double sampleRate) noexcept
{
    // A rate that is not a positive number counts as unknown (0), so it compares equal from block to block.
    const double usableRate = sampleRate > 0.0 && std::isfinite(sampleRate) ? sampleRate : 0.0;
    if (usableRate != rate)
    {
        ceiling = kCeiling;
        coeff = usableRate > 0.0 ? 1.0 - std::exp(-1.0 / (kRecoverySeconds * usableRate)) : kFallbackCoefficient;
        gainNow = 1.0;
        rate = usableRate;
    }

    const int channels = std::min(buffer.getNumChannels(), outs);
    const int n = buffer.getNumSamples();
    if (channels < 1 || n < 1)
        return;

    float* left = buffer.getWritePointer(0);
    float* right = channels >= 2 ? buffer.getWritePointer(1) : nullptr;
    const double ceilingValue = ceiling;
    double g = gainNow;
    std::int64_t hitsNow = hitCount;

    for (int i = 0; i < n; ++i)
    {
        g = (1.0 - g) * coeff + g;
        if (g > kSnapToUnity)
            g = 1.0;

        const float l = isNonFinite(left[i]) ? 0.0f : left[i];
        const float r = right != nullptr && !isNonFinite(right[i]) ? right[i] : 0.0f;
        const double peak = std::max(std::fabs(static_cast<double>(l)), std::fabs(static_cast<double>(r)));
        if (peak > kQuietPeak && g * peak > ceilingValue)
            g = ceilingValue / peak;

        if (g < 1.0)
            ++hitsNow;
        left[i] = limited(l, g);
        if (right != nullptr)
            right[i] = limited(r, g);
    }

    gainNow = g;
    hitCount = hitsNow;
}

} // namespace tolvane::pedal
