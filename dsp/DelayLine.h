#pragma once

#include <algorithm>
#include <vector>

namespace tolvane::dsp
{

/** A circular line of samples: `push` writes the newest sample, `oldest` reads the one written `size()` pushes
    ago (a comb's or an all-pass's fixed delay) and `read` a linearly interpolated sample any delay back.

    `resize` allocates (the preparing thread only); everything else allocates nothing and is safe on the audio
    thread. A line that was never sized reads 0 and ignores pushes. */
class DelayLine
{
public:
    /** Sizes the line to `samples` zeroed samples (none when not above 0) and starts writing at the front. */
    void resize(int samples)
    {
        line.assign(static_cast<std::size_t>(std::max(0, samples)), 0.0f);
        position = 0;
    }

    /** Zeroes every sample and starts writing at the front again. */
    void reset() noexcept
    {
        std::fill(line.begin(), line.end(), 0.0f);
        position = 0;
    }

    /** Number of samples the line holds. */
    int size() const noexcept { return static_cast<int>(line.size()); }

    /** Where the next sample goes. */
    int writeIndex() const noexcept { return position; }

    /** The samples in storage order (tests and measuring tools look inside). */
    const std::vector<float>& samples() const noexcept { return line; }

    /** The sample written `size()` pushes ago: the one the next `push` replaces. */
    float oldest() const noexcept { return line.empty() ? 0.0f : line[static_cast<std::size_t>(position)]; }

    /** Writes `x` as the newest sample. */
    void push(float x) noexcept
    {
        if (line.empty())
            return;
        line[static_cast<std::size_t>(position)] = x;
        position = position + 1 < size() ? position + 1 : 0;
    }

    /** The sample `delay` pushes back from the next write position, linearly interpolated (0 when the line has
        fewer than 2 samples). A delay of 1 is the newest sample; the delay is limited to 0..size() - 2, so no
        read ever leaves the line. */
    float read(double delay) const noexcept
    {
        const int n = size();
        if (n < 2)
            return 0.0f;
        const double d = std::clamp(delay, 0.0, static_cast<double>(n - 2));
        double at = static_cast<double>(position) - d;
        if (at < 0.0)
            at += static_cast<double>(n);
        int i = static_cast<int>(at);
        const float fraction = std::clamp(static_cast<float>(at - static_cast<double>(i)), 0.0f, 1.0f);
        if (i >= n)
            i -= n;
        if (i < 0)
            i = 0;
        const int after = i + 1 < n ? i + 1 : 0;
        const auto a = line[static_cast<std::size_t>(i)];
        return a + (line[static_cast<std::size_t>(after)] - a) * fraction;
    }

    /** The sample `delay` pushes back, as `read` counts, with four-point Catmull-Rom interpolation through the
        samples on either side (neighbours wrap around the line, so the newest and the oldest sample meet). The
        delay is limited to 0..size() - 1; 0 when the line has fewer than 4 samples. */
    float readCubic(double delay) const noexcept
    {
        const int n = size();
        if (n < 4)
            return 0.0f;
        double at = static_cast<double>(position) - std::clamp(delay, 0.0, static_cast<double>(n - 1));
        if (at < 0.0)
            at += static_cast<double>(n);
        int i = static_cast<int>(at);
        const float f = std::clamp(static_cast<float>(at - static_cast<double>(i)), 0.0f, 1.0f);
        if (i >= n)
            i -= n;
        const float* d = line.data();
        float before, p0, p1, p2;
        if (i >= 1 && i + 2 < n)
        {
            before = d[i - 1];
            p0 = d[i];
            p1 = d[i + 1];
            p2 = d[i + 2];
        }
        else
        {
            const auto wrapped = [d, n](int k) { return d[k < 0 ? k + n : (k >= n ? k - n : k)]; };
            before = wrapped(i - 1);
            p0 = wrapped(i);
            p1 = wrapped(i + 1);
            p2 = wrapped(i + 2);
        }
        const float c1 = 0.5f * (p1 - before);
        const float c2 = before - 2.5f * p0 + 2.0f * p1 - 0.5f * p2;
        const float c3 = 0.5f * (p2 - before) + 1.5f * (p0 - p1);
        return p0 + f * (c1 + f * (c2 + f * c3));
    }

private:
    std::vector<float> line;
    int position = 0;
};

} // namespace tolvane::dsp
