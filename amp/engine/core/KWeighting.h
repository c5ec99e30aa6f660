#pragma once

#include <cmath>
#include <numbers>

namespace vantrel
{

/** One biquad in transposed direct form II with double coefficients and state.

    Header-only and standard-library-only, so that small parts built on their own (the second player) can
    use it. Coefficients are already divided by a0. Designing allocates nothing, so any thread may design; one
    thread at a time runs a given filter. */
struct Biquad
{
    /** Feed-forward coefficients. */
    double b0 = 1.0, b1 = 0.0, b2 = 0.0;
    /** Feedback coefficients. */
    double a1 = 0.0, a2 = 0.0;
    /** The two states. */
    double s1 = 0.0, s2 = 0.0;

    /** Filters one sample. */
    double process(double x) noexcept
    {
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    /** Zeroes the state, keeping the coefficients. */
    void clear() noexcept { s1 = s2 = 0.0; }

    /** True when both states are finite. */
    bool isFinite() const noexcept { return std::isfinite(s1) && std::isfinite(s2); }

    /** Audio-EQ-cookbook high shelf (state cleared). */
    static Biquad highShelf(double sampleRate, double f0, double gainDb, double q) noexcept
    {
        const double a = std::pow(10.0, gainDb / 40.0);
        const double w = 2.0 * std::numbers::pi * f0 / sampleRate;
        const double cosw = std::cos(w);
        const double alpha = std::sin(w) / (2.0 * q);
        const double twoSqrtAAlpha = 2.0 * std::sqrt(a) * alpha;

        const double a0 = (a + 1.0) - (a - 1.0) * cosw + twoSqrtAAlpha;
        Biquad f;
        f.b0 = a * ((a + 1.0) + (a - 1.0) * cosw + twoSqrtAAlpha) / a0;
        f.b1 = -2.0 * a * ((a - 1.0) + (a + 1.0) * cosw) / a0;
        f.b2 = a * ((a + 1.0) + (a - 1.0) * cosw - twoSqrtAAlpha) / a0;
        f.a1 = 2.0 * ((a - 1.0) - (a + 1.0) * cosw) / a0;
        f.a2 = ((a + 1.0) - (a - 1.0) * cosw - twoSqrtAAlpha) / a0;
        return f;
    }

    /** Audio-EQ-cookbook second-order high pass (state cleared). */
    static Biquad highPass(double sampleRate, double f0, double q) noexcept { return pass(sampleRate, f0, q, true); }

    /** Audio-EQ-cookbook second-order low pass (state cleared). */
    static Biquad lowPass(double sampleRate, double f0, double q) noexcept { return pass(sampleRate, f0, q, false); }

private:
    static Biquad pass(double sampleRate, double f0, double q, bool high) noexcept
    {
        const double w = 2.0 * std::numbers::pi * f0 / sampleRate;
        const double cosw = std::cos(w);
        const double alpha = std::sin(w) / (2.0 * q);

        const double a0 = 1.0 + alpha;
        const double edge = high ? 1.0 + cosw : 1.0 - cosw;
        Biquad f;
        f.b0 = edge / 2.0 / a0;
        f.b1 = (high ? -edge : edge) / a0;
        f.b2 = f.b0;
        f.a1 = -2.0 * cosw / a0;
        f.a2 = (1.0 - alpha) / a0;
        return f;
    }
};

/** The ITU-R BS.1770 K-weighting: a high-shelf pre-filter followed by the RLB high pass.

    Designed with the audio-EQ-cookbook formulas at the sample rate, which at 48 kHz reproduce the
    standard's published coefficients. Used for every loudness comparison (model changes, rig alignment,
    level tracking). */
struct KWeighting
{
    /** Corner, gain and Q of the high-shelf pre-filter. */
    static constexpr double kShelfHz = 1681.974450955533;
    static constexpr double kShelfGainDb = 3.999843853973347;
    static constexpr double kShelfQ = 0.7071752369554196;

    /** Corner and Q of the RLB high pass. */
    static constexpr double kHighPassHz = 38.13547087602444;
    static constexpr double kHighPassQ = 0.5003270373238773;

    /** First stage: the high shelf. */
    Biquad shelf;

    /** Second stage: the high pass. */
    Biquad highPass;

    /** Designs both stages for `sampleRate` (48 kHz when not above 0 or not finite) and clears the state. */
    void design(double sampleRate) noexcept
    {
        const double rate = sampleRate > 0.0 && std::isfinite(sampleRate) ? sampleRate : 48000.0;
        shelf = Biquad::highShelf(rate, kShelfHz, kShelfGainDb, kShelfQ);
        highPass = Biquad::highPass(rate, kHighPassHz, kHighPassQ);
    }

    /** K-weights one sample in double precision throughout. */
    double process(double x) noexcept { return highPass.process(shelf.process(x)); }

    /** K-weights one sample, rounding each stage's output to single precision. */
    float processRounded(float x) noexcept
    {
        const auto shelved = static_cast<float>(shelf.process(x));
        return static_cast<float>(highPass.process(shelved));
    }

    /** Zeroes both stages' state. */
    void clear() noexcept
    {
        shelf.clear();
        highPass.clear();
    }

    /** True when every state is finite. */
    bool isFinite() const noexcept { return shelf.isFinite() && highPass.isFinite(); }
};

} // namespace vantrel
