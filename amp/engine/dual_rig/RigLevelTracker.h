#pragma once

#include "dsp/KWeighting.h"

#include <array>
#include <cstdint>

namespace vantrel
{

/** Keeps rig B's level matched to rig A's while the player plays, and bridges the level jumps of model
    changes until a fresh alignment arrives.

    Per sample it K-weights the aligned outputs of both rigs and the aligned dry signal; every 100 ms it
    compares the last 400 ms of playing and moves rig B's gain at most 0.15 dB toward the measured loudness
    ratio, never further than 12 dB from unity. After a model or chain change it holds its gain (corrected by
    a model change's compensation ramp) until a newly published alignment requests a restart.

    Audio thread only (owned by the dual rig); `prepare` with the audio callback stopped. Allocates nothing. */
class RigLevelTracker
{
public:
    /** Holding: the gain waits for a newly published alignment. */
    bool holding = true;
    /** A published alignment asks the tracker to start again from its `gainB`. */
    bool restartRequested = true;
    /** A model change's correction is still to come while holding. */
    bool compensationPending = false;
    /** The restart glides to the new `gainB` over 250 ms instead of jumping. */
    bool rampToNew = false;

    /** Rig B's gain (linear), its tracked level (dB) and the per-sample step toward it. */
    float gain = 1.0f;
    float gainDb = 0.0f;
    float step = 0.0f;

    /** Designs the filters and block lengths for `sampleRate`, then holds with a restart requested. */
    void prepare(double sampleRate) noexcept;

    /** The prepared state: holding with a restart requested, no compensation pending, analysis cleared. */
    void restart() noexcept;

    /** A chain changed: hold, forget the requested restart, expect a compensation, analysis cleared. */
    void noteChainChange() noexcept;

    /** Schedules a model change's correction: wait `delay` samples, then move to `target` over `length`. */
    void startCompensation(int delay, int length, float target) noexcept;

    /** One sample: the aligned rig outputs `a` and `b` (before polarity and gain) and the aligned dry signal,
        with the stored alignment's `gainB`. Returns the gain to apply to rig B. */
    float process(float a, float b, float dry, float gainB) noexcept;

    /** True when every value the tracker carries is finite. */
    bool isFinite() const noexcept;

    /** After non-finite values: restarts with the gain at `gainB` (1 when that is not finite). */
    void recover(float gainB) noexcept;

    /** Playing evaluations so far, in steps of 0.1 (2 = the measurement is trusted fully). */
    double confidenceLevel() const noexcept { return confidence; }

private:
    struct Powers
    {
        double a = 0.0, b = 0.0, dry = 0.0;
    };

    void hold(bool restartAtOnce) noexcept;
    void clearAnalysis() noexcept;
    void evaluate(float gainB) noexcept;

    int blockLength = 4800;
    int rampLength = 12000;

    tolvane::dsp::KWeighting weightA, weightB, weightDry;
    Powers sums;
    std::array<Powers, 4> slots{};
    int slot = 0;
    int filled = 0;
    int counter = 0;
    double reference = 0.0;
    double confidence = 0.0;
    Powers smoothed;

    int compensationDelay = 0;
    int compensationLength = 0;
    float compensationStep = 0.0f;
    float compensationTarget = 1.0f;

    int rampRemaining = 0;
    float rampStep = 0.0f;
};

} // namespace vantrel
