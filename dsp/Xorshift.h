#pragma once

#include <cstdint>

namespace tolvane::dsp
{

/** One step of the 32-bit xorshift generator (shifts 13, 17, 5): the engines' and faces' cheap, repeatable noise.
    A state of 0 stays 0, so seeds are never 0. */
inline std::uint32_t xorshift32(std::uint32_t x) noexcept
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

/** A xorshift32 generator whose draws are uniform in 0..1 (the low 24 bits over 2^24 - 1). */
struct Xorshift32
{
    std::uint32_t state;

    float next() noexcept
    {
        state = xorshift32(state);
        return static_cast<float>(state & 0xffffffu) / 16777215.0f;
    }
};

} // namespace tolvane::dsp
