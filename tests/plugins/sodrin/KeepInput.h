#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace sodrin::test
{

/** The length of the kept renders, in samples at 48 kHz. */
inline constexpr int kKeepLength = 2048;

/** The fixed input of the kept renders (tests/fixtures/sodrin): decaying plucks of a 110 Hz tone with a little
    noise from a fixed generator. */
inline std::vector<float> keepInput()
{
    std::vector<float> out(kKeepLength);
    std::uint32_t seed = 12345u;
    for (int i = 0; i < kKeepLength; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        const float noise = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
        const float tone = std::sin(2.0f * 3.14159265f * 110.0f * static_cast<float>(i) / 48000.0f);
        out[static_cast<std::size_t>(i)] =
            (0.6f * tone + 0.1f * noise) * std::exp(-static_cast<float>(i % 1024) / 600.0f);
    }
    return out;
}

} // namespace sodrin::test
