#pragma once

#include "dsp/KWeighting.h"
#include "dsp/Biquad.h"
#include "dsp/PowerOfTwoLine.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tolvane::effects
{

/** A synthetic second guitarist: the player's mono signal played again a few milliseconds late, never quite
    in time, slightly out of tune, with an attack, picking hand and pickup of its own.

    It listens for pick attacks; at each one it starts reading the recent input again from a delay line at a
    new, randomly chosen delay and playback rate, and between picks keeps reading at that rate. With
    `wanderAmount` above 0 the playing settings wander slowly around their defaults by themselves.

    The first members form a plain settings record (other programs use the record and `resetWander` alone,
    so their order and meaning are fixed). Settings are written between blocks by the owner; everything
    else belongs to the thread that runs the player. Only `prepare` allocates. This header depends on the
    standard library and the header-only K-weighting alone, so the player builds on its own. */
class SecondPlayer
{
public:
    /** Mean timing offset behind the player, ms (4..30). */
    float offsetMs = 8.0f;
    /** Timing wander from pick to pick, ms (0..20). */
    float spreadMs = 4.0f;
    /** Deviation of the per-pick detune, cents (0..20). */
    float detuneCents = 5.0f;
    /** Deviation of the per-pick attack level, dB (0..6). */
    float levelDb = 1.2f;
    /** Amount of the automatic performance, 0..1; at 0 or below the settings above are used as they are. */
    float wanderAmount = 0.0f;
    /** Corner of the pick detector's high pass, Hz. */
    float highPassHz = 2000.0f;
    /** Rise time of the fast envelope, ms. */
    float fastRiseMs = 0.3f;
    /** Fall time of the fast envelope, ms. */
    float fastFallMs = 8.0f;
    /** Rise time of the slow envelope, ms. */
    float slowRiseMs = 15.0f;
    /** Fall time of the slow envelope, ms. */
    float slowFallMs = 120.0f;
    /** A pick is heard when the fast envelope exceeds the slow one by this factor... */
    float onsetRatio = 1.5f;
    /** ...and this level, dB. */
    float floorDb = -50.0f;
    /** Time after a pick during which no other pick is detected, ms. */
    float holdMs = 60.0f;
    /** Sample rate, Hz (48 kHz is used when not above 0). */
    float sampleRate = 48000.0f;
    /** Start of the wander's random streams. */
    std::uint32_t seed = kFirstSeed;
    /** Picking-hand strength, dB (-12..12). */
    float hand = 0.0f;
    /** Pickup tone, -1 (darker, softer) .. +1 (brighter, peakier). */
    float pickup = 0.0f;

    /** Seed of the first player of a process; later ones step away from it (`seedForInstance`). */
    static constexpr std::uint32_t kFirstSeed = 20260925u;

    /** Seed of the player of the instance that had `instancesBefore` predecessors in the process, so that two
        instances wander differently: 20260925 + 7919 n modulo 2^32, with 1 in place of 0. */
    static std::uint32_t seedForInstance(std::uint32_t instancesBefore) noexcept;

    /** One slow random walk: glides from `current` to `target` over `period` samples along a smoothstep. */
    struct WanderUnit
    {
        float current = 0.0f;
        float target = 0.0f;
        std::int32_t counter = 0;
        std::int32_t period = 1;
        /** Shortest and longest segment, seconds. */
        float shortest = 2.0f;
        float longest = 6.0f;

        /** The walk's present value, -1..1. */
        float value() const noexcept;
    };

    /** One read head of the delay line. */
    struct Voice
    {
        /** Minus the delay, in samples. */
        float offset = 0.0f;
        /** Reading speed (1 = in time). */
        float rate = 1.0f;
        /** Speed the head glides to. */
        float targetRate = 1.0f;
        /** Level of this head. */
        float gain = 1.0f;
    };

    /** The six playing settings as the automatic performance sets them. */
    struct Automatic
    {
        float time, feel, tune, attack, hand, pickup;
    };

    /** Restarts the seven wander units from `seed` and `sampleRate`: unit 0 (shared by all settings) walks in
        segments of 1.5..4 s, units 1..6 (time, feel, tune, attack, hand, pickup) in segments of 2..6 s. Works
        on a record that was never prepared; allocates nothing and cannot fail. */
    void resetWander() noexcept;

    /** Prepares for `sampleRate` with the detector settings above: coefficients, cleared delay line, history
        and envelopes, the pick randomness from its fixed start, the wander from `seed`, both voices at the
        present timing offset and the pickup filter at rest. Allocates; not on the audio thread. */
    void prepare();

    /** True once `prepare` has sized the delay line. */
    bool isPrepared() const noexcept { return prepared; }

    /** Once per block of `numSamples`: moves the effective timing offset (a change by hand applies at once; the
        automatic offset, and the return from it, glide with a 250 ms time constant). */
    void blockStep(int numSamples) noexcept;

    /** At the start of every chunk: the hand (dB, -12..12) and pickup (-1..1) in force. */
    void chunkStep() noexcept;

    /** Takes one input sample and returns one sample of the second player. Returns 0 before `prepare`. */
    float processSample(float x) noexcept;

    /** processSample for a sample nobody hears (rig B idles): the same state afterwards, without reading the
        voices' output from the delay line. */
    void listen(float x) noexcept;

    /** `listen` for each of `n` samples in turn, with the rate's limits worked out once. */
    void listenBlock(const float* x, int n) noexcept;

    /** `processSample` for each of `n` samples in turn, into `out` (which may be `x`); zeros before `prepare`. */
    void playBlock(const float* x, float* out, int n) noexcept;

    /** The pickup tone filter with its loudness compensation, for one sample of the player's signal on its way
        to rig B: moves the resonance of the pickup while keeping the K-weighted loudness. */
    float pickupTone(float p) noexcept;

    /** `pickupTone` for each of `n` samples in place. */
    void pickupToneBlock(float* samples, int n) noexcept;

    /** Jumps the pickup filter's smoothed setting to its target (used while nobody hears it). */
    void jumpPickup() noexcept;

    /** Resets the detector, or the voices and wander, when their state has stopped being finite. After every
        block. */
    void recoverNonFinite() noexcept;

    /** The settings as the wander sets them at this moment (whatever `wanderAmount` is, it scales them). */
    Automatic automatic() const noexcept;

    /** Timing offset in force, ms. */
    float effectiveTime() const noexcept { return effTime; }
    /** Picking-hand strength in force this chunk, dB. */
    float effectiveHand() const noexcept { return effHand; }
    /** Pickup tone in force this chunk. */
    float effectivePickup() const noexcept { return effPickup; }

    /** Wander unit `index` (0 shared, 1..6 time, feel, tune, attack, hand, pickup). */
    const WanderUnit& wanderUnit(int index) const noexcept { return units[static_cast<std::size_t>(index)]; }
    /** The random streams of the wander units: A for units 0..4, B for units 5 and 6. */
    std::uint32_t streamA() const noexcept { return rngA; }
    std::uint32_t streamB() const noexcept { return rngB; }

    /** Picks detected since `prepare`. */
    std::uint32_t onsets() const noexcept { return onsetCount; }
    /** Delay chosen for the latest pick, ms. */
    float lastPickDelayMs() const noexcept { return pickDelayMs; }
    /** Read head `index` (0 or 1) and which one is current. */
    const Voice& voice(int index) const noexcept { return voices[static_cast<std::size_t>(index & 1)]; }
    int currentVoice() const noexcept { return current; }

    /** The pickup filter's present coefficients (b0, b1, b2, a1, a2; a0 = 1) and whether it runs. */
    std::array<float, 5> pickupCoefficients() const noexcept
    {
        const auto& f = tone.section;
        return {f.b0, f.b1, f.b2, f.a1, f.a2};
    }
    bool pickupActive() const noexcept { return tone.active; }

private:
    struct PickupFilter
    {
        bool active = false;
        float smoothed = 0.0f;
        float smoothing = 1.0f;
        float designedFor = 0.0f;
        int counter = 0;
        tolvane::dsp::Biquad<float> section;
        dsp::KWeighting dryWeighting, wetWeighting;
        double dryPower = 0.0, wetPower = 0.0, powerCoefficient = 1.0;
        float gain = 1.0f;
        float gainCoefficient = 1.0f;
    };

    /** Where the read heads stop drifting, in samples at the rate in force. */
    struct HeadLimits
    {
        float longest, shortest, stopSpeedingUp, stopSlowingDown;
    };

    float rate() const noexcept;
    HeadLimits headLimits(float fs) const noexcept;
    void advanceWander(float fs) noexcept;
    /** Samples the wander can count on before any unit starts a new segment. */
    int wanderCalm() const noexcept;
    /** Counts `samples` on every wander unit, none of which ends its segment in them. */
    void skipWander(int samples) noexcept;
    /** One sample's drift of a read head toward its speed, within the delay limits. */
    [[gnu::always_inline]] static void moveHead(Voice& v, float glideBy, const HeadLimits& limits) noexcept;
    void resetDetector() noexcept;
    void resetVoices() noexcept;
    void restartAfterNonFiniteVoice() noexcept;
    void onPick(float fast, float slow) noexcept;
    float settingTime() const noexcept;
    /** One sample of the heads `playing` and `leaving` (the one fading out, while `fading` samples of fade are
        left), read against the sample `newest` just written, and their drift. */
    template <bool Heard>
    [[gnu::always_inline]] float render(std::uint64_t newest, const HeadLimits& limits, float glideBy, Voice& playing,
                                        Voice& leaving, std::int32_t& fading) noexcept;
    template <bool Heard>
    void runBlock(const float* x, float* out, int n) noexcept;
    float pickupStep(PickupFilter& t, float target, float p) const noexcept;
    void designPickup(PickupFilter& filter, float setting) const noexcept;
    static void restPickup(PickupFilter& filter) noexcept;

    static constexpr int kUnits = 7;

    std::array<WanderUnit, kUnits> units{};
    std::uint32_t rngA = 1, rngB = 1, rngC = 1;
    float effTime = 8.0f;
    bool timeGliding = false;
    float effHand = 0.0f;
    float effPickup = 0.0f;

    tolvane::dsp::Biquad<float> detectorHighPass;
    float fastEnv = 0.0f, slowEnv = 0.0f;
    float fastRise = 0.0f, fastFall = 0.0f, slowRise = 0.0f, slowFall = 0.0f;
    float floorLevel = 0.0f;
    std::int32_t holdOff = 0;
    std::uint32_t onsetCount = 0;
    std::array<float, 8> pinkRows{};
    float pickDelayMs = 0.0f;

    std::array<Voice, 2> voices{};
    int current = 0;
    std::int32_t fadeRemaining = 0;
    std::int32_t fadeLength = 1;
    float rateGlide = 1.0f;

    tolvane::dsp::PowerOfTwoLine<512> history;
    tolvane::dsp::PowerOfTwoLine<16384> delayLine;
    bool prepared = false;
    std::uint64_t written = 0;

    PickupFilter tone;
};

} // namespace tolvane::effects
