#pragma once

#include "dsp/DelayLine.h"
#include "dsp/Engine.h"
#include "plugins/clemmor/ClemmorNoise.h"

#include <cstdint>

namespace tolvane::clemmor
{

/** Clemmor's whole sound: an echo loop one cycle (0.43 s) long whose every repeat is treated by a chorus, a
    fourth-up pitch shift or a held 1/128-step crusher, the treatment moving on by itself once per cycle. The
    loop is fed by the left input; two taps 7 ms and 13 ms past the cycle give the echoes at 0.85. `regret`
    feeds each treated repeat back (at 1.05 x the level gain), a follower pulls a loud repeat back towards
    0.32 RMS, and `panick` is the chance, at each draw every 1.5-4 s, of a panic event bending the whole output
    a semitone up or down for 0.4-1.5 s. While the record's second-guess flag is set the echoes fade out (20 ms).

    Threads: `prepare` on the message thread while no block runs (allocates); `setParams`, `process` and `reset`
    on the audio thread, allocating nothing. The readings (stage, running event, level) are plain values read
    between blocks; the processor publishes them to its face. */
class ClemmorEngine
{
public:
    enum Stage
    {
        chorus = 0,
        pitch = 1,
        bitcrush = 2
    };

    /** The block's knobs, and the face's second guess (the echoes fade out while it is set). */
    struct Params
    {
        float regret = 0.45f;
        float panick = 0.2f;
        bool secondGuessing = false;
    };

    /** Takes the block's record; it is read when each chunk starts. */
    void setParams(const Params& record) noexcept { knobs = record; }
    /** The record `setParams` last gave. */
    const Params& params() const noexcept { return knobs; }

    /** Sizes and zeroes the rings for `sampleRate` (48000 when not above 0) and restarts everything. */
    void prepare(double sampleRate, int maxBlock);
    /** Back to the state `prepare` left: rings zeroed, cycle at CHORUS, event clock and flag restarted. */
    void reset() noexcept;
    /** One block; the outputs may be the inputs and the inputs the same array. Nothing before `prepare`. */
    void process(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n) noexcept;

    /** The two-head crossfaded read of a ring as long as the pitch ring at write index `j`, window `window`, head offset `d`. */
    float shiftRead(const float* ring, int j, float window, float d) const noexcept;

    // The readings, as the last chunk left them (read while no block runs, or by the processor after a chunk).
    /** The treatment the loop is in (0 CHORUS, 1 PITCH, 2 BITCRUSH). */
    int stage() const noexcept { return stageLocal; }
    /** Samples left in the running panic event; negative when none runs. */
    int eventRemaining() const noexcept { return eventLeftLocal; }
    /** The level follower's mean square of the treated repeat. */
    float levelMeanSquare() const noexcept { return meanSquareLocal; }

    // Measurement access (tests, benches): read only while no block runs.
    float rate() const noexcept { return fs; }
    int cycleLength() const noexcept { return cycle; }
    int shiftWindowSamples() const noexcept { return static_cast<int>(shiftWindow); }
    const dsp::DelayLine& loopRing() const noexcept { return loop; }
    const dsp::DelayLine& chorusRing() const noexcept { return chorusLine; }
    const dsp::DelayLine& pitchRing() const noexcept { return pitchLine; }
    const dsp::DelayLine& outputRingLeft() const noexcept { return outLeftLine; }
    float levelGain() const noexcept { return gain; }
    float secondGuessGain() const noexcept { return guessGain; }
    float eventRatio() const noexcept { return ratio; }
    std::uint32_t eventCounter() const noexcept { return events; }
    int eventCountdown() const noexcept { return countdown; }

private:
    static float hermite(const float* ring, int size, double p) noexcept;

    Params knobs;
    float fs = 48000.0f;
    int cycle = 20640;
    float shiftWindow = 2640.0f;
    float chorusInc1 = 0.0f, chorusInc2 = 0.0f;

    // The rings, written here in place (the engine keeps its own write indices).
    dsp::DelayLine loop, chorusLine, pitchLine, outLeftLine, outRightLine;
    float* loopData = nullptr;
    float* chorusData = nullptr;
    float* pitchData = nullptr;
    float* outLData = nullptr;
    float* outRData = nullptr;
    int loopSize = 0, chorusSize = 0, pitchSize = 0;

    int loopWrite = 0;
    int cycleCount = 0;
    int stageLocal = 0;
    float weights[3] = {1.0f, 0.0f, 0.0f};
    float meanSquareLocal = 0.0f;
    float gain = 1.0f;
    int chorusWrite = 0;
    float phase1 = 0.0f, phase2 = 0.0f;
    int pitchWrite = 0;
    float pitchDelay = 0.0f;
    float holdCount = 0.0f;
    float held = 0.0f;
    std::uint32_t crushCount = 0;
    int outWrite = 0;
    float eventPhase = 0.0f;
    float envelope = 0.0f;
    float ratio = 1.0f;
    int eventLeftLocal = -1;
    int countdown = 48000;
    std::uint32_t events = 0;
    float guessGain = 1.0f;
};

} // namespace tolvane::clemmor
