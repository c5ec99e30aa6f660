#pragma once

#include <cstdint>

namespace vantrel
{

/** What the latency rule needs to know about the processor at one moment. A plain value, read on the message
    thread by `VantrelProcessor::latencyInputs`. */
struct LatencyInputs
{
    /** Sample rate of rig A's engine. */
    double sampleRate = 48000.0;
    /** Latency in samples of the model last handed to rig A's amp stage; 0 when the stage is empty. */
    std::int32_t ampLatencyA = 0;
    /** The same for rig B's amp stage. */
    std::int32_t ampLatencyB = 0;
    /** The host compensates latency (the processor runs as a hosted plug-in, or is told it does). */
    bool compensated = false;
    /** Rig B has an amp of its own. */
    bool rigBOwnAmp = false;
    /** The processor plays into a single output channel. */
    bool monoOutput = false;
    /** Measured lag of rig B behind rig A from the stored alignment, samples. */
    std::int32_t lag = 0;
    /** "Two amps" is chosen and the output is stereo. */
    bool twoAmps = false;
    /** Rig A's amp stage is switched in. */
    bool ampOn = false;
    /** The effect is engaged and the host has not bypassed it since its last ordinary block. */
    bool engaged = false;
};

/** How the rigs, the dry signal and the host report are delayed for one set of `LatencyInputs`. */
struct LatencyPlan
{
    /** Room rig A needs to wait for a slower rig B; also the largest lag the alignment analysis may choose. */
    std::int32_t maxLead = 0;
    /** Delay of rig A's output (and the dual rig's dry signal), 0..4095. */
    std::int32_t delayA = 0;
    /** Delay of rig B's output, 0..4095. */
    std::int32_t delayB = 0;
    /** Latency the dual rig's dry signal follows: rig A's amp latency, 0..2048. */
    std::int32_t dryLatency = 0;
    /** Delay of the signal that passes around rig A's switched-off amp. */
    std::int32_t ampOffDelay = 0;
    /** Delay of the processor's own dry path (the latency a compensating host sees); 0 when not compensated. */
    std::int32_t compensatedLatency = 0;
    /** Latency reported to the host. */
    std::int32_t reported = 0;
};

/** Extra samples of room for rig B: 1.12 ms at `sampleRate`, rounded up (54 at 48 kHz). */
std::int32_t alignmentMargin(double sampleRate) noexcept;

/** The room rig A needs to wait for a slower rig B: when both rigs carry their own models in stereo, rig B's
    extra amp latency plus `alignmentMargin`; otherwise 0. */
std::int32_t maxLead(const LatencyInputs& in) noexcept;

/** The latency rule. A host that compensates sees one fixed latency (rig A's amp latency plus the room for
    rig B) whatever the lag, and the rigs are shifted inside it; otherwise the report is exactly what the active
    path delays, and rig A is only held back when "Two amps" needs it. Pure; any thread. */
LatencyPlan planLatency(const LatencyInputs& in) noexcept;

} // namespace vantrel
