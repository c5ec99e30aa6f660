#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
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
    std::vector<float> storage;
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
    std::vector<float> storage;
    int numRows = 0;
    long history = 0;
    long stride = 0;
};

} // namespace neural::nam
