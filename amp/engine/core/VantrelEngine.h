#pragma once

#include "dsp/KWeighting.h"
#include "amp/engine/core/Model.h"
#include "amp/engine/core/NoiseGate.h"
#include "amp/engine/core/ToneStack.h"
#include "dsp/PowerOfTwoLine.h"
#include "dsp/Smoother.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vantrel
{

/** The rig's smoothed values are the DSP layer's smoother, run with `step()` (landing on the target). Each starts
    at unity, so a rig that was never given a value passes the signal unchanged. */
using tolvane::dsp::Smoother;
inline constexpr Smoother kUnitySmoother{.value = 1.0f, .target = 1.0f};

/** One rig: a mono signal through an amp model, the tone stack and a cabinet model, then a noise gate, a
    dry/wet mix and an output gain.

    Threads. The message thread hands models to the two stages with `install`, which never waits and takes
    no lock the audio thread would need; at its next block the audio thread adopts the model, compares the
    K-weighted loudness of the old and new model for 100 ms while the old one still sounds, then
    cross-fades over 10 ms. Amp models are brought to -18 dB from their stored or measured loudness. Models
    a stage no longer uses come back from `install` in a `RetiredModels`, to be destroyed on the message
    thread. `prepare`, `reset` and the destructor run with the audio callback stopped (or under the
    processor's callback lock); `process` and the writes of `params`, `gateDetectorScale`, `primed` and the
    tone gains belong to the audio thread (between blocks). An offline job's private engine is used by
    that job's thread alone.

    `process` allocates nothing, takes no lock and throws nothing. */
class VantrelEngine
{
public:
    /** The engine's parameter record, written by the owner between blocks. */
    struct Params
    {
        /** Input gain 0..1 mapped to -12..+12 dB; 0.5 is unity. */
        float input = 0.5f;
        /** Output gain 0..1, same mapping. */
        float output = 0.5f;
        /** Share of the processed signal in the output, 0..1. */
        float mix = 1.0f;
        /** Level match: amp models are brought to -18 dB. */
        bool normalise = true;
        /** The cabinet stage is switched in. */
        bool cabOn = true;
        /** The amp stage is switched in. */
        bool ampOn = true;
        /** Noise gate mode: 0 Off, 1 Soft, 2 Tight. */
        std::int32_t gate = 1;
        /** Tone stack bass gain in dB; set the gains through `setToneGains` so the tone stack follows. */
        float bass = 0.0f;
        /** Tone stack mid gain in dB. */
        float mid = 0.0f;
        /** Tone stack treble gain in dB. */
        float treble = 0.0f;
    };

    /** A model that only owns models a stage no longer uses, so they are destroyed on the message thread.
        Destroys its models from the last to the first; `reset` and `process` do nothing. */
    class RetiredModels final : public Model
    {
    public:
        RetiredModels() = default;

        /** Destroys the held models, last first. Message thread. */
        ~RetiredModels() override;

        /** Does nothing. */
        void reset(double, int) override {}

        /** Writes nothing. */
        void process(const float*, float*, int) noexcept override {}

        /** A default information record. */
        const ModelInfo& info() const noexcept override { return defaultInfo; }

        /** The models waiting to be destroyed. */
        std::vector<std::unique_ptr<Model>> models;

        /** The default record `info` returns. */
        ModelInfo defaultInfo;
    };

    /** One model position of the engine (`amp` or `cabinet`) with its lock-free hand-over.

        `requested` is written only by the message thread; `active`, `arriving` and `claimed` only by the
        audio thread; `owned` only by the message thread. The audio-thread view and the loudness comparison
        belong to the audio thread; the owner reads them there (and clears `reportReady`). */
    struct Stage
    {
        Stage() = default;
        Stage(const Stage&) = delete;
        Stage& operator=(const Stage&) = delete;

        /** The latest model handed over (owned by the stage); written by the message thread. */
        std::atomic<Model*> requested{nullptr};
        /** The model the audio thread plays; written by the audio thread. */
        std::atomic<Model*> active{nullptr};
        /** The model the audio thread is fading in, or none; written by the audio thread. */
        std::atomic<Model*> arriving{nullptr};
        /** The requested model the audio thread is about to adopt, or none; written by the audio thread. */
        std::atomic<Model*> claimed{nullptr};
        /** Models handed over earlier and not yet retired. Message thread only. */
        std::vector<std::unique_ptr<Model>> owned;

        /** Model playing (may be none). Audio thread. */
        Model* current = nullptr;
        /** Model fading in (may be none). Audio thread. */
        Model* incoming = nullptr;
        /** A change is running. */
        bool fading = false;
        /** Samples since the change began. */
        std::int32_t fadePosition = 0;
        /** Loudness gain of `current`. */
        float gain = 1.0f;
        /** Loudness gain of `incoming`. */
        float incomingGain = 1.0f;

        /** K-weighting of the outgoing model during the measuring phase. */
        tolvane::dsp::KWeighting outgoingFilter;
        /** K-weighting of the incoming model during the measuring phase. */
        tolvane::dsp::KWeighting incomingFilter;
        /** Sum of squared K-weighted samples of the outgoing model. */
        double outgoingEnergy = 0.0;
        /** Sum of squared K-weighted samples of the incoming model. */
        double incomingEnergy = 0.0;
        /** Samples that went into the energies. */
        std::int32_t measuredSamples = 0;
        /** A fresh comparison was started; the owner clears it when it reads the result. */
        bool reportReady = false;
    };

    /** A stage's on/off switch: engaged, its audible level 0..1 and the warm-up samples left. */
    struct Switch
    {
        /** The stage is switched in. */
        bool engaged = true;
        /** How much of the stage is heard, 0..1. */
        float level = 1.0f;
        /** Samples the stage still runs unheard before fading in. */
        std::int32_t hold = 0;
    };

    /** Constructs an unprepared engine (48 kHz, blocks of 4096) with default parameters. Message thread. */
    VantrelEngine();

    /** Destroys both stages' requested models and every model they still own. Message thread. */
    ~VantrelEngine();

    VantrelEngine(const VantrelEngine&) = delete;
    VantrelEngine& operator=(const VantrelEngine&) = delete;

    /** Sizes every buffer, designs the filters, resets the stages' requested models for the new rate and
        block size, and ends in `reset`. Message thread with the callback stopped or locked. */
    void prepare(const pimmet::EngineConfig& config);

    /** Clears the signal state and adopts handed-over models at once; the next `process` snaps the switches
        and tone gains. Message thread with the callback stopped or locked. */
    void reset() noexcept;

    /** Hands `model` (or none, which empties the stage) to `stage`, resetting it for the engine's rate and
        block size first unless `prepared`. Returns the models of both stages that are no longer in use, or
        none; destroy the result on the message thread. A model the stage already owns may be handed back
        (to return to it); the stage then keeps one ownership of it. Message thread; never waits. */
    std::unique_ptr<RetiredModels> install(Stage& stage, std::unique_ptr<Model> model, bool prepared);

    /** Processes `numSamples` samples: the mono sum of both inputs through the rig, the same result to both
        outputs (inputs and outputs may be the same buffers). Long blocks run in chunks of at most
        `maxBlockSize`; models are picked up once per call. Audio thread. */
    void process(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numSamples) noexcept;

    /** Sets the tone gains in `params` and as the tone stack's targets (dB, clamped to -12..+12, 0 when not
        finite). Audio thread between blocks, or before processing starts. */
    void setToneGains(float bass, float mid, float treble) noexcept;

    /** Prepared sample rate. */
    double sampleRate() const noexcept { return rate; }

    /** Largest chunk `process` works in. */
    int maxBlockSize() const noexcept { return blockSize; }

    /** Length of the measuring phase of a model change (100 ms) and the warm-up of a switched-on stage. */
    int crossfadeLength() const noexcept { return crossfade; }

    /** Length of the audible cross-fade and of the on/off fades (10 ms). */
    int switchFadeLength() const noexcept { return switchFade; }

    /** How much of the amp's output was heard, per sample of the last chunk (0..1). Audio thread. */
    const float* ampPresence() const noexcept { return presence.data(); }

    /** The noise gate's state. Audio thread. */
    const NoiseGate& gate() const noexcept { return noiseGate; }

    /** Parameters read by the next `process`. */
    Params params;

    /** False after `reset`: the next `process` adopts models at once and snaps switches and tone gains
        instead of fading. The owner may clear it when it stops calling `process` for a while. */
    bool primed = false;

    /** Scales the gate's level detector (1 = the input after the input gain). */
    float gateDetectorScale = 1.0f;

    /** Delay in samples of the signal that passes around a switched-off or fading amp, so that a
        latency-compensating host keeps its timing (read up to 8190). Written by the message thread. */
    std::atomic<std::int32_t> ampOffDelay{0};

    /** The amp model position. */
    Stage amp;

    /** The cabinet model position. */
    Stage cabinet;

private:
    bool poll(Stage& stage, bool immediate) noexcept;
    void restartComparison(Stage& stage) noexcept;
    void finishChange(Stage& stage, bool isAmp) noexcept;
    void runStage(Stage& stage, int n, bool isAmp) noexcept;
    void runChain(int n) noexcept;
    void
    processChunk(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n, int delay) noexcept;
    bool jointChange() const noexcept;
    void runAmp(const float* aroundAmp, int n) noexcept;
    void runCabinet(int n) noexcept;
    void applySwitch(
        Switch& sw, const float* bypassed, const float* processed, float* out, float* presenceOut, int n) noexcept;
    void measureOrFade(Stage& measured,
                       const float* oldOut,
                       const float* newOut,
                       bool stepLoudness,
                       float incomingLevel,
                       float* out,
                       int n) noexcept;
    float loudnessTarget(const Stage& stage) const noexcept;
    void jumpSmoothers() noexcept;
    static Switch settledSwitch(bool on) noexcept;
    void setSwitchesFromParams() noexcept;
    void updateGainTargets() noexcept;
    void recoverNonFinite() noexcept;
    void retireUnused(Stage& stage, std::unique_ptr<RetiredModels>& retired);

    static constexpr int kRingSize = 8192;
    static constexpr int kMaxAmpOffDelay = 8190;

    double rate = 48000.0;
    int blockSize = 4096;
    int crossfade = 4800;
    int switchFade = 480;

    Switch ampSw;
    Switch cabSw;

    Smoother inputGain = kUnitySmoother;
    Smoother outputGain = kUnitySmoother;
    Smoother mixAmount = kUnitySmoother;
    Smoother loudness = kUnitySmoother;

    ToneStack tone;
    bool toneDual = false;

    NoiseGate noiseGate;

    std::vector<float> dry, work, stageOut, incomingOut, chainOld, chainNew, detector, presence, around;
    tolvane::dsp::PowerOfTwoLine<kRingSize> ring;
    int ringWrite = 0;
};

} // namespace vantrel
