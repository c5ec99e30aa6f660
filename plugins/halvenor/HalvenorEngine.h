#pragma once

#include "dsp/DelayLine.h"
#include "dsp/Engine.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace tolvane::halvenor
{

/** A non-owning view of one mono recording: its samples (null when absent), length in frames and rate. */
struct SampleView
{
    const float* data = nullptr;
    int length = 0;
    float rate = 48000.0f;

    bool present() const noexcept { return data != nullptr && length > 8; }
};

/** The sound of an empty venue: a stereo tank reverb fed from the left input, whose size, pre-delay, decay and
    damping come from one of five venues (chosen by `tipped`) and from how full the venue is (`attendance`);
    on top of it, not reverberated, 21 recorded bar noises on per-venue schedules, three looping beds (crickets
    and rain out back, murmur inside), applause after a played phrase, a lone slow clapper, a shout from the
    crowd, the buzz of an exit sign and mains hum. The sum is mixed with the dry input by an equal-power law.

    Every random choice is `uniformHash` of an event counter, so two engines prepared alike and fed alike render
    the same samples.

    Shape (`tolvane::dsp::PedalEngine`): `prepare` (message thread, no block running) sizes the delay lines and
    resets everything; `reset` does the same without allocating; `setParams` takes the block's record; `process`
    renders it (audio thread: no allocation, no lock; in place allowed). The views are set by the processor
    while no block runs and never owned. `readings` are written once per `process` and read by the face, through
    the processor, without a lock. */
class HalvenorEngine
{
public:
    struct Params
    {
        float attendance = 0.15f;
        float tipped = 0.3f;
        float mix = 0.45f;
        bool clap = true;
        int scene = 0; ///< 0 None, 1 Rain, 2 Dog Park; anything else counts as None
    };

    static constexpr int kVenues = 5;
    static constexpr int kNoises = 21;
    static constexpr int kScenes = 3;
    static constexpr int kFreebird = 6;
    static constexpr int kThunder = 13;
    static constexpr int kToilet = 7;
    static constexpr int kSiren = 20;
    static constexpr int kMaxClaps = 7;

    // Per venue: 0 OUT BACK, 1 THE DIVE, 2 THE KITCHEN, 3 V.F.W. HALL, 4 EMPTY ARENA.
    static constexpr std::array<float, kVenues> kVenueDecay{0.42f, 0.86f, 0.74f, 1.0f, 1.0f};
    static constexpr std::array<float, kVenues> kVenueDamp{1.3f, 1.0f, 1.7f, 0.9f, 0.7f};
    static constexpr std::array<float, kVenues> kVenueSize{0.22f, 0.38f, 0.30f, 0.62f, 1.0f};
    static constexpr std::array<float, kVenues> kVenuePre{0.012f, 0.018f, 0.010f, 0.045f, 0.095f};
    static constexpr std::array<float, kVenues> kVenueHum{0.0f, 0.0f, 0.09f, 0.058f, 0.0f};
    static constexpr std::array<float, kVenues> kVenueSign{0.0f, 1.0f, 0.7f, 0.75f, 0.0f};
    static constexpr std::array<float, kVenues> kVenueSignGap{0.0f, 42.0f, 85.0f, 80.0f, 0.0f};
    static constexpr std::array<std::uint8_t, kVenues> kVenueCrowd{0, 1, 0, 1, 0};

    /** Level factor of each bar noise. */
    static constexpr std::array<float, kNoises> kFoleyLvl{0.64f, 0.68f, 1.16f, 0.88f, 1.02f, 0.54f, 0.80f,
                                                          1.48f, 0.59f, 0.65f, 1.30f, 1.88f, 0.93f, 1.34f,
                                                          0.78f, 0.65f, 0.59f, 0.65f, 1.34f, 1.41f, 1.20f};
    /** Excerpt window of each noise in seconds of recording (max 0: the whole recording). */
    static constexpr std::array<float, kNoises> kExcerptMin{2.5f, 0.9f, 0.9f, 0, 0, 0, 0, 0, 0, 0, 0,
                                                            0,    0,    0,    1.2f, 1.5f, 0, 0.8f, 1.4f, 1.8f, 0};
    static constexpr std::array<float, kNoises> kExcerptMax{3.6f, 1.7f, 2.1f, 0, 0, 0, 0, 0, 0, 0, 0,
                                                            0,    0,    0,    2.2f, 2.8f, 0, 1.6f, 2.6f, 3.2f, 0};

    /** Mean seconds between occurrences of each noise per venue; 0 never. Freebird and thunder are started by
        events, never by the schedule. */
    static constexpr std::array<std::array<float, kNoises>, kVenues> kCastGap{{
        // glass door cough bottle vomit burp bird toilet buzz ring harley dog zap thunder pans dishes bell chair
        // dogs growl siren
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 55, 40, 18, 1, 0, 0, 0, 0, 0, 0, 0},
        {13, 60, 36, 70, 240, 90, 1, 95, 75, 200, 150, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 45, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 9, 55, 0, 0, 0, 130},
        {0, 70, 40, 0, 60, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 25, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    }};
    /** Per scene, the gap that replaces the venue's (-1: the venue's applies; 0 switches the noise off). The
        scene acts only out back. */
    static constexpr std::array<std::array<float, kNoises>, kScenes> kSceneGap{{
        {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
        {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
        {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 16, 0, 0, -1, -1, -1, -1, 11, 26, -1},
    }};
    /** Per scene, the factors of the crickets and rain beds (the third is unused). */
    static constexpr std::array<std::array<float, 3>, kScenes> kSceneBedMul{{{1, 1, 1}, {1, 1, 1}, {0.15f, 0, 1}}};

    static constexpr std::uint32_t kSeedGap(int j) noexcept { return 0x11C1A201u + static_cast<std::uint32_t>(j); }
    static constexpr std::uint32_t kSeedLvl(int j) noexcept { return 0x22B0F401u + static_cast<std::uint32_t>(j); }

    /** The recordings the engine plays (owned by the bank). */
    struct Views
    {
        std::array<SampleView, kNoises> noises{};
        SampleView crickets, rain, murmur, clap;
    };

    /** The engine is never copied: it owns its lines and the face reads its atomics. */
    HalvenorEngine() = default;
    HalvenorEngine(const HalvenorEngine&) = delete;
    HalvenorEngine& operator=(const HalvenorEngine&) = delete;

    /** Sizes every line for `sampleRate` (48000 when not positive) and resets. The block size is not used. */
    void prepare(double sampleRate, int maxBlock);
    /** Back to the prepared state, lines zeroed; allocates nothing. */
    void reset() noexcept;
    /** Renders n samples; does nothing before `prepare` or for n below 1. */
    void process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;

    /** Takes the block's record. */
    void setParams(const Params& record) noexcept { params = record; }

    Params params;
    Views views;

    /** What the face shows: the venue (-1 until the first block after preparation), the smoothed mean square of
        the tank outputs, the position of a running exit-sign buzz (-1 none) and the sign's light. */
    struct Readings
    {
        std::atomic<int> venue{-1};
        std::atomic<float> tailEnergy{0.0f};
        std::atomic<int> signPos{-1};
        std::atomic<float> signLight{0.0f};
    };
    Readings readings;

    // What the tests look at (audio thread, or any thread while no block runs).
    double rate() const noexcept { return fs; }
    int phraseCount() const noexcept { return phrases; }
    int applauseCount() const noexcept { return applauses; }
    bool applausePlaying() const noexcept { return applause.index >= 0; }
    bool slowClapPlaying() const noexcept { return slow.index >= 0; }
    int slowClapCount() const noexcept { return slow.counter; }
    int buzzCount() const noexcept { return sign.count; }
    bool isRaining() const noexcept { return raining; }
    float rainRamp() const noexcept { return rainLevel; }
    bool noisePlaying(int j) const noexcept { return slots[static_cast<std::size_t>(j)].active; }
    int noiseTriggers(int j) const noexcept { return slots[static_cast<std::size_t>(j)].count; }
    int noiseCountdown(int j) const noexcept { return slots[static_cast<std::size_t>(j)].countdown; }
    float smoothedSize() const noexcept { return static_cast<float>(size); }
    float smoothedPreDelay() const noexcept { return static_cast<float>(preDelay); }
    float cricketsGain() const noexcept { return static_cast<float>(beds[0].gain); }
    float rainGain() const noexcept { return static_cast<float>(beds[1].gain); }
    float murmurGain() const noexcept { return static_cast<float>(beds[2].gain); }
    float humGain() const noexcept { return static_cast<float>(hum.gain); }

private:
    /** One of the reverb's lines: the DSP layer's delay line and, for the tank's lines, the delay it is read at
        when the venue is at its largest (the tank's size scales it). */
    struct Line
    {
        tolvane::dsp::DelayLine samples;
        float nominal = 0.0f;
    };

    /** A line while a block runs: the delay line's cursor, which keeps its storage, length and write position
        out of the line for the block, and the nominal delay. Every line is at least 8 samples long.

        The reads work their position out in float, as the venues were voiced: the line's own `read` works in
        double and would move every tail by up to 2e-4. A delay is kept within 0..length - 2. */
    struct Running
    {
        tolvane::dsp::DelayLine::Cursor cursor;
        float nominal = 0.0f;
        float most = 0.0f; ///< the longest delay a read reaches, length - 2

        float oldest() const noexcept { return cursor.oldest(); }
        void push(float x) noexcept { cursor.push(x); }
        /** `delay` samples behind the slot the next push fills (a delay of 1 is the newest sample). */
        float behindNext(float delay) const noexcept { return readFrom(cursor.position, delay); }
        /** `delay` samples behind the newest sample (a delay of 0 is that sample). */
        float behindNewest(float delay) const noexcept
        {
            return readFrom(cursor.position > 0 ? cursor.position - 1 : cursor.size - 1, delay);
        }

    private:
        float readFrom(int from, float delay) const noexcept
        {
            const int length = cursor.size;
            const float d = delay < 0.0f ? 0.0f : (delay > most ? most : delay);
            float position = static_cast<float>(from) - d;
            if (position < 0.0f)
                position += static_cast<float>(length);
            int i = static_cast<int>(position);
            const float f = position - static_cast<float>(i);
            if (i >= length)
                i -= length;
            const int after = i + 1 < length ? i + 1 : 0;
            const float a = cursor.data[i];
            return a + (cursor.data[after] - a) * f;
        }
    };

    /** The reverb's lines as a block runs them: the pre-delay, the four input diffusers and the tank's six. */
    struct Reverb
    {
        Running pre, d1, d2, d3, d4, a1, l1, l2, a2, r1, r2;
    };

    struct Slot
    {
        bool active = false;
        double position = 0.0, end = 0.0;
        float level = 0.0f, pitch = 1.0f;
        int countdown = 0;
        int count = 0;
        float lowpass = 0.0f, s1 = 0.0f, s2 = 0.0f;
    };

    struct Bed
    {
        double position = 0.0;
        double gain = 0.0;
    };

    struct Applause
    {
        int index = -1; ///< claps started; -1 none
        int count = 0;
        std::array<float, kMaxClaps> time{}, gain{};
        std::array<int, kMaxClaps> variant{};
        std::int64_t elapsed = 0;
        double position = 0.0, end = 0.0;
    };

    struct SlowClapper
    {
        int index = -1; ///< clap of the running sequence; -1 none
        int counter = 0;
        int countdown = 0;
        int claps = 0, interval = 1, inInterval = 0;
        float level = 0.0f;
        double position = 0.0, end = 0.0;
    };

    struct Sign
    {
        int countdown = 0;
        int pos = -1;
        int length = 1;
        int count = 0;
        double phase = 0.0;
        float light = 0.0f;
    };

    struct Hum
    {
        double phase = 0.0;
        float smooth = 0.0f;
        double gain = 0.0;
        std::uint32_t counter = 0;
    };

    /** What a block works from: the venue and the scene that acts, the tank's feedback and damping, the beds',
        hum's and sign's levels, the glides' targets and coefficients and the phrase lengths. */
    struct BlockPlan
    {
        int venue = 0, scene = 0;
        float g = 0.0f, cd = 0.0f, ng = 0.0f, wg = 1.0f;
        float murmurTarget = 0.0f, cricketsTarget = 0.0f, sizeTarget = 0.0f, humTarget = 0.0f, signLevel = 0.0f;
        double preTarget = 0.0, mixTarget = 0.0;
        double c45 = 0.0, c30ms = 0.0, c35 = 0.0;
        float c20ms = 0.0f, c25 = 0.0f;
        int phraseLength = 0, phraseGap = 0;
        float rainStep = 0.0f;
        bool thunder = false; ///< the thunder recording is there, so rain can come
    };

    /** The bar noises that need work sample by sample in a block, and each noise's gap there. */
    struct BusySlots
    {
        std::array<float, kNoises> gaps{};
        std::array<int, kNoises> busy{};
        int count = 0;
    };

    struct TankOut
    {
        float left = 0.0f, right = 0.0f;
    };

    // The stages of `process`, in their order: once per block the plan and the busy noises, then per sample the
    // glides, the phrase, the freebird and rain schedules, the noises, beds and hum, the input diffusion and the
    // tank, over the lines' cursors. Inlined: they name the steps and cost nothing.
    [[gnu::always_inline]] inline BlockPlan planBlock() noexcept;
    [[gnu::always_inline]] inline BusySlots busySlots(const BlockPlan& p, int n) noexcept;
    [[gnu::always_inline]] inline void glideControls(const BlockPlan& p, float x) noexcept;
    [[gnu::always_inline]] inline void followPhrase(const BlockPlan& p) noexcept;
    [[gnu::always_inline]] inline void countFreebird() noexcept;
    [[gnu::always_inline]] inline void followRain(const BlockPlan& p) noexcept;
    [[gnu::always_inline]] inline float playBusyNoises(const BusySlots& work) noexcept;
    /** Adds the crickets and the rain to `sum` and returns the murmur. */
    [[gnu::always_inline]] inline float playBeds(const BlockPlan& p, float& sum) noexcept;
    [[gnu::always_inline]] inline void playHum(const BlockPlan& p, float& sum) noexcept;
    /** The lines' cursors for a block, and their write positions handed back after it. */
    [[gnu::always_inline]] inline Reverb openLines() noexcept;
    [[gnu::always_inline]] inline void closeLines(const Reverb& lines) noexcept;
    /** The input through the pre-delay and the four diffusers. */
    [[gnu::always_inline]] inline float diffuseInput(Reverb& lines, float x) noexcept;
    /** The tank fed with `d`: its two taps' sums, and the tail's energy followed. */
    [[gnu::always_inline]] inline TankOut runTank(Reverb& lines, const BlockPlan& p, float d) noexcept;

    float gapFor(int j, int effectiveScene, int v) const noexcept;
    void venueChanged(int v, int effectiveScene) noexcept;
    void startThunder() noexcept;
    void phraseEnded(int v) noexcept;
    void triggerNoise(int j, float gap) noexcept;
    float playNoise(Slot& slot, const SampleView& view) noexcept;
    float renderApplause() noexcept;
    float renderSlowClapper(int v) noexcept;
    float renderSign(int v, float signLevel) noexcept;

    double fs = 48000.0;
    bool prepared = false;

    Line pre, d1, d2, d3, d4, a1, l1, l2, a2, r1, r2;

    std::array<Slot, kNoises> slots{};
    std::array<Bed, 3> beds{}; // crickets, rain, murmur
    int currentVenue = -1, previousVenue = -1, previousScene = -1, rawSceneSeen = -1;
    bool pendingThunder = false;

    // The glides run in double: in float a slow glide stops short of its target once a step falls below the
    // value's precision (the pre-delay some 4 samples short, a mix of 1 still leaking the dry signal at -44 dB).
    double size = -1.0;
    double preDelay = 400.0;
    float dampL = 0.0f, dampR = 0.0f;
    float tail = 0.0f;
    double mixSmoothed = 0.0;
    bool mixSnap = true;
    float envelope = 0.0f;

    std::int64_t totalPlayed = 0;
    int played = 0, silence = 0;
    bool phrase = false;
    int phrases = 0;
    int applauses = 0;
    Applause applause;
    int freebirdDelay = 0, freebirdCooldown = 0;
    SlowClapper slow;

    bool raining = false, rainCancelled = false;
    int rainCountdown = -1, rainStartDelay = -1;
    float rainLevel = 0.0f, q1 = 0.0f, q2 = 0.0f, rainCoefficient = 0.0f;

    Sign sign;
    Hum hum;
};

} // namespace tolvane::halvenor
