#pragma once

#include "dsp/Engine.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace tolvane::plenwick
{

/** A non-owning view of one mono recording: its samples (null when absent), length and rate. */
struct SampleView
{
    const float* data = nullptr;
    int length = 0;
    float rate = 48000.0f;

    bool present() const noexcept { return data != nullptr; }
};

/** The boo strength's square root: 0 for x at most 0, otherwise ten Newton steps from max(1, x). */
float booSqrt(float x) noexcept;

/** Plenwick's crowd: it listens to the left input (playing, busyness, phrase ends, wrong notes against the key
    the player has set up) and answers with cheering, 24 clappers, a murmur in pauses, one-shot reactions and
    boos, over a PA version of the player that ducks under the crowd; behind it the encore echo and the roar, a
    saturating feedback network fed by the crowd or by the user's roar sample.

    Shape (`tolvane::dsp::PedalEngine`): `prepare` (message thread, while no block runs) sizes the lines and
    resets everything; `reset` clears all running state without allocating; `setParams` takes the block's record
    and `process` renders it (audio thread: no allocation, no lock, in place allowed). The sample views are set
    by the processor while no block runs. `readings` are written by the audio thread and read by the face, through
    the processor, without a lock. */
class PlenwickEngine
{
public:
    /** The knobs (0..1) and the bypass of a block. */
    struct Params
    {
        float adulation = 0.5f;
        float heckle = 0.0f;
        float encore = 0.0f;
        float feedback = 0.0f;
        bool enabled = true;
    };

    /** The recordings the engine plays; views, owned by the bank (and the roar sample by the processor). */
    struct Views
    {
        SampleView cheer, boo, murmur, clap;
        std::array<SampleView, 5> oneShots; ///< whistles, gasp, sigh, letdown (never started), affirm
        SampleView roar;                    ///< the user's roar sample at 24000 Hz; needs 9 samples or more
    };

    static constexpr int kClappers = 24;
    static constexpr int kBooers = 10;
    static constexpr int kPitchWindow = 1024;

    Params params;
    Views views;

    /** The crowd's state as the face shows it, written at the end of each `process` (relaxed reads). */
    struct Readings
    {
        std::atomic<float> fame{0.0f}, crowdLevel{0.0f}, booLevel{0.0f}, encoreEnergy{0.0f};
    };
    Readings readings;

    /** Takes the block's record. */
    void setParams(const Params& record) noexcept { params = record; }

    /** Sizes the roar and encore lines for `sampleRate` (at or below 0: 48000) and resets. */
    void prepare(double sampleRate, int maxBlock);
    /** Every state back to where `prepare` left it, the lines zeroed; allocates nothing. */
    void reset() noexcept;
    /** Renders n samples; the left input drives every detector, the right passes only when bypassed. Does nothing
        before the first `prepare` or for n below 1. */
    void process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;

    /** Starts a boo of `amount` (or, by chance, a sigh in its place) unless one is running. */
    void startBoo(float amount, bool fromWrongNote) noexcept;

    /** Puts the roar sample's read position back to its start (with a new roar sample). */
    void restartRoar() noexcept { roar.position = 0.0f; }

    /** How many boos, sighs, ovations (phrases that earned one), bursts and gasps have started (for tests and
        the face). */
    int booCount() const noexcept { return phrase.boos; }
    int sighCount() const noexcept { return phrase.sighs; }
    int phraseCount() const noexcept { return phrase.phrases; }
    bool oneShotSounding(int k) const noexcept { return players[static_cast<size_t>(k)].active; }
    bool booRunning() const noexcept { return booState.timer >= 0; }
    bool phraseOpen() const noexcept { return phrase.open; }
    /** Activity of clapper i (0..1). */
    float clapperActivity(int i) const noexcept { return clappers.activity[static_cast<size_t>(i)]; }
    /** True while the roar lines hold anything (or the network runs). */
    float roarEnergy() const noexcept { return roar.energy; }
    /** The twelve pitch-class weights of the key the player has set up, and the analysis windows since a class
        last became established. */
    const std::array<float, 12>& keyWeights() const noexcept { return pitch.weights; }
    int windowsSinceNewClass() const noexcept { return pitch.sinceNewClass; }
    /** The encore line's length in samples. */
    int encoreLength() const noexcept { return static_cast<int>(encoreL.size()); }

private:
    /** The clappers' states, field by field, so that the clappers on the clap recording step eight at a time. */
    struct Clappers
    {
        using Lanes = std::array<float, kClappers>;
        Lanes activity{}, envelope{}, y1{}, y2{}, phase{}, position{}, end{}, increment{}, gain{};
    };
    struct Player
    {
        bool active = false;
        float position = 0, gain = 0, pan = 0.5f;
        int delay = 0;
    };
    struct Booer
    {
        float phase = 0;
        float a1 = 0, a2 = 0, b1 = 0, b2 = 0;
    };
    struct Detector
    {
        float fast = 0, slow = 0, peak = 0, level = 0, presence = 0, stage = 0;
        bool playing = false;
        int hold = 0;
    };
    struct Phrase
    {
        int refractory = 0, silence = 0;
        float accumulator = 0;
        double earned = 0, quiet = 0;
        bool open = false, hasPlayed = false;
        int phrases = 0, bursts = 0, gasps = 0, sighs = 0, boos = 0, booSerial = 0;
        int burstCooldown = 0, gaspCooldown = 0;
    };
    struct Pitch
    {
        std::array<float, kPitchWindow> ring{};
        int index = 0;
        std::array<float, 12> weights{};
        int wrongRun = 0, sinceNewClass = 0;
    };
    struct Boo
    {
        int timer = -1;
        float gain = 0, duck = 0, left = 0, right = 0, filterL = 0, filterR = 0;
        std::array<Booer, kBooers> booers{};
    };
    struct Roar
    {
        std::vector<float> a, b, p, q;
        int wa = 0, wb = 0, wp = 0, wq = 0;
        int tapA1 = 0, tapA2 = 0, tapB1 = 0,
            tapB2 = 0; ///< tap offsets into A and B: 0.31, 0.67, 0.73, 0.29 of their lengths
        float dampL = 0, dampR = 0, loopGain = 0, gate = 0, energy = 0, limiter = 1, position = 0;
    };

    /** What a block works from: the knobs as the crowd hears them, and what follows from them for the block. */
    struct BlockPlan
    {
        float a = 0.0f, h = 0.0f, f3 = 0.0f; ///< adulation, heckle, feedback cubed
        bool enabled = true;
        float heckleStrength = 0.0f, frenzy = 0.0f, clapperCount = 0.0f;
        /// each clapper's share of the clapper count (0..1), the activity it glides to while the crowd is engaged
        std::array<float, kClappers> clapperTargets{};
        float send = 0.0f, encoreFeedback = 0.0f;
        float roarGateRise = 0.0f, injectionScale = 0.0f, loopTarget = 0.0f;
        bool roarSample = false;
        int phraseEnd = 0, murmurWait = 0, booLength = 0, encoreSize = 0;
        double earnedNeeded = 0.0;
    };
    struct Stereo
    {
        float left = 0.0f, right = 0.0f;
    };
    /** The boo's two sides and how far it ducks the PA voice. */
    struct BooOut
    {
        float left = 0.0f, right = 0.0f, duck = 0.0f;
    };

    // The stages of `process`, in their order: once per block the plan; per sample the listening (level, onsets
    // and phrases, crowd and fame, reactions, the key), the crowd's bed (cheer, clappers, murmur, one-shots), the
    // boo, the roar network and the mix with the encore line. Inlined: they name the steps and cost nothing.
    [[gnu::always_inline]] inline BlockPlan planBlock() noexcept;
    [[gnu::always_inline]] inline void followLevel(float ax) noexcept;
    /** Returns whether this sample is an onset. */
    [[gnu::always_inline]] inline bool followOnsets() noexcept;
    [[gnu::always_inline]] inline void followCrowd(const BlockPlan& plan, float busy) noexcept;
    [[gnu::always_inline]] inline void react(const BlockPlan& plan, bool onset, float busy) noexcept;
    [[gnu::always_inline]] inline void trackPitch(const BlockPlan& plan, float x) noexcept;
    [[gnu::always_inline]] inline void playCheer(const BlockPlan& plan, float& bedL, float& bedR) noexcept;
    [[gnu::always_inline]] inline void playClappers(const BlockPlan& plan, float& bedL, float& bedR) noexcept;
    [[gnu::always_inline]] inline void playMurmur(const BlockPlan& plan, float& bedL, float& bedR) noexcept;
    [[gnu::always_inline]] inline void playOneShots(float& bedL, float& bedR) noexcept;
    [[gnu::always_inline]] inline BooOut playBoo(const BlockPlan& plan) noexcept;
    [[gnu::always_inline]] inline Stereo runRoar(const BlockPlan& plan, float bedL, float bedR) noexcept;
    [[gnu::always_inline]] inline Stereo
    mixAndEcho(const BlockPlan& plan, float voice, float bedL, float bedR, const BooOut& boo, Stereo& echo) noexcept;

    void startOneShot(int k, float gain, float pan, int delay) noexcept;
    void analysePitch(float heckleStrength, float h) noexcept;
    void clearRoar() noexcept;
    float nextRandom() noexcept;
    /** A clapper's new beat: its envelope, and on the clap recording its slice, length, pitch and gain. */
    void startClap(int i, float progress) noexcept;
    /** The clappers on the clap recording, eight side by side; adds their sound to `clapsL` / `clapsR` and returns
        whether any of them is still heard. */
    bool clapFromRecording(const BlockPlan& plan, bool withTargets, float pace, float progress, float& clapsL,
                           float& clapsR) noexcept;

    float fs = 48000.0f;
    double cFameUp = 0, cFameDown = 0;
    bool prepared = false;

    // Constants of the preparation.
    float cFast = 0, cSlow = 0, cPeakUp = 0, cPeakDown = 0, cLevel = 0, cPresenceUp = 0, cPresenceDown = 0,
          cStageUp = 0, cStageDown = 0, cCrowd = 0, cBooLevel = 0, cPaBand = 0, cPaOut = 0, cDamp = 0, cLimitFall = 0,
          cLimitRise = 0, cGateFall = 0, cLoopGain = 0, cEnergy = 0, cEncoreEnergy = 0, cActivity = 0, cMurmur = 0,
          cBooFilter = 0, cAccumulator = 0;
    int holdLength = 0;
    /** 1.92 cos(resonance / fs) and the envelope's factor per sample, per clapper. */
    std::array<float, kClappers> clapperCos{}, clapperDecay{};
    std::array<float, kClappers> clapperRate{}, clapperLeft{}, clapperRight{}; // beats per second, pan gains

    Detector detector;
    Phrase phrase;
    Pitch pitch;
    float pa = 0, paOutL = 0, paOutR = 0;
    float cheerLeft = 0, cheerRight = 0;
    bool cheerRightSet = false;
    Clappers clappers{};
    std::uint32_t generator = 0x9E3779B9u;
    bool anyClapperActive = false;
    float murmurPosition = 0, murmurGain = 0;
    std::array<Player, 5> players{};
    Boo booState;
    Roar roar;
    std::vector<float> encoreL, encoreR;
    int encoreWrite = 0;
    // Fame moves by 1/(180 fs) a sample, below a float's step near 1: it is counted in double.
    double fameValue = 0;
    float crowdValue = 0, booValue = 0, encoreValue = 0;
};

} // namespace tolvane::plenwick
