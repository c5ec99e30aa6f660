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

    /** The sample `delay` pushes back from the next write position, read with a four-point Catmull-Rom
        cubic through the samples before, at, after and two after the position (each wrapped into the line);
        0 when the line has fewer than 4 samples. The delay is limited to 0..size() - 1 (a NaN counts as 0), so no
        read ever leaves the line. */
    float readCubic(float delay) const noexcept
    {
        const int n = size();
        if (n < 4)
            return 0.0f;
        // Whole samples and the part between, kept apart so that no precision is lost to the write position.
        const float d = delay > 0.0f ? std::min(delay, static_cast<float>(n - 1)) : 0.0f; // a NaN reads 0 back
        const int whole = static_cast<int>(d);
        const float part = d - static_cast<float>(whole);
        int i = position - whole;
        float f = 0.0f;
        if (part > 0.0f)
        {
            --i;
            f = 1.0f - part;
        }
        if (i < 0)
            i += n;
        float ym, y0, y1, y2;
        if (i >= 1 && i + 2 < n)
        {
            const float* p = line.data() + (i - 1);
            ym = p[0];
            y0 = p[1];
            y1 = p[2];
            y2 = p[3];
        }
        else
        {
            const auto tap = [this, n](int k) noexcept
            {
                k = k < 0 ? k + n : (k >= n ? k - n : k);
                return line[static_cast<std::size_t>(k)];
            };
            ym = tap(i - 1);
            y0 = tap(i);
            y1 = tap(i + 1);
            y2 = tap(i + 2);
        }
        const float c1 = 0.5f * (y1 - ym);
        const float c2 = ym - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
        const float c3 = 0.5f * (y2 - ym) + 1.5f * (y0 - y1);
        return ((c3 * f + c2) * f + c1) * f + y0;
    }

private:
    std::vector<float> line;
    int position = 0;
};

} // namespace tolvane::dsp
