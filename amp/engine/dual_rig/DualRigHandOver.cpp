// The audio-thread side of the rig alignment: taking a published alignment over at the sample where a model
// change becomes audible, and correcting rig B's level for a model change until a fresh alignment arrives.

#include "amp/engine/dual_rig/DualRig.h"

#include <algorithm>
#include <cmath>

namespace vantrel
{
namespace
{
constexpr int kLargestDelay = 4095;
constexpr double kShortestReportSeconds = 0.02;
constexpr double kQuietestOldModel = 1e-7; // mean squares below these make a loudness report meaningless
constexpr double kQuietestNewModel = 1e-9;
constexpr float kCompensationLimitDb = 12.0f;

/** A rig's loudness change over a model change, summed over its stages. */
struct EngineChange
{
    bool invalid = false;
    bool valid = false;
    double db = 0.0;
};

/** Reads and clears the loudness reports of both stages of `engine`. */
EngineChange readChange(VantrelEngine& engine) noexcept
{
    EngineChange change;
    const int shortest = std::max(1, static_cast<int>(std::lround(kShortestReportSeconds * engine.sampleRate())));
    for (VantrelEngine::Stage* stage : {&engine.amp, &engine.cabinet})
    {
        if (!stage->reportReady)
            continue;
        stage->reportReady = false;
        const double count = stage->measuredSamples;
        const bool usable = stage->measuredSamples >= shortest && stage->outgoingEnergy / count >= kQuietestOldModel &&
                            stage->incomingEnergy / count >= kQuietestNewModel;
        if (!usable)
        {
            change.invalid = true;
            continue;
        }
        change.db += 10.0 * std::log10(stage->incomingEnergy / stage->outgoingEnergy);
        change.valid = true;
    }
    if (change.invalid)
        change.valid = false;
    return change;
}
} // namespace

bool DualRig::AppliedAlignment::sameAs(const AppliedAlignment& other) const noexcept
{
    return delayA == other.delayA && delayB == other.delayB && polarity == other.polarity && gainB == other.gainB &&
           rho == other.rho;
}

void DualRig::noteChainChange() noexcept
{
    tracker.noteChainChange();
}

void DualRig::clearHandOver() noexcept
{
    fadeHold = 0;
    fadeRemaining = 0;
    changeRunning = false;
}

int DualRig::samplesToSwitch(const VantrelEngine& engine) const noexcept
{
    if (!engine.primed)
        return 0;
    const int measuring = engine.crossfadeLength();
    const int fading = engine.switchFadeLength();
    int remaining = 0;
    for (const VantrelEngine::Stage* stage : {&engine.amp, &engine.cabinet})
    {
        const Model* waiting = stage->requested.load();
        const int p = stage->fadePosition;
        int samples = 0;
        if (stage->fading && waiting == stage->incoming)
            samples = measuring - p; // the change heads for the waiting model
        else if (stage->fading)
            samples = p < measuring ? measuring : 2 * measuring + fading - p; // a newer model replaces or follows it
        else if (waiting != stage->current)
            samples = measuring; // starts with the next block
        remaining = std::max(remaining, samples);
    }
    return remaining;
}

float DualRig::rhoAt(const std::array<float, RigAlign::kRhoSize>& rho, float timeMs) noexcept
{
    float x = 2.0f * timeMs;
    x = std::isfinite(x) ? std::clamp(x, 0.0f, 80.0f) : 0.0f;
    const int i = std::min(static_cast<int>(x), RigAlign::kRhoSize - 2);
    return rho[static_cast<std::size_t>(i)] +
           (rho[static_cast<std::size_t>(i + 1)] - rho[static_cast<std::size_t>(i)]) * (x - static_cast<float>(i));
}

void DualRig::beginBlock(int n, const BlockFlags& f) noexcept
{
    // How many samples until a pending model change becomes audible.
    int remaining = samplesToSwitch(engineA);
    const bool rigBCounts = engineB.amp.requested.load() != nullptr &&
                            (f.secondActive || activity.value > kIdleActivity || (f.ownAmp && !f.mono));
    if (rigBCounts)
        remaining = std::max(remaining, samplesToSwitch(engineB));
    const bool changeEnds = remaining < n && (remaining > 0 || changeRunning);
    changeRunning = remaining >= n;

    bool tookChanged = false;
    if (storedAlignment.tryLock())
    {
        const RigAlign& stored = storedAlignment.alignment;
        AppliedAlignment next;
        next.delayA = std::clamp(stored.delayA, 0, kLargestDelay);
        next.delayB = std::clamp(stored.delayB, 0, kLargestDelay);
        next.polarity = stored.polarity;
        next.gainB = stored.gainB;
        next.rho = stored.rho;

        bool deferred = false;
        if (!started)
        {
            applied = next;
            fadeHold = fadeRemaining = 0;
        }
        else if (!applied.sameAs(next))
        {
            if (remaining >= n)
            {
                deferred = true; // switch in with the model change that is still being measured
            }
            else
            {
                previous = applied;
                previous.rigBGain = lastGain;
                fadeHold = remaining;
                fadeRemaining = fadeLength;
                applied = next;
                tookChanged = true;
            }
        }

        if (!deferred && storedAlignment.alignmentSerial != lastSerial)
        {
            lastSerial = storedAlignment.alignmentSerial;
            tracker.restartRequested = true;
            tracker.rampToNew = started && !changeEnds;
            oldUsesTracked = tracker.rampToNew && f.ownAmp;
        }
        storedAlignment.unlock();
    }

    if (changeEnds)
        compensateModelChange(remaining, !tookChanged, f); // not with a record taken at this very switch
}

void DualRig::compensateModelChange(int remaining, bool allowed, const BlockFlags& f) noexcept
{
    const EngineChange a = readChange(engineA);
    const EngineChange b = readChange(engineB);
    if (!allowed || !f.rigBOn || !f.ownAmp || !tracker.holding || !tracker.compensationPending || a.invalid ||
        b.invalid || !(a.valid || b.valid))
        return;

    // A louder new model in rig A raises rig B by as much; a louder one in rig B lowers it.
    const double targetDb = 20.0 * std::log10(std::max(static_cast<double>(tracker.gain), 1e-6)) + a.db - b.db;
    const float target = targetDb < -kCompensationLimitDb
                             ? std::pow(10.0f, -kCompensationLimitDb / 20.0f)
                             : static_cast<float>(std::pow(10.0, std::min(targetDb, 12.0) / 20.0));
    tracker.startCompensation(remaining, fadeLength, target);
}

} // namespace vantrel
