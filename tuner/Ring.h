#pragma once

#include "dsp/PowerOfTwoLine.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tolvane::tuner::detail
{

/** A power-of-two ring of samples that the tracker writes and the analysers read.

    Samples "before the beginning" (the ring has been written fewer times than a reader asks for) read as 0, so an
    analyser can look at a full window from the first hop on. prepare() allocates; everything else is real-time
    safe and belongs to the audio thread. */
struct Ring
{
    tolvane::dsp::PowerOfTwoRing storage;
    /** Samples ever written. */
    std::int64_t written = 0;

    /** Sizes the ring to `size` samples (a power of two) and clears it. Allocates. */
    void prepare (int size)
    {
        storage.resize (size);
        written = 0;
    }

    /** Zeroes the contents and forgets how much was written. */
    void clear() noexcept
    {
        storage.clear();
        written = 0;
    }

    int size() const noexcept { return storage.size(); }

    void push (float x) noexcept
    {
        storage[written] = x;
        ++written;
    }

    /** Copies the newest `n` samples (n <= size(), oldest first) to `dest`; samples never written read as 0. */
    void copyLast (float* dest, int n) const noexcept
    {
        const std::int64_t start = written - n;
        int out = 0;
        if (start < 0)
        {
            const int zeros = (int) std::min<std::int64_t> (n, -start);
            std::fill (dest, dest + zeros, 0.0f);
            out = zeros;
        }
        while (out < n)
        {
            const int index = (int) storage.wrap (start + out);
            const int run = std::min (n - out, size() - index);
            std::memcpy (dest + out, storage.data() + index, sizeof (float) * (std::size_t) run);
            out += run;
        }
    }

    /** Sum of the squares of the newest `n` samples (n <= size()), in double; samples never written add nothing. */
    double sumOfSquaresLast (int n) const noexcept
    {
        const std::int64_t first = std::max<std::int64_t> (0, written - n);
        double sum = 0.0;
        for (std::int64_t i = first; i < written; ++i)
        {
            const double x = storage[i];
            sum += x * x;
        }
        return sum;
    }
};

} // namespace tolvane::tuner::detail
