#pragma once

namespace vantrel
{

/** The rig engine's noise gate: a level detector with a slow follower and a decaying peak sets a
    threshold between a floor and a ceiling, with hysteresis, a hold time and smoothed gain.

    Modes: 0 Off (signal untouched, state kept), 1 Soft, 2 Tight (higher threshold, steeper curve, shorter
    hold and release). Belongs to the thread that runs the engine; nothing here allocates. */
class NoiseGate
{
public:
    /** Gate modes as the engine's `gate` parameter numbers them. */
    enum Mode
    {
        Off = 0,
        Soft = 1,
        Tight = 2
    };

    /** Recomputes the coefficients when `mode` (clamped to 0..2) or the rate (48 kHz when not above 0)
        differs from what they were made for, or always with `force`. */
    void configure(int mode, double sampleRate, bool force = false) noexcept;

    /** Starts over: followers and peak at 0, gain 1, open, no hold. */
    void restart() noexcept;

    /** Gates `work` in place; `detector` is the level each sample is judged by. Off leaves `work` alone. */
    void process(float* work, const float* detector, int n) noexcept;

    /** Restarts the gate when its state is no longer finite; returns true when it did. */
    bool recoverIfNonFinite() noexcept;

    /** The gain applied to the last sample. */
    float gain() const noexcept { return gateGain; }

    /** Whether the gate considers itself open. */
    bool isOpen() const noexcept { return open; }

    /** The mode the coefficients were made for. */
    int mode() const noexcept { return madeMode; }

private:
    float fast = 0.0f, slow = 0.0f, peak = 0.0f, gateGain = 1.0f;
    bool open = true;
    int holdLeft = 0;
    int holdLength = 0;

    float attack = 0.0f, release = 0.0f, slowCoefficient = 0.0f, peakDecay = 0.0f;
    float ratio = 0.0f, floor = 0.0f, ceiling = 0.0f, exponent = 2.0f;
    float gainAttack = 0.0f, gainRelease = 0.0f;

    int madeMode = -1;
    double madeRate = -1.0;
};

} // namespace vantrel
