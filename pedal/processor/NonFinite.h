#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

namespace tolvane::pedal
{

/** True for infinities and not-a-numbers: the bits without the sign exceed those of the largest finite float.
    Works on the bits, so it holds under -ffast-math and costs no floating-point compare. */
inline bool isNonFinite(float sample) noexcept
{
    constexpr std::uint32_t kLargestFinite = 0x7f7fffffu;
    return (std::bit_cast<std::uint32_t>(sample) & 0x7fffffffu) > kLargestFinite;
}

/** Writes 0 over every non-finite sample. Audio thread; allocates nothing. */
inline void zeroNonFinite(float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = isNonFinite(samples[i]) ? 0.0f : samples[i];
}

/** The largest magnitude the shell passes into an engine: +30 dB over full scale. A converter never delivers
    more than full scale and no sane gain before the pedal adds 30 dB, so real playing never meets the bound;
    what does (a broken driver, a feedback loop) is held where every engine's arithmetic stays in range. */
inline constexpr float kInputBound = 32.0f;

/** Writes 0 over every non-finite sample and clamps the rest to +-kInputBound. Audio thread; allocates nothing. */
inline void boundInput(float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = isNonFinite(samples[i]) ? 0.0f : std::clamp(samples[i], -kInputBound, kInputBound);
}

} // namespace tolvane::pedal
