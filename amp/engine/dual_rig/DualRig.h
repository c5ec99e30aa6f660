#pragma once

#include "amp/engine/core/Model.h"
#include "amp/engine/core/ModelImage.h"
#include "amp/engine/dual_rig/RigAlign.h"
#include "amp/engine/dual_rig/RigLevelTracker.h"
#include "effects/SecondPlayer.h"
#include "dsp/PowerOfTwoLine.h"
#include "dsp/Smoother.h"
#include "amp/engine/core/VantrelEngine.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantrel
{

/** The dual rig's parameters for one block, filled by the processor from its parameter tree. */
struct RigParams
{
    /** Input level 0..1 (the engines map it to -12..+12 dB). */
    float input = 0.5f;
    /** Output level 0..1 (-12..+12 dB, applied by the dual rig). */
    float output = 0.5f;
    /** Wet share 0..1. */
    float mix = 1.0f;
    /** Bring amp models to the loudness target. */
    bool normalise = true;
    /** Rig A's cabinet stage switched in. */
    bool cabOn = true;
    /** Rig A's amp stage switched in. */
    bool ampOn = true;
    /** Noise gate: 0 Off, 1 Soft, 2 Tight. */
    std::int32_t gate = 1;
    /** Rig A's tone stack gains, dB. */
    float bass = 0.0f;
    float mid = 0.0f;
    float treble = 0.0f;
    /** "second" is "Two players". */
    bool twoPlayers = false;
    /** "second" is "Two amps". */
    bool twoAmps = false;
    /** Stereo spread 0..1. */
    float spread = 0.7f;
    /** Second player: timing offset (ms), timing wander (ms), detune (cents), attack emphasis (dB). */
    float time = 8.0f;
    float feel = 4.0f;
    float tune = 5.0f;
    float attack = 1.2f;
    /** Amount of the automatic performance 0..1. */
    float autoAmount = 0.0f;
    /** Second player's picking-hand strength, dB. */
    float hand = 0.0f;
    /** Second player's pickup tone -1..1. */
    float pickup = 0.0f;
    /** Level of rig B, dB. */
    float levelB = 0.0f;
    /** Rig B's amp and cabinet stages switched in. */
    bool ampOnB = true;
    bool cabOnB = true;
    /** Rig B's tone stack gains, dB. */
    float bassB = 0.0f;
    float midB = 0.0f;
    float trebleB = 0.0f;
    /** "Separate tracks": in "Two players" rig A goes left and rig B right. */
    bool split = false;
};

/** The whole signal path of the amp: one amp, two amps or two players, ending in a safety limiter.

    Owns three rig engines (rig A, rig B and rig B's twin, which only measures rig B's loudness without the
    picking-hand boost) and the second player. "One amp" plays rig A alone, centred; "Two amps" plays rig A and
    rig B on the same playing, spread apart; "Two players" plays rig B on the second player's signal, and with
    "Separate tracks" rig A fully left and rig B fully right. Rig B is aligned to rig A in time, polarity and
    level; the loudness of the two-rig sum does not depend on how correlated the rigs are. The last eight
    seconds of the input are kept for the alignment analysis.

    Threads: `prepare`, `process`, `pushEngineParams` and `noteChainChange` run on the audio thread or with it
    held off (the processor's callback lock); `recentPlaying` and `setAmpKnob` on the message thread under
    that lock. `rigBOwnAmp`, `monoOutput`, `dryLatency` and `hostCompensated` are atomics the message thread,
    the face and an embedding board read or write without a lock. The published alignment is taken over
    through `storedAlignment`'s one-byte flag, tried once per block: the audio thread never waits.
    `measure` is static and runs on a worker thread. `process` allocates nothing and takes no lock. */
class DualRig
{
public:
    /** One chain for the alignment analysis. */
    struct ChainPaths
    {
        /** The amp model file; empty means no amp. */
        std::string amp;
        /** The cabinet file; empty when the cabinet is switched off. */
        std::string cab;
        /** The amp is switched off: only the cabinet is rendered. */
        bool ampBypassed = false;
        /** Zero samples put in front of this chain's rendered output. */
        std::int32_t padSamples = 0;
        /** The parsed files behind `amp` and `cab`, when the slots hold them: the analysis makes its models from
            these instead of reading the files again. Either may be empty; the path is read then. */
        std::shared_ptr<const ModelImage> ampImage;
        std::shared_ptr<const ModelImage> cabImage;
    };

    /** Reads a model file into a playable model with its loudness filled in (the model loading's
        load-then-ensure-loudness sequence). Called on the analysis thread; must not throw. */
    using ModelLoader = std::function<LoadResult(const std::string& path)>;

    /** The alignment in use on the audio thread. */
    struct AppliedAlignment
    {
        std::int32_t delayA = 0;
        std::int32_t delayB = 0;
        float polarity = 1.0f;
        float gainB = 1.0f;
        std::array<float, RigAlign::kRhoSize> rho{1.0f};
        /** Rig B's gain last used with this alignment (the one being faded out). */
        float rigBGain = 1.0f;

        /** All fields a publication can change are equal. */
        bool sameAs(const AppliedAlignment& other) const noexcept;
    };

    /** Constructs an unprepared rig (`process` passes the input through until `prepare`). */
    DualRig();

    DualRig(const DualRig&) = delete;
    DualRig& operator=(const DualRig&) = delete;

    /** Prepares the engines, the second player, the buffers and rings for `config` (48 kHz and chunks of
        4096 when the host gives none), resets the level tracking and hand-over and sets the smoothed values
        to their targets. Allocates; audio callback stopped or locked. */
    void prepare(const pimmet::EngineConfig& config);

    /** One block, in place allowed: both input channels in, both output channels out. Audio thread. */
    void process(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numSamples) noexcept;

    /** Copies the relevant fields of `params` into the three engines' parameter records (the dual rig applies
        output level and mix itself). */
    void pushEngineParams() noexcept;

    /** The input of the last eight seconds, oldest first, or an empty vector unless at least three seconds'
        worth of its samples exceed 0.003 in magnitude. Message thread, under the callback lock. */
    std::vector<float> recentPlaying() const;

    /** The same into `into`, which keeps its capacity: a caller that reserves `recentLength()` samples once
        (in prepareToPlay) copies under the callback lock without allocating. Returns false, with `into`
        emptied, when there was too little playing; then nothing is copied. Message thread. */
    bool recentPlaying(std::vector<float>& into) const;

    /** Samples held by the recent-input ring (8 seconds at the prepared rate). */
    std::size_t recentLength() const noexcept { return recent.size(); }

    /** Forwards a knob turn to rig B's amp model and its twin (`right`), or to rig A's, each only when the
        stage holds a model. Message thread under the callback lock. */
    void setAmpKnob(bool right, int index, float value) noexcept;

    /** A chain changed (a model installed, or input level, level match or a stage switch changed): rig B's
        level tracking holds and starts its measurements afresh until a new alignment is published. */
    void noteChainChange() noexcept;

    /** Puts the mix and the output gain straight at the values of the mix control (0..1) and the output control
        (0..1 for -12..+12 dB), without gliding, so that a new rig A amp starts at the levels the controls ask for.
        Audio thread or under the callback lock. */
    void snapLevels(float mixControl, float outputControl) noexcept;

    /** Marks the rig not started after a playback gap: the next block takes the stored alignment at once and
        the engines adopt pending models and switch states without fading. */
    void markNotStarted() noexcept;

    /** Before a block of a rig that is not started: the split blend (and the spread with it) jumps to 1 in
        "Two players" with "Separate tracks" on a stereo output, else the split blend jumps to 0. */
    void snapSplit() noexcept;

    /** The alignment analysis: renders both chains over a test signal (`played`, or the synthetic one when it is
        empty) and finds rig B's lag (at most `maxLead`), polarity, gain and the correlation table. Models come
        from `load`. Never on the audio thread; shares nothing with a live rig. */
    static RigAlign measure(const ChainPaths& a,
                            const ChainPaths& b,
                            const VantrelEngine::Params& params,
                            double sampleRate,
                            const std::vector<float>& played,
                            int maxLead,
                            const ModelLoader& load);

    /** The synthetic test signal: an arpeggio of the six open strings and a strum, always the same. */
    static std::vector<float> testSignal(double sampleRate);

    /** Coherence gains (dB) of rig B at `lag` and `polarity` against rig A in the four analysis bands, summed
        over [from, to). */
    static std::array<float, 4> bandGainsDb(const std::vector<float>& outA,
                                            const std::vector<float>& outB,
                                            int lag,
                                            float polarity,
                                            std::size_t from,
                                            std::size_t to,
                                            double sampleRate);

    /** Rig A. */
    VantrelEngine engineA;
    /** Rig B: its own models, or copies of rig A's. */
    VantrelEngine engineB;
    /** Rig B's twin: copies of rig B's models, run only to measure rig B without the picking-hand boost. */
    VantrelEngine twin;
    /** The synthetic second guitarist. */
    tolvane::effects::SecondPlayer player;
    /** The parameters of the current block. */
    RigParams params;
    /** Sample rate and largest chunk. */
    pimmet::EngineConfig config;

    /** Rig B has an amp of its own (false: it plays copies of rig A's models). Written by the message thread. */
    std::atomic<bool> rigBOwnAmp{false};
    /** The processor has a single output channel. Written after each `prepare`. */
    std::atomic<bool> monoOutput{false};
    /** Latency of rig A's amp model in samples (0..2048): the dry signal follows it. Message thread. */
    std::atomic<std::int32_t> dryLatency{0};
    /** The host compensates latency: the dry signal always takes rig A's amp latency. Message thread. */
    std::atomic<bool> hostCompensated{false};

    /** False until the first block after `prepare` or after a playback gap. */
    bool started = false;
    /** The twin engine runs (a picking-hand boost is in use). */
    bool twinActive = false;

    /** The published alignment (written by the message thread, taken over per block). */
    AlignmentStore storedAlignment;

    /** The alignment in use. Audio thread. */
    const AppliedAlignment& appliedAlignment() const noexcept { return applied; }
    /** Samples left of the cross-fade between alignments (0 when none runs). */
    int alignmentFadeRemaining() const noexcept { return fadeRemaining + fadeHold; }
    /** The rig B gain used in the latest sample. */
    float lastRigBGain() const noexcept { return lastGain; }
    /** Rig B's level tracking. */
    const RigLevelTracker& levelTracker() const noexcept { return tracker; }
    /** `alignmentSerial` of the publication last taken over. */
    std::uint64_t takenAlignmentSerial() const noexcept { return lastSerial; }

    /** The smoothed picking-hand gain applied to rig B. */
    float handGain() const noexcept { return hand.value; }
    /** The smoothed rig B activity (0..1). */
    float rigBActivity() const noexcept { return activity.value; }

private:
    struct Limiter
    {
        double joint = 1.0, left = 1.0, right = 1.0;
        double release = 0.0002;

        void reset() noexcept { joint = left = right = 1.0; }
        void apply(float& l, float& r, float split) noexcept;
        /** `apply` over a block, with the split of each sample: a block that stays below the ceiling while
            the gains rest at unity is left as it is without going through it sample by sample. */
        void applyBlock(float* l, float* r, const float* split, int n) noexcept;
    };

    struct Taps
    {
        float a, b, dry;
    };

    struct Frame
    {
        float left, right;
    };

    /** The smoothed levels one sample of the two-rig mix is made with. */
    struct MixLevels
    {
        float activity, split, levelB, spread, mix, output;
    };

    struct BlockFlags
    {
        bool mono, ownAmp, secondActive, rigBOn, splitOn;
    };

    BlockFlags blockFlags() const noexcept;
    void setTargets(const BlockFlags& f) noexcept;
    void runChunk(const float* inLeft,
                  const float* inRight,
                  float* outLeft,
                  float* outRight,
                  int n,
                  const BlockFlags& f) noexcept;
    void runRigB(int n, const BlockFlags& f) noexcept;
    void prepareHandBoost() noexcept;
    void matchHandLoudness(int n) noexcept;
    void twoRigOutput(float* outLeft, float* outRight, int n, const BlockFlags& f) noexcept;
    void oneRigOutput(float* outLeft, float* outRight, int n, const BlockFlags& f) noexcept;
    /** Where a chunk's right channel is written before the limiter: `rightBuffer` when both channels share
        one buffer (a mono output), so that the limiter still sees the two channels apart. */
    float* rightBefore(float* outLeft, float* outRight) noexcept;
    void limitOutput(float* outLeft, float* outRight, float* right, int n) noexcept;
    Taps taps(int delayA, int delayB, int i) const noexcept;
    Frame twoRigMix(const Taps& t, const MixLevels& levels, float polarity, float gain, float rho, bool mono) noexcept;
    float nextFadeShare() noexcept;
    void recoverNonFinite() noexcept;

    // Alignment hand-over, model-change look-ahead and compensation, once per block.
    void beginBlock(int n, const BlockFlags& f) noexcept;
    int samplesToSwitch(const VantrelEngine& engine) const noexcept;
    void compensateModelChange(int remaining, bool allowed, const BlockFlags& f) noexcept;
    static float rhoAt(const std::array<float, RigAlign::kRhoSize>& rho, float timeMs) noexcept;
    void clearHandOver() noexcept;

    static constexpr float kIdleActivity = 1e-4f; // rig B activity at or below this counts as silent
    static constexpr int kRingSize = 4096;
    static constexpr int kMaxDryLatency = 2048;

    // Scratch of one chunk.
    std::vector<float> mono, rigA, rigB, rigBInput, modeBuffer, twinInput, twinOutput, splitBuffer, rightBuffer;

    // Aligned output delay lines.
    tolvane::dsp::PowerOfTwoLine<kRingSize> ringA, ringB, ringDry;
    int ringWrite = 0;

    // The recent input for the alignment analysis.
    std::vector<float> recent;
    std::size_t recentWrite = 0;
    std::atomic<std::uint64_t> recentPublished{0};

    Smoother mix = kUnitySmoother, outputGain = kUnitySmoother, spread = kUnitySmoother, split = kUnitySmoother,
             levelB = kUnitySmoother, activity = kUnitySmoother, modeBlend = kUnitySmoother,
             inputFade = kUnitySmoother;
    Smoother hand = kUnitySmoother, handMatch = kUnitySmoother;
    bool rigBRanLastChunk = false;

    // Picking-hand loudness match of rig B against its twin.
    tolvane::dsp::KWeighting matchWeightB, matchWeightTwin;
    double powerB = 0.0, powerTwin = 0.0;
    double powerRise = 1.0, powerFall = 1.0;
    std::int64_t twinSamples = 0;
    std::int64_t twinWarmSamples = 4800;

    // Pan law cache: the angles change only when spread or the split-weighted activity do.
    float cachedSpread = -1.0f, cachedEffB = -1.0f;
    float cosA = 0.0f, sinA = 0.0f, cosB = 0.0f, sinB = 0.0f, angleProduct = 0.0f;

    Limiter limiter;

    // Block values.
    int blockDryLatency = 0;
    bool blockCompensated = false;
    float rhoTarget = 0.0f, previousRhoTarget = 0.0f;

    // Alignment.
    AppliedAlignment applied, previous;
    std::uint64_t lastSerial = 0;
    bool changeRunning = false;
    int fadeHold = 0;
    int fadeRemaining = 0;
    int fadeLength = 480;
    bool oldUsesTracked = false;
    float lastGain = 1.0f;
    RigLevelTracker tracker;
};

} // namespace vantrel
