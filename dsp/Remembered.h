#pragma once

#include <bit>
#include <cstdint>
#include <limits>

namespace tolvane::dsp
{

/** The last value of a pure function of one float and the argument it was worked out for: while a control rests,
    a per-sample call to the library (a power, a cosine) costs a comparison. The argument is compared by its bits,
    so -0 and +0 are told apart and a NaN is worked out every time, and the value handed back is the very one the
    call gives. Belongs to the thread that runs its owner. */
struct Remembered
{
    std::uint32_t argument = std::bit_cast<std::uint32_t>(std::numeric_limits<float>::quiet_NaN());
    float value = 0.0f;

    /** f(x), from the last call when x is the last argument. */
    template <typename Function>
    float operator()(float x, Function f) noexcept
    {
        const auto bits = std::bit_cast<std::uint32_t>(x);
        if (bits != argument || x != x)
        {
            argument = bits;
            value = f(x);
        }
        return value;
    }
};

} // namespace tolvane::dsp
