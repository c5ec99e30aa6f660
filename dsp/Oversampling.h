#pragma once

#include "dsp/Lanes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace tolvane::dsp
{

/** The prototype low-pass of the 2x resamplers: a Blackman-windowed half-band sinc over 32 taps (even length,
    linear phase, its cut-off at a quarter of the rate it runs at), designed in double precision and scaled so the
    taps sum to 1. */
inline std::array<float, 32> halfbandTaps32() noexcept
{
    constexpr double kPi = 3.14159265358979323846;
    std::array<double, 32> h{};
    double sum = 0.0;
    for (std::size_t i = 0; i < 32; ++i)
    {
        const double t = static_cast<double>(i) - 15.5;
        const double s = std::abs(t) < 1e-6 ? 0.5 : std::sin(t * kPi / 2.0) / (t * kPi);
        const double w = 0.42 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / 31.0)
                         + 0.08 * std::cos(4.0 * kPi * static_cast<double>(i) / 31.0);
        h[i] = w * s;
        sum += w * s;
    }
    std::array<float, 32> taps{};
    for (std::size_t i = 0; i < 32; ++i)
        taps[i] = static_cast<float>(h[i] / sum);
    return taps;
}

namespace detail
{
/** One step of a transposed FIR of 16 taps (padded to 17 with a zero): returns sum[0] + taps[0]·x and moves every
    partial output one step nearer, adding this input's share: sum[j] = sum[j + 1] + taps[j + 1]·x. */
inline float transposedStep(std::array<float, 17>& sum, const std::array<float, 17>& taps, float x) noexcept
{
    const float y = sum[0] + taps[0] * x;
    for (std::size_t j = 0; j < 16; ++j)
        sum[j] = sum[j + 1] + taps[j + 1] * x;
    return y;
}

// The block forms below work eight outputs at a time, each lane summing exactly as the steps above sum.
using Eight = Floats8;

/** The first `count` lanes of `v` (all eight when `count` is 8 or more) stored to `out`. */
inline void storeUpTo(float* out, Eight v, int count) noexcept
{
    if (count >= 8)
        return storeFloats8(out, v);
    float lanes[8];
    storeFloats8(lanes, v);
    std::memcpy(out, lanes, static_cast<std::size_t>(count) * sizeof(float));
}

/** The most inputs of a phase a block form reads in one go; longer blocks go in pieces. */
constexpr int kPiece = 128;
/** A piece's inputs as the block forms read them: 16 zeros, the inputs, then zeros past the end's reach. */
using Padded = std::array<float, 16 + kPiece + 16>;

inline void pad(Padded& p, int count) noexcept
{
    std::fill(p.begin(), p.begin() + 16, 0.0f);
    std::fill(p.begin() + 16 + count, p.end(), 0.0f);
}

/** Weights that keep lane l of `at(i, base)` when base + l < i and zero it otherwise. */
inline Eight below(int i, int base) noexcept
{
    static constexpr float kRamp[32] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    return loadFloats8(kRamp + 16 - i + base);
}

/** Whatever part of outputs `t` .. `t` + 7 the partial outputs `sum` of a transposed step already hold (inputs
    from before the piece); none from output 16 on. */
inline Eight carried(const std::array<float, 17>& sum, int t) noexcept
{
    return t < 16 ? loadFloats8(sum.data() + t) : Eight{};
}

/** The partial outputs `sum` after `count` more inputs `x` (padded) through taps `taps`, as `transposedStep` would
    leave them: sum[j] = taps[j + 1]·x[n − 1] + (taps[j + 2]·x[n − 2] + (… + the old sum[n + j] while it reaches)),
    worked out for all 16 at once, lanes j ≥ i weighted out of tap i. */
inline void carry(std::array<float, 17>& sum, const std::array<float, 17>& taps, const Padded& x, int count) noexcept
{
    float start[16];
    for (int j = 0; j < 16; ++j)
        start[j] = count + j < 16 ? sum[static_cast<std::size_t>(count + j)] : 0.0f;
    Eight low = loadFloats8(start), high = loadFloats8(start + 8);
    for (int i = 15; i >= 1; --i)
    {
        const float* at = x.data() + 16 + count - i;
        low = low + taps[static_cast<std::size_t>(i)] * below(i, 0) * loadFloats8(at);
        high = high + taps[static_cast<std::size_t>(i)] * below(i, 8) * loadFloats8(at + 8);
    }
    storeFloats8(sum.data(), low);
    storeFloats8(sum.data() + 8, high);
}
} // namespace detail

/** A 2x polyphase upsampler over a 32-tap prototype: two outputs per input, the same as zero-stuffing followed by
    the FIR 2·h. Element k of each phase's taps weights the input k samples back. Written in transposed form: each
    input adds its share to the outputs of the next 16 steps, so a step is two vector multiply-adds per phase and
    no horizontal sum. */
struct Up2
{
    std::array<float, 16> evenTaps{};
    std::array<float, 16> oddTaps{};

    /** Loads the 32-tap prototype `h`: the phases get twice its even and odd taps (unity gain after upsampling). */
    void setTaps(const float* h) noexcept
    {
        for (std::size_t k = 0; k < 16; ++k)
        {
            evenTaps[k] = 2.0f * h[2 * k];
            oddTaps[k] = 2.0f * h[2 * k + 1];
            even[k] = evenTaps[k];
            odd[k] = oddTaps[k];
        }
    }

    /** `y0` is the earlier of the two outputs. */
    void process(float x, float& y0, float& y1) noexcept
    {
        y0 = detail::transposedStep(evenSum, even, x);
        y1 = detail::transposedStep(oddSum, odd, x);
    }

    /** `n` inputs at once into 2n outputs in time order: bit for bit `process` on each in turn (for finite
        inputs), eight outputs of a phase at a time. */
    void process(const float* x, float* out, int n) noexcept
    {
        using detail::Eight;
        detail::Padded padded;
        for (int done = 0; done < n; done += detail::kPiece)
        {
            const int count = std::min(detail::kPiece, n - done);
            detail::pad(padded, count);
            std::memcpy(padded.data() + 16, x + done, static_cast<std::size_t>(count) * sizeof(float));
            for (int t = 0; t < count; t += 8)
            {
                Eight y0 = detail::carried(evenSum, t), y1 = detail::carried(oddSum, t);
                for (int j = 15; j >= 0; --j)
                {
                    const Eight in = loadFloats8(padded.data() + 16 + t - j);
                    y0 = y0 + even[static_cast<std::size_t>(j)] * in;
                    y1 = y1 + odd[static_cast<std::size_t>(j)] * in;
                }
                float* at = out + 2 * (done + t);
                const int left = 2 * (count - t);
                detail::storeUpTo(at, __builtin_shufflevector(y0, y1, 0, 8, 1, 9, 2, 10, 3, 11), left);
                if (left > 8)
                    detail::storeUpTo(at + 8, __builtin_shufflevector(y0, y1, 4, 12, 5, 13, 6, 14, 7, 15), left - 8);
            }
            detail::carry(evenSum, even, padded, count);
            detail::carry(oddSum, odd, padded, count);
        }
    }

    void reset() noexcept
    {
        evenSum.fill(0.0f);
        oddSum.fill(0.0f);
    }

private:
    // Taps and partial outputs padded with a zero so the step reads one past the 16 in use.
    std::array<float, 17> even{}, odd{};
    std::array<float, 17> evenSum{}, oddSum{};
};

/** A 2x decimator over the same 32-tap prototype: one output per two inputs, the FIR h evaluated at every second
    input. Element k of `taps` weights the input k places before the newest; in transposed form, as `Up2`. */
struct Down2
{
    std::array<float, 32> taps{};

    void setTaps(const float* h) noexcept
    {
        for (std::size_t k = 0; k < 32; ++k)
            taps[k] = h[k];
        for (std::size_t k = 0; k < 16; ++k)
        {
            newer[k] = taps[2 * k];
            older[k] = taps[2 * k + 1];
        }
    }

    /** `a` is the older of the two inputs. */
    float process(float a, float b) noexcept
    {
        // Input pair m adds t[2i]·b + t[2i + 1]·a to the output i pairs later.
        const float y = sum[0] + newer[0] * b + older[0] * a;
        for (std::size_t j = 0; j < 16; ++j)
            sum[j] = sum[j + 1] + newer[j + 1] * b + older[j + 1] * a;
        return y;
    }

    /** 2n inputs in time order (the older of each pair first) at once into `n` outputs: bit for bit `process` on
        each pair in turn (for finite inputs), eight outputs at a time. */
    void process(const float* in, float* out, int n) noexcept
    {
        using detail::Eight;
        detail::Padded a, b; // the older and the newer input of each pair
        for (int done = 0; done < n; done += detail::kPiece)
        {
            const int count = std::min(detail::kPiece, n - done);
            detail::pad(a, count);
            detail::pad(b, count);
            const float* pairs = in + 2 * done;
            for (int t = 0; t < count; ++t)
            {
                a[static_cast<std::size_t>(16 + t)] = pairs[2 * t];
                b[static_cast<std::size_t>(16 + t)] = pairs[2 * t + 1];
            }
            for (int t = 0; t < count; t += 8)
            {
                Eight y = detail::carried(sum, t);
                for (int k = 15; k >= 0; --k)
                {
                    y = y + newer[static_cast<std::size_t>(k)] * loadFloats8(b.data() + 16 + t - k);
                    y = y + older[static_cast<std::size_t>(k)] * loadFloats8(a.data() + 16 + t - k);
                }
                detail::storeUpTo(out + done + t, y, count - t);
            }
            carry(a, b, count);
        }
    }

    void reset() noexcept
    {
        sum.fill(0.0f);
    }

private:
    std::array<float, 17> newer{}, older{}; // taps 0, 2, 4 ... for the newer input, 1, 3, 5 ... for the older
    std::array<float, 17> sum{};

    /** `detail::carry` for the pairs: each tap pair weights the newer input, then the older. */
    void carry(const detail::Padded& a, const detail::Padded& b, int count) noexcept
    {
        using detail::Eight;
        float start[16];
        for (int j = 0; j < 16; ++j)
            start[j] = count + j < 16 ? sum[static_cast<std::size_t>(count + j)] : 0.0f;
        Eight low = loadFloats8(start), high = loadFloats8(start + 8);
        for (int k = 15; k >= 1; --k)
        {
            const std::size_t at = static_cast<std::size_t>(16 + count - k);
            const Eight lowWeight = detail::below(k, 0), highWeight = detail::below(k, 8);
            low = low + newer[static_cast<std::size_t>(k)] * lowWeight * loadFloats8(b.data() + at);
            low = low + older[static_cast<std::size_t>(k)] * lowWeight * loadFloats8(a.data() + at);
            high = high + newer[static_cast<std::size_t>(k)] * highWeight * loadFloats8(b.data() + at + 8);
            high = high + older[static_cast<std::size_t>(k)] * highWeight * loadFloats8(a.data() + at + 8);
        }
        storeFloats8(sum.data(), low);
        storeFloats8(sum.data() + 8, high);
    }
};

/** Four-times oversampling of one channel by two 2x stages each way. `up` turns one input into four samples at
    the high rate, in time order; `down` takes four back to one (the first stage decimates each pair, the second
    the two results). */
struct FourTimes
{
    Up2 up1, up2;
    Down2 down1, down2;

    void setTaps(const float* h) noexcept
    {
        up1.setTaps(h);
        up2.setTaps(h);
        down1.setTaps(h);
        down2.setTaps(h);
    }

    void reset() noexcept
    {
        up1.reset();
        up2.reset();
        down1.reset();
        down2.reset();
    }

    void up(float x, float* four) noexcept
    {
        float a0, a1;
        up1.process(x, a0, a1);
        up2.process(a0, four[0], four[1]);
        up2.process(a1, four[2], four[3]);
    }

    float down(const float* four) noexcept
    {
        const float y0 = down1.process(four[0], four[1]);
        const float y1 = down1.process(four[2], four[3]);
        return down2.process(y0, y1);
    }

    /** `n` inputs at once into 4n samples at the high rate, in time order: bit for bit `up` on each in turn (for
        finite inputs). */
    void up(const float* x, float* four, int n) noexcept
    {
        std::array<float, 2 * detail::kPiece> two;
        for (int done = 0; done < n; done += detail::kPiece / 2)
        {
            const int count = std::min(detail::kPiece / 2, n - done);
            up1.process(x + done, two.data(), count);
            up2.process(two.data(), four + 4 * done, 2 * count);
        }
    }

    /** 4n samples at the high rate at once back to `n`: bit for bit `down` on each four in turn (for finite
        inputs). */
    void down(const float* four, float* y, int n) noexcept
    {
        std::array<float, 2 * detail::kPiece> two;
        for (int done = 0; done < n; done += detail::kPiece / 2)
        {
            const int count = std::min(detail::kPiece / 2, n - done);
            down1.process(four + 4 * done, two.data(), 2 * count);
            down2.process(two.data(), y + done, count);
        }
    }
};

} // namespace tolvane::dsp
