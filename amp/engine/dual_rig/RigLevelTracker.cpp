#include "amp/engine/dual_rig/RigLevelTracker.h"
#include "dsp/Engine.h"
#include "dsp/OnePole.h"

#include <algorithm>
#include <cmath>

namespace vantrel
{
namespace
{
constexpr double kBlockSeconds = 0.1; // one analysis block; four make the 400 ms window
constexpr double kRampSeconds = 0.25; // glide to a newly published gain
constexpr float kLimitDb = 12.0f;     // the tracker never goes further from unity
constexpr float kMaxMoveDb = 0.15f;   // per evaluation: 1.5 dB/s
constexpr double kSilence = 1e-6;     // dry mean square at or below this is no playing at all
constexpr double kRestingShare = 0.1; // blocks below 10% of the reference level are resting, not playing
constexpr double kReferenceRise = 0.1;
constexpr double kReferenceFall = 0.005;
constexpr double kPairSmoothing = 0.05;
constexpr double kConfidenceStep = 0.1;

float dbOf(float gain) noexcept
{
    return 20.0f * std::log10(std::max(gain, 1e-6f));
}
} // namespace

void RigLevelTracker::prepare(double sampleRate) noexcept
{
    const double fs = tolvane::dsp::usableRate(sampleRate);
    blockLength = std::max(1, static_cast<int>(std::lround(kBlockSeconds * fs)));
    rampLength = std::max(1, static_cast<int>(std::lround(kRampSeconds * fs)));
    weightA.design(fs);
    weightB.design(fs);
    weightDry.design(fs);
    restart();
}

void RigLevelTracker::clearAnalysis() noexcept
{
    filled = 0;
    counter = 0;
    slot = 0;
    weightA.clear();
    weightB.clear();
    weightDry.clear();
    sums = Powers{};
    slots.fill(Powers{});
    smoothed = Powers{};
    reference = 0.0;
    confidence = 0.0;
}

void RigLevelTracker::hold(bool restartAtOnce) noexcept
{
    holding = true;
    restartRequested = restartAtOnce;
    compensationPending = !restartAtOnce;
    compensationDelay = compensationLength = 0;
    rampRemaining = 0;
    clearAnalysis();
}

void RigLevelTracker::restart() noexcept
{
    hold(true);
}

void RigLevelTracker::noteChainChange() noexcept
{
    hold(false);
}

void RigLevelTracker::startCompensation(int delay, int length, float target) noexcept
{
    compensationDelay = std::max(0, delay);
    compensationLength = std::max(1, length);
    compensationTarget = target;
    compensationStep = (target - gain) / static_cast<float>(compensationLength);
}

float RigLevelTracker::process(float a, float b, float dry, float gainB) noexcept
{
    const double ka = weightA.processRounded(a);
    const double kb = weightB.processRounded(b);
    const double kd = weightDry.processRounded(dry);
    sums.a += ka * ka;
    sums.b += kb * kb;
    sums.dry += kd * kd;

    if (restartRequested && holding)
    {
        restartRequested = holding = false;
        compensationPending = false;
        compensationDelay = compensationLength = 0;
        if (rampToNew)
        {
            rampRemaining = rampLength;
            rampStep = (gainB - gain) / static_cast<float>(rampLength);
        }
        else
        {
            gain = gainB;
        }
        step = 0.0f;
        gainDb = dbOf(gainB);
    }

    bool due = false;
    if (++counter >= blockLength)
    {
        slots[static_cast<std::size_t>(slot)] = sums;
        slot = (slot + 1) & 3;
        counter = 0;
        sums = Powers{};
        filled = std::min(filled + 1, 4);
        due = filled == 4 && !holding;
    }

    if (holding)
    {
        if (!compensationPending)
        {
            gain = gainB;
        }
        else if (compensationDelay > 0)
        {
            --compensationDelay;
        }
        else if (compensationLength > 0)
        {
            gain = --compensationLength == 0 ? compensationTarget : gain + compensationStep;
        }
    }

    if (due)
        evaluate(gainB);

    if (!holding)
    {
        if (rampRemaining > 0)
        {
            gain += rampStep;
            if (--rampRemaining == 0)
            {
                gain = gainB;
                step = 0.0f;
            }
        }
        else
        {
            gain += step;
        }
    }
    return gain;
}

void RigLevelTracker::evaluate(float gainB) noexcept
{
    const double window = 4.0 * blockLength;
    Powers total;
    for (const Powers& p : slots)
    {
        total.a += p.a;
        total.b += p.b;
        total.dry += p.dry;
    }

    const double dryPower = total.dry / window;
    if (dryPower > kSilence)
    {
        if (reference == 0.0)
            reference = dryPower;
        else
            tolvane::dsp::followEnvelope(reference, dryPower, kReferenceRise, kReferenceFall);

        if (dryPower > kRestingShare * reference)
        {
            const Powers now{total.a / window, total.b / window, 0.0};
            if (confidence == 0.0)
            {
                smoothed = now;
            }
            else
            {
                tolvane::dsp::glide(smoothed.a, now.a, kPairSmoothing);
                tolvane::dsp::glide(smoothed.b, now.b, kPairSmoothing);
            }
            confidence += kConfidenceStep;
        }
    }

    const float base = dbOf(gainB);
    float target = base;
    if (confidence > 0.0 && smoothed.a > 1e-20 && smoothed.b > 1e-20)
    {
        const auto measured = static_cast<float>(10.0 * std::log10(smoothed.a / smoothed.b));
        target = base + (measured - base) * static_cast<float>(std::min(1.0, 0.5 * confidence));
    }
    target = std::clamp(target, -kLimitDb, kLimitDb);
    gainDb += std::clamp(target - gainDb, -kMaxMoveDb, kMaxMoveDb);
    step = (std::pow(10.0f, gainDb / 20.0f) - gain) / static_cast<float>(blockLength);
}

bool RigLevelTracker::isFinite() const noexcept
{
    const auto finite = [](const Powers& p)
    { return std::isfinite(p.a) && std::isfinite(p.b) && std::isfinite(p.dry); };
    bool ok = weightA.isFinite() && weightB.isFinite() && weightDry.isFinite() && finite(sums) && finite(smoothed) &&
              std::isfinite(reference) && std::isfinite(confidence) && std::isfinite(gain) && std::isfinite(gainDb) &&
              std::isfinite(step) && std::isfinite(rampStep) && std::isfinite(compensationStep);
    for (const Powers& p : slots)
        ok = ok && finite(p);
    return ok;
}

void RigLevelTracker::recover(float gainB) noexcept
{
    restart();
    gain = std::isfinite(gainB) ? gainB : 1.0f;
    gainDb = dbOf(gain);
    step = 0.0f;
    rampStep = 0.0f;
    compensationStep = 0.0f;
}

} // namespace vantrel
