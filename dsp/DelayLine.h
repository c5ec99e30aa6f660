#pragma once

#include "dsp/Hermite.h"
#include "dsp/Lanes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__AVX2__)
#include <immintrin.h>
#endif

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
        length = static_cast<int>(line.size());
        position = 0;
    }

    /** Zeroes every sample and starts writing at the front again. */
    void reset() noexcept
    {
        std::fill(line.begin(), line.end(), 0.0f);
        position = 0;
    }

    /** Number of samples the line holds. */
    int size() const noexcept { return length; }

    /** Where the next sample goes. */
    int writeIndex() const noexcept { return position; }

    /** The samples in storage order (tests and measuring tools look inside). */
    const std::vector<float>& samples() const noexcept { return line; }

    /** The storage itself, for an engine that keeps its own write and read positions over the line. */
    float* data() noexcept { return line.data(); }

    /** The sample written `size()` pushes ago: the one the next `push` replaces. */
    float oldest() const noexcept { return length == 0 ? 0.0f : line[static_cast<std::size_t>(position)]; }

    /** The line's storage with its write position as a value of its own, for a loop that keeps the position in a
        register: a float stored into the line could be any float, so a position kept in the line would be reloaded
        and stored around every write. `oldest`, `push` and `read` are the line's own, sample for sample (`oldest`
        and `push` on a line of at least one sample); `keep` hands the position back to the line. */
    struct Cursor
    {
        float* data;
        int size;
        int position;

        float oldest() const noexcept { return data[position]; }

        void push(float x) noexcept
        {
            data[position] = x;
            position = position + 1 < size ? position + 1 : 0;
        }

        float read(double delay) const noexcept { return readLinear(data, size, position, delay); }
    };

    /** A cursor at the line's write position. */
    Cursor cursor() noexcept { return Cursor{line.data(), size(), position}; }

    /** Takes the write position a cursor from `cursor()` has moved on to. */
    void keep(const Cursor& moved) noexcept { position = moved.position; }

    /** Writes `x` as the newest sample. */
    void push(float x) noexcept
    {
        if (length == 0)
            return;
        line[static_cast<std::size_t>(position)] = x;
        position = position + 1 < size() ? position + 1 : 0;
    }

    /** The sample `delay` pushes back from the next write position, linearly interpolated (0 when the line has
        fewer than 2 samples). A delay of 1 is the newest sample; the delay is limited to 0..size() - 2, so no
        read ever leaves the line. */
    float read(double delay) const noexcept { return readLinear(line.data(), size(), position, delay); }

    /** `read` over storage of `n` samples whose next write goes to `position`. */
    static float readLinear(const float* data, int n, int position, double delay) noexcept
    {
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
        const auto a = data[i];
        return a + (data[after] - a) * fraction;
    }

    /** `readLinear` at a whole number of samples back, worked out in whole samples rather than in double
        precision, with exactly the value `readLinear` gives for that delay: the fraction is 0, and the step towards
        the next sample is still taken, so a neighbour that is not finite spoils the read as it does there. */
    static float readWhole(const float* data, int n, int position, int delay) noexcept
    {
        if (n < 2)
            return 0.0f;
        int i = position - std::clamp(delay, 0, n - 2);
        i += i < 0 ? n : 0;
        const int after = i + 1 < n ? i + 1 : 0;
        const float a = data[i];
        return a + (data[after] - a) * 0.0f;
    }

    /** `read` at a whole number of samples back (`readWhole` over the line's storage). */
    float readWhole(int delay) const noexcept { return readWhole(line.data(), size(), position, delay); }

#if defined(__AVX2__)
    /** The four samples around each of eight reads of `data`, as four rows of eight: lane k of `before`, `p0`,
        `p1` and `p2` holds data[at[k] - 1] .. data[at[k] + 2]. Every read's four must lie in the storage (each
        at[k] from 1 to its length - 3): then each read's four are one load, and one transpose turns the eight
        loads into the rows. */
    static void gatherRows(const float* data, Ints8 at, Floats8& before, Floats8& p0, Floats8& p1, Floats8& p2) noexcept
    {
        const auto four = [data, at](int k) noexcept { return _mm_loadu_ps(data + at[k] - 1); };
        const __m256 t0 = _mm256_set_m128(four(4), four(0));
        const __m256 t1 = _mm256_set_m128(four(5), four(1));
        const __m256 t2 = _mm256_set_m128(four(6), four(2));
        const __m256 t3 = _mm256_set_m128(four(7), four(3));
        const __m256 u0 = _mm256_unpacklo_ps(t0, t1);
        const __m256 u1 = _mm256_unpackhi_ps(t0, t1);
        const __m256 u2 = _mm256_unpacklo_ps(t2, t3);
        const __m256 u3 = _mm256_unpackhi_ps(t2, t3);
        before = _mm256_shuffle_ps(u0, u2, 0x44);
        p0 = _mm256_shuffle_ps(u0, u2, 0xee);
        p1 = _mm256_shuffle_ps(u1, u3, 0x44);
        p2 = _mm256_shuffle_ps(u1, u3, 0xee);
    }
#endif

    /** The sample `delay` pushes back, as `read` counts, with four-point Catmull-Rom interpolation through the
        samples on either side (neighbours wrap around the line, so the newest and the oldest sample meet). The
        delay is limited to 0..size() - 1 (a NaN counts as 0); 0 when the line has fewer than 4 samples. */
    float readCubic(double delay) const noexcept
    {
        if (size() < 4)
            return 0.0f;
        int i = 0;
        float f = 0.0f, before = 0.0f, p0 = 0.0f, p1 = 0.0f, p2 = 0.0f;
        locate(delay, i, f);
        neighbours(i, before, p0, p1, p2);
        return cubic(before, p0, p1, p2, f);
    }

    /** `readCubic` for `count` delays at once (at most 8), into `out`: the positions, the four neighbours and the
        curves each as one pass, which the compiler vectorises. */
    void readCubic(const double* delays, float* out, int count) const noexcept
    {
        constexpr int kMost = 8;
        count = std::clamp(count, 0, kMost);
        if (size() < 4)
        {
            std::fill(out, out + count, 0.0f);
            return;
        }
        // Every lane of these is written before it is read.
        int index[kMost];
        float f[kMost], before[kMost], p0[kMost], p1[kMost], p2[kMost];
        // `locate` without its branches, so that the positions of every read are worked out side by side.
        const int n = size();
        const double last = static_cast<double>(n - 1);
        const double length = static_cast<double>(n);
        // All eight lanes, the unused ones at no delay: a loop of a fixed count the compiler keeps whole as vectors.
        double lanes[kMost] = {};
#if defined(__AVX2__)
        // The used lanes taken and the rest left at 0 by masked loads (a copy of a varying count is a slow move).
        const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const __m256i used = _mm256_cmpgt_epi32(_mm256_set1_epi32(count), lane);
        _mm256_storeu_pd(lanes, _mm256_maskload_pd(delays, _mm256_cvtepi32_epi64(_mm256_castsi256_si128(used))));
        _mm256_storeu_pd(lanes + 4,
                         _mm256_maskload_pd(delays + 4, _mm256_cvtepi32_epi64(_mm256_extracti128_si256(used, 1))));
#else
        std::copy(delays, delays + count, lanes);
#endif
#if defined(__AVX2__)
        // Four lanes at a time as vectors of their own: left to itself, the compiler runs this loop lane by lane,
        // with a branch for each comparison, wherever the row is taken in with a count it knows.
        const Doubles4 lastLanes = Doubles4{} + last, lengthLanes = Doubles4{} + length;
        const Doubles4 from = Doubles4{} + static_cast<double>(position);
        const Ints4 size4 = Ints4{} + n;
        for (int k = 0; k < kMost; k += 4)
        {
            Doubles4 delay;
            std::memcpy(&delay, lanes + k, sizeof delay);
            Floats4 within;
            Ints4 wrapped;
            locate4(delay, from, lastLanes, lengthLanes, size4, within, wrapped);
            std::memcpy(f + k, &within, sizeof within);
            std::memcpy(index + k, &wrapped, sizeof wrapped);
        }
#else
#pragma GCC unroll 1
        for (int k = 0; k < kMost; ++k)
        {
            const double delay = lanes[k];
            // std::min and std::clamp written as selects of values (theirs pick between references), every
            // comparison made in every lane.
            const double capped = last < delay ? last : delay;
            const double dk = delay > 0.0 ? capped : 0.0;
            double at = static_cast<double>(position) - dk;
            at += at < 0.0 ? length : 0.0;
            const int i = static_cast<int>(at);
            const float fraction = static_cast<float>(at - static_cast<double>(i));
            const float above = fraction < 0.0f ? 0.0f : fraction;
            f[k] = 1.0f < above ? 1.0f : above;
            index[k] = i >= n ? i - n : i;
        }
#endif
        const float* d = line.data();
#if defined(__AVX2__)
        // Mostly no read's four neighbours cross the line's ends: then they are gathered four floats a read. The
        // unused lanes read from the front of the line, which is always there.
        const __m256i at =
            _mm256_blendv_epi8(_mm256_set1_epi32(1), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(index)), used);
        const __m256i inside = _mm256_and_si256(_mm256_cmpgt_epi32(at, _mm256_setzero_si256()),
                                                _mm256_cmpgt_epi32(_mm256_set1_epi32(n - 2), at));
        if (_mm256_movemask_epi8(inside) == -1)
        {
            // The neighbour rows as vectors of eight, and the curves run on them as they are.
            Floats8 r0, r1, r2, r3;
            gatherRows(d, reinterpret_cast<Ints8>(at), r0, r1, r2, r3);
            const Floats8 all = hermite4(r0, r1, r2, r3, loadFloats8(f));
            _mm256_maskstore_ps(out, used, __m256(all));
            return;
        }
#endif
        // The neighbours' indices wrapped without a branch (an index from `locate` lies in 0..n - 1), so that the
        // four loads of every read can go side by side.
        for (int k = 0; k < count; ++k)
        {
            const int i = index[k];
            const int im1 = i == 0 ? n - 1 : i - 1;
            const int i1 = i + 1 < n ? i + 1 : i + 1 - n;
            const int i2 = i + 2 < n ? i + 2 : i + 2 - n;
            before[k] = d[im1];
            p0[k] = d[i];
            p1[k] = d[i1];
            p2[k] = d[i2];
        }
        for (int k = 0; k < count; ++k)
            out[k] = cubic(before[k], p0[k], p1[k], p2[k], f[k]);
    }

    /** `readCubic` of exactly four delays into `out`, the same value for each read: compiled into its caller, the
        positions as one vector of four and, where no read's neighbours cross the line's ends, the neighbours as four
        loads turned into rows and the curves as one vector of four; otherwise the row read above. For a loop that
        reads four heads a sample, where a call and the row read's masking of unused lanes cost more than the reads. */
    [[gnu::always_inline]] inline void readCubic4(const double* delays, float* out) const noexcept
    {
#if defined(__AVX2__)
        const int n = size();
        if (n >= 4)
        {
            Doubles4 delay;
            std::memcpy(&delay, delays, sizeof delay);
            Floats4 within;
            Ints4 wrapped;
            locate4(delay, Doubles4{} + static_cast<double>(position), Doubles4{} + static_cast<double>(n - 1),
                    Doubles4{} + static_cast<double>(n), Ints4{} + n, within, wrapped);
            const Ints4 inside = (wrapped > 0) & (wrapped < n - 2);
            if (_mm_movemask_epi8(__m128i(inside)) == 0xffff)
            {
                const float* d = line.data();
                __m128 r0 = _mm_loadu_ps(d + wrapped[0] - 1);
                __m128 r1 = _mm_loadu_ps(d + wrapped[1] - 1);
                __m128 r2 = _mm_loadu_ps(d + wrapped[2] - 1);
                __m128 r3 = _mm_loadu_ps(d + wrapped[3] - 1);
                _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
                const Floats4 curves = hermiteCurve(Floats4(r0), Floats4(r1), Floats4(r2), Floats4(r3), within);
                std::memcpy(out, &curves, sizeof curves);
                return;
            }
        }
#endif
        readCubic(delays, out, 4);
    }

    /** A delay for `readCubicAt`: the whole pushes back at or past it and how far it falls short of them. */
    struct CubicDelay
    {
        int whole = 0;
        float fraction = 0.0f;
    };

    /** Splits a delay within 1..size() - 1 for `readCubicAt`, once for a caller that reads the same delay push
        after push, or per read. Worked out in single precision: at a delay of at least 1 the part past the whole
        samples and what it falls short of the next one are exact floats, the values the double difference rounds
        to. A NaN reads as no delay, as `readCubic` takes it. */
    static CubicDelay splitCubic(float delay) noexcept
    {
        const float d = delay == delay ? delay : 0.0f;
        const int whole = static_cast<int>(d);
        const float over = d - static_cast<float>(whole);
        return over == 0.0f ? CubicDelay{whole, 0.0f} : CubicDelay{whole + 1, 1.0f - over};
    }

    /** `readCubic` of a delay `splitCubic` made, the same value, its position worked out in whole samples: the
        delay falls between samples at the same fraction whatever the write position, and its sample index moves
        with that position. */
    float readCubicAt(CubicDelay delay) const noexcept
    {
        if (size() < 4)
            return 0.0f;
        int i = position - delay.whole;
        i += i < 0 ? size() : 0;
        float before = 0.0f, p0 = 0.0f, p1 = 0.0f, p2 = 0.0f;
        neighbours(i, before, p0, p1, p2);
        return cubic(before, p0, p1, p2, delay.fraction);
    }

private:
#if defined(__AVX2__)
    /** `locate` of four delays side by side, without its branches: from the write position `from`, the line's
        last index and length, the fraction `within` past the sample index `wrapped` each read lands on. */
    [[gnu::always_inline]] static void locate4(Doubles4 delay, Doubles4 from, Doubles4 last, Doubles4 length,
                                               Ints4 size4, Floats4& within, Ints4& wrapped) noexcept
    {
        const Doubles4 none = Doubles4{};
        const Doubles4 capped = last < delay ? last : delay;
        const Doubles4 dk = delay > 0.0 ? capped : none;
        Doubles4 at = from - dk;
        at += at < 0.0 ? length : none;
        const Ints4 i = __builtin_convertvector(at, Ints4);
        const Floats4 fraction = __builtin_convertvector(at - __builtin_convertvector(i, Doubles4), Floats4);
        const Floats4 above = fraction < 0.0f ? Floats4{} : fraction;
        within = 1.0f < above ? Floats4{} + 1.0f : above;
        wrapped = i >= size4 ? i - size4 : i;
    }
#endif

    /** Where a cubic read `delay` pushes back lands: the sample index at or before it and the fraction past it
        (a line of at least 4 samples). */
    void locate(double delay, int& index, float& fraction) const noexcept
    {
        const int n = size();
        // A NaN delay reads as none, so no read ever leaves the line.
        const double d = delay > 0.0 ? std::min(delay, static_cast<double>(n - 1)) : 0.0;
        double at = static_cast<double>(position) - d;
        if (at < 0.0)
            at += static_cast<double>(n);
        const int i = static_cast<int>(at);
        fraction = std::clamp(static_cast<float>(at - static_cast<double>(i)), 0.0f, 1.0f);
        index = i >= n ? i - n : i;
    }

    /** The samples before, at and the two after index `i`, wrapping around the line. */
    void neighbours(int i, float& before, float& p0, float& p1, float& p2) const noexcept
    {
        const int n = size();
        const float* d = line.data();
        if (i >= 1 && i + 2 < n)
        {
            before = d[i - 1];
            p0 = d[i];
            p1 = d[i + 1];
            p2 = d[i + 2];
            return;
        }
        const auto wrapped = [d, n](int j) { return d[j < 0 ? j + n : (j >= n ? j - n : j)]; };
        before = wrapped(i - 1);
        p0 = wrapped(i);
        p1 = wrapped(i + 1);
        p2 = wrapped(i + 2);
    }

    /** The Catmull-Rom curve through p0 and p1 at fraction f, shaped by their outer neighbours (the shared kernel). */
    static float cubic(float before, float p0, float p1, float p2, float f) noexcept
    {
        return hermite4(before, p0, p1, p2, f);
    }

    std::vector<float> line;
    int length = 0; ///< line.size(), kept as a value: a push or read needs no count worked out from the storage
    int position = 0;
};

} // namespace tolvane::dsp
