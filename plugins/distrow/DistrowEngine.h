#pragma once

#include "dsp/Engine.h"
#include "dsp/Oversampling.h"
#include "plugins/distrow/DistrowCircuit.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace distrow
{

/** The antiderivative-anti-aliased clippers: the mean of the curve over the step from the previous input, which
    near a repeated input is the curve at the midpoint. Each keeps its previous input and that input's
    antiderivative, so a step works out one antiderivative, not two. The hard clipper has limits +c and −m; the soft
    one is x / sqrt(1 + (x/k)²), knee `up` for x ≥ 0 and `down` below. The engine steps them (DistrowEngine.cpp). */
namespace clip
{
struct Memory
{
    float input = 0.0f;
    float antiderivative = 0.0f;
};

constexpr float kNearlyEqual = 1e-4f;
} // namespace clip

/** Distrow's sound: a three-transistor fuzz with a passive tone stack, four times oversampled. The linear part of
    each stage is its circuit's transfer function (DistrowCircuit.h), solved again from the knobs before every
    block; between the stages sit antiderivative clippers, a coupling high-pass, the octave-up "ghost" blend, a
    dynamic bias and the optional diode clipper. Around the core: the input gain with a gliding pre-high-pass
    ("tight"), the output high-pass, a DC blocker, the noise gate and a guard that restarts a channel whose output
    stops being finite.

    Shape (`tolvane::dsp::PedalEngine`): `prepare` sets the rate, the oversampling taps and the coefficients and
    clears both channels; `setParams` takes the block's record and solves the circuits again (`updateCoeffs`),
    once per block, then `process` renders. `process` is noexcept, allocates nothing and may run in place.
    Members are public so tests can look inside; in a pedal only `setParams` writes `params`. */
class DistrowEngine
{
public:
    static constexpr std::array<float, 3> kDiodeTrim{1.0f, 0.24f, 1.26f}; // Si, Open, Ge
    static constexpr std::array<float, 3> kGhostMix{0.0f, 0.35f, 0.75f};   // Off, Ghost, Full
    /** ln 20: the tight corner's starting point, 20 Hz. */
    static constexpr float kTightStart = 2.9957323f;

    struct Params
    {
        float fuzz = 0.65f, tone = 0.5f, high = 0.55f, body = 0.7f, level = 0.5f, tight = 0.0f;
        std::int32_t diode = 0; // 0 Si, 1 Open, 2 Ge
        std::int32_t pad = 0;   // 0 "Hi", 1 "Lo" input resistor
        std::int32_t ghost = 0; // 0 Off, 1 Ghost, 2 Full
        std::int32_t gate = 1;  // 0 Off, 1 Soft, 2 Tight
    };

    /** One channel's running state. */
    struct State
    {
        std::array<IIR3, 4> stages{}; // H1, H2, H3 and the tone stack H4
        float couplingLp = 0.0f;      // its complement is the coupling high-pass after stage 1
        float ghostLp = 0.0f;         // 120 Hz low-pass of the rectified ghost signal
        float outputLp = 0.0f;        // 75 Hz, its complement the output high-pass
        float softLp = 0.0f;          // 150 Hz, blended around the soft clipper
        float diodeLp = 0.0f;         // 150 Hz, blended around the diode clipper
        tolvane::dsp::FourTimes oversampling;
        std::array<clip::Memory, 6> clipMemory{}; // first hard, soft, second hard, diode, third hard, last hard
        float biasEnvelope = 0.0f;
        float inputFast = 0.0f, inputSmooth = 0.0f;
        float gateGain = 1.0f;
        float hpPrevious = 0.0f, dcOut = 0.0f;
        bool gateOpen = false;
        float tightLp = 0.0f, tightWeight = 0.0f, tightCorner = kTightStart;
        // The corner's coefficient, worked out again only when the gliding corner has moved.
        float tightCoeffCorner = -1.0f, tightCoeff = 0.0f;

        /** Everything running back to a fresh start; coefficients and taps stay. */
        void clear() noexcept;
    };

    Params params;
    /** The rate `prepare` was given (48000 when it was not usable). */
    float sampleRate = 48000.0f;

    // Derived values, written by updateCoeffs.
    std::array<float, 32> taps{};
    float alpha = 0.0f;
    float levelGain = 0.0f;
    float diodeTrim = 1.0f;
    float diodeBlend = 0.106f, diodeKneeUp = 0.315f, diodeKneeDown = 0.315f;
    bool diodeOn = true;
    float biasAttack = 0.0f, biasRelease = 0.0f, fuzzBias = 0.0f;
    float ghostMix = 0.0f;
    float tightTarget = 0.0f, tightCornerTarget = kTightStart, tightGlide = 0.0f;
    float envAttack = 0.0f, envRelease = 0.0f, envSmooth = 0.0f;
    bool gateOn = true;
    float gateAttack = 0.0f, gateRelease = 0.0f, gateExponent = 1.0f;
    float gateOpenThreshold = 0.0f, gateCloseThreshold = 0.0f;
    float couplingCoeff = 0.0f, ghostCoeff = 0.0f, blendCoeff = 0.0f, outputCoeff = 0.0f;

    /** The four stage filters' last good designs (H1, H2, H3, H4), copied into both channels without their
        states. */
    std::array<IIR3, 4> designs{};
    // What updateCoeffs hands from stage to stage; the last usable value is kept when a solution is not, so one
    // bad circuit never silences the pedal.
    double stage1Impedance = 10e3, stage3Gs = 1.0 / 10e3, toneGs = 1.0 / 10e3;
    /** Designs or impedances refused (not finite, or a singular circuit) since prepare: the last good ones play. */
    std::uint32_t refusedDesigns = 0;

    State left, right;

    /** Prepares for `sampleRate` (at or below 0 counts as 48 kHz): taps, coefficients, both channels cleared. */
    void prepare(double sampleRate, int maxBlock);
    void reset() noexcept;
    /** Solves the circuits and works out every derived value from `params`; running filters keep their state. */
    void updateCoeffs() noexcept;
    /** Takes the block's record and works out the coefficients from it (`updateCoeffs`). */
    void setParams(const Params& record) noexcept
    {
        params = record;
        updateCoeffs();
    }
    void process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;

    /** One sample of the oversampled core at four times the rate. */
    float osChain(State& s, float x) const noexcept;
    /** One input sample of a channel: input stage, oversampled core, output stages and the guard. */
    float processSample(State& s, float x) noexcept;

private:
    /** The input envelope, gain and tight pre-high-pass of one sample: what the oversampler takes. */
    float inputStage(State& s, float x) noexcept;
    /** Level, output high-pass, DC blocker, gate (on `inputSmooth`, the smoothed input envelope at this sample) and
        the guard on the oversampler's result; true in `restarted` when the guard cleared the channel. */
    float outputStage(State& s, float y, float inputSmooth, bool& restarted) noexcept;

    /** What the circuits are solved from: the oversampled rate and the five controls that change a part. */
    struct CircuitKey
    {
        double rate = 0.0, fuzz = 0.0, tone = 0.0, high = 0.0, body = 0.0;
        bool padLo = false;
        bool operator==(const CircuitKey&) const = default;
    };
    CircuitKey circuitKey;
    bool circuitSolved = false;
    /** The refusals the last solve counted, counted again whenever it stands in for a solve. */
    std::uint32_t circuitRefusals = 0;
    /** The fuzz control's whole resistance with stage 1's impedance, which sets the coupling corner. */
    double circuitTotalResistance = 100e3;

    /** Solves the four stage circuits into `designs`, the impedances handed between them and `alpha`. */
    void solveCircuits(double fs4, double fuzz, double tone, double high, double body, bool padLo) noexcept;
    /** `magnitude` when it is a usable impedance (finite and above 0), else `kept`, counting the refusal. */
    double usableImpedance(double magnitude, double kept) noexcept;
};

} // namespace distrow
