#pragma once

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

} // namespace tolvane::pedal
