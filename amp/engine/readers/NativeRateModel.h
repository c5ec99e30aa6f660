#pragma once

#include "amp/engine/core/KnobBank.h"
#include "amp/engine/core/Model.h"
#include "amp/engine/resampling/StreamResampler.h"
#include "dsp/Engine.h"

#include "dsp/Smoother.h"
#include "neural/audio/Denormals.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>

namespace vantrel
{
namespace detail
{

/** Steps a freshly cleared recurrent network on silence until its output settles: at most `limit` steps,
    stopping after a 256th step whose output is within 1e-9 of the output 256 steps earlier (0 before the first
    comparison). `last` gets the last output (0 when no step ran); returns the steps taken. */
template <typename Step>
int settleOnSilence(Step&& step, int limit, float& last) noexcept
{
    constexpr int kCheckEvery = 256;
    last = 0.0f;
    float checkpoint = 0.0f;
    int steps = 0;
    while (steps < limit)
    {
        last = step();
        ++steps;
        if (steps % kCheckEvery == 0)
        {
            if (std::fabs(last - checkpoint) < 1e-9f)
                break;
            checkpoint = last;
        }
    }
    return steps;
}

/** Follows the output offset at silence of a recurrent knob model while its knobs move.

    A second copy of the network (the probe) runs on silence with the knobs' smoothed values beside the audio
    network. After a knob change it warms up, then counts probe steps: its output becomes the offset target on
    every counted step, and probing stops once the knobs have settled and the output no longer moves from one
    256-step checkpoint to the next, or after `probeLimit` counted steps. The subtracted offset follows the
    target through a one-pole glide.

    Threading: `start` and `stop` off the audio thread (the model's reset); the rest on the audio thread,
    allocation-free. */
class SilenceProbe
{
public:
    /** Tracking off: the model subtracts its fixed offset. */
    void stop() noexcept { ready = false; }

    /** Turns tracking on from `offset` (the offset at silence just measured), with the knob generation seen at
        reset, `warmupLength` probe steps of warm-up after each knob change, at most `probeLimit` counted steps
        per change and the glide coefficient `coefficient`. Probing starts at once. */
    void start(float offset, std::int32_t generation, int warmupLength, int probeLimit, float coefficient) noexcept;

    bool active() const noexcept { return ready; }
    bool isProbing() const noexcept { return ready && probing; }
    float currentOffset() const noexcept { return current; }
    float targetOffset() const noexcept { return target; }

    /** At the start of a block: a knob generation other than the last one seen restarts probing. */
    void noticeKnobs(std::int32_t generation) noexcept;

    /** One sample: while probing runs `probe()` (one probe step on silence, returning its raw output), scaled by
        `gain` once counted; then moves the subtracted offset one step. Returns the offset to subtract. */
    template <typename Probe>
    float next(Probe&& probe, const KnobBank& knobs, float gain) noexcept
    {
        if (probing)
        {
            float p = probe();
            if (warmupCounter < warmupLength)
                ++warmupCounter;
            else
                countProbe(p * gain, knobs);
        }
        if (current != target)
        {
            tolvane::dsp::glideAndLand(current, target, coefficient, 1e-9f);
        }
        return current;
    }

private:
    void countProbe(float p, const KnobBank& knobs) noexcept;

    bool ready = false;
    bool probing = false;
    std::int32_t generationSeen = 0;
    int warmupCounter = 0;
    int warmupLength = 1;
    int probeCounter = 0;
    int probeLimit = 256;
    float lastCheckpoint = 0.0f;
    float coefficient = 0.0f;
    float current = 0.0f;
    float target = 0.0f;
};

/** True when every played knob's smoothed value has reached its target. */
bool knobsSettled(const KnobBank& knobs) noexcept;

/** Makes (for `resample`) or drops the stream resampler that runs a model at `renderRate` inside a host at
    `hostRate` with blocks of up to `maxBlock`; returns the latency it adds in host samples (0 without one).
    Off the audio thread. */
int prepareResampler(std::unique_ptr<StreamResampler>& resampler, bool resample, double renderRate, double hostRate,
                     int maxBlock);

} // namespace detail

/** What the recurrent amp models share (the AIDA-X and the Proteus model): the network runs one sample at a time
    at the model's own rate, through a stream resampler when the host runs 1 Hz or more away from it; its knobs
    (0 to 1 each, `KnobBank` not bipolar) are smoothed per network sample; the output at silence found by the
    warm-up of each reset is subtracted, and with knobs a silence probe follows that offset whenever a knob moves.

    `Derived` provides, for the base to call without a virtual call per sample:
    - `float step(float x) noexcept`: one sample at the model's own rate (knobs smoothed, network, skip, gains);
    - `float probeStep() noexcept`: one probe step on silence with the knobs' smoothed values;
    - `float probeGain() const noexcept`: the factor a probe output is scaled by before it becomes the offset.

    Threading as for every model: construction and reset off the audio thread while the model is not playing;
    `process` on the audio thread (allocation-free; `in` and `out` may be the same buffer); `setKnob` from the
    message thread at any time. */
template <typename Derived>
class NativeRateModel : public Model
{
public:
    int latencySamples() const noexcept override { return latency; }
    const ModelInfo& info() const noexcept override { return modelInfo; }

    void setMeasuredLoudness(double db) override
    {
        modelInfo.hasLoudness = true;
        modelInfo.loudnessDb = db;
        modelInfo.loudnessMeasured = true;
    }

    void setKnob(int index, float value, bool snap) noexcept override { knobs.set(index, value, snap); }

    void process(const float* in, float* out, int numSamples) noexcept override
    {
        processAtModelRate(resampler.get(), in, out, numSamples,
                           [this](const float* i, float* o, int n) { runModel(i, o, n); });
    }

    // Observers for tests and tools; not while the audio thread plays the model.

    /** The output at silence found by the last `reset`, and the steps its warm-up took. */
    float silenceOffset() const noexcept { return offsetAtSilence; }
    int warmupSteps() const noexcept { return warmup; }
    /** The offset subtracted now: the followed one while the probe tracks, else the fixed one. */
    float subtractedOffset() const noexcept { return tracker.active() ? tracker.currentOffset() : offsetAtSilence; }
    float offsetTarget() const noexcept { return tracker.active() ? tracker.targetOffset() : offsetAtSilence; }
    bool isProbing() const noexcept { return tracker.isProbing(); }
    /** The smoothed value knob `index` feeds the network (0 to 1); 0 for a knob the model does not have. */
    float knobInput(int index = 0) const noexcept
    {
        return index >= 0 && index < knobs.count ? knobs.current[static_cast<std::size_t>(index)] : 0.0f;
    }

protected:
    /** Starts the knobs from `info.knobs` at their defaults; until the first reset they jump (nothing plays). */
    explicit NativeRateModel(ModelInfo info) : modelInfo(std::move(info))
    {
        knobs.initialise(modelInfo.knobs, false);
        knobs.coefficient = 1.0f;
    }

    /** The first steps of every reset: tracking off, the block size and host rate recorded, and the resampler made
        for `renderRate` (dropped when that is not above 0 or within 1 Hz of the host). Returns the knob generation
        at reset, for `startTracking`. */
    std::int32_t beginReset(double hostRate, int maxBlockSize, double renderRate)
    {
        tracker.stop();
        const std::int32_t generation = knobs.generation.load();
        maxBlock = std::max(1, maxBlockSize);
        modelInfo.sampleRate = hostRate;
        // A host rate that is not a positive number is taken as 48 kHz.
        const double host = tolvane::dsp::usableRate(hostRate);
        const bool resample = renderRate > 0.0 && std::abs(renderRate - host) >= 1.0;
        modelInfo.resampled = resample;
        latency = detail::prepareResampler(resampler, resample, renderRate, host, maxBlock);
        return generation;
    }

    /** Warms the cleared network up on silence (at most `limit` steps) and keeps its output as the offset. */
    void settle(int limit) noexcept
    {
        const neural::ScopedFlushDenormals noDenormals; // a long run of silence decays towards denormal numbers
        warmup = detail::settleOnSilence([this] { return self().step(0.0f); }, limit, offsetAtSilence);
    }

    /** Runs the cleared probe as many steps as the warm-up took, then follows the offset from here on. */
    void startTracking(std::int32_t generation, int warmupLength, int probeLimit, float coefficient) noexcept
    {
        const neural::ScopedFlushDenormals noDenormals;
        for (int i = 0; i < warmup; ++i)
            self().probeStep();
        tracker.start(offsetAtSilence, generation, warmupLength, probeLimit, coefficient);
    }

    /** One block at the model's own rate, the offset at silence removed. */
    void runModel(const float* in, float* out, int count) noexcept
    {
        if (!tracker.active())
        {
            for (int i = 0; i < count; ++i)
                out[i] = self().step(in[i]) - offsetAtSilence;
            return;
        }
        tracker.noticeKnobs(knobs.generation.load());
        const float gain = self().probeGain();
        const auto probe = [this] { return self().probeStep(); };
        for (int i = 0; i < count; ++i)
        {
            const float y = self().step(in[i]);
            out[i] = y - tracker.next(probe, knobs, gain);
        }
    }

    ModelInfo modelInfo;
    KnobBank knobs;
    std::unique_ptr<StreamResampler> resampler;
    int maxBlock = 1;
    int latency = 0;
    float offsetAtSilence = 0.0f;
    int warmup = 0;
    detail::SilenceProbe tracker;

private:
    Derived& self() noexcept { return static_cast<Derived&>(*this); }
};

} // namespace vantrel
