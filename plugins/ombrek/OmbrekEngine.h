#pragma once

#include "dsp/Engine.h"
#include "dsp/Quadrature.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <immintrin.h>
#include <vector>

namespace ombrek
{

/** The degrading delay: one mono line a beat long, fed by the left dry signal. Every pass of a repeat through
    the feedback path is pitch-shifted (Shift), band-limited and saturated (Erode), thinned and coarsened band by
    band and crushed (Fault), levelled and fed back (Settle); Wash softens attacks entering the line and diffuses
    it. The output reads one, two and three beats back, shifts and diffuses the mixture, ducks it under the
    playing and spreads it to two channels through a 90-degree network. Both dry channels pass a fault generator
    that drops, stutters, crushes and gates the signal at random; the mix law keeps the dry signal at full level
    up to mix 0.5 and compensates the wet loudness above it.

    `setParams` takes the block's record once per block, then `process` renders. Threads: owned by the audio
    thread; `prepare` (allocates) and `reset` run while no block is in progress. */
class OmbrekEngine
{
public:
    /** The per-block record. Knobs are 0..1 (clamped where used); the choices are indices. */
    struct Params
    {
        float fault = 0.55f;
        float settle = 0.6f;
        float erode = 0.35f;
        float wash = 0.7f;
        float feed = 0.8f;
        float mix = 0.25f;
        int shift = 1; ///< 0 SINK, 1 LEVEL, 2 RISE
        int fail = 1;  ///< 0 NONE, 1 LINKED, 2 SPLIT
        int duck = 1;  ///< 0 OFF, 1 SOFT, 2 DEEP
        double bpm = 100.0;
    };

    /** A sample-rate and bit-depth reducer with hashed dither. */
    struct SRCrush
    {
        std::uint32_t seed = 0xa341316cu;
        float accumulator = 0.0f;
        float held = 0.0f;
        std::int32_t calls = 0;
        float stepsBits = -1.0f, steps = 4.0f; // the quantiser's steps for the last bit depth asked

        void clear() noexcept { accumulator = held = 0.0f, calls = 0; }
        /** Holds each value for `hold` samples (fractional), quantises to `bits` with dither of level `dither`. */
        inline float process(float x, float hold, float bits, float dither) noexcept;
    };

    /** The dry path's fault generator: random events of eight kinds, each shaped by a half-sine, separated by
        random gaps, plus a light crush in proportion to the amount. Decisions follow from the seed and the
        event counters alone, so two generators with one seed fail together whatever they are fed. */
    class FailEngine
    {
    public:
        void prepare(float sampleRate);
        void reset() noexcept;
        /** One sample at smoothed fault amount `amount` (0..1); at 0.0001 or less the input passes unchanged. */
        float process(float x, float amount, std::uint32_t seed) noexcept;

        int kind() const noexcept { return eventKind; }
        int events() const noexcept { return eventCount; }
        int eventLength() const noexcept { return duration; }
        int gapLeft() const noexcept { return gap; }
        float eventDepth() const noexcept { return depth; }

        static constexpr std::array<float, 8> kDurationBase{0.06f, 0.45f, 0.16f, 0.30f, 0.12f, 0.40f, 0.90f, 0.45f};

    private:
        friend class OmbrekEngine;
        /** The light crush's hold, bit depth and dither at amount `p`. */
        struct Crush
        {
            float hold, bits, dither;
        };
        [[gnu::always_inline]] static inline Crush crushFor(float p) noexcept;
        /** `process` with its crush worked out (two generators at one amount share it), built into the engine's
            own loop. */
        [[gnu::always_inline]] inline float step(float x, float amount, Crush crush, std::uint32_t seed) noexcept;
        void startEvent(float amount, std::uint32_t seed) noexcept;
        void drawGate(std::uint32_t seed, float t) noexcept;
        [[gnu::always_inline]] inline float shape(float x, std::uint32_t seed) noexcept;

        float fs = 48000.0f;
        std::vector<float> longHistory, shortHistory;
        int longLength = 0, shortLength = 0; ///< the histories' lengths, kept apart from the vectors for the step
        int longWrite = 0, shortWrite = 0;
        int stutterLength = 480;
        int eventKind = -1;
        int progress = 0;
        int duration = 1;
        float depth = 0.0f, r1 = 0.0f, r2 = 0.0f;
        int eventCount = 0;
        int gap = 24000;
        float dullState = 0.0f, holdFilterState = 0.0f;
        float envelope = 0.0f, attack = 0.0f, release = 0.0f;
        int gateCount = 0, gateLeft = 0;
        float gateGain = 1.0f, gateTarget = 1.0f, gateSmooth = 0.0f;
        float holdCount = 0.0f, heldValue = 0.0f;
        SRCrush crusher;
    };

    /** The record in use (written by `setParams`). */
    Params params;

    /** Sizes every buffer for the rate (at or below 0: 48000) and resets. */
    void prepare(double sampleRate, int maxBlock);
    /** Back to the prepared state without allocating; the smoothed mix and wash start at the record's values. */
    void reset() noexcept;
    /** Renders n samples; the outputs may be the inputs. Nothing happens before `prepare` or for n <= 0. */
    void process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;
    /** Takes the block's record; `process` reads it. */
    void setParams(const Params& record) noexcept { params = record; }

    /** One sample of a two-head pitch shifter over `buffer` (length of the shift buffers) at ratio `rate`. */
    float shiftTick(float* buffer, int writeIndex, float& phase, float rate, float input) const noexcept;

    float sampleRate() const noexcept { return fs; }
    int lineLength() const noexcept { return static_cast<int>(line.size()); }
    /** The delay in samples (the length heard when no crossfade runs) and whether a crossfade runs. */
    double delaySamples() const noexcept { return delay; }
    double previousDelaySamples() const noexcept { return delayOld; }
    bool crossfading() const noexcept { return fadePhase < 1.0; }
    /** The beat phase (0..1) and pulse for the face. */
    float beatPhase() const noexcept;
    float beatPulse() const noexcept { return pulse; }
    float duckGain() const noexcept { return duckSmoothed; }
    float wetPower() const noexcept { return wetPow; }
    float compensation() const noexcept { return compGain; }
    float compensationTarget() const noexcept { return compTarget; }
    float smoothedPowers(int which) const noexcept { return which == 0 ? powDry : powWet; }
    float smoothedFault() const noexcept { return faultSmoothed; }
    float dryGainNow() const noexcept { return dryGain; }
    float wetGainNow() const noexcept { return wetGain; }
    const FailEngine& failLeft() const noexcept { return faultL; }
    const FailEngine& failRight() const noexcept { return faultR; }

    static constexpr std::uint32_t kFailSeed = 0xfa110001u;

private:
    struct AllPass
    {
        std::vector<float> buffer;
        int index = 0;
        /** `count` samples of `x` through the all-pass, in place. Each output depends only on its own input and
            a slot written a whole length before, so the samples up to the buffer's end are independent of each
            other and run eight to a vector. In a chain, each product of the gain is rounded on its own where
            the chain's sample-by-sample form shared it with the next all-pass: `FuseIn` fuses the input's
            product into the output (the chain's first), `FuseOut` the output's into the slot (its last). */
        template <bool FuseIn, bool FuseOut>
        void run(float* x, int count, float g) noexcept;
    };
    struct ShiftPath
    {
        std::array<std::vector<float>, 3> buffers;
        std::array<float, 3> phases{};
        int index = 0;
        float split1 = 0.0f, split2 = 0.0f;
    };

    void startBlock() noexcept;
    /** The line `beats` beats behind the write index `writeIndex`, crossfaded while a delay change runs. */
    [[gnu::always_inline]] float tap(int writeIndex, int beats) const noexcept;
    /** The three taps' reads at once while no crossfade runs: the first behind `writeNow`, the others behind
        `writeNext`; lanes 0 to 2 (the fourth repeats the third). */
    [[gnu::always_inline]] inline __m128 readTaps(int writeNow, int writeNext) const noexcept;
    [[gnu::always_inline]] float readLine(int writeIndex, double delaySamples) const noexcept;
    [[gnu::always_inline]] float readBehind(const float* buffer, int writeIndex, float back) const noexcept;
    /** The write and phase step of `shiftTick`, in a window of `w` samples. */
    [[gnu::always_inline]] static void feedShift(float* buffer, int writeIndex, float& phase, float rate, float input,
                                                 float w) noexcept;
    /** The read of `shiftTick`: both heads at `phase`, each in its half-sine window. */
    [[gnu::always_inline]] float shiftHeads(const float* buffer, int writeIndex, float phase) const noexcept;
    /** A span of a path's three shifters, mixed by the modes' weights (the span's own arrays of them): `in`
        to `out`, which may be one array. */
    void shiftSpan(ShiftPath& path, const float* in, int count, float twoOctaveLevel, const float* sinkWeight,
                   const float* levelWeight, const float* riseWeight, float* out) noexcept;
    /** At the end of a hop of the band mask's clock: the bands kept at fault amount `s`, and the clock wound back. */
    void refreshMask(float s) noexcept;
    void updateGains(float mix) noexcept;

    /** A block runs in spans, each in passes over all its samples: the controls, the line's reads and the dry
        faults first, then the feedback path (in four passes), then the output path (in two). The feedback path
        of one sample is a long serial chain, while the next sample waits on it only through a few short
        recurrences and the output path not at all (the line it writes is read 2000 samples later at the
        earliest): cut into passes, the chain of one sample no longer holds back the next, as it did in one loop
        of everything. The span stays shorter than the shortest tap. */
    static constexpr int kSpan = 256;
    struct SpanControls
    {
        std::array<float, kSpan> mix, wash, sink, level, rise, lpPole, hpPole, fault, dryL, dryR, hold, bits,
            dither, coarse, tap1, tap2, tap3, magnitude, attackRatio;
        std::array<float, kSpan> eroded; ///< a path's signal between its passes
        std::array<float, kSpan> shifted; ///< the output path's mixture of taps, shifted in place
        std::array<float, kSpan> diffused; ///< a path's signal through its four all-passes, in place
        /** The band bank's outputs by step of its wavefront: row t holds band b of sample t - b at b. */
        std::array<std::array<float, 16>, kSpan + 15> skewed;
    };
    /** A shifter span's heads, eight samples to a vector: where each sample wrote and the phases it reads at. */
    struct ShiftLanes
    {
        alignas(32) std::array<std::int32_t, kSpan> index{};
        alignas(32) std::array<float, kSpan> octave{}, twoOctaves{}, rise{}, low{};
        alignas(32) std::array<std::array<float, kSpan>, 3> phase{};
    };
    ShiftLanes shiftLanes{};
    void controlSpan(const float* inL, const float* inR, int count, std::uint32_t seedR, SpanControls& c) noexcept;
    void feedbackSpan(int count, SpanControls& c) noexcept;
    void splitSpan(int count, SpanControls& c) noexcept;
    void outputSpan(int count, SpanControls& c, float* outL, float* outR) noexcept;
    SpanControls spanControls{};
    float compensationFor(float dry) const noexcept;

    float fs = 48000.0f;
    bool prepared = false;

    std::vector<float> line;
    int lineWrite = 0;
    double targetDelay = 0.0, delay = 0.0, delayOld = 0.0, fadePhase = 1.0, fadeStep = 0.0;
    float beatCount = 0.0f, pulse = 0.0f;

    int shiftLength = 0;
    float window = 2640.0f;
    float splitCoef = 0.0f;
    ShiftPath feedbackShift, outputShift;

    float wSink = 0.0f, wLevel = 1.0f, wRise = 0.0f;
    float lpPole = 0.0f, hpPole = 0.0f, lpTarget = 0.0f, hpTarget = 0.0f;
    float lp1 = 0.0f, lp2 = 0.0f, hp1 = 0.0f, hp2 = 0.0f, dcState = 0.0f;
    float satAmount = 0.0f, satDrive = 1.0f, satNorm = 1.0f;

    std::array<float, 15> bankCoef{}, bankState{};
    std::array<float, 16> bandEnv{}, bandGain{}, bandMask{};
    float hopCount = 0.0f, hop = 16.0f;
    SRCrush crusher;
    FailEngine faultL, faultR;
    std::array<AllPass, 4> feedbackDiffusion, outputDiffusion;

    float fastEnv = 0.0f, slowEnv = 0.0f, duckEnv = 0.0f, duckSmoothed = 1.0f;
    float wetPow = 0.0f, repeatLevel = 0.0f;
    tolvane::dsp::QuadratureNetwork quadrature{{0.6923878f, 0.9360654f, 0.9882295f, 0.9987488f},
                                               {0.4021921f, 0.8561711f, 0.9722909f, 0.9952885f}};
    float chainADelay = 0.0f;

    float mixSmoothed = 0.25f, washSmoothed = 0.7f, gainsMix = -1.0f, wetGain = 0.0f, dryGain = 1.0f;
    float emphDry = 0.0f, emphWet = 0.0f, accDry = 0.0f, accWet = 0.0f, accIn = 0.0f;
    int powerCount = 0;
    float powDry = 0.00072944f, powWet = 0.0001f, compGain = 1.0f, compTarget = 1.0f;
    bool firstBlock = true;

    // Per block.
    float mixTarget = 0.0f, washTarget = 0.0f, settleGain = 0.3f, feed = 0.0f, faultTarget = 0.0f, duckDepth = 0.0f;
    float faultSmoothed = 0.0f;
    int shiftMode = 1;
    bool split = false;

    // Coefficients.
    float c30ms = 0.0f, c25ms = 0.0f, c20ms = 0.0f, c80ms = 0.0f, c120ms = 0.0f, c12ms = 0.0f, c8ms = 0.0f;
    float c400ms = 0.0f, c5ms = 0.0f, c240ms = 0.0f, c220ms = 0.0f, c4ms = 0.0f, c350ms = 0.0f, c300ms = 0.0f;
    float c1500 = 0.0f, cPower = 0.0f;
};

} // namespace ombrek
