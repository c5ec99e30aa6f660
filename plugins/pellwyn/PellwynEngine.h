#pragma once

#include "dsp/Engine.h"
#include "dsp/OnePole.h"
#include "dsp/Phasor.h"
#include "dsp/Smoother.h"

#include <array>

namespace pellwyn
{

/** The tremolo: one low-frequency oscillator, counted in groups of four cycles for the rhythm patterns, drives
    an amplitude tremolo and a harmonic tremolo (a state-variable crossover whose low and high bands move in
    opposite directions while the crossover itself moves), both built from the mono sum of the input. Blend
    mixes the two, the sweep pans the result with the oscillator and mix sets the balance with the dry input.

    `setParams` takes the block's record once per block, then `process` renders. A host position in the record
    is taken by the first `process` after it and then dropped, so the later pieces of a longer block run on from
    there. Everything is single precision.
    Threads: owned by the audio thread; `prepare` and `reset` run while no block is in progress. */
class PellwynEngine
{
public:
    /** The per-block record. Knobs are 0..1; the choices are indices. */
    struct Params
    {
        float rate = 0.5f;
        float depth = 0.7f;
        float blend = 0.0f;
        float crossover = 0.45f;
        float stereo = 0.3f;
        float mix = 1.0f;
        float syncedRate = -1.0f; ///< the oscillator's rate in Hz while tempo sync is on, else -1
        int wave = 0;             ///< 0 sine, 1 triangle, 2 square
        int width = 1;            ///< duty index into `kDuty`
        int rhythm = 0;           ///< 0 even, 1 gallop, 2 offbeat
        float hostPhase = -1.0f;  ///< a phase to impose at the start of the block, or -1
        int hostCycle = -1;       ///< a cycle index to impose at the start of the block, or -1
    };

    /** Which of the four cycles of a group carry a pulse, by rhythm: cycle 0 is bit 3, cycle 3 bit 0. */
    static constexpr std::array<int, 3> kPattern{0xF, 0xB, 0x5};
    /** The share of a cycle the first half of the waveform takes, by width. */
    static constexpr std::array<float, 3> kDuty{0.25f, 0.5f, 0.75f};
    /** How far the harmonic path is turned down, in dB, at depth 0, 0.1, ..., 1. */
    static constexpr std::array<float, 11> kHarmTrimDb{-0.66f, -0.12f, 0.75f,  2.17f,  4.19f, 6.64f,
                                                       9.23f,  11.84f, 14.19f, 16.73f, 18.69f};

    Params params;

    /** Takes the block's record. */
    void setParams(const Params& record) noexcept { params = record; }

    /** Sets the rate (at or below 0, or not finite: 48000) and resets. */
    void prepare(double sampleRate, int maxBlock);
    /** Phase and cycle 0, the level smoother unseeded, the filter cleared, the controls unset (the next block
        takes its record's values at once). */
    void reset() noexcept;
    /** Renders n samples; both inputs of a sample are read before its outputs are written, so any of the four
        pointers may be the same. n of 0 or less still runs the block's control steps. Takes the record's host
        position, if any, and clears it. */
    void process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;

    float sampleRate() const noexcept { return rate; }
    /** The oscillator's phase (0..1) and the cycle index (0..3) the next sample starts from. */
    float phase() const noexcept { return lfo.phase; }
    int cycle() const noexcept { return cycleIndex; }
    /** The oscillator's rate of the last block, in Hz, and its edge time in seconds. */
    float lastRateHz() const noexcept { return rateHz; }
    float lastEdgeSeconds() const noexcept { return edgeSeconds; }

private:
    /** A control glided a quarter of the way to its target once per block; unset until the first block. */
    struct BlockGlide
    {
        tolvane::dsp::Smoother glide{-1.0f, 0.25f};
        float follow(float target) noexcept
        {
            if (glide.value < 0.0f)
                glide.value = target;
            else
                glide.next(target);
            return glide.value;
        }
    };

    float rate = 48000.0f;
    tolvane::dsp::Phasor lfo;
    int cycleIndex = 0;
    tolvane::dsp::OnePole level; // the edge smoother of the modulation level
    bool seeded = false;
    float ic1 = 0.0f, ic2 = 0.0f;
    std::array<BlockGlide, 6> controls{};
    float rateHz = 0.35f;
    float edgeSeconds = 0.006f;
};

} // namespace pellwyn
