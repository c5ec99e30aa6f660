#pragma once

#include <array>
#include <vector>

namespace lindrow
{

/** What the space knob adds: four all-pass lines that smear the signal in time, blended in by the diffusion,
    and a tank of two cross-coupled, damped delay lines (97 ms and 131 ms). One object serves either role per
    sample: before the ring (the input is reverberated, then stored) or after the voices (the answer is).
    Both roles share the lines, so what they hold carries over when the role changes.

    `prepare` allocates; the per-sample steps never do. Audio thread only. */
class LindrowSpace
{
public:
    /** Per-block settings, from the space knob (0..1). */
    struct Settings
    {
        float diffusion = 0.0f;
        float damping = 0.35f;
        float feedback = 0.5f;
        float send = 0.0f;

        static Settings fromSpace(float space) noexcept;
    };

    /** A line of `size` samples: the value read is the oldest, the new one goes in its place. */
    struct Line
    {
        std::vector<float> buffer;
        int size = 4;
        int index = 0;

        void allocate(float sampleRate, float seconds);
        void clear() noexcept;
        /** Reads the oldest value, stores `value` (flushed below 1e-20) in its place and moves on. */
        float exchange(float value) noexcept;
    };

    struct Stereo
    {
        float left = 0.0f;
        float right = 0.0f;
    };

    static constexpr std::array<float, 4> kAllpassSeconds{0.0047f, 0.0121f, 0.0217f, 0.0335f};
    static constexpr std::array<float, 2> kTankSeconds{0.097f, 0.131f};
    static constexpr float kAllpassGain = 0.62f;

    void prepare(float sampleRate);
    void reset() noexcept;

    /** The input role: the mono input diffused and reverberated, the sample the answers will read. */
    float inhale(float x, const Settings& s) noexcept;
    /** The output role: the ducked wet sample diffused, with the tank's line A on the left and B on the right. */
    Stereo tape(float wet, const Settings& s) noexcept;

    const Line& allpassLine(int i) const noexcept { return allpass[static_cast<std::size_t>(i)]; }
    const Line& tank(int i) const noexcept { return tankLine[static_cast<std::size_t>(i)]; }

private:
    float diffuse(float x, float diffusion) noexcept;
    /** Feeds the tank and returns what lines A and B held. */
    Stereo tankStep(float x, const Settings& s) noexcept;

    std::array<Line, 4> allpass;
    std::array<Line, 2> tankLine;
    std::array<float, 2> tankLowpass{};
};

} // namespace lindrow
