#pragma once

#include <cstdint>

namespace tolvane::pedal
{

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

} // namespace tolvane::pedal
