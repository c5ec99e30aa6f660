#pragma once

#include "dsp/Xorshift.h"

#include <cstdint>

namespace tolvane::dsp
{

// The random family of the engines and faces: the xorshift step (dsp/Xorshift.h), the linear congruential step
// and the stateless uniform hash. Every one is pure integer arithmetic, so a sequence depends on its seed alone
// and is the same on every machine.

/** One step of the 32-bit linear congruential generator x' = 1664525 x + 1013904223 (modulo 2^32). Any seed works;
    the low bits are poor, so draws take the high ones. */
constexpr std::uint32_t lcg32(std::uint32_t x) noexcept
{
    return x * 1664525u + 1013904223u;
}

/** The top 24 bits of a generator's state as a float in [0, 1). */
constexpr float top24(std::uint32_t x) noexcept
{
    return static_cast<float>(x >> 8) * (1.0f / 16777216.0f);
}

/** The stateless random draw of the sample-playing engines: a 32-bit key mapped to [0, 1) by
    y = (k ^ (k >> 8)) + 0x68E31DA4, z = (y ^ (y << 8)) x 0x1B56C4E9, result ((z >> 8) ^ (z >> 16)) / 2^24, all
    modulo 2^32. Keys are event counters times `kHashStep` plus a salt per kind of draw, so every random sequence
    follows from the counters alone and the engines keep no generator state. Pure; any thread. */
constexpr float uniformHash(std::uint32_t key) noexcept
{
    const std::uint32_t y = (key ^ (key >> 8)) + 0x68E31DA4u;
    const std::uint32_t z = (y ^ (y << 8)) * 0x1B56C4E9u;
    return static_cast<float>((z >> 8) ^ (z >> 16)) * (1.0f / 16777216.0f);
}

/** The step between the keys of successive events of one kind. */
constexpr std::uint32_t kHashStep = 0xB5297A4Du;

} // namespace tolvane::dsp
