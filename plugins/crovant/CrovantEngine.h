#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

/** Crovant's sound: a levelling compressor whose threshold sits relative to the player's own level, and the
    pedal that runs two of them (slots A and B) crossfaded. No JUCE, no face. */
namespace crovant
{

/** One complete setting of the leveller, held by each slot. */
struct Setting
{
    float sustain = 0.35f; ///< how far below the player's level the threshold sits
    float attack = 0.55f;
    float release = 0.45f;
    float blend = 1.0f; ///< share of the processed signal
    float tone = 0.5f;  ///< high shelf, 0.5 flat
    float level = 0.5f; ///< output level, 0.5 is 0 dB
    int ratio = 1;      ///< 2:1, 4:1, 8:1, LIM
    bool autoMakeup = true;
};

/** Whether two settings are the same sound: the six floats within 1e-6, ratio and auto make-up equal. */
bool sameSetting(const Setting& a, const Setting& b) noexcept;

/** The ratios and knees of the four ratio choices (LIM is 20:1 with a narrow knee). */
inline constexpr std::array<float, 4> kRatioValues{2.0f, 4.0f, 8.0f, 20.0f};
inline constexpr std::array<float, 4> kKneeDb{6.0f, 6.0f, 6.0f, 2.0f};

/** The static curve: the output level (dB) for an input level x (dB) at threshold t, ratio r and knee w. */
float staticCurve(float x, float t, float r, float w) noexcept;

/** The threshold of a setting at the player's level: refDb + 10 - 44 x sustain. */
float thresholdDb(float refDb, float sustain) noexcept;

/** Attack time constant in ms, 0.1 x 500^attack (0.1..50 ms). */
float attackMs(float attack) noexcept;

/** Release time constant in ms, 30 x 33.333332^release (30..1000 ms). */
float releaseMs(float release) noexcept;

/** One slot's signal path: soft-knee peak compression with a stretching release, an automatic make-up that
    measures the power the compression removed, a first-order high shelf, blend and output level. It keeps 15 s
    of one-millisecond level records, and on a setting change replays them through the new detector so the
    envelope lands where it would have been; the jump is hidden by an offset that fades in 20 ms. It also
    collects 50 ms peaks for the processor's level learning.

    Audio thread only; the three meters are atomic, and the processor publishes the meters of the slot in use
    for the face. Nothing is allocated outside `prepare`. */
class Engine
{
public:
    static constexpr int kHistory = 15000;    ///< one-millisecond records kept (15 s)
    static constexpr int kCapturePeaks = 160; ///< 50 ms peaks a learning wants (at least 8 s of playing)

    /** The detector setting an envelope was computed under. */
    struct Det
    {
        float threshold = -8.0f;
        float ratio = 2.0f;
        float knee = 6.0f;
        float attackCoeff = 0.0f;
        float releaseMs = 30.0f;
    };

    /** What a replay of the history ends on. */
    struct ReplayResult
    {
        double energy = 0.0;
        float envelope = 0.0f;
        float average = 0.0f;
        float hold = 0.0f;
        bool valid = false;
    };

    Engine();

    /** Sizes for the rate and resets; the output starts fully dry. `refDb` is kept. */
    void prepare(double sampleRate, int maxBlockSize);

    /** Back to the state `prepare` left (history cleared, no setting yet, fully dry), without allocating. */
    void reset() noexcept;

    /** Hands over the complete setting; returns at once when nothing changed (floats within 1e-6). */
    void setSetting(const Setting& setting, bool bypassed) noexcept;

    /** Processes one or two channels in place: `advanceReplay`, then `render`. */
    void process(float* const* channels, int numChannels, int numSamples) noexcept;

    /** The replay's part of a block of `numSamples`: starts a replay that is due and works through its slice. */
    void advanceReplay(int numSamples) noexcept;

    /** `advanceReplay` of two engines at once; when both replay, their slices are walked together. */
    static void advanceReplays(Engine& a, Engine& b, int numSamples) noexcept;

    /** The rest of `process`: the level capture, the envelope and the signal path. */
    void render(float* const* channels, int numChannels, int numSamples) noexcept;

    /** Runs the stored history through detector `det`. */
    ReplayResult replayRun(const Det& det) const noexcept;

    /** Starts a level capture (160 peaks wanted) or cancels one. */
    void armCapture() noexcept;
    void cancelCapture() noexcept;

    // --- Read and written by the pedal that holds the engine (audio thread) ---
    float refDb = -18.0f;
    bool hasSetting = false;
    Setting cachedSetting;
    bool lastBypassed = false;

    // Level capture: the peaks (dB) collected so far.
    std::array<float, kCapturePeaks> capturedPeaks{};
    int captureWanted = 0;
    int captureCount = 0;
    bool captureDone = false;

    // --- Published for the face by the processor ---
    std::atomic<float> gainReductionDb{0.0f};
    std::atomic<float> inputPeakDb{-120.0f};
    std::atomic<float> adaptiveMakeupDb{0.0f};

    // --- Read by tests ---
    const Det& detector() const noexcept { return det; }
    bool replayIsPending() const noexcept { return replayPending; }
    float envelopeDb() const noexcept { return env; }
    float offsetDb() const noexcept { return offset; }
    float staticMakeupTargetDb() const noexcept { return makeupTarget; }
    float bypassPosition() const noexcept { return bypassMix; }
    int filledRecords() const noexcept { return filled; }
    int replays() const noexcept { return replayCount; }
    /** True while a replay is being worked through (the old detector still plays). */
    bool replayIsRunning() const noexcept { return job.active; }
    /** What the last finished replay's new detector ended on. */
    const ReplayResult& lastReplay() const noexcept { return lastResult; }
    /** With `atOnce`, each replay is worked through whole in the block that starts it, as one long block;
        otherwise it is spread over the next 20 ms of audio. For comparing the two. */
    void setReplayAtOnce(bool atOnce) noexcept { replayAtOnce = atOnce; }

private:
    float makeupFromAuto() const noexcept;
    void stepSmoothed() noexcept;
    void updateShelf() noexcept;
    /** The per-detector constants of the replay's two steps per record. */
    struct ReplaySteps
    {
        float threshold = -8.0f, ratio = 2.0f, knee = 6.0f;
        float attackShort = 0.0f, attackLong = 0.0f; // the attack over 0.1 and 0.9 of a millisecond
        float shortStep = 0.0f;                      // 0.1 ms over the release time, both in samples
        float shortRelease = 1.0f;                   // e^-shortStep, the unstretched release of the short step
        bool shortSeries = true;                     // shortStep small enough for a short series of e^x
    };

    /** A replay in progress: both detectors' runs, walked together over the history a slice per block. */
    struct ReplayJob
    {
        bool active = false;
        Det next;
        float makeupDb = 0.0f; // the static make-up that goes with `next`
        bool withOld = true;   // whether the old detector runs too (only the automatic make-up needs it)
        ReplaySteps oldSteps, newSteps;
        ReplayResult before, after;
        int cursor = 0;    // the next record to replay
        int remaining = 0; // records from the cursor up to the newest complete one
        int seenWrite = 0; // the history's write index when `remaining` was last brought up to date
    };

    /** One detector's run over a stretch of one engine's history: where it reads, its constants and where it
        stands. */
    struct ReplayLane
    {
        const Engine* engine = nullptr;
        const ReplaySteps* steps = nullptr;
        ReplayResult* run = nullptr;
        int from = 0; // ring index of the lane's next record
    };

    ReplaySteps replaySteps(const Det& d) const noexcept;
    /** Walks `count` records of up to four lanes (of one engine or two, all from the same ring index), their
        chains interleaved. */
    static void walkReplay(const ReplayLane* lanes, int numLanes, int count) noexcept;
    void startReplay() noexcept;
    /** The running replay's slice for a block of `numSamples`, the history's newest records taken in. */
    int replaySlice(int numSamples) noexcept;
    /** The running replay's lanes (its old detector's run when it has one, then its new one's); their count. */
    int replayLanes(ReplayLane* lanes) noexcept;
    /** Moves the running replay past a slice it has walked, and lands it when that was the last. */
    void endSlice(int slice) noexcept;
    void continueReplay(int numSamples) noexcept;
    void finishReplay() noexcept;

    double fs = 48000.0;
    int chunksIn20ms = 1;
    float slowCoeff = 0.0f; // s
    double c5 = 0.0;
    float c50 = 0.0f;
    float priorDecay = 1.0f;

    bool autoOn = true;

    // Targets and current values (smoothed per 32-sample chunk).
    float thresholdTarget = -8.0f, ratioTarget = 2.0f, kneeTarget = 6.0f, makeupTarget = 0.0f;
    float blendTarget = 1.0f, toneTarget = 0.0f, levelTarget = 0.0f;
    float threshold = -8.0f, ratio = 2.0f, knee = 6.0f, makeup = 0.0f;
    float blend = 1.0f, toneDb = 0.0f, levelDb = 0.0f, levelGain = 1.0f;
    bool moving = true;
    float attackCoeff = 0.0f;
    float releaseTime = 30.0f;

    // Envelope.
    float env = 0.0f, average = 0.0f, hold = 0.0f, offset = 0.0f, offsetStep = 0.0f;

    // Automatic make-up statistics.
    double powerIn = 0.0, powerOut = 0.0, powerRef = 0.0, prior = 1.0, priorWeight = 1.0;
    float gateDb = -48.0f;
    float adaptive = 0.0f, adaptivePrev = 0.0f;

    // History.
    // History: per record its peak, gated and total energy and gated count.
    std::vector<float> histPeak, histGated, histTotal;
    std::vector<std::int32_t> histCount;
    std::vector<double> keepPower; // (1 - c5)^count for the gated counts a record can hold
    int writeIndex = 0;
    int filled = 0;
    float msPeak = 0.0f, msGated = 0.0f, msTotal = 0.0f;
    int msCount = 0, msSamples = 0;
    int samplesPerMs = 48;
    int sinceReplay = 1 << 28;
    bool replayPending = false;
    int replayCount = 0;
    int replaySpread = 960; // samples (20 ms) a replay of the full history is spread over
    float replaySlowMs = 1.0f; // the slow coefficient over a millisecond
    bool replayAtOnce = false;
    ReplayJob job;
    ReplayResult lastResult;
    Det det;
    float detMakeupDb = 0.0f;

    // Level capture in progress.
    int hopLength = 2400;
    int hopCount = 0;
    float hopPeak = 0.0f;

    // Tone shelf.
    float b0 = 1.0f, b1 = 0.0f, a1 = 0.0f;
    std::array<float, 2> shelfState{};

    // Engine bypass: 0 processed, 1 dry.
    float bypassMix = 1.0f, bypassTarget = 1.0f;
};

/** Which way a level capture goes in a block: left alone, started (160 peaks wanted) or cancelled. */
enum class Capture
{
    keep,
    arm,
    cancel
};

/** The two slots' engines, both always running, crossfaded with each other and with the dry signal in about
    20 ms. Works on fixed 256-sample scratch buffers, so nothing is allocated per block. Audio thread only.

    Shape (`tolvane::dsp::PedalEngine`): `prepare` sizes both engines, `reset` clears them, `setParams` takes the
    block's record (both slots' settings, the slot in use, bypass, the player's level and a capture command)
    and `process` renders; the outputs may be the inputs. */
class Pedal
{
public:
    static constexpr int kSubBlock = 256;

    /** One block's record. */
    struct Params
    {
        std::array<Setting, 2> slots{}; ///< slot A's and slot B's settings
        int activeSlot = 0;             ///< 0 = A, any other = B
        bool bypassed = false;
        float refDb = -18.0f; ///< the player's level
        Capture capture = Capture::keep;
    };

    /** Prepares both engines; the first block starts at its targets without a crossfade. */
    void prepare(double sampleRate, int maxBlockSize);

    /** Both engines back to their prepared state; the next block starts at its targets without a crossfade. */
    void reset() noexcept;

    /** Hands both slots' settings to their engines, then the crossfade targets, then the player's level (each
        engine whose level differs re-derives its setting), then the capture command to engine A. */
    void setParams(const Params& record) noexcept;

    /** Renders both channels, in sub-blocks of up to 256 samples; the outputs may be the inputs. */
    void process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;

    /** Engine A's capture as a share of the peaks wanted (0 when none is running). */
    float captureProgress() const noexcept;

    /** When engine A's capture is complete: the median peak clamped to -50..-3 dBFS, and the capture ends.
        Otherwise false. */
    bool takeLearnedLevel(float& levelDb) noexcept;

    /** Slot A's and slot B's engines (the processor reads the meters of the one in use). */
    std::array<Engine, 2> engines;

    /** The slot the last record asked for (0 = A) and whether it asked for bypass. */
    int slotInUse() const noexcept { return targetSlot; }
    bool isBypassed() const noexcept { return bypassed; }

    float slotPosition() const noexcept { return slotMix; }
    float bypassPosition() const noexcept { return bypassMix; }

private:
    void setTargets(int activeSlot, bool bypass) noexcept;
    void syncRefDb(float ref) noexcept;
    void processInPlace(float* const* channels, int numChannels, int numSamples) noexcept;

    std::array<std::array<float, kSubBlock>, 4> scratch{};
    float sampleRate = 48000.0f;
    float rampStep = 1.0f / 960.0f;
    float slotMix = 0.0f, slotTarget = 0.0f;
    float bypassMix = 1.0f, bypassTarget = 1.0f;
    int targetSlot = 0;
    bool bypassed = false;
    bool primed = false;
};

} // namespace crovant
