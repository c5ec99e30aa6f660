#pragma once

#include "dsp/DelayLine.h"
#include "dsp/Engine.h"
#include "dsp/Recovery.h"

#include <array>
#include <cstdint>

/** Gaudril's sound, without JUCE: the feedback reverb. */
namespace gaudril
{

/** A stereo reverb of four damped combs and two all-passes per channel, fed from the left input only. The comb
    feedback passes a soft limiter before the input is added, so the loop stays bounded even above unity gain.
    Freeze holds the tail three ways (Freeze: gain 1, input muted; Inf: gain 1, input kept; Fade: gain 0.965,
    input muted); the touch modes react to the attack (Duck lowers the wet while notes stand out, Surge pushes
    the feedback up after each onset); bloom mutes the reverb input at each new note and lets it swell back;
    void blends two slowly wandering echoes into the wet signal. The output is the dry input at full level plus
    the wet scaled by "mix"; kill dry ramps the dry out and lifts the wet a little to make up for it.

    `setParams` takes the block's record before every block; `process` glides towards it. `prepare` sizes every
    line (allocates); `process` allocates nothing and takes no lock. Audio thread only. */
class GaudrilEngine
{
public:
    enum Hold : int { holdFreeze = 0, holdInf = 1, holdFade = 2 };
    enum Touch : int { touchOff = 0, touchDuck = 1, touchSurge = 2 };
    enum Void : int { voidFlat = 0, voidHint = 1, voidFull = 2 };

    /** The block's knob values (0..1, clamped where used) and choices. */
    struct Params
    {
        float decay = 0.72f, damp = 0.38f, bloom = 0.0f, diffusion = 0.68f, tone = 0.45f, mix = 0.42f;
        bool freeze = false;
        bool killDry = false;
        Hold holdMode = holdFreeze;
        Touch touchMode = touchOff;
        Void voidMode = voidFlat;
    };

    /** Sizes the combs and all-passes for the rate (their 44.1 kHz lengths scaled, 8 samples at least, so a
        rate of 0 gives 8-sample filters) and the void lines to 60 ms + 8 samples, then resets. */
    void prepare(double sampleRate, int maxBlock = 0);
    /** Back to the state `prepare` left: lines zeroed, followers and ramps cleared, the knobs primed again. */
    void reset() noexcept;
    /** Takes the block's record; nothing is computed until `process`. */
    void setParams(const Params& record) noexcept { knobs = record; }
    /** The record `setParams` last gave. */
    const Params& params() const noexcept { return knobs; }

    /** Renders n samples; the outputs may be the inputs. The right input reaches only the dry path. */
    void process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;

    /** The comb loop's gain at a decay knob value (0.78 at 0, 0.9985 at 1). */
    static float loopGainFor(float decayKnob) noexcept;

    // Looked at by the tests and the benchmark.
    int combLength(int channel, int k) const noexcept { return combs[idx(channel)][idx(k)].line.size(); }
    int allPassLength(int channel, int k) const noexcept { return allpasses[idx(channel)][idx(k)].size(); }
    int voidLength() const noexcept { return voids[0].line.size(); }
    float rampSamples() const noexcept { return rampLength; }
    float inputGain() const noexcept { return bloomGain; }
    float freezeAmount() const noexcept { return freezeAmt; }
    float fastLevel() const noexcept { return envFast; }
    float touchLevel() const noexcept { return touchLvl; }
    float surgeAmount() const noexcept { return surge; }
    float duckGain() const noexcept { return lastDuck; }
    float lastLoopGain() const noexcept { return lastG; }
    float dryGain() const noexcept { return dryG; }
    float wetGain() const noexcept { return wetG; }
    float voidDelay(int channel, int tap) const noexcept { return voids[idx(channel)].delay[idx(tap)]; }

private:
    static std::size_t idx(int i) noexcept { return static_cast<std::size_t>(i); }

    struct Comb
    {
        tolvane::dsp::DelayLine line;
        float store = 0.0f; // the damping low-pass inside the loop
    };

    /** A line with two taps that glide to new random delays now and then. */
    struct VoidLine
    {
        tolvane::dsp::DelayLine line;
        float baseDelay = 800.0f, depth = 480.0f;
        std::array<float, 2> delay{}, target{}, countdown{};
        std::uint32_t seed = 1;
    };

    void updateGains() noexcept;
    /** Empties the combs, all-passes, tone filters and void lines. */
    void clearTail() noexcept;

    Params knobs;
    float fs = 48000.0f;
    std::array<std::array<Comb, 4>, 2> combs;
    std::array<std::array<tolvane::dsp::DelayLine, 2>, 2> allpasses;
    std::array<VoidLine, 2> voids;
    std::array<float, 2> toneState{};

    float bloomGain = 1.0f, envFast = 0.0f, envSlow = 0.0f, envLong = 0.0f;
    bool transientLatched = false;
    float freezeAmt = 0.0f, freezeCoeff = 0.0015f;
    float latchedLevel = 0.0f, surge = 0.0f, touchLvl = 0.0f, touchSmooth = 0.0f, heldLevel = 0.0f;

    std::array<float, 5> smoothed{0.72f, 0.38f, 0.0f, 0.68f, 0.45f};
    bool smoothingPrimed = false;

    float rampLength = 960.0f, rampCoeff = 0.0005f, rampStep = 0.001f;
    float mixCurrent = 0.42f, killCurrent = 0.0f, dryG = 1.0f, wetG = 0.42f;
    bool rampsPrimed = false;

    float lastDuck = 1.0f, lastG = 0.0f;
    tolvane::dsp::PeakWatch wetWatch; ///< the reverb's output over the block
};

} // namespace gaudril
