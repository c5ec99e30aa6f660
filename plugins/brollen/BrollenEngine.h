#pragma once

#include "dsp/Engine.h"

#include <array>
#include <cstdint>
#include <vector>

/** Brollen's sound, without JUCE: the granular sustain pad. */
namespace brollen
{

/** A pad of up to 16 overlapping grains cut from the last second of the left input.

    The left input is recorded into a one-second ring all the time. When freeze engages, the ring is copied
    into the grain source and a burst of grains starts from it; while frozen (and while a release fades) a
    scheduler keeps the pad filled. Each grain has a Hann window, a random start that favours the middle of
    the captured second, a random level and place in the stereo field and, with motion or the widest width, a
    small random pitch offset; each also plays an octave-up copy of itself during its first half (the
    shimmer). The pad rises at the rise rate while frozen, and after freeze is let go fades out in the release
    style (1, 6 or 10 s to -60 dB), or, when it had barely begun, dies away in 120 ms.

    The output is the dry input, unchanged, plus the pad scaled by "mix"; kill dry ramps the dry out over
    20 ms and lifts the pad to 1.234 x. The right input only ever reaches the dry path.

    `setParams` takes the block's record before every block; the freeze edge and the block's constants follow
    from it in `process`. `prepare` sizes the two one-second vectors
    (allocates); `process` allocates nothing and takes no lock. Audio thread only. */
class BrollenEngine
{
public:
    enum Release : int { secco = 0, calando = 1, niente = 2 };
    enum Width : int { mono = 0, wide = 1, vast = 2 };
    enum Motion : int { still = 0, drift = 1, tide = 2 };

    /** The block's knob values. Knobs are 0..1 (clamped where used). */
    struct Params
    {
        float rise = 0.25f, sustain = 0.9f, tone = 0.55f, shimmer = 0.0f, blend = 0.7f, mix = 1.0f;
        Release release = secco; ///< Secco 1 s, Calando 6 s, Niente 10 s
        Width width = mono;
        Motion motion = still;
        bool freeze = false;
        bool killDry = false;
    };

    static constexpr int kSlots = 16;
    /** The random state every preparation starts from. */
    static constexpr std::uint32_t kSeed = 0x9e3779b9u;

    /** One grain's slot. */
    struct Grain
    {
        bool active = false;
        double position = 0.0;  ///< samples since the grain's start, fractional
        double rate = 1.0;      ///< position advance per output sample
        std::uint64_t length = 0;
        double inverseLength = 0.0; ///< 1 / length, so the window needs no division per sample
        std::uint64_t start = 0; ///< ring index of the grain's first sample
        float gain = 0.0f;
        float leftGain = 0.7071f, rightGain = 0.7071f;
    };

    /** Sizes both vectors to one second at the rate (a rate at or below 0 counts as 48 kHz), then `reset`. */
    void prepare(double sampleRate, int maxBlock = 0);
    /** Back to idle with empty stores, as `prepare` leaves it; allocates nothing. */
    void reset() noexcept;
    /** Takes the block's record; nothing is computed until `process`. */
    void setParams(const Params& record) noexcept { knobs = record; }
    /** The record `setParams` last gave. */
    const Params& params() const noexcept { return knobs; }

    /** Renders n samples: the freeze edge, the block's set-up, then the per-sample loop. The outputs may be the
        inputs. Before any `prepare` the output is the dry input scaled by (1 - kill-dry target). */
    void process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;

    /** One scheduler step (once per sample while the pad renders and the pad is frozen or releasing): starts
        at most one grain, at a random place, when the interval has passed and the limit allows. */
    void scheduleGrains() noexcept;
    /** Starts one grain; `position` (0..1) is where in the captured second it begins, before jitter. */
    void spawnGrain(float position) noexcept;
    /** Sums every active grain for one output sample into the four voices (main and shimmer, left and right),
        already scaled for the number of grains. */
    void renderGrains(float& mainL, float& mainR, float& shimmerL, float& shimmerR) noexcept;

    /** The release style's fall to -60 dB, in seconds. */
    static float releaseSeconds(int style) noexcept;
    /** A grain's length in seconds at a sustain value (0.15 .. 0.42). */
    static float grainSeconds(float sustainValue) noexcept;
    /** The scheduler's interval in seconds at a sustain value (25 .. 26.25 ms). */
    static float spawnInterval(float sustainValue) noexcept;
    /** How many grains may play at once at a sustain value (6 .. 16). */
    static int grainLimit(float sustainValue) noexcept;

    // Looked at by the tests and the benchmark.
    const std::array<Grain, kSlots>& grains() const noexcept { return slots; }
    int activeGrains() const noexcept;
    const std::vector<float>& captureRing() const noexcept { return ring; }
    const std::vector<float>& grainSource() const noexcept { return source; }
    std::uint64_t capacity() const noexcept { return cap; }
    std::uint64_t availableSamples() const noexcept { return available; }
    std::uint64_t originIndex() const noexcept { return origin; }
    float sampleRate() const noexcept { return fs; }
    float envelope() const noexcept { return env; }
    bool isFrozen() const noexcept { return frozen; }
    bool isReleasing() const noexcept { return releasing; }
    float tidePhase() const noexcept { return tidePos; }
    float dryGain() const noexcept { return dryG; }
    float wetGain() const noexcept { return wetG; }
    std::uint32_t randomState() const noexcept { return rng; }

private:
    float draw() noexcept;
    void clearSlots() noexcept;
    void freezeEdge() noexcept;

    Params knobs;
    float fs = 48000.0f;
    std::vector<float> ring, source;
    std::uint64_t available = 0, cap = 0, writeIndex = 0, filled = 0, origin = 0;
    bool frozen = false, releasing = false, lastFreeze = false;
    float env = 0.0f;
    float spawnClock = 0.0f;
    std::array<float, 4> toneState{};
    std::array<Grain, kSlots> slots{};
    float tidePos = 0.0f;

    float mixCurrent = 0.0f, mixCoeff = 0.0f;
    bool mixSnap = true;
    float killCurrent = 0.0f, killTarget = 0.0f, killStep = 0.0f;
    bool killSnap = true;
    float cachedMix = -1.0f, wetG = 0.0f, dryG = 1.0f;

    std::uint32_t rng = kSeed;
};

} // namespace brollen
