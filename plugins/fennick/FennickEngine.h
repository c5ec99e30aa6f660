#pragma once

#include "dsp/DelayLine.h"
#include "dsp/Engine.h"
#include "dsp/Recovery.h"

#include <array>
#include <cstdint>

/** Fennick's sound, without JUCE: six voices scattered over one delay line. */
namespace fennick
{

/** An ensemble of six voices that all read one mono delay line fed by the left input. Each voice has its own
    delay, a small pitch offset made by a two-tap delay-line shifter, a slow and a fast wobble plus a random
    drift of its delay, a band-split tone tilt and a fixed place and level in the stereo image. At every note
    onset (a rising crossing of the input envelope over its slow average, at most one per 45 ms) a new scatter
    is drawn from a counter-based hash: new delays (a few ms in free time, one to four units of a beat
    division in synced time), new detune targets, a pitch scoop, and in SWELL a fresh fade-in of every voice.
    The voices are summed to stereo, widened in mid/side and mixed with the dry input.

    `setParams` takes the block's record before its `process`. The scatter, detune, entry and time controls and
    the tempo act through the draw only, so between onsets every voice keeps its drawn values.

    Every buffer is sized by `prepare`; `process` allocates nothing and takes no lock. An engine that was never
    prepared writes nothing. Audio thread only; the accessors are for the processor's published values and the
    tests. */
class FennickEngine
{
public:
    static constexpr int kVoices = 6;
    static constexpr std::array<float, kVoices> kVoiceTilt{-1.0f, 0.55f, 0.95f, -0.62f, 0.30f, -0.85f};
    static constexpr std::array<float, kVoices> kVoiceGain{1.06f, 1.0f, 0.90f, 0.95f, 0.84f, 0.92f};
    static constexpr std::array<float, kVoices> kPanL{0.86f, 0.42f, 0.30f, 0.73f, 0.50f, 0.20f};
    static constexpr std::array<float, kVoices> kPanR{0.50f, 0.91f, 0.95f, 0.68f, 0.87f, 0.98f};
    /** How strongly the entry shaping acts, by entry (PLUCK, SOFT, SWELL). */
    static constexpr std::array<float, 3> kEntryShape{1.0f, 0.45f, 0.12f};
    /** The synced divisions in beats: 1/16, 1/8, 3/16, 1/4, 3/8, 1/2 and 1 beat. */
    static constexpr std::array<float, 7> kDivisions{0.0625f, 0.125f, 0.1875f, 0.25f, 0.375f, 0.5f, 1.0f};
    /** The crossfade between a voice's old and new delay: 2160 samples, whatever the rate. */
    static constexpr int kCrossfadeSamples = 2160;
    /** The beat length used for a tempo outside 20..300 BPM (110 BPM). */
    static constexpr float kFallbackBeatMs = 545.4545f;

    /** The per-block record: knobs 0..1, choice indices, tempo in BPM. */
    struct Params
    {
        float scatter = 0.42f, detune = 0.4f, orbit = 0.45f, timbre = 0.45f, width = 0.55f, mix = 0.7f;
        int entry = 1; ///< 0 PLUCK, 1 SOFT, 2 SWELL
        int time = 0;  ///< 0 FREE, 1 SYNC, 2 TRIP
        int blend = 0; ///< 0 DRY+WET, 1 WET, 2 WIDE
        double tempo = 110.0;
    };

    Params params;

    /** Takes the block's record. The first record after preparation also primes the engine (`prime`). */
    void setParams(const Params& record) noexcept
    {
        params = record;
        if (prepared() && !isPrimed)
            prime();
    }

    /** Sizes the line for four seconds (plus 64 samples) at `sampleRate` (48000 when not positive), makes the
        coefficients and resets every voice (`reset`). */
    void prepare(double sampleRate, int maxBlock);
    /** Back to the state `prepare` left: the line silent, every voice at 12 ms, the draw counter 0, the
        smoothed mix on the record's mix, and the first scatter drawn with seed 0. */
    void reset() noexcept;
    /** Lays the six voices out from `seed` and the record's scatter, detune, entry, time and tempo. */
    void drawScatter(std::uint32_t seed) noexcept;
    /** The first record after preparation: marks the engine primed, puts the smoothed mix on the record's mix
        (limited to 0..1) and draws again with seed 0 from the controls as they are now. */
    void prime() noexcept;
    /** Renders n samples; the outputs may be the inputs and `inR` may be `inL`. Nothing when n < 1 or the
        engine was never prepared. */
    void process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;

    /** The division in beats at `index` (limited to 0..6), two thirds of it for a triplet. */
    static float divisionBeats(int index, bool triplet) noexcept;
    /** The division a scatter value picks: round(6 x scatter), halves away from zero, limited to 0..6. */
    static int divisionIndex(float scatter) noexcept;
    /** The beat in ms a tempo gives: 60000 / tempo for 20..300 BPM, else the 110 BPM beat. */
    static float beatMs(double tempo) noexcept;
    /** The engine's polynomial sine: close to sin(2 pi u) for a phase u in cycles. */
    static float sine(float u) noexcept;

    bool prepared() const noexcept { return length > 0; }
    bool primed() const noexcept { return isPrimed; }
    float sampleRate() const noexcept { return fs; }
    int lineLength() const noexcept { return length; }
    std::uint32_t drawCount() const noexcept { return draws; }
    float smoothedMix() const noexcept { return mixNow; }
    /** Voice v's two delays in ms and how far it has crossfaded from the first to the second (1: done). */
    float currentDelay(int v) const noexcept { return voices.current[lane(v)]; }
    float nextDelay(int v) const noexcept { return voices.next[lane(v)]; }
    float crossfade(int v) const noexcept { return voices.fade[lane(v)]; }
    /** The delay voice v is heading for, as the face shows it: current + (next - current) x crossfade. */
    float shownDelay(int v) const noexcept;
    float targetDelay(int v) const noexcept { return voices.target[lane(v)]; }
    float detuneTarget(int v) const noexcept { return voices.detuneTarget[lane(v)]; }
    float detuneNow(int v) const noexcept { return voices.detuneNow[lane(v)]; }
    float scoop(int v) const noexcept { return voices.scoop[lane(v)]; }
    float swellGain(int v) const noexcept { return voices.swell[lane(v)]; }
    float shiftPhase(int v) const noexcept { return voices.shift[lane(v)]; }
    /** Voice v's modulation of its delay at the last sample, in ms (wobble, drift and width together). */
    float modulationMs(int v) const noexcept { return voices.lastMod[lane(v)]; }
    /** The drift value of voice v. */
    float driftValue(int v) const noexcept { return voices.drift[lane(v)]; }
    std::uint32_t driftCount() const noexcept { return driftDraws; }

private:
    /** The voices are kept one quantity to an array, padded to eight lanes (the last two silent), so that the
        per-sample work on all six runs as one vector step; only the reads of the line are one voice at a time. */
    static constexpr std::size_t kLanes = 8;
    using Lanes = std::array<float, kLanes>;
    struct VoiceState
    {
        Lanes envCoef{}, crossover{}, shift{};
        Lanes current{}, next{}, fade{}, target{};
        Lanes jitter{}, detuneNow{}, detuneTarget{}, scoop{};
        Lanes env{}, slowEnv{}, low{}, hp1{}, hp2{}, swell{};
        Lanes driftTarget{}, drift{}, lastMod{};
        std::array<bool, kVoices> update{}, swellRestart{};
    };

    static std::size_t lane(int v) noexcept { return static_cast<std::size_t>(v < 0 ? 0 : (v > 5 ? 5 : v)); }
    /** The line `delaySamples` behind the write position (clamped to 1..N - 8), between samples by the cubic. */
    float read(double delaySamples) const noexcept;
    /** `read` of `count` delays, four side by side. */
    void readMany(const double* delays, float* out, int count) const noexcept;
    /** Empties the line and puts every envelope and filter of the voices and the onset detector back at rest. */
    void clearHeld() noexcept;

    float fs = 48000.0f;
    tolvane::dsp::DelayLine line;
    int length = 0;
    int write = 0;

    VoiceState voices;
    float slowEnvCoef = 0.0f;
    int lastTime = -1;
    float lastTimbre = -1.0f;
    float mixCoef = 0.0f, detuneCoef = 0.0f, attackCoef = 0.0f, releaseCoef = 0.0f;
    float outputGain = 0.40824828f;

    Lanes wobblePhase{}; ///< the three slow wobbles' phases, the three fast ones', two silent lanes
    float driftPhase = 0.0f;
    std::uint32_t driftDraws = 0;
    float sideLow = 0.0f, wideLow = 0.0f;
    float fastEnv = 0.0f, slowEnv = 0.0f;
    bool above = false;
    int sinceDraw = 1048576;
    std::uint32_t draws = 0;
    float mixNow = 0.7f;
    bool isPrimed = false;
    tolvane::dsp::PeakWatch taken; ///< what the line took in this block
};

} // namespace fennick
