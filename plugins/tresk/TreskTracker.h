#pragma once

#include <array>
#include <atomic>

namespace tolvane::tresk
{

/** The onset follower and pitch detector of the played line: envelopes of the mono input, an onset when the
    fast envelope jumps over the slow one, and a period search on the input averaged down to about 12 kHz.

    The owner calls, per input sample x: `follow(x)` (envelopes and the onset test, true when a note starts),
    then its own note handling with `releaseDue`, then `feedPitch(x)`. Audio thread only; `inputLevel` may be
    read from any thread. */
struct PitchTracker
{
    static constexpr int kRing = 512;
    static constexpr int kWindow = 288;

    int decimation = 4;
    float decimatedRate = 12000.0f;
    int minLag = 17, maxLag = 206;
    float accumulator = 0.0f;
    int accumulated = 0;
    int ringWrite = 0, hopCount = 0;
    std::array<float, kRing> ring{};
    std::array<float, kRing> frame{};
    std::array<float, 212> cmnd{};
    float pitchMidi = 52.0f;
    float attackCoef = 0.0f, releaseCoef = 0.0f, slowCoef = 0.0f, levelCoef = 0.0f;
    float fastEnv = 0.0f, slowEnv = 0.0f;
    std::atomic<float> inputLevel{0.0f};
    int holdoff = 0;
    int holdoffLength = 4320;
    float peak = 0.0f;
    bool armed = true, noteOn = false, released = false;
    float noteTime = 0.0f;

    PitchTracker();

    /** Rates, lags and coefficients for `sampleRate`, and every running value cleared. */
    void prepare(double sampleRate) noexcept;

    /** Envelopes, hold-off, re-arm and the onset test for one sample; true when an onset fired (the note state
        is then set: not armed, note on, not released, hold-off 90 ms, peak = fast envelope, time 0). */
    bool follow(float x) noexcept;

    /** The release test: the fast envelope fell below 14 % of the note's peak (or 0.0025) and the note has not
        been released yet. */
    bool releaseDue() const noexcept
    {
        const float floor = 0.14f * peak > 0.0025f ? 0.14f * peak : 0.0025f;
        return fastEnv < floor && !released;
    }

    /** The decimation and, every 128 decimated samples, one period analysis. */
    void feedPitch(float x) noexcept;

    /** One analysis of the latest window (public for the tests). */
    void analyse() noexcept;
};

} // namespace tolvane::tresk
