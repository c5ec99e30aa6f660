#pragma once

#include "dsp/Biquad.h"

#include <array>

namespace vantrel
{

/** The three-band equaliser between amp model and cabinet: a low shelf (120 Hz), a peaking band (700 Hz)
    and a high shelf (3200 Hz), each -12..+12 dB.

    Gain changes glide with a 20 ms time constant, updating the coefficients once per 16 samples. A flat
    band whose memory has died away is skipped, so a flat stack costs nothing and leaves the signal bit for
    bit unchanged. While the engine changes both models at once the stack runs two signals with the same
    coefficients and separate memories.

    Everything here belongs to the thread that runs the engine: `prepare` and `reset` with the audio
    callback stopped, the rest on the audio thread (or before processing starts). No call allocates. */
class ToneStack
{
public:
    /** The bands, in the order they run. */
    enum Band
    {
        Low = 0,
        Mid = 1,
        High = 2
    };

    /** Transposed-direct-form-II states of the three bands. */
    struct Memory
    {
        /** First states: low, mid, high. */
        std::array<double, 3> s1{};
        /** Second states: low, mid, high. */
        std::array<double, 3> s2{};
    };

    /** Prepared for 48 kHz with all gains at 0 dB. */
    ToneStack() noexcept;

    /** Prepares for `sampleRate` (48 kHz when not above 0): centre frequencies, glide, cleared memories,
        applied gains jumped to the targets. */
    void prepare(double sampleRate) noexcept;

    /** Sets the gains to glide to, in dB, each clamped to -12..+12 (0 when not finite). */
    void setTargets(float bass, float mid, float treble) noexcept;

    /** Clears both memories and jumps the applied gains to the targets. */
    void reset() noexcept;

    /** Jumps every band that still differs from its target to the target. */
    void snapToTargets() noexcept;

    /** Filters `a` in place with the main memory and, when `b` is not null, `b` in place with the second
        memory, with the same coefficients. `n` <= 0 does nothing. */
    void run(float* a, float* b, int n) noexcept;

    /** Flushes a memory's invalid states and the dying states of flat bands to exact zeros. */
    void settle(Memory& m) const noexcept;

    /** True when every applied gain and target is 0 and both memories hold only zeros. */
    bool isIdle() const noexcept;

    /** Starts following a second signal: the second memory takes a copy of the main one. */
    void beginSecondSignal() noexcept { memory2 = memory; }

    /** Ends following a second signal: the main memory takes over the second one's state. */
    void adoptSecondSignal() noexcept { memory = memory2; }

    /** The gain in dB the band's coefficients are made for. */
    float applied(Band band) const noexcept { return appliedGain[band]; }

    /** The gain in dB the band glides to. */
    float target(Band band) const noexcept { return targetGain[band]; }

    /** Centre frequency of a band in Hz, limited to 0.45 of the rate. */
    double centreFrequency(Band band) const noexcept { return centre[band]; }

    /** The state of the main signal's filters. */
    const Memory& mainMemory() const noexcept { return memory; }

    /** The state of the second signal's filters. */
    const Memory& secondMemory() const noexcept { return memory2; }

private:
    /** A band's design; its own states stay unused, as each memory keeps its own. */
    using Section = tolvane::dsp::Biquad<double>;

    void design(int band) noexcept;
    void filter(int band, float* x, int n, Memory& m) const noexcept;
    bool bandIsFlat(int band, const Memory& m) const noexcept;

    double sampleRate = 48000.0;
    std::array<double, 3> centre{};
    std::array<double, 3> cosW{};
    std::array<double, 3> sinW{};
    std::array<Section, 3> coefficients{};
    std::array<float, 3> appliedGain{};
    std::array<float, 3> targetGain{};
    float glide = 0.0f;
    int countdown = 0;
    Memory memory;
    Memory memory2;
};

} // namespace vantrel
