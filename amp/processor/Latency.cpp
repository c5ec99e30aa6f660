#include "amp/processor/Latency.h"

#include "dsp/Engine.h"

#include <algorithm>
#include <cmath>

namespace vantrel
{
namespace
{
constexpr double kMarginSeconds = 0.00112;
constexpr std::int32_t kMaxRigDelay = 4095;   // the dual rig's output rings hold 4096 samples
constexpr std::int32_t kMaxDryLatency = 2048; // the dual rig follows rig A's latency this far
} // namespace

std::int32_t alignmentMargin(double sampleRate) noexcept
{
    return static_cast<std::int32_t>(std::ceil(kMarginSeconds * tolvane::dsp::usableRate(sampleRate)));
}

std::int32_t maxLead(const LatencyInputs& in) noexcept
{
    const bool split = in.rigBOwnAmp && !in.monoOutput;
    if (!split)
        return 0;
    return std::max<std::int32_t>(0, in.ampLatencyB - in.ampLatencyA) + alignmentMargin(in.sampleRate);
}

LatencyPlan planLatency(const LatencyInputs& in) noexcept
{
    LatencyPlan plan;
    const bool split = in.rigBOwnAmp && !in.monoOutput;
    plan.maxLead = maxLead(in);
    const std::int32_t lag = std::min(plan.maxLead, in.lag);

    std::int32_t delay = 0;
    if (in.compensated)
        delay = plan.maxLead;
    else if (split && in.twoAmps)
        delay = std::max<std::int32_t>(0, lag);

    plan.delayA = std::clamp<std::int32_t>(delay, 0, kMaxRigDelay);
    plan.delayB = std::clamp<std::int32_t>(delay - lag, 0, kMaxRigDelay);
    plan.dryLatency = std::clamp<std::int32_t>(in.ampLatencyA, 0, kMaxDryLatency);
    plan.ampOffDelay = in.compensated ? std::max<std::int32_t>(0, in.ampLatencyA) : 0;
    plan.compensatedLatency = in.compensated ? delay + in.ampLatencyA : 0;
    if (in.compensated)
        plan.reported = delay + in.ampLatencyA;
    else if (in.engaged)
        plan.reported = in.ampOn ? delay + in.ampLatencyA : delay;
    return plan;
}

} // namespace vantrel
