#pragma once

#include <array>
#include <cmath>
#include <cstddef>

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

    void reset() noexcept
    {
        sum.fill(0.0f);
    }

private:
    std::array<float, 17> newer{}, older{}; // taps 0, 2, 4 ... for the newer input, 1, 3, 5 ... for the older
    std::array<float, 17> sum{};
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
};

} // namespace tolvane::dsp
