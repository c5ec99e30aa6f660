#pragma once

#include "dsp/Engine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tolvane::boardstage
{

/** Every sample a stage hands to the board lies within +-kStageRail: a runaway stage is clamped, never rescaled. */
inline constexpr float kStageRail = 3.98f;

/** The buffers one stage call works with: the board's stage input and output scratches (two channels each, at
    least the block long) and its block of zeros for idle stages. */
struct Scratch
{
    float* inL = nullptr;
    float* inR = nullptr;
    float* outL = nullptr;
    float* outR = nullptr;
    const float* silence = nullptr;
    int silenceLength = 0;
};

/** Guards `n` samples of a stage's output: the first non-finite sample (in the left channel, or the right when
    `twoChannels`) resets the stage and silences the whole block; otherwise every sample is clamped to the rail.
    Returns false when the block was silenced. */
template <typename Reset>
bool guardStageOutput(float* outL, float* outR, int n, bool twoChannels, Reset&& reset) noexcept
{
    for (int j = 0; j < n; ++j)
    {
        if (!std::isfinite(outL[j]) || (twoChannels && !std::isfinite(outR[j])))
        {
            reset();
            std::fill(outL, outL + n, 0.0f);
            std::fill(outR, outR + n, 0.0f);
            return false;
        }
        outL[j] = std::clamp(outL[j], -kStageRail, kStageRail);
        if (twoChannels)
            outR[j] = std::clamp(outR[j], -kStageRail, kStageRail);
    }
    return true;
}

/** The engage state of one pedal stage: where its 10 ms raised-cosine crossfade stands, and how long a bypassed
    stage has been fed silence so its tail can die away before it stops costing anything.

    Audio thread only (the board initialises it in prepareToPlay, when no block runs). */
struct StageSwitch
{
    /** Engage position: 1 fully engaged, 0 bypassed. */
    float gain = 0.0f;
    /** Per-sample change of `gain`: a 10 ms fade. */
    float step = 1.0f / 480.0f;
    /** Consecutive idle samples whose block peak stayed below the quiet level. */
    std::int64_t quietSamples = 0;
    /** Quiet samples after which an idle stage sleeps (2 s). */
    std::int64_t quietNeeded = 96000;
    /** Samples processed while idle without having become quiet. */
    std::int64_t idleSamples = 0;
    /** Idle samples after which a stage that never falls quiet is reset and put to sleep (20 s). */
    std::int64_t idleLimit = 960000;
    /** The switch has been started from the pedal's engage switch. */
    bool primed = false;
    /** The idle stage is no longer processed at all. */
    bool asleep = false;

    /** A block peak below this counts as quiet. */
    static constexpr float kQuietPeak = 1e-5f;

    /** Sets the timings for `rate` (at or below 0: 48000), clears the counters and starts at the engage
        switch's position without a fade. */
    void start(double rate, bool on) noexcept
    {
        const double r = tolvane::dsp::usableRate(rate);
        step = static_cast<float>(1.0 / std::max(0.01 * r, 1.0));
        quietNeeded = std::llround(2.0 * r);
        idleLimit = std::llround(20.0 * r);
        quietSamples = idleSamples = 0;
        gain = on ? 1.0f : 0.0f;
        primed = true;
        asleep = false;
    }

    /** One block of a stage that is not heard: it is fed silence (in pieces of at most the silence block) until
        its output has stayed quiet for `quietNeeded` samples, or it is reset after `idleLimit` samples of never
        falling quiet; from then on it sleeps. The output lands in the scratch and is discarded.
        `process(inL, inR, outL, outR, count)` runs the stage, `reset()` clears it. */
    template <typename Process, typename Reset>
    void idleBlock(int n, const Scratch& scratch, Process&& process, Reset&& reset) noexcept
    {
        gain = 0.0f;
        if (asleep || scratch.silence == nullptr || scratch.silenceLength < 1 || n <= 0)
            return;

        for (int done = 0; done < n; done += scratch.silenceLength)
            process(scratch.silence, scratch.silence, scratch.outL + done, scratch.outR + done,
                    std::min(n - done, scratch.silenceLength));

        guardStageOutput(scratch.outL, scratch.outR, n, true, reset);

        float peak = 0.0f;
        for (int j = 0; j < n; ++j)
            peak = std::max(peak, std::max(std::fabs(scratch.outL[j]), std::fabs(scratch.outR[j])));
        quietSamples = peak < kQuietPeak ? quietSamples + n : 0;

        if (quietSamples < quietNeeded)
        {
            idleSamples += n;
            if (!asleep && idleSamples >= idleLimit)
            {
                reset();
                asleep = true;
            }
        }
        else
        {
            asleep = true;
            idleSamples += n;
        }
    }
};

} // namespace tolvane::boardstage
