#pragma once

#include "dsp/Random.h"

#include <cstdint>

namespace tolvane::clemmor
{

/** noise(i, k): the stateless hash draw in [0, 1) that all of Clemmor's randomness uses, the engine's events and
    dither as well as the face's gag grid and second-guess step. Pure; any thread. */
constexpr float noise(std::uint32_t i, std::uint32_t k) noexcept
{
    return dsp::uniformHash(i * dsp::kHashStep + k);
}

} // namespace tolvane::clemmor
