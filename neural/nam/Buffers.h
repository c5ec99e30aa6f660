#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace neural::nam
{

/** Rounds a frame count up to whole 16-float vectors: every block buffer holds that many columns, so kernels never
    need a scalar tail (the columns past the block hold scratch values nobody reads). */
constexpr int paddedFrames (int frames) noexcept
{
    return (frames + 15) & ~15;
}

/** A view of `rows` signals of one block: row r starts at data + r * stride. */
struct Rows
{
    float* data = nullptr;
    long stride = 0;

    float* row (int r) const noexcept { return data + (long)r * stride; }
    Rows offset (int rowOffset, long column = 0) const noexcept
    {
        return {data + (long)rowOffset * stride + column, stride};
    }
};

/** Allocates on 64-byte boundaries: a 16-float vector load from such storage never straddles two cache lines,
    which costs it twice over (the kernels make dozens per sample). */
template <class T>
struct CacheLineAllocator
{
    using value_type = T;
    static constexpr std::align_val_t alignment{64};

    CacheLineAllocator() noexcept = default;
    template <class U>
    CacheLineAllocator (const CacheLineAllocator<U>&) noexcept
    {
    }

    T* allocate (std::size_t n) { return static_cast<T*> (::operator new (n * sizeof (T), alignment)); }
    void deallocate (T* p, std::size_t) noexcept { ::operator delete (p, alignment); }

    template <class U>
    bool operator== (const CacheLineAllocator<U>&) const noexcept
    {
        return true;
    }
};

/** A std::vector whose data starts on a cache line. */
template <class T>
using AlignedVector = std::vector<T, CacheLineAllocator<T>>;

/** Floats starting on a cache line. */
using AlignedFloats = AlignedVector<float>;

/** Signals of one block: rows x columns floats, each row contiguous. */
class BlockBuffer
{
public:
    void resize (int rows, int columns)
    {
        numRows = rows;
        stride = std::max (16, paddedFrames (columns) + 16);
        storage.assign ((std::size_t)rows * (std::size_t)stride, 0.0f);
    }

    Rows rows() noexcept { return {storage.data(), stride}; }
    int numRowsAllocated() const noexcept { return numRows; }

private:
    AlignedFloats storage;
    int numRows = 0;
    long stride = 0;
};

/** A delay line for `rows` signals: the current block sits at column history + position, the `history` columns
    before it are the past the convolutions read. Every line of a network moves by the same position, so one
    rewind moves them all; the span between rewinds is a few blocks, which keeps the lines short and warm. */
class History
{
public:
    void resize (int rows, int historyFrames, int span)
    {
        numRows = rows;
        history = historyFrames;
        stride = (long)history + span + 32;
        storage.assign ((std::size_t)rows * (std::size_t)stride, 0.0f);
    }

    void clear() noexcept { std::fill (storage.begin(), storage.end(), 0.0f); }

    /** The current block's columns at `position`. */
    Rows at (long position) noexcept { return {storage.data() + history + position, stride}; }

    /** Moves the last `history` columns before `position` to the front (position becomes 0). */
    void rewind (long position) noexcept
    {
        if (position == 0 || history == 0)
            return;
        for (int r = 0; r < numRows; ++r)
        {
            float* row = storage.data() + (long)r * stride;
            std::memmove (row, row + position, (std::size_t)history * sizeof (float));
        }
    }

    bool empty() const noexcept { return numRows == 0; }

private:
    AlignedFloats storage;
    int numRows = 0;
    long history = 0;
    long stride = 0;
};

/** A circular delay line for `rows` signals holding `history` past frames and a block of up to `maxBlock`, with a
    guard after the ring that repeats its first frames, so the block and each delayed view of it are contiguous
    wherever they fall. The line is only as long as it must be (it stays in the core's cache) and nothing is ever
    moved but the few frames that cross the ring's end. Frames are counted from the start (`frame`); the block
    of frame f sits at slot (f). */
class Ring
{
public:
    void resize (int rows, int historyFrames, int maxBlock)
    {
        numRows = rows;
        guard = paddedFrames (std::max (1, maxBlock));
        // A short ring would wrap (and copy a block into its guard) nearly every block.
        period = std::max<long> (paddedFrames (historyFrames) + guard, 4 * guard);
        stride = period + guard;
        if ((stride / 16) % 2 == 0) // an odd number of cache lines between rows keeps them in different sets
            stride += 16;
        storage.assign ((std::size_t)rows * (std::size_t)stride, 0.0f);
        lastFrame = lastSlot = 0;
    }

    /** The slot of `frame`: counted on from the last one asked for (frames mostly move on by a block), so the
        division is only taken when the count jumps. */
    long slot (long frame) noexcept
    {
        const long ahead = frame - lastFrame;
        long s = ahead >= 0 && ahead < period ? lastSlot + ahead : frame % period;
        if (s >= period)
            s -= period;
        lastFrame = frame;
        lastSlot = s;
        return s;
    }

    /** The block at `slot`. */
    Rows at (long slot) noexcept { return {storage.data() + slot, stride}; }

    /** The block at `slot` seen `delay` (at most the history) frames earlier. */
    Rows delayed (long slot, long delay) noexcept
    {
        const long s = slot - delay;
        return at (s < 0 ? s + period : s);
    }

    /** Call after writing n (at most maxBlock) frames at `slot`: repeats them between the ring's front and the
        guard. */
    void mirror (long slot, int n) noexcept
    {
        const long end = slot + n;
        const long wrapped = end - period;
        const long front = std::min (end, guard) - slot;
        if (wrapped <= 0 && front <= 0)
            return;
        for (int r = 0; r < numRows; ++r)
        {
            float* row = storage.data() + (long)r * stride;
            if (wrapped > 0)
                std::memcpy (row, row + period, (std::size_t)wrapped * sizeof (float));
            if (front > 0)
                std::memcpy (row + slot + period, row + slot, (std::size_t)front * sizeof (float));
        }
    }

private:
    AlignedFloats storage;
    int numRows = 0;
    long guard = 0, period = 1, stride = 0;
    long lastFrame = 0, lastSlot = 0;
};

} // namespace neural::nam
