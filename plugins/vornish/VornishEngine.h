#pragma once

#include "dsp/Engine.h"

namespace vornish
{

/** The whole of Vornish's audio path: the input goes out as it came, and a peak meter follows it.

    The meter is an envelope of the larger of the two channels' magnitudes, rising with a 10 ms time constant
    and falling with a 260 ms one; its reading is min(1, 2.2 sqrt(envelope)), so it reaches 1 at an envelope of
    (1 / 2.2)^2, about -13.7 dBFS. A sample rate at or below 0 counts as 48 kHz.

    The record is empty: no knob reaches the sound.

    Threads: `process` and `silence` run on the audio thread and allocate nothing; `prepare` on the message
    thread while no block runs. */
class VornishEngine
{
public:
    /** The block's record: the knobs shape only the face, so there is nothing in it. */
    struct Params
    {
    };

    /** The envelope's coefficients at `sampleRate`; the envelope and the reading start from 0. */
    void prepare(double sampleRate, int maxBlock);
    /** Envelope and reading back to 0. */
    void reset() noexcept;
    /** Takes the block's record (nothing to take). */
    void setParams(const Params&) noexcept {}
    /** Copies the inputs to the outputs (when they are not the same buffers) and runs the meter over them. */
    void process(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n) noexcept;
    /** The pedal is bypassed: the meter reads 0 and starts again from 0. */
    void silence() noexcept { reset(); }

    /** The rising coefficient, 1 - exp(-1 / (0.01 fs)); 0.1 before the first `prepare`. */
    float attack() const noexcept { return meterAttack; }
    /** The falling coefficient, 1 - exp(-1 / (0.26 fs)); 0.01 before the first `prepare`. */
    float release() const noexcept { return meterRelease; }
    float envelope() const noexcept { return meterEnvelope; }
    /** The meter's reading after the last sample, 0..1. */
    float level() const noexcept { return meterLevel; }

    static constexpr float kAttackSeconds = 0.01f;
    static constexpr float kReleaseSeconds = 0.26f;
    static constexpr float kScale = 2.2f;

private:
    float meterAttack = 0.1f;
    float meterRelease = 0.01f;
    float meterEnvelope = 0.0f;
    float meterLevel = 0.0f;
};

} // namespace vornish
