#pragma once

#include "dsp/Biquad.h"
#include "tuner/McLeod.h"
#include "tuner/Ring.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace tolvane::tuner
{

/** The pitch tracker shared by the tuner program and the pedal board's tuner sheet.

    It turns a mono stream into a steady, published tuning reading: the pitch played, its nearest equal-tempered
    note, the target string of the chosen tuning with the deviation in cents, and a string lock that fires once
    when a string has been held in tune.

    Two time scales: a decimated stream (about 10.5 to 21 kHz) carries a long window for low strings down to a bass
    B, the full-rate stream serves high notes. Every 256 decimated samples (one hop, 21 to 24 ms) the period is
    estimated with the McLeod method on both streams, refined in the time domain on a band-passed copy, accepted or
    rejected by clarity and level, and tracked with an octave-jump hold, a median of three and exponential
    smoothing.

    Threads: prepare(), reset(), feed(), analyse() and advance() run on the owner's audio thread only (prepare()
    allocates and is never concurrent with feed()). The settings are 32-bit atomics that the owner writes from the
    message thread (string notes before `stringCount` and `mode`). snapshot() may be called from any thread: the
    reading is published under a sequence counter and a reader never blocks the writer. */
class Tuner
{
public:
    /** The published reading. Values when no note is shown: valid false, hz, note and cents 0, nearest and
        target -1, string 0; `locked`, `lockCount` and `hop` always carry the tracker's state. */
    struct Reading
    {
        /** Sequence counter; odd while a write is in progress. */
        std::int32_t seq = 0;
        /** A note is being shown. */
        bool valid = false;
        /** The string lock is engaged. */
        bool locked = false;
        /** Smoothed pitch in Hz, independent of the reference. */
        float hz = 0.0f;
        /** Fractional note number relative to the reference: a tone at exactly `a4Hz` reads 69. */
        float note = 0.0f;
        /** Cents from the nearest note. */
        float centsNearest = 0.0f;
        /** Cents from the target note. */
        float centsTarget = 0.0f;
        /** Clarity of the estimate chosen this hop (0 ... 1). */
        float clarity = 0.0f;
        /** `note` rounded half away from zero. */
        std::int32_t nearest = -1;
        /** The string's note in guitar and bass modes, the nearest note in chromatic mode. */
        std::int32_t target = -1;
        /** 1-based string, 1 = the highest string of the list; 0 in chromatic mode. */
        std::int32_t string = 0;
        /** String locks since the last reset. */
        std::int32_t lockCount = 0;
        /** Analysis hops since the last reset, at publication. */
        std::int64_t hop = 0;
    };

    /** The reading shared between the analysing thread and its readers under a sequence counter. One writer;
        readers on any thread retry until they have a copy taken between two equal, even counter values. */
    class Published
    {
    public:
        /** Writes every field of `reading` but `seq` (the single writer's thread only). */
        void write (const Reading& reading) noexcept;
        /** A consistent copy, with the even counter value it was taken at. Any thread; never blocks the writer. */
        Reading read() const noexcept;

    private:
        std::atomic<std::int32_t> seq { 0 };
        std::atomic<bool> valid { false }, locked { false };
        std::atomic<float> hz { 0.0f }, note { 0.0f }, centsNearest { 0.0f }, centsTarget { 0.0f }, clarity { 0.0f };
        std::atomic<std::int32_t> nearest { -1 }, target { -1 }, string { 0 }, lockCount { 0 };
        std::atomic<std::int64_t> hop { 0 };
    };

    /** What one hop's analysis found, before tracking. */
    struct Detection
    {
        enum class Kind
        {
            /** No analyser gave a usable estimate. */
            none,
            /** An estimate was chosen but failed refinement, clarity, level or range. */
            rejected,
            /** An estimate passed: `noteIn` holds it. */
            accepted
        };
        Kind kind = Kind::none;
        /** Note number on the A4 = 440 scale (accepted detections). */
        double noteIn = 0.0;
        /** Level of the last 20 ms of the decimated stream, dBFS. */
        double hopLevelDb = -600.0;
        /** Published as the reading's clarity. */
        double clarity = 0.0;
    };

    /** Which analyser's estimate a hop chose. */
    enum class Source
    {
        none,
        decimated,
        full
    };

    /** Rates and sizes that prepare() derived. */
    struct Sizes
    {
        double sampleRate = 0.0;
        int decimation = 0;
        double decimatedRate = 0.0;
        int decimatedWindow = 0, decimatedMaxLag = 0, decimatedTransform = 0;
        int fullWindow = 0, fullMaxLag = 0, fullTransform = 0;
        int decimatedRing = 0, fullRing = 0;
        double hopMs = 0.0;
    };

private:
    double sampleRate = 48000.0;
    double decimatedRate = 12000.0;
    int decimation = 4;

public:
    // Tracking constants.
    /** Minimum level (dBFS) of a detection; the hop level may be 6 dB lower. */
    const float levelFloorDb = -65.0f;
    /** Clarity gate of a McLeod estimate while no note is tracked. */
    const float acquireClarity = 0.85f;
    /** Clarity gate while a note is tracked. */
    const float keepClarity = 0.70f;
    /** McLeod: first peak at or above this fraction of the highest peak. */
    const float peakThreshold = 0.93f;
    /** McLeod: a peak near twice the lag must beat the chosen one by this much... */
    const float octaveMargin = 0.03f;
    /** ...and be at least this clear. */
    const float octaveMinClarity = 0.95f;
    /** Octave-jump hold time (ms). */
    const float holdMs = 70.0f;
    /** Minimum clarity of the refined estimate. */
    const float acceptClarity = 0.98f;
    /** Longest run of rejected detections that keeps the held note (ms). */
    const float dropoutMs = 150.0f;
    /** Time constant of the note smoothing (ms). */
    const float smoothingMs = 35.0f;
    /** Largest jump smoothed into the current note (cents). */
    const float sameNoteCents = 20.0f;

    // Settings, written by the owner from the message thread.
    /** Reference pitch of A4 in Hz; a value that is not finite or not positive counts as 440. */
    std::atomic<float> a4Hz { 440.0f };
    /** 0 chromatic, 1 guitar, any other value bass. */
    std::atomic<std::int32_t> mode { 0 };
    /** Semitones added to the string list in every mode. */
    std::atomic<std::int32_t> transpose { 0 };
    /** MIDI notes of the guitar tuning, highest string first. */
    std::array<std::atomic<std::int32_t>, 8> strings {};
    /** Strings used from `strings` (0 ... 8; below 1 the built-in guitar list, above 8 counts as 8). */
    std::atomic<std::int32_t> stringCount { 0 };

    // String-lock constants.
    /** In-tune band (+- cents). */
    const float inTuneCents = 1.0f;
    /** Time in tune before the lock engages (ms). */
    const float lockMs = 250.0f;
    /** Extra band kept while locked (cents). */
    const float unlockExtraCents = 1.0f;
    /** Time without any valid reading that clears the lock (ms). */
    const float lockResetMs = 200.0f;
    /** Time outside the locked band that releases the lock (ms). */
    const float releaseMs = 100.0f;

    Tuner();
    ~Tuner();

    Tuner (const Tuner&) = delete;
    Tuner& operator= (const Tuner&) = delete;

    /** Derives the rates, filters and sizes for `rate` (at or below 0, or not finite: 48000), allocates, then
        resets. The owner's prepare; never concurrent with feed(). */
    void prepare (double rate);

    /** Clears filters, rings, tracking and lock state, and publishes a cleared reading. Audio thread. */
    void reset() noexcept;

    /** Runs `count` mono samples through the front end and analyses after every 256th decimated sample. Audio
        thread; the caller flushes denormals. Does nothing before prepare(). */
    void feed (const float* mono, int count) noexcept;

    /** One analysis hop: measures and then advances the tracking, publishing one reading. Audio thread. */
    void analyse() noexcept;

    /** The measuring half of a hop: both analysers, the choice between them, refinement and acceptance. */
    Detection measure() noexcept;

    /** The tracking half of a hop: dropout, octave hold, smoothing, target string, string lock and publication,
        for what measure() (or a test) found. Audio thread. */
    void advance (const Detection& detection) noexcept;

    /** Refines `period` (in samples of `ring`, whose rate is `rate`) on a band-passed copy of the ring; the
        result is the refined period and its clarity, or not found. Audio thread. */
    detail::McLeod::Result refine (const detail::Ring& ring, double period, double rate) noexcept;

    /** A consistent copy of the published reading. Any thread. */
    Reading snapshot() const noexcept { return published.read(); }

    /** The rates and sizes of the last prepare(). */
    Sizes sizes() const noexcept;

    /** The analyser whose estimate the last hop chose. Audio thread (tests and tools). */
    Source lastSource() const noexcept { return chosenSource; }

private:
    enum class HopState
    {
        fresh,
        held,
        none
    };

    HopState noDetection (double hopLevelDb, double hopMs) noexcept;
    HopState track (double noteIn, double hopMs) noexcept;
    HopState holdOrDrop (double hopMs) noexcept;
    void restart (double noteIn) noexcept;
    void publish (HopState state, double clarity, double hopMs) noexcept;
    void publishCleared() noexcept;
    double levelDb (int samples) const noexcept;

    // Front end.
    std::array<tolvane::dsp::Biquad<double>, 4> antiAlias {};
    double dcR = 0.999;
    double dcX1 = 0.0, dcY1 = 0.0;
    int decimPhase = 0;
    int hopFill = 0;

    // Rings.
    detail::Ring decimated;
    detail::Ring full;

    // Analysers.
    detail::McLeod decimatedAnalyser;
    detail::McLeod fullAnalyser;
    std::vector<float> refineScratch;

    // Tracking state.
    bool tracking = false;
    bool hasNote = false;
    /** MIDI note number on the A4 = 440 scale. */
    double smoothed = 0.0;
    /** Newest first. */
    std::array<double, 3> history {};
    int historyCount = 0;
    int octaveCount = 0;
    double octaveNote = 0.0;
    double gapMs = 1e9;
    double heldMs = 0.0;
    Source chosenSource = Source::none;

    // String-lock state.
    double noReadingMs = 0.0, inTuneMs = 0.0, outOfTuneMs = 0.0;
    bool locked = false;
    int lockNote = -999;
    std::int64_t hopCount = 0;
    int lockCount = 0;

    Published published;
};

} // namespace tolvane::tuner
