#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <initializer_list>

namespace tolvane::dsp
{

// Two levels that tell a stage something went wrong, and the checks that find them once a block.

/** 12 dB over full scale: no converter delivers it, so no playing reaches it. A stage that records its input to
    play it again later (a delay's cycles, a phrase to answer, seconds of level history) and takes in more, or a
    value that is not finite, has met broken input (a driver fault, a feedback loop): it forgets what it recorded
    rather than repeat it for seconds. */
inline constexpr float kBrokenLevel = 4.0f;

/** 120 dB over full scale: no stage's state gets there from input the pedal shell has bounded (30 dB over full
    scale) through any gain or resonance it has; a state that does, or is not finite, has run away and the stage
    is reset rather than left to ring with it or hold a NaN for good. */
inline constexpr float kRunawayLevel = 1.0e6f;

/** True when x is not finite or its magnitude passes `bound` (a positive number). Compares the bits, so it
    holds under fast math and a NaN always counts. */
inline bool beyond(float x, float bound) noexcept
{
    return (std::bit_cast<std::uint32_t>(x) & 0x7fffffffu) > std::bit_cast<std::uint32_t>(bound);
}

/** True when any of `values` is not finite or passes `bound`. */
inline bool anyBeyond(std::initializer_list<float> values, float bound = kRunawayLevel) noexcept
{
    return std::any_of(values.begin(), values.end(), [bound](float x) { return beyond(x, bound); });
}

/** The largest magnitude a stage saw over a block, kept as bits so that a NaN or an infinity is never lost in a
    comparison. Costs one integer maximum per sample. */
class PeakWatch
{
public:
    void see(float x) noexcept { bits = std::max(bits, std::bit_cast<std::uint32_t>(x) & 0x7fffffffu); }
    /** True when something seen was not finite or passed `bound`; the watch starts again. */
    bool tripped(float bound) noexcept
    {
        const bool over = bits > std::bit_cast<std::uint32_t>(bound);
        bits = 0;
        return over;
    }

private:
    std::uint32_t bits = 0;
};

} // namespace tolvane::dsp
