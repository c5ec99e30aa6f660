#pragma once

#include "dsp/Biquad.h"
#include "dsp/DelayLine.h"
#include "dsp/Lanes.h"
#include "dsp/Recovery.h"
#include "dsp/Remembered.h"
#include "dsp/Smoother.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tinsmor
{

/** What the chorus keeps besides its delay line: every modulator, filter state and derived value. It is a
    plain record, so the pedal can copy a whole chorus on the audio thread without touching the heap. */
struct ChorusState
{
    /** The chorus's controls, written by its owner before each `process`. The three choices are the
        parameters' indices. */
    struct Params
    {
        /** The values carried over from states of the older pedal (width, wear, rock, voice and the blend-rate
            link); each is "not set" at -1 or false. */
        struct Legacy
        {
            float width = -1.0f;
            float wear = -1.0f;
            bool rock = false;
            bool voice = false;
            bool blendRate = false;

            /** True when width or wear differ (a NaN on either side counts as different) or a flag differs. */
            bool operator!=(const Legacy& other) const noexcept;
            bool operator==(const Legacy& other) const noexcept { return !(*this != other); }
        };

        float blend = 0.5f;
        float rate = 0.5f;
        bool parkImage = false;
        float syncRatio = 0.0f; ///< LFO frequency in Hz when locked to the host tempo (tempo / 120), 0 when free
        double syncPpq = -1.0;  ///< host position in quarter notes at the record's first sample, -1 for none
        float spread = 0.5f;
        int mode = 1;      ///< 0..9: Subtle, Deep, Vibe, Wall, then the six pairs
        int character = 1; ///< 0 Digital, 1 BBD, 2 Tape
        float warp = 0.5f;
        int cavern = 0; ///< 0 off, 1 on, 2 deep
        Legacy legacy;
    };

    static constexpr int kMaxVoices = 12;

    std::uint32_t rng = 0x9e3779b9u;
    Params params;
    float fs = 48000.0f;
    int bufferLen = 0;
    int writeIndex = 0;
    std::array<float, 2> wobblePhase{};
    std::array<float, 4> lowpass{}; // stage 1 L, R, stage 2 L, R
    float coef4k = 0.0f, coef9k = 0.0f;
    tolvane::dsp::Biquad<float> bump;  // the BBD's 90 Hz peak: coefficients only, the states live below
    std::array<float, 4> colour{};     // BBD post filter (L, R) or the Tape smoothing stages
    std::array<float, 4> bumpState{};  // L s1, L s2, R s1, R s2
    std::array<float, 4> bbdLowpass{}; // BBD stages 3 and 4, L and R
    float compFast = 0.0f, compSlow = 0.0f;
    std::array<float, 4> highpass{}; // previous input and output, left then right
    tolvane::dsp::Smoother cavernSmoothed, warpSmoothed, blendSmoothed, spreadSmoothed;
    float cachedBlend = 0.0f, cachedSpread = 0.0f, cachedRate = 0.0f, cachedSyncRatio = 0.0f;
    float syncPhase = 0.0f;
    bool cachedParkImage = false;
    bool snapRequest = true;
    Params::Legacy cachedLegacy;
    int deriveClock = 0;
    int cachedMode = -1;
    bool forceDerive = true;
    float dryGain = 1.0f, wetGain = 1.0f, deep = 0.0f, deepGain = 1.0f, groupGain = 1.0f;
    std::array<float, 2> inc{}, depthMs{}, spreadAmt{}, baseMs{}, pan{}, width{}, norm{};
    std::array<int, 2> voices{}, shape{};
    std::array<int, 3> firstVoice{};
    int groups = 1;
    float wow = 0.0f, wowTarget = 0.0f, wowCoef = 1.0f;
    int wowCount = 0;
    float flutter = 0.0f, flutterTarget = 0.0f, flutterCoef = 1.0f;
    int flutterCount = 0;
    float dropGain = 1.0f, dropTarget = 1.0f, dropCoef = 1.0f;
    int dropCount = 0;
    tolvane::dsp::Remembered driftCurve; // the tape drift's t^1.25 for the last t
    std::array<float, kMaxVoices> phase{}, subA{}, subB{}, subC{};
    std::array<float, kMaxVoices> panLeft{}, panRight{}; // each voice's pan gains, made by `derive`
};

/** The pedal's chorus and vibrato: a mono delay line of the summed input read at up to twelve modulated taps
    (one or two voice groups), panned across the stereo field and coloured as "Digital", "BBD" or "Tape", with
    the warp control's chop and tape drift and the cavern setting's longer delays.

    Threads: audio thread only, except `prepare` (allocates). */
class TinsmorChorus : public ChorusState
{
public:
    /** One base mode: LFO rate key (0.05 x 160^key Hz), depth key (10 x key^1.5 ms), voices, spread key and LFO
        shape (0 sine, 1 triangle, 2 three-sine wander). */
    struct ModeRow
    {
        float rateKey, depthKey;
        int voices;
        float spreadKey;
        int shape;
    };
    static constexpr std::array<ModeRow, 4> kModes{{
        {0.48f, 0.25f, 2, 0.3f, 1},  // Subtle
        {0.14f, 0.78f, 3, 0.55f, 1}, // Deep
        {0.78f, 0.42f, 2, 0.5f, 0},  // Vibe
        {0.32f, 0.48f, 6, 1.0f, 0},  // Wall
    }};
    /** Each mode's base modes (first, second; -1 for none): modes 4 to 9 run two voice groups. */
    static constexpr std::array<std::array<int, 2>, 10> kPair{
        {{0, -1}, {1, -1}, {2, -1}, {3, -1}, {0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}};

    /** Sizes the delay line for `sampleRate` (48000 when not above 0), computes the coefficients and resets. */
    void prepare(float sampleRate);
    /** Silences the voice and restarts every modulator. */
    void reset() noexcept;
    /** Renders n samples with the current `params`; the outputs may be the inputs. */
    void process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;
    /** Computes the mix, voice and pan values from mode row `mode` and the smoothed blend and spread. */
    void derive(int mode, float blend, float spread) noexcept;

    /** Becomes a copy of `other`, delay line included, without allocating (both were prepared at one rate). */
    void copyFrom(const TinsmorChorus& other) noexcept;
    /** Zeroes the delay line and the filter states, keeping the modulators. */
    void silence() noexcept;

    /** The delay line (tests look inside). */
    const std::vector<float>& line() const noexcept { return delayLine.samples(); }

private:
    struct BlockSetup;
    struct Warp;
    struct VoiceLanes;

    float draw() noexcept;

    // The stages of one sample, in the order `process` runs them.
    /** The per-call values: the smoothers' targets (and a snap), the voices derived when the settings moved, the
        tempo lock's step and the character's filter poles. */
    BlockSetup setUpBlock() noexcept;
    /** One step of the smoothed blend and spread; every 16th sample the voices follow them when they moved. */
    void stepBlendAndSpread(int row) noexcept;
    /** The voice's input: both sides summed to mono, driven for BBD and Tape, written at the write position. */
    void writeInput(float dryL, float dryR, int character) noexcept;
    /** The Tape character's slow and fast wobble, in ms. */
    float tapeWobble(const BlockSetup& b) noexcept;
    /** One step of the cavern and warp smoothers: the chop below warp 0.5, the tape drift above it (its dropouts
        recover when the warp falls back). */
    Warp stepWarp(float wobbleMs) noexcept;
    /** The tape drift for warp drive `t` (0..1): wow, flutter and random dropouts, in ms. */
    float tapeDrift(float t) noexcept;
    /** The tempo lock: one step of its phase, and the pull that keeps the first voice (at `firstPhase`) on it (0 when
        free). */
    float syncPull(float syncInc, float firstPhase) noexcept;
    /** The line `delay` samples behind the write position, read with the four-point Catmull-Rom cubic through
        the samples either side (neighbours wrap around the line), for eight delays side by side. */
    tolvane::dsp::Floats8 readLines(tolvane::dsp::Floats8 delay) const noexcept;
    /** Every voice: its LFO (chopped by the warp), its delay, its tap and its pan; both sums and the first tap. The
        voices of a group run side by side as the lanes of `lanes`. */
    void readTaps(const BlockSetup& b,
                  const Warp& warp,
                  float corr,
                  VoiceLanes& lanes,
                  float& sumL,
                  float& sumR,
                  float& tap0) noexcept;
    /** The wet pair: the vibrato's single tap blended in, the deep gain and a dropout. */
    void shapeWet(float (&wet)[2], float tap0) const noexcept;
    /** The character's filters and compressor, the high-pass, the dry and wet mix and the colour stage, clamped
        into both outputs. */
    void
    mixAndColour(const BlockSetup& b, const float (&wet)[2], float dryL, float dryR, float& outL, float& outR) noexcept;

    tolvane::dsp::DelayLine delayLine;
    tolvane::dsp::PeakWatch ranAway; ///< the voice before its output clamp, over the block
};

} // namespace tinsmor
