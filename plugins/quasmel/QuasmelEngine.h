#pragma once

#include "dsp/Engine.h"
#include "dsp/Quadrature.h"
#include "dsp/Recovery.h"

#include <array>
#include <immintrin.h>
#include <vector>

namespace quasmel
{

/** The burning multi-tap delay. The left input is captured in cycles one or two beats long; each cycle is played
    back during the next one by up to four taps at P, 1.5P, 1.75P and 1.875P, every later tap quieter, darker,
    thinner, more saturated and more coarsely held. The summed repeats may sink an octave or carry a rising
    whistle, are diffused by four all-passes, ducked under the playing and spread to stereo by a 90-degree
    network. The dry signal can be burned the same way.

    `setParams` takes the block's record once per block, then `process` renders. Owned by the audio thread;
    `prepare` allocates and runs while no block is in progress (its reset starts the smoothed burn, smoke and mix
    from the record it has). */
class QuasmelEngine
{
public:
    /** The per-block record. */
    struct Params
    {
        int bed = 2;             ///< tap pattern 0..7
        float burnMix = 0.55f;   ///< BURN^0.8: how far each repeat is replaced by its burnt form
        float burnDepth = 0.55f; ///< BURN^1.1: how deep the filtering goes
        float wash = 0.25f;      ///< SMOKE: all-pass diffusion
        float feed = 0.75f;      ///< STOKE: level ratio of successive repeats
        float mix = 0.4f;        ///< equal-power dry/wet balance
        float dryburn = 0.0f;    ///< burn on the dry signal
        int shift = 1;           ///< 0 SINK, 1 HOLD, 2 RISE
        int weight = 1;          ///< 0 COAL, 1 FIRE, 2 ASH
        int duck = 1;            ///< 0 OFF, 1 SOFT, 2 DEEP
        double bpm = 100.0;
    };

    /** The record in use (written by `setParams`). */
    Params params;
    float sampleRate = 48000.0f;

    void prepare(double rate, int maxBlock);
    void reset() noexcept;
    void process(const float* inL, const float* inR, float* outL, float* outR, int numSamples) noexcept;
    /** Takes the block's record; `process` reads it. */
    void setParams(const Params& record) noexcept { params = record; }
    void computeTapTargets() noexcept;

    static const char* bedLabel(int bed) noexcept;
    static int captureBeats(int bed) noexcept;
    static int repeatCount(int bed) noexcept;
    static int rCount(long long cycle) noexcept;
    static bool rotating(int bed) noexcept { return bed == 3 || bed >= 7; }

    // Readings after a block (same thread).
    float meter() const noexcept { return meterMs; }
    double cyclePhase() const noexcept { return phase; }
    double period() const noexcept { return P; }
    double previousPeriod() const noexcept { return prevP; }
    double crossfade() const noexcept { return xfade; }
    float duckGain() const noexcept { return duckSmoothed; }
    float flash() const noexcept { return flashLevel; }
    long long cycle() const noexcept { return cycleCount; }
    float tapGainTarget(int j) const noexcept { return taps.gainT[static_cast<std::size_t>(j)]; }
    float tapLowPole(int j) const noexcept { return taps.lpT[static_cast<std::size_t>(j)]; }
    float tapHighPole(int j) const noexcept { return taps.hpT[static_cast<std::size_t>(j)]; }
    float normaliserTarget() const noexcept { return normT; }
    float risePhase() const noexcept { return rho; }
    std::size_t mainLength() const noexcept { return line.size(); }

private:
    /** The four taps side by side, lane j for tap j, so each stage runs for all four at once: their smoothed
        gains, poles, burn and hold amounts with their targets, the filters and the hold, and the rise filters
        with the mean squares that hold each risen tap to its unrisen level. */
    struct TapLanes
    {
        using Lanes = std::array<float, 4>;
        alignas(16) Lanes gain{}, gainT{}, lp{}, lpT{}, hp{}, hpT{}, burn{}, burnT{}, hold{}, holdT{};
        alignas(16) Lanes s1{}, s2{}, s3{}, holdPhase{}, held{};
        alignas(16) Lanes riseLp{}, riseBp{}, msM{}, msR{};
    };
    struct DryState
    {
        float s1 = 0, s2 = 0, s3 = 0, holdPhase = 0, held = 0;
    };
    /** Both dry sides' burn states for a span, the left in lane 0 and the right in lane 1, with what they share:
        the poles, the hold's rate and levels, and the drive normaliser with the DRY amount it was made at. */
    struct DryBurn
    {
        __m128 s1, s2, s3, holdPhase, held;
        float low, high, holdRate, levels, shapeAmount, shapeNorm;
    };
    /** Both sides' dry burn at the amount `a`. Run per sample: inlined, so no call is paid. */
    [[gnu::always_inline]] static inline __m128 burnDry(DryBurn& d, float a, __m128 x) noexcept;

    // Run per sample for every read and both dry sides: inlined, so no call is paid for each.
    [[gnu::always_inline]] static inline float hermite(const std::vector<float>& buf, double pos) noexcept;
    /** The four taps' line reads, where the write index is `w`, while no crossfade runs; 0 where a tap is not
        running (`on`) or reaches past `reach`. */
    [[gnu::always_inline]] inline __m128 readTaps(double w, double reach, __m128 on) const noexcept;
    void polesFor(float amount, float& lowPole, float& highPole) const noexcept;
    [[gnu::always_inline]] inline __m128 rise(__m128 m, __m128 running, float k50) noexcept;
    [[gnu::always_inline]] inline __m128
    burnAndHold(__m128 m, __m128 running, float k20, float shaperScale, float tanh016) noexcept;
    /** The four diffusing all-passes over a span: `in` through them into `out`. */
    void diffuse(const float* in, float* out, int count) noexcept;
    double targetPeriod() const noexcept;
    /** Empties the captured cycles and everything the repeats ring in (filters, diffusion, the 90-degree network). */
    void clearRepeats() noexcept;

    /** What the first pass over a span hands the second: the summed taps and their normaliser, the smoothed
        sink weight, smoke and mix at each sample. */
    static constexpr int kSpan = 256;
    struct Span
    {
        std::array<float, kSpan> sum, norm, sink, smoke, mix;
        std::array<float, kSpan> y, diffused; ///< the second pass's repeats before and after the diffusion
        std::array<float, kSpan> scaled;      ///< 0.6 times a diffusing section's output, for the next one
    };
    Span span{};

    std::vector<float> line, sink;
    std::array<std::vector<float>, 4> diffuser;
    std::array<std::size_t, 4> diffuserIndex{};
    std::size_t writeIndex = 0, sinkIndex = 0;
    double sinkRamp = 0, sinkSpan = 3600;

    double P = 0, target = 0, prevP = 0, xfade = 1, xfadeStep = 0.001, phase = 0;
    long long cycleCount = 1LL << 20;
    int subStep = 0;
    float sinkW = 0, riseW = 0, rho = 0;
    TapLanes taps{};
    float burnS = 0, mixS = 0, smokeS = 0, dryS = 0, duckSmoothed = 1, norm = 1, normT = 1;
    float dc = 0, follower = 0, flashLevel = 0, meterMs = 0;
    std::array<DryState, 2> dry{};
    float dryLow = 0, dryHigh = 0, holdRate = 0.1f, levels = 40;
    tolvane::dsp::QuadratureNetwork quadrature; ///< the stereo spread's two chains, made in clearRepeats
    float delayedA = 0;
    float dryShapeAmount = -1, dryShapeNorm = 0; ///< the dry burn's drive normaliser, for the DRY amount it was made at
    float gainsMix = -1, dryGain = 1, wetGain = 0; ///< the output gains, for the smoothed mix they were made at
    bool firstBlock = true;
    /** The knobs the dry poles and the taps' targets were last made from. */
    struct Shape
    {
        int bed, weight;
        float feed, burnDepth, dryburn;
    };
    Shape shapedFor{};
    bool shapeKnown = false;
    tolvane::dsp::PeakWatch taken; ///< what the captured cycles took in this block
};

} // namespace quasmel
