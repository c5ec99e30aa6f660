#include "amp/engine/core/NoiseGate.h"
#include "dsp/Engine.h"

#include <algorithm>
#include <cmath>

namespace vantrel
{
namespace
{
struct GateTimes
{
    double detectorAttack, detectorRelease, slowFollower, peakDecay;
    float ratio, floor, ceiling, exponent;
    double gainAttack, gainRelease, hold;
};

// Soft (also behind Off, so switching on again resumes with sensible coefficients) and Tight.
constexpr GateTimes kSoft{0.001, 0.1, 0.025, 4.0, 0.003981f, 0.0007f, 0.0028f, 2.0f, 0.002, 0.25, 0.2};
constexpr GateTimes kTight{0.001, 0.035, 0.025, 4.0, 0.019953f, 0.0014f, 0.006f, 1.6f, 0.0015, 0.04, 0.04};

constexpr float kOpenThresholdScale = 0.7071f;   // an open gate lets go only well below the threshold
constexpr float kClosedThresholdScale = 1.4142f; // a closed one opens only well above it
constexpr float kOpenGain = 0.5f;
constexpr float kCloseGain = 0.25f;
} // namespace

void NoiseGate::configure(int mode, double sampleRate, bool force) noexcept
{
    mode = std::clamp(mode, 0, 2);
    if (!force && mode == madeMode && sampleRate == madeRate)
        return;
    madeMode = mode;
    madeRate = sampleRate;

    const double r = tolvane::dsp::usableRate(sampleRate);
    const GateTimes& t = mode == Tight ? kTight : kSoft;
    const auto retain = [r](double seconds) { return static_cast<float>(std::exp(-1.0 / (seconds * r))); };
    attack = retain(t.detectorAttack);
    release = retain(t.detectorRelease);
    slowCoefficient = retain(t.slowFollower);
    peakDecay = retain(t.peakDecay);
    ratio = t.ratio;
    floor = t.floor;
    ceiling = t.ceiling;
    exponent = t.exponent;
    gainAttack = retain(t.gainAttack);
    gainRelease = retain(t.gainRelease);
    holdLength = static_cast<int>(t.hold * r);
}

void NoiseGate::restart() noexcept
{
    fast = slow = peak = 0.0f;
    gateGain = 1.0f;
    open = true;
    holdLeft = 0;
}

void NoiseGate::process(float* work, const float* detector, int n) noexcept
{
    if (madeMode == Off)
    {
        gateGain = 1.0f;
        return;
    }
    // The followers and the threshold do not hear the gate's own state, and the gate's curve is the same for
    // an open and a closed gate but for the threshold: both are worked out for a run of samples ahead (without
    // a serial chain through the division), leaving the hysteresis and the gain's glide for sample by sample.
    constexpr int kRun = 64;
    float level[kRun], open2[kRun], closed2[kRun]; // open2 holds the threshold until it holds the curve
    // The state and coefficients are worked on as copies: every store into `work` could otherwise be taken to
    // change them, and they would go through memory on every sample.
    float f = fast, s = slow, p = peak, gain = gateGain;
    bool isOpen = open;
    int hold = holdLeft;
    const float rise = attack, fall = release, follow = slowCoefficient, decay = peakDecay;
    const float share = ratio, lowest = floor, highest = ceiling, power = exponent;
    const float gainUp = gainAttack, gainDown = gainRelease;
    const int holdFor = holdLength;
    const bool squared = power == 2.0f;
    for (int start = 0; start < n; start += kRun)
    {
        const int m = std::min(kRun, n - start);
        const float* const x = detector + start;
        for (int i = 0; i < m; ++i)
        {
            f = x[i] + (f - x[i]) * (x[i] > f ? rise : fall);
            s = f + (s - f) * follow;
            const float e = std::max(f, s);
            p = e > p ? e : p * decay;
            float threshold = p * share;
            if (threshold < lowest)
                threshold = lowest;
            else if (threshold > highest)
                threshold = highest;
            level[i] = e;
            open2[i] = threshold;
        }
        for (int i = 0; i < m; ++i)
        {
            const float e = level[i];
            const float whenOpen = open2[i] * kOpenThresholdScale;
            const float whenClosed = open2[i] * kClosedThresholdScale;
            open2[i] = (e * e) / (whenOpen * whenOpen + e * e + 1e-12f);
            closed2[i] = (e * e) / (whenClosed * whenClosed + e * e + 1e-12f);
        }
        if (squared)
        {
            for (int i = 0; i < m; ++i)
            {
                open2[i] *= open2[i];
                closed2[i] *= closed2[i];
            }
        }

        float* const out = work + start;
        for (int i = 0; i < m; ++i)
        {
            const float curve = isOpen ? open2[i] : closed2[i];
            float g = squared ? curve : std::pow(curve, power);
            if (g > kOpenGain)
            {
                isOpen = true;
                hold = holdFor;
            }
            else if (hold > 0)
            {
                --hold;
                g = std::max(gain, g);
            }
            else if (g < kCloseGain)
            {
                isOpen = false;
            }
            gain = g + (gain - g) * (g > gain ? gainUp : gainDown);
            out[i] *= gain;
        }
    }
    fast = f;
    slow = s;
    peak = p;
    gateGain = gain;
    open = isOpen;
    holdLeft = hold;
}

bool NoiseGate::recoverIfNonFinite() noexcept
{
    if (std::isfinite(fast) && std::isfinite(slow) && std::isfinite(peak) && std::isfinite(gateGain))
        return false;
    restart();
    return true;
}

} // namespace vantrel
