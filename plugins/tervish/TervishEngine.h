#pragma once

#include "dsp/DelayLine.h"
#include "dsp/Engine.h"
#include "dsp/Smoother.h"

#include <array>
#include <cstdint>

/** Tervish's sound, without JUCE: the tape echo. */
namespace tervish
{

/** A stereo tape echo. Each channel's line is read through a gliding head that wow, drift and flutter move;
    the echo passes the wear band (a low-pass then a high-pass whose corners close in with "age"), a tanh
    saturation, tape dropouts and crackle, and is written back with the input through a soft limiter. The loop
    makes up for the band's loss, so "repeats" at 1 stays just below self-oscillation. Freeze holds the loop:
    Freeze (hold 0) without new input, Inf (1) adding the input, Swell (2) re-recording a window at the start of
    each cycle and swelling the echoes. A tilt tone shapes the echoes; the mix blends them with the dry input.

    `setParams` takes the block's record before every block; `process` glides towards it. All randomness comes
    from one xorshift32 generator, so two engines prepared alike and fed alike give identical output. `prepare`
    sizes the lines (allocates); `process` allocates nothing and takes no lock. Audio thread only. */
class TervishEngine
{
public:
    enum Hold : int { holdFreeze = 0, holdInf = 1, holdSwell = 2 };

    /** The block's knob values and choices. */
    struct Params
    {
        float time = 0.42f;     ///< 0..1: a free delay of 40 ms x 37.5^time
        float repeats = 0.5f;   ///< 0..1 feedback
        float age = 0.0f;       ///< 0..1 tape wear
        float flutter = 0.5f;   ///< 0..1: slow wow against fast flutter, and the flutter's rate
        float tone = 0.5f;      ///< 0..1 tilt of the echoes, 0.5 flat
        float mix = 0.5f;       ///< 0..1 dry to wet
        float syncRate = -1.0f; ///< repeats per second of a tempo-synced delay; -1 runs free
        bool freeze = false;    ///< the loop is held
        Hold holdMode = holdFreeze;
        float swellSeconds = 4.0f; ///< the swell's period
    };

    /** Sizes both lines to int(1.75 x rate) + 64 samples (a rate at or below 0 counts as 48000) and resets. */
    void prepare(double sampleRate, int maxBlock = 0);
    /** Back to the state `prepare` left, lines zeroed. */
    void reset() noexcept;
    /** Takes the block's record; nothing is computed until `process`. */
    void setParams(const Params& record) noexcept { settings = record; }
    /** The record `setParams` last gave. */
    const Params& params() const noexcept { return settings; }

    /** Renders n samples; the outputs may be the inputs. Nothing when the engine was never prepared. */
    void process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;

    /** The wear band's corners in Hz at a wear amount (0..1): high-pass 18 to 240, low-pass 21000 to 1400. */
    struct Corners
    {
        float highPass, lowPass;
    };
    static Corners wearCorners(float wear) noexcept;

    float sampleRate() const noexcept { return fs; }
    int lineLength() const noexcept { return lineSize; }

    // Looked at by the tests and the benchmark.
    /** The glided base delay in samples (negative before the first block). */
    float currentDelay() const noexcept { return delayNow; }
    /** The delay the head glides to, in samples. */
    float targetDelay() const noexcept { return delayTarget; }
    /** The loop's gain at the band's centre, G x fb, of the last block. */
    float loopGain() const noexcept { return lastLoopGain; }
    /** The swell's period in seconds and the samples of re-recording window left, as the last block set them. */
    float swellPeriod() const noexcept { return lastSwellPeriod; }
    int swellWindowLeft() const noexcept { return swellWindow; }
    int swellWindowStart() const noexcept { return lastSwellWindowStart; }
    float swellGain() const noexcept { return swellGs; }
    bool dropoutActive() const noexcept { return dropActive; }
    float frozenLevel() const noexcept { return frozenLvl; }
    float levelCorrection() const noexcept { return correction; }

private:
    /** One xorshift32 step, as a uniform number in 0..1. */
    float draw() noexcept;
    /** The one-pole coefficient of a corner frequency at this rate (5 Hz at least, 0.47 fs at most). */
    float poleFor(float hz) const noexcept;
    void resetState() noexcept;

    Params settings;
    float fs = 48000.0f;
    int lineSize = 0;
    std::array<tolvane::dsp::DelayLine, 2> lines;

    // Running state.
    float delayNow = -1.0f, delayTarget = 4.0f;
    std::array<float, 2> bandLow{}, bandHigh{}, toneLow1{}, toneLow2{}, follower{}, crackleAmp{}, crackleSmooth{};
    float wowPhase = 0.0f, driftPhase = 0.7f, flutterPhase = 0.0f, flutterJitter = 0.0f;
    bool dropActive = false;
    float dropPhase = 0.0f, dropStep = 0.0f, dropDepth = 0.0f, dropCountdown = 0.0f;
    bool wasFrozen = false;
    float frozenLvl = 0.0f, correction = 1.0f;
    float swellPhase = 0.0f, swellGs = 1.0f;
    int swellWindow = 0;
    float levelPeak = 0.0f;
    std::array<tolvane::dsp::Smoother, 6> knobs{};
    std::uint32_t rng = 0xC0FFEE21u;

    float lastLoopGain = 0.0f, lastSwellPeriod = 4.0f;
    int lastSwellWindowStart = 0;
};

} // namespace tervish
