#pragma once

#include "amp/engine/core/KnobBank.h"
#include "amp/engine/core/Model.h"
#include "amp/engine/resampling/StreamResampler.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace neural::nam
{
class Dsp;
class SlimmableModel;
} // namespace neural::nam

namespace vantrel
{

/** A NAM-format network as an amp model: ordinary captures, knob captures (one extra input channel per knob)
    and cabinet impulse responses.

    Around the network it adds: running at the network's trained rate through a `StreamResampler` when the host
    runs at another rate (with the resampler's measured latency), knob values fed as smoothed constant input
    channels, removal of the constant the network outputs at silence, a fixed output gain, and the quality steps
    of slimmable networks. For a knob capture a second copy of the network (the silence probe) re-measures that
    offset once the knobs have been still for 50 ms, and the subtracted offset glides to it (0.2 s).

    Threading: construction, `setProbe`, `reset`, `renderNative` and `setQuality` run off the audio thread while
    the model is not playing; `process` runs on the audio thread and allocates nothing, takes no lock and throws
    nothing; `setKnob` may come from the message thread at any time (it only touches the knob bank's atomics).
    `process` may be given the same buffer for `in` and `out`. */
class VantrelNam final : public Model
{
public:
    /** Takes the network and the model's information; knob captures get their knobs from `info.knobs` (at most
        nine are played, each starting at its default). `outputGain` scales the network's output (1 for
        captures). The model is silent until `reset`. */
    VantrelNam(std::unique_ptr<neural::nam::Dsp> network, ModelInfo info, float outputGain = 1.0f);
    ~VantrelNam() override;

    /** Hands over the silence probe: a second, independent instance of the same network (same file, same
        weights). Kept only when the model has knobs; otherwise it is destroyed at once. Takes effect at the
        next `reset`. Off the audio thread, before the model plays. */
    void setProbe(std::unique_ptr<neural::nam::Dsp> secondNetwork);

    void reset(double sampleRate, int maxBlockSize) override;
    void process(const float* in, float* out, int numSamples) noexcept override;
    int latencySamples() const noexcept override;
    const ModelInfo& info() const noexcept override;
    bool hasQuality() const override;
    void setQuality(double quality) override;
    std::vector<double> qualityBreakpoints() const override;
    bool renderNative(const float* in, float* out, int numSamples) override;
    void setMeasuredLoudness(double db) override;
    void setKnob(int index, float value, bool snap) noexcept override;

    // Observers for tests and tools; not while the audio thread plays the model.

    /** True when the model keeps a silence probe. */
    bool hasProbe() const noexcept { return probe != nullptr; }

    /** The output at silence measured by the last `reset` (at the output gain). */
    float silenceOffset() const noexcept { return offsetAtSilence; }

    /** The offset being subtracted now: the glided one while tracking, else the one measured by `reset`. */
    float subtractedOffset() const noexcept { return tracking ? currentOffset : offsetAtSilence; }

    /** The offset the subtracted one glides to: the probe's last measurement while tracking. */
    float offsetTarget() const noexcept { return tracking ? targetOffset : offsetAtSilence; }

    /** The quality last set (1 until `setQuality`). */
    double currentQuality() const noexcept { return quality; }

    /** The most network-rate samples handed to the network in one call. */
    int networkChunkSize() const noexcept { return chunkSize; }

private:
    /** The buffers one network is run with: one channel per network input (the audio first, then the knobs in
        order; inputs beyond the knobs stay silent) and one per network output, all of the same length. */
    struct Channels
    {
        std::vector<float> samples;
        std::vector<const float*> inputs;
        std::vector<float*> outputs;
        /** The input channels fed with knob values, in knob order (at most the network's extra inputs). */
        std::vector<float*> knobs;
        std::int32_t length = 0;

        /** Sizes every channel to `samples` zeros for `network` and `knobCount` knobs. */
        void prepare(const neural::nam::Dsp& network, int knobCount, int samples);
        void clear() noexcept;
    };

    /** Runs `numSamples` samples at the network's own rate: knob channels, network, gain and offset removal. */
    void runModel(const float* in, float* out, int numSamples) noexcept;

    /** Runs `numSamples` samples of silence through `runModel` and returns the last output sample. */
    float runSilence(int numSamples) noexcept;

    /** Follows the output offset with the silence probe and removes it from `out`. */
    void trackOffset(float* out, int numSamples) noexcept;

    std::unique_ptr<neural::nam::Dsp> dsp;
    neural::nam::SlimmableModel* slimmable = nullptr;
    double quality = 1.0;
    std::int32_t lastBlockSize = 0;

    ModelInfo modelInfo;
    std::unique_ptr<StreamResampler> resampler;
    std::int32_t blockSize = 1;
    std::int32_t chunkSize = 1;
    std::int32_t latency = 0;

    /** The network's scratch: M samples per channel, M covering the longest block it can be handed plus 8. */
    Channels scratch;
    /** M samples for the warm-up runs of `reset`. */
    std::vector<float> warmup;

    KnobBank knobs;
    float outputGain = 1.0f;
    float offsetAtSilence = 0.0f;

    // The silence probe of a knob capture and the offset it follows.
    std::unique_ptr<neural::nam::Dsp> probe;
    Channels probeScratch;
    bool tracking = false;
    float currentOffset = 0.0f;
    float targetOffset = 0.0f;
    float offsetCoefficient = 0.0f;
    std::int32_t generationSeen = 0;
    std::int32_t generationProbed = 0;
    std::int32_t settleLength = 0;
    std::int32_t settleCount = 0;
    std::int32_t probeLength = 0;
    std::int32_t probeLeft = 0;
};

} // namespace vantrel
