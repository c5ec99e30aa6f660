// The rig alignment jobs: when to measure, what a measurement takes from the processor, the aligner thread,
// dropping results that are no longer current, publishing the record and retrying with the player's own playing.
#include "amp/processor/VantrelPlugin.h"

#include "amp/engine/loading/Loudness.h"
#include "amp/engine/loading/ModelLoading.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace vantrel
{
namespace
{
constexpr int kRetryMillis = 1000;          // the retry timer's period while it waits for playing
constexpr double kExcerptSeconds = 2.5;     // the first pass measures this much of the latest playing
constexpr float kPlayingThreshold = 0.003f; // a sample this loud counts as playing

bool above(const std::atomic<float>* parameter) noexcept
{
    return parameter != nullptr && parameter->load(std::memory_order_relaxed) > 0.5f;
}

VantrelEngine::Params engineParamsOf(const RigParams& rigParams) noexcept
{
    VantrelEngine::Params p;
    p.input = rigParams.input;
    p.output = rigParams.output;
    p.mix = rigParams.mix;
    p.normalise = rigParams.normalise;
    p.cabOn = rigParams.cabOn;
    p.ampOn = rigParams.ampOn;
    p.gate = rigParams.gate;
    p.bass = rigParams.bass;
    p.mid = rigParams.mid;
    p.treble = rigParams.treble;
    return p;
}
} // namespace

LoadResult VantrelProcessor::loadAlignmentModel(const std::string& path)
{
    return loadModelForPlaying(path);
}

std::vector<float> VantrelProcessor::copyRecentPlaying() const
{
    // The storage is made before the callback lock is taken, so the audio thread waits only for the copy.
    std::vector<float> recent;
    recent.reserve(rig.recentLength());
    const juce::ScopedLock lock(getCallbackLock());
    rig.recentPlaying(recent);
    return recent;
}

void VantrelProcessor::remeasure()
{
    const int generation = ++measureGeneration;

    // Nothing to line up: no amp in rig A, or nothing in rig B's amp stage to line it up with.
    if (slotPath[0].isEmpty() || rig.engineB.amp.requested.load() == nullptr)
    {
        publishAlignment(RigAlign{});
        measuredFromPlaying = false;
        stopTimer();
        refreshLatency();
        ++stateCounter;
        return;
    }

    // The job makes its models from the slots' reads; it reads a file only where a slot keeps no read of it.
    DualRig::ChainPaths chainA;
    chainA.amp = slotPath[0].toStdString();
    chainA.ampImage = slotImage[0];
    chainA.cab = above(raw.cabOn) ? slotPath[1].toStdString() : std::string();
    chainA.cabImage = above(raw.cabOn) ? slotImage[1] : nullptr;
    chainA.ampBypassed = !above(raw.ampOn);
    if (chainA.ampBypassed)
    {
        // With its amp off, rig A still plays late by the amp's latency where a host compensates for it.
        const LatencyInputs in = latencyInputs();
        chainA.padSamples = in.compensated ? in.ampLatencyA : 0;
    }

    DualRig::ChainPaths chainB;
    if (slotPath[2].isNotEmpty())
    {
        chainB.amp = slotPath[2].toStdString();
        chainB.ampImage = slotImage[2];
        chainB.cab = above(raw.cabOnB) ? slotPath[3].toStdString() : std::string();
        chainB.cabImage = above(raw.cabOnB) ? slotImage[3] : nullptr;
        chainB.ampBypassed = !above(raw.ampOnB);
    }
    else
    {
        chainB.amp = chainA.amp;
        chainB.ampImage = chainA.ampImage;
        chainB.cab = chainA.cab;
        chainB.cabImage = chainA.cabImage;
        chainB.ampBypassed = chainA.ampBypassed;
    }

    const VantrelEngine::Params params = engineParamsOf(rigParams());
    const double rate = rig.engineA.sampleRate();

    std::vector<float> recent = copyRecentPlaying();

    // Enough playing in the last few seconds: measure that first, for a quick answer, then all of it.
    const auto excerptLength = static_cast<std::size_t>(std::floor(kExcerptSeconds * std::max(rate, 0.0)));
    if (excerptLength > 0 && recent.size() > excerptLength)
    {
        std::vector<float> excerpt(recent.end() - static_cast<std::ptrdiff_t>(excerptLength), recent.end());
        const auto playing = std::count_if(
            excerpt.begin(), excerpt.end(), [](float x) { return std::fabs(x) > kPlayingThreshold; });
        if (static_cast<double>(playing) >= rate)
        {
            launchMeasure(generation, chainA, chainB, params, rate, std::move(excerpt), std::move(recent));
            return;
        }
    }
    launchMeasure(generation, chainA, chainB, params, rate, std::move(recent), {});
}

void VantrelProcessor::launchMeasure(int generation,
                                     DualRig::ChainPaths a,
                                     DualRig::ChainPaths b,
                                     VantrelEngine::Params params,
                                     double rate,
                                     std::vector<float> played,
                                     std::vector<float> secondPass)
{
    const int lead = maxLead(latencyInputs());

    // The job before this one, if it is still waiting, would only measure rigs that are gone: its chains go now,
    // and with them the model images it shares, instead of when the thread reaches it.
    if (lastQueued != nullptr)
    {
        const std::scoped_lock hold(lastQueued->lock);
        lastQueued->chains.reset();
    }
    auto queued = std::make_shared<QueuedChains>();
    queued->chains.emplace(std::move(a), std::move(b));
    lastQueued = queued;

    // The job owns copies of everything it needs and reads nothing of the processor; its completion reaches
    // the processor only while the shared liveness flag says it still exists.
    alignerPool.addJob(
        [processor = this,
         alive = alignerAlive,
         load = alignmentLoader,
         generation,
         queued = std::move(queued),
         params,
         rate,
         played = std::move(played),
         secondPass = std::move(secondPass),
         lead]() mutable
        {
            std::optional<std::pair<DualRig::ChainPaths, DualRig::ChainPaths>> taken;
            {
                const std::scoped_lock hold(queued->lock);
                taken.swap(queued->chains);
            }
            if (!taken.has_value())
                return; // superseded before it started: its result would have been dropped
            auto& [a, b] = *taken;
            RigAlign result = DualRig::measure(a, b, params, rate, played, lead, load);
            juce::MessageManager::callAsync(
                [processor,
                 alive,
                 generation,
                 result = std::move(result),
                 a = std::move(a),
                 b = std::move(b),
                 params,
                 rate,
                 secondPass = std::move(secondPass)]() mutable
                {
                    if (!alive->load())
                        return;
                    processor->measureFinished(
                        generation, std::move(result), std::move(a), std::move(b), params, rate, std::move(secondPass));
                });
        });
}

void VantrelProcessor::measureFinished(int generation,
                                       RigAlign result,
                                       DualRig::ChainPaths a,
                                       DualRig::ChainPaths b,
                                       VantrelEngine::Params params,
                                       double rate,
                                       std::vector<float> secondPass)
{
    // A newer measurement was started meanwhile: this one describes rigs that are gone.
    if (generation != measureGeneration)
        return;

    const bool fromPlaying = result.fromPlaying;
    publishAlignment(result.valid ? std::move(result) : RigAlign{});

    // A synthetic measurement is a stand-in: retry with the player's own playing once there is enough of it.
    measuredFromPlaying = fromPlaying;
    if (fromPlaying)
        stopTimer();
    else if (!isTimerRunning())
        startTimer(kRetryMillis);

    refreshLatency();
    ++stateCounter;

    if (!secondPass.empty())
        launchMeasure(generation, std::move(a), std::move(b), params, rate, std::move(secondPass), {});
}

void VantrelProcessor::publishAlignment(RigAlign record)
{
    LatencyInputs in = latencyInputs();
    in.lag = record.lag;
    const LatencyPlan plan = planLatency(in);
    record.delayA = plan.delayA;
    record.delayB = plan.delayB;
    rig.storedAlignment.publish(std::move(record));
    refreshLatency();
}

} // namespace vantrel
