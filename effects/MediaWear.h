#pragma once

#include "dsp/PowerOfTwoLine.h"

#include <array>
#include <cstdint>

namespace tolvane::effects
{

/** A worn recording medium on a stereo signal. One amount (0..1) drives overlapping stages: the band narrows at
    once (two one-pole low-passes from 18 kHz towards 1.6 kHz, two high-passes from 20 Hz towards 180 Hz), wow
    and flutter come in above 0.18 (a short modulated delay), drop-outs above 0.42 (raised-cosine dips with a
    darker tone, drawn from a counter so a reset repeats them) and an asymmetric saturation above 0.58. A level
    compensation for the lost band and a slow level follower keep the result as loud as what went in.

    The owner calls `update` once per block and `processSample` per sample (or `processSpan` over a span) while
    `bypassed()` is false.
    Audio thread only; nothing allocates. */
class Wear
{
public:
    /** The rings are long enough for the deepest wow at 192 kHz (about 15 ms); the clamp below guards rates
        above that, where the wow would flatten rather than read outside the ring. */
    static constexpr int kRing = 4096;
    static constexpr float kMaxDelay = static_cast<float>(kRing - 4);

    /** New amount, second control (0..1, only part of the bypass decision) and rate (1 or less: 48000). */
    void update(float amount, float second, double sampleRate) noexcept;
    /** Clears states, rings, phases, drop-out schedule, makeup and follower; the next update snaps. */
    void reset() noexcept;
    void processSample(float& left, float& right) noexcept;
    /** `processSample` over `n` samples of each channel in place, sample for sample the same, without a call each. */
    void processSpan(float* left, float* right, int n) noexcept;

    bool bypassed() const noexcept { return isBypassed; }

    // Read-outs for checks and displays.
    float lowPassHz() const noexcept { return static_cast<float>(lpHz); }
    float highPassHz() const noexcept { return static_cast<float>(hpHz); }
    float compensation() const noexcept { return gainComp; }
    float makeupTarget() const noexcept { return makeupGoal; }
    float makeup() const noexcept { return makeupNow; }
    float followerGain() const noexcept { return followGain; }
    float wowAmount() const noexcept { return wowG; }
    float dropAmount() const noexcept { return dropF; }
    float dropRate() const noexcept { return dropJ; }
    float saturation() const noexcept { return current[kSatK]; }
    int dropCount() const noexcept { return dropCounter; }
    bool inDrop() const noexcept { return dropActing; }
    /** The delay in samples of the last processed sample, left channel, after its limits. */
    float lastDelay() const noexcept { return delayUsed; }
    /** The unclamped delay the left channel asked for on the last sample. */
    float lastWantedDelay() const noexcept { return delayWanted; }
    float wowDepthMs() const noexcept { return current[kWowDepth]; }
    float baseDelayMs() const noexcept { return current[kBase]; }
    float flutterDepthMs() const noexcept { return current[kFlutterDepth]; }

    /** The saturator alone at the current values, for one sample. */
    float saturate(float y) const noexcept;

    /** sin(2 pi phase) by a parabola with one correction step. */
    static float fastSine(float phase) noexcept;

private:
    float saturated(float y) const noexcept;
    /** One sample: the body `processSample` and `processSpan` share. */
    inline void step(float& left, float& right) noexcept;

    enum Shaped
    {
        kWowDepth,
        kFlutterDepth,
        kBase,
        kSatK,
        kSatDrive,
        kSatBias,
        kSatOffset,
        kSatScale,
        kShaped
    };

    float amountA = 0.0f, secondB = 0.0f;
    double fs = 48000.0;
    bool isBypassed = true, snap = true, gliding = false;

    std::array<float, kShaped> target{0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
    std::array<float, kShaped> current{0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};

    float wowG = 0.0f, dropF = 0.0f, dropJ = 0.15f, dropD = 0.0f, makeupGoal = 1.0f;
    double lpHz = 18000.0, hpHz = 20.0;
    float gainComp = 1.0f;

    // Per channel: two low-pass and two high-pass one-pole sections.
    std::array<std::array<float, 2>, 2> lpState{}, hpState{};
    std::array<float, 2> lpCoef{}, hpCoef{};
    float cNormal = 0.0f, cDark = 0.0f;
    bool bent = false;

    std::array<tolvane::dsp::PowerOfTwoLine<kRing>, 2> ring;
    int writeIndex = 0;
    // The six wow and flutter phases and their steps, in eight lanes (the last two stay at 0) to advance as one vector.
    std::array<float, 8> phase{}, increment{};

    int countdown = 1, dropPos = 0, dropLen = 0, dropCounter = 0;
    float dropDepth = 0.0f;
    bool dropActing = false;

    float makeupNow = 1.0f, c20 = 0.0f, c350 = 0.0f;
    float powerIn = 0.0f, powerOut = 0.0f, followGain = 1.0f;
    float delayUsed = 0.0f, delayWanted = 0.0f;
};

} // namespace tolvane::effects
