#pragma once

#include "dsp/Unfused.h"

#include <bit>
#include <cstdint>
#include <type_traits>

namespace tolvane::dsp
{

/** e^x: 2^(x log2 e) as a whole power of two written into the exponent bits times 2^f for the remainder f
    in -0.5..0.5, from its Taylor series to the sixth power. Within 4e-7 x (1 + |x|) of the value: the series is
    good to about 1e-7, and x log2 e, rounded to single precision, carries an error that grows with x. The
    argument is held within -86..87, where the result stays a normal float; a NaN reads as -86. Free of branches
    and library calls, so a loop of them vectorises. For engines that take exponentials every sample. */
template <typename T>
inline T fastExp(T x) noexcept
{
    // A NaN fails the first test and reads as -86 (the comparisons stay inline, unlike fmin and fmax). T is a
    // float or a vector of floats (each lane alone); `T{} + c` is c in every lane.
    const T limited = x > -86.0f ? (x < 87.0f ? x : T{} + 87.0f) : T{} - 86.0f;
    const T t = limited * 1.44269504f;
    // Adding and taking away 1.5 * 2^23 rounds |t| < 2^22 to the nearest whole number, ties to even.
    constexpr float kRounder = 12582912.0f;
    const T whole = (t + kRounder) - kRounder;
    const T y = (t - whole) * 0.693147181f;
    const T p =
        1.0f + y * (1.0f + y * (0.5f + y * (1.0f / 6.0f + y * (1.0f / 24.0f + y * (1.0f / 120.0f + y / 720.0f)))));
    if constexpr (std::is_same_v<T, float>)
        return p * std::bit_cast<float>((static_cast<std::int32_t>(whole) + 127) << 23);
    else
    {
        typedef std::int32_t Ints __attribute__((vector_size(sizeof(T))));
        return p * std::bit_cast<T>((__builtin_convertvector(whole, Ints) + 127) << 23);
    }
}

/** e^x within about an ulp of the library's, for a float or a vector of floats (each lane alone), free of
    branches and library calls: x = n ln 2 + r with |r| <= ln 2 / 2 (ln 2 in two parts, so r is exact), e^r from
    its Taylor series to r^7 (the next term is below 1e-8 of it), and 2^n put into the exponent. x is taken as at
    most 88 (e^88 stands for every overflow, for callers that read 1 / e^x, which rounds to 0 either way) and at
    least -87 (e^-87 is 1.6e-38, next to the smallest normal float); a NaN stays a NaN. Dearer than `fastExp`
    by two steps of the series and the split of ln 2: for a value heard as it is rather than one that shapes a
    curve. */
template <typename T>
inline T accurateExp(T x) noexcept
{
    x = x > 88.0f ? T{} + 88.0f : x;
    x = x < -87.0f ? T{} - 87.0f : x;
    // The product is rounded on its own before the rounding to a whole number below (a fused multiply-add with
    // the rounder would round it once, and so now and then pick the other neighbour of a half).
    const T scaled = unfused(x * 1.44269504f);
    // Adding and taking away 1.5 * 2^23 rounds |scaled| < 2^22 to the nearest whole number, ties to even.
    constexpr float kRounder = 12582912.0f;
    T n = (scaled + kRounder) - kRounder;
    T r = x - n * 0.693145752f;
    // A NaN has no whole number to go into the exponent (converting it is undefined); the series carries the NaN.
    n = n == n ? n : T{};
    r = r - n * 1.42860677e-6f;
    const T p = 1.0f + r * (1.0f + r * (0.5f + r * (1.0f / 6.0f + r * (1.0f / 24.0f + r * (1.0f / 120.0f
                + r * (1.0f / 720.0f + r * (1.0f / 5040.0f)))))));
    if constexpr (std::is_same_v<T, float>)
        return p * std::bit_cast<float>((static_cast<std::int32_t>(n) + 127) << 23);
    else
    {
        typedef std::int32_t Ints __attribute__((vector_size(sizeof(T))));
        return p * std::bit_cast<T>((__builtin_convertvector(n, Ints) + 127) << 23);
    }
}

} // namespace tolvane::dsp
