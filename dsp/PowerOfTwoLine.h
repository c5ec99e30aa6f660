#pragma once

#include "dsp/Hermite.h"

#include <algorithm>
#include <array>
#include <bit>
#include <concepts>
#include <cstddef>
#include <vector>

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

namespace detail
{
/** What both power-of-two lines share: the sample at a wrapped count and the reads between samples, made from
    the line's own `wrap` and `data`. */
template <typename Line>
struct PowerOfTwoReads
{
    /** The sample at count `i`. */
    template <std::integral Count>
    float& operator[](Count i) noexcept
    {
        Line& line = static_cast<Line&>(*this);
        return line.data()[line.wrap(i)];
    }

    template <std::integral Count>
    float operator[](Count i) const noexcept
    {
        const Line& line = static_cast<const Line&>(*this);
        return line.data()[line.wrap(i)];
    }

    /** The sample at count `i` plus `fraction`, made as `How` says. */
    template <Interpolation How, std::integral Count>
    float read(Count i, float fraction) const noexcept
    {
        const PowerOfTwoReads& line = *this;
        if constexpr (How == Interpolation::none)
            return line[i];
        else if constexpr (How == Interpolation::linear)
        {
            const float a = line[i];
            return a + (line[i + 1] - a) * fraction;
        }
        else
            return hermite4(line[i - 1], line[i], line[i + 1], line[i + 2], fraction);
    }

    bool operator==(const PowerOfTwoReads&) const = default;
};
} // namespace detail

/** The power-of-two form of a delay line: `Size` samples (a power of two) held inside the owner, addressed by any
    whole count, which is wrapped by masking. The owner keeps its own write count (of whatever integer type its loop
    runs on) and reads any whole sample back, or between two samples with an `Interpolation`: at count `i` plus
    `fraction` (0..1), where the linear read is a + (b - a) x fraction of the samples at i and i + 1 and the cubic
    read runs through the samples at i - 1 .. i + 2.

    Never allocates; safe on the audio thread. A wrapped count never leaves the line, whatever its sign or size. */
template <int Size>
class PowerOfTwoLine : public detail::PowerOfTwoReads<PowerOfTwoLine<Size>>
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

    /** Zeroes every sample. */
    void clear() noexcept { line.fill(0.0f); }

    /** The storage itself. */
    float* data() noexcept { return line.data(); }
    const float* data() const noexcept { return line.data(); }

    /** The samples in storage order (tests and measuring tools look inside). */
    const std::array<float, Size>& samples() const noexcept { return line; }

    /** Two lines are equal when they hold the same samples. */
    bool operator==(const PowerOfTwoLine&) const = default;

private:
    std::array<float, Size> line{};
};

/** `PowerOfTwoLine` with its length chosen when it is prepared (from the rate, say): the same wrapped counts and
    reads over storage of the smallest power of two that holds what is asked. `resize` allocates (the preparing
    thread only); everything else allocates nothing. A line never sized holds no samples: it must be sized before
    it is read or written. */
class PowerOfTwoRing : public detail::PowerOfTwoReads<PowerOfTwoRing>
{
public:
    /** Sizes the line to the smallest power of two of at least `samples` (at least 1), zeroed. */
    void resize(int samples)
    {
        const auto n = std::bit_ceil(static_cast<unsigned>(std::max(1, samples)));
        line.assign(n, 0.0f);
        mask = static_cast<int>(n) - 1;
    }

    /** Zeroes every sample. */
    void clear() noexcept { std::fill(line.begin(), line.end(), 0.0f); }

    /** Number of samples the line holds (0 before `resize`). */
    int size() const noexcept { return static_cast<int>(line.size()); }

    /** Where count `i` falls in the line. */
    template <std::integral Count>
    std::size_t wrap(Count i) const noexcept
    {
        return static_cast<std::size_t>(i & static_cast<Count>(mask));
    }

    /** The storage itself, for copying runs of samples out in one go. */
    float* data() noexcept { return line.data(); }
    const float* data() const noexcept { return line.data(); }

    /** The samples in storage order (tests and measuring tools look inside). */
    const std::vector<float>& samples() const noexcept { return line; }

    bool operator==(const PowerOfTwoRing&) const = default;

private:
    std::vector<float> line;
    int mask = 0;
};

} // namespace tolvane::dsp
