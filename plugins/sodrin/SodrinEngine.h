#pragma once

#include "dsp/Biquad.h"
#include "dsp/Engine.h"
#include "dsp/Oversampling.h"
#include "dsp/PowerOfTwoLine.h"

#include <array>
#include <cstdint>

/** Sodrin's sound: two amp chains around a four-times oversampled nonlinear core, the tone stack, the built-in
    cabinets, the noise gate, the dry/wet mix and the doubler. No JUCE, no face. */
namespace sodrin
{

/** The chains' filters: the DSP layer's biquad in single precision (seven floats b0, b1, b2, a1, a2, z1, z2). */
using Biquad = tolvane::dsp::Biquad<float>;

/** The engine of the Sodrin pedal.

    Shape (`tolvane::dsp::PedalEngine`): `prepare` (message thread, while no block runs) sets the rate, the
    oversampling filters and the coefficients and resets; `reset` clears all running state and lets the filters
    settle on 0.2 s of silence; `setParams` takes the block's record and updates the coefficients, once per
    block; `process` renders. `process` is noexcept, allocates nothing and may run in place. Every member is
    public so a test can look inside; only `setParams` writes `params`. */
class SodrinEngine
{
public:
    /** The parameter record, written once per block. Knobs are 0..1; the indices are already clamped. */
    struct Params
    {
        float drive = 0.55f, low = 0.5f, mid = 0.5f, high = 0.5f, weight = 0.55f, presence = 0.5f, depth = 0.5f,
              mix = 1.0f;
        std::int32_t mode = 1;    // 0 Lite, 1 Heavy, 2 Heavier, 3 Solo
        std::int32_t gate = 1;    // 0 Off, 1 Soft, 2 Tight
        std::int32_t cab = 1;     // 0 none, 1 Twin Clean, 2 Brit 4x12
        std::int32_t dbl = 0;     // 0 Off, 1 Tight, 2 Wide
        std::int32_t dblmode = 0; // 0 Detune, 1 Classic, 2 ADT
    };

    /** One amp chain: its per-chain coefficients and its running state. */
    struct State
    {
        float inLpCoeff = 0.0f, inLp = 0.0f;
        Biquad weightHp;
        Biquad driveShelf;
        float weightLpCoeff = 0.0f, weightLp = 0.0f;
        float millerCoeff = 0.0f, millerLp = 0.0f;
        float couplingCoeff = 0.0f, couplingLp = 0.0f;
        float interLpCoeff = 0.0f, interLp = 0.0f;
        float trimCoeff = 0.0f, trimLp = 0.0f;
        float presenceCoeff = 0.0f, presenceLp = 0.0f;
        std::array<Biquad, 5> tone;    // high, low, mid, depth shelf, solo peak
        std::array<Biquad, 5> cabinet; // the built-in cabinet
        tolvane::dsp::FourTimes oversampling;
        float prevSoft1 = 0.0f, prevSoft2 = 0.0f, prevClip1 = 0.0f, prevClip2 = 0.0f, prevClip3 = 0.0f,
              prevSoft3 = 0.0f;
        tolvane::dsp::PowerOfTwoLine<32> dryRing;
        std::int32_t dryPos = 0;
        float envFast = 0.0f, envSlow = 0.0f;
        float gateGain = 1.0f;
        float drift = 0.0f, noise1 = 0.0f, noise2 = 0.0f;
        float dcPrevIn = 0.0f, dcOut = 0.0f;
        bool gateOpen = false;
        float gatePeak = 0.0f;
        std::int32_t gateHold = 0;
        std::uint32_t noiseState = 0;

        /** Zeroes every running state (filters, oversamplers, memories, dry ring, envelopes, gate, drift, DC
            blocker) and sets the gate gain to 1; coefficients, taps and `noiseState` stay. */
        void resetRunning() noexcept;
    };

    static constexpr int kRingSize = 16384;
    using Ring = tolvane::dsp::PowerOfTwoLine<kRingSize>;
    /** The dry path's delay in samples: the latency of the oversampled core. */
    static constexpr int kDryDelay = 23;

    SodrinEngine();

    /** Prepares for `sampleRate` (a rate at or below 0 counts as 48 kHz; kept in single precision): taps,
        coefficients and `reset()`. `maxBlock` is not needed: the engine renders any block length. Message
        thread, while no block runs. */
    void prepare(double sampleRate, int maxBlock);

    /** Zeroes every running state of both chains and the doubler, reseeds the random sequences and runs a 0.2 s
        warm-up on silence, so the filters, envelopes and oversamplers start settled while the random and
        modulation state start as seeded. Allocates nothing; costs 0.2 s worth of rendering. */
    void reset() noexcept;

    /** Turns `params` and `sampleRate` into every coefficient; touches no running state. */
    void updateCoeffs() noexcept;

    /** Takes the block's record and updates the coefficients (`updateCoeffs`). */
    void setParams(const Params& record) noexcept
    {
        params = record;
        updateCoeffs();
    }

    /** Renders n samples of both outputs. In place is allowed (outL == inL, outR == inR). With the doubler on
        only the left input is read. */
    void process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;

    /** One sample through one chain at the device rate. */
    float ampSample(State& s, float x, float inGain, float biasScale, float stageGain, bool cabOn) noexcept;

    /** The nonlinear core at four times the device rate, one oversampled sample. */
    float osChain(State& s, float x, float bias, float stageGain) const noexcept;

    /** The same core on the four oversampled samples of one device sample, oldest first, into `out`: a stretch
        of one sample through the chain's own stretch core, so it rounds as that does (`ampSample` uses this; the
        same output as four `osChain` calls within float precision). */
    void osChain4(State& s, const std::array<float, 4>& x, float bias, float stageGain, float* out) const noexcept;

    // ---- parameter record and rate
    Params params;
    float sampleRate = 48000.0f;

    // ---- oversampling prototype
    std::array<float, 32> taps{};

    // ---- coefficients (updateCoeffs)
    float stageGainL = 0.0f, stageGainR = 0.0f;
    float trimDirectGain = 0.0f, trimLowGain = 0.0f;
    float weightGain = 0.0f;
    float outputGain = 0.0f;
    float pad = 0.0f;
    float envScale = 0.0f;
    float clipLevel = 4.2f;
    float sagDepth = 0.0f;
    float biasAmount = 0.0f;
    float soloBoostDb = 0.0f;
    float envAttack = 0.0f, envRelease = 0.0f;
    float gateOpenCoeff = 0.0f, gateCloseCoeff = 0.0f;
    float gateExponent = 2.0f;
    float envSmooth = 0.0f;
    float peakDecay = 0.0f;
    float gateThrScale = 0.0f, gateMinThr = 0.0f, gateMaxThr = 0.0f;
    std::int32_t gateHoldLength = 0;
    float noiseCoeff = 0.0f;
    float driftGain = 0.0012f;

    // ---- doubler
    Ring inRing;
    Ring ampRing;
    std::int32_t inPos = 0, ampPos = 0;
    float onsetAttack = 0.0f, onsetRelease = 0.0f, slowCoeff = 0.0f;
    float wobble = 0.0f, wobbleTarget = 0.0f;
    float lfo1Phase = 0.0f, lfo2Phase = 2.1f;
    float onsetFast = 0.0f, onsetSlow = 0.0f;
    std::int32_t onsetHold = 0;
    std::int32_t onsetHoldLength = 0;
    std::uint32_t onsetRandom = 0x2545F491u;
    float detunePhaseUp = 0.0f, detunePhaseDown = 0.0f;
    float detuneBase = 0.0f, detuneWindow = 0.0f, detuneCents = 0.0f;
    float detuneIncUp = 0.0f, detuneIncDown = 0.0f; // per-sample phase steps from detuneCents
    float classicBase = 0.0f, classicDepth = 0.0f, lfo1Inc = 0.0f, lfo2Inc = 0.0f;
    float adtBaseL = 0.0f, adtBaseR = 0.0f;
    float adtPhase = 0.0f, adtInc = 0.0f, adtDepth = 0.0f;
    float walkL = 0.0f, walkR = 0.0f;
    float adtDrive = 1.3f;
    std::uint32_t adtRandom = 0x51ED270Bu;

    // ---- the two chains
    State left, right;

private:
    /** What a chain's front end hands the core: the four oversampled samples and the drift's bias. */
    struct Front
    {
        std::array<float, 4> core;
        float bias;
    };

    /** `ampSample` up to the core: input conditioning, weight network, sag, drift, drive shelf, upsampling. */
    Front front(State& s, float x, float inGain, float biasScale) noexcept;

    /** A chain's part in a stretch: its first-player or second-player input gain, bias scale and stage gain. */
    struct Player
    {
        float inGain, biasScale, stageGain;
    };

    /** The samples a block is rendered in: each stretch goes through the front ends first, keeping here each
        chain's input, drive stage output, bias and envelope per sample; the upsamplers then take each chain's
        whole stretch at once, the cores run on the oversampled samples (leaving theirs in place), the
        decimators take them back down, and the rest follows. */
    static constexpr int kStretch = 64;
    struct Stretch
    {
        float x[2][kStretch];
        float w[2][kStretch];                  // the front end's output, before the upsampler
        alignas(32) float up[2][4 * kStretch]; // chain c's four oversampled samples of sample i at [c][4i .. 4i + 3]
        // The cores' parts between them: with both chains paired, chain c's k-th oversampled value at [i][2k + c];
        // with one chain, its four at [i][0 .. 3].
        alignas(32) float core[kStretch][8];
        float bias[2][kStretch];
        float env[2][kStretch];
        float y[2][kStretch];
        std::uint32_t noise[2][kStretch]; // the drift's noise state after sample i's draw
    };

    /** `front` up to the upsampler: the drive stage's output at the device rate; the drift's bias into `bias`. */
    float frontEnd(State& s, float x, float inGain, float biasScale, float& bias) noexcept;

    /** `frontEnd` of C chains (1 or 2) over m samples of the stretch: from each chain's input `x[c]` into its
        `w`, `bias`, `env` and `noise`. */
    template <int C>
    void frontStretch(const std::array<State*, C>& s, const std::array<Player, C>& player, Stretch& st, int m) noexcept;

    /** The core's four oversampled samples back down to the device rate, at the output level. */
    float down(State& s, const float* core) const noexcept;

    /** `ampSample` after the decimation: tone and cabinet filters, DC blocker, gate (on the envelope `env`) and
        mix against the input `x`. The result may be non-finite; the callers reset the chain then. */
    float tail(State& s, float x, float y, float env, bool cabOn) noexcept;

    /** `tail` from the DC blocker on: the part after the tone and cabinet filters, on their output y. */
    float afterFilters(State& s, float x, float y, float env) noexcept;

    /** `ampSample` after the core: `down`, then `tail`, and a chain whose result is not finite starts again. */
    float back(State& s, float x, const float* core, bool cabOn) noexcept;

    /** The cores of both chains at once over m samples of the stretch, side by side in one vector, in four parts
        that share no state: to the first clip, to the second stage's sum, to the third clip (each leaving its
        output in `core` for the next) and to the decimated output (back into `up`). Each part runs on all the
        samples before the next part, so the parts of successive samples overlap. */
    void corePairs(Stretch& st, int m) noexcept;

    /** The core of one chain over m samples of the stretch's first lane, in the four parts of `corePairs`. */
    void coreAlone(State& s, float stageGain, Stretch& st, int m) noexcept;

    /** The second pass of chain lane c over m samples of the stretch into `out`. */
    void finishChain(State& s, Stretch& st, int c, float* out, int m, const Player& player, bool cabOn) noexcept;

    /** Both chains' tone and cabinet filters over m samples of the stretch's outputs, in place: each filter in
        one pass over the stretch, the two chains' recurrences side by side. */
    void filterPair(Stretch& st, int m, bool cabOn) noexcept;

    /** `tail` after the filters (DC blocker, gate, mix) for chain lane c into `out`; then as `finishChain` on a
        result that is not finite. */
    void gateAndMix(State& s, const Stretch& st, int c, float* out, int m, const Player& player, bool cabOn) noexcept;

    /** The upsamplers of the chains in use over m samples of the stretch; the decimators likewise. */
    void upStretch(Stretch& st, int chains, int m) noexcept;
    void downStretch(Stretch& st, int chains, int m) noexcept;

    void resetDoubler() noexcept;
    void renderDetuneOrAdt(const float* inL, float* outL, float* outR, int n, bool cabOn) noexcept;
    void renderSplit(const float* inL, const float* inR, float* outL, float* outR, int n, bool cabOn) noexcept;
};

} // namespace sodrin
