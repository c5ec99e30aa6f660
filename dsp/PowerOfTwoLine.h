#pragma once

#include "dsp/Hermite.h"

#include <array>
#include <concepts>
#include <cstddef>

namespace tolvane::dsp
{

/** How a read between two samples is made: the sample at or before the position, a straight line to the next
    one, or the four-point cubic through the samples on either side. */
enum class Interpolation
{
    none,
    linear,
    cubic
};

/** The power-of-two form of a delay line: `Size` samples (a power of two) held inside the owner, addressed by any
    whole count, which is wrapped by masking. The owner keeps its own write count (of whatever integer type its loop
    runs on) and reads any whole sample back, or between two samples with an `Interpolation`: at count `i` plus
    `fraction` (0..1), where the linear read is a + (b - a) x fraction of the samples at i and i + 1 and the cubic
    read runs through the samples at i - 1 .. i + 2.

    Never allocates; safe on the audio thread. A wrapped count never leaves the line, whatever its sign or size. */
template <int Size>
class PowerOfTwoLine
{
public:
    static_assert(Size > 0 && (Size & (Size - 1)) == 0, "the line's length is a power of two");

    /** Number of samples the line holds. */
    static constexpr int kSize = Size;

    /** The mask that wraps a count into the line. */
    static constexpr int kMask = Size - 1;

    /** Where count `i` falls in the line. */
    template <std::integral Count>
    static constexpr std::size_t wrap(Count i) noexcept
    {
        return static_cast<std::size_t>(i & static_cast<Count>(kMask));
    }

    /** The sample at count `i`. */
    template <std::integral Count>
    float& operator[](Count i) noexcept
    {
        return line[wrap(i)];
    }

    template <std::integral Count>
    float operator[](Count i) const noexcept
    {
        return line[wrap(i)];
    }

    /** The sample at count `i` plus `fraction`, made as `How` says. */
    template <Interpolation How, std::integral Count>
    float read(Count i, float fraction) const noexcept
    {
        if constexpr (How == Interpolation::none)
            return (*this)[i];
        else if constexpr (How == Interpolation::linear)
        {
            const float a = (*this)[i];
            return a + ((*this)[i + 1] - a) * fraction;
        }
        else
            return hermite4((*this)[i - 1], (*this)[i], (*this)[i + 1], (*this)[i + 2], fraction);
    }

    /** Zeroes every sample. */
    void clear() noexcept { line.fill(0.0f); }

    /** The samples in storage order (tests and measuring tools look inside). */
    const std::array<float, Size>& samples() const noexcept { return line; }

    /** Two lines are equal when they hold the same samples. */
    bool operator==(const PowerOfTwoLine&) const = default;

private:
    std::array<float, Size> line{};
};

} // namespace tolvane::dsp
