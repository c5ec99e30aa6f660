#pragma once

#include <cmath>
#include <numbers>

namespace tolvane::dsp
{

/** One biquad in transposed direct form II: y = b0 x + z1, z1 = b1 x - a1 y + z2, z2 = b2 x - a2 y.

    `T` is the precision of the coefficients, the state and the arithmetic: float where an engine runs in single
    precision, double for measuring filters. The designs return a filter with a cleared state and coefficients
    already divided by a0, computed in `T` (the bilinear design in double). Designing allocates nothing, so any
    thread may design; one thread at a time runs a given filter. */
template <typename T>
struct Biquad
{
    /** Feed-forward coefficients. */
    T b0 = 1, b1 = 0, b2 = 0;
    /** Feedback coefficients. */
    T a1 = 0, a2 = 0;
    /** The two states. */
    T z1 = 0, z2 = 0;

    /** Filters one sample. */
    T process(T x) noexcept { return processWith(x, z1, z2); }

    /** Filters one sample with these coefficients and the states `s1`, `s2` kept elsewhere: one design shared by
        several signals (the channels of a stereo stage, two signals in a cross-fade), each with its own states. */
    T processWith(T x, T& s1, T& s2) const noexcept
    {
        const T y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    /** Zeroes the state, keeping the coefficients. */
    void reset() noexcept { z1 = z2 = 0; }

    /** Takes the coefficients of `design`, keeping this filter's state (a parameter change glides on, no click). */
    void setCoefficients(const Biquad& design) noexcept
    {
        b0 = design.b0, b1 = design.b1, b2 = design.b2, a1 = design.a1, a2 = design.a2;
    }

    /** True when both states are finite. */
    bool isFinite() const noexcept { return std::isfinite(z1) && std::isfinite(z2); }

    /** Zeroes the state when a word of it is not finite or larger than `bound`: a filter that ran away starts
        again instead of ringing for seconds or holding a NaN for good. True when it did. */
    bool recover(T bound) noexcept
    {
        if (isFinite() && std::abs(z1) <= bound && std::abs(z2) <= bound)
            return false;
        reset();
        return true;
    }

    /** The angle of `f0` Hz at `sampleRate`: w0 = 2 pi f0 / rate. */
    static T angle(T sampleRate, T f0) noexcept { return T(2) * std::numbers::pi_v<T> * f0 / sampleRate; }

    // The Audio EQ Cookbook's sections. `q` sets alpha = sin(w0) / (2 q).

    /** Second-order low pass. */
    static Biquad lowPass(T sampleRate, T f0, T q) noexcept { return pass(sampleRate, f0, q, false); }

    /** Second-order high pass. */
    static Biquad highPass(T sampleRate, T f0, T q) noexcept { return pass(sampleRate, f0, q, true); }

    /** Band pass of constant 0 dB peak at `f0` (b1 = 0). Scales by 1 / a0 computed once, the form the tuner's
        refining passes were measured with. */
    static Biquad bandPass(T sampleRate, T f0, T q) noexcept
    {
        const T w = angle(sampleRate, f0);
        const T alpha = std::sin(w) / (T(2) * q);
        const T norm = T(1) / (T(1) + alpha);
        Biquad f;
        f.b0 = alpha * norm;
        f.b1 = 0;
        f.b2 = -alpha * norm;
        f.a1 = T(-2) * std::cos(w) * norm;
        f.a2 = (T(1) - alpha) * norm;
        return f;
    }

    /** Peaking section; `amplitude` is the cookbook's A = 10^(gain dB / 40). */
    static Biquad peaking(T sampleRate, T f0, T q, T amplitude) noexcept
    {
        const T w = angle(sampleRate, f0);
        return peakingAt(std::cos(w), std::sin(w) / (T(2) * q), amplitude);
    }

    /** The peaking section from cos(w0) and alpha, for a caller that keeps them per band and redesigns often. */
    static Biquad peakingAt(T cosw, T alpha, T amplitude) noexcept
    {
        const T a = amplitude;
        const T a0 = T(1) + alpha / a;
        Biquad f;
        f.b0 = (T(1) + alpha * a) / a0;
        f.b1 = T(-2) * cosw / a0;
        f.b2 = (T(1) - alpha * a) / a0;
        f.a1 = T(-2) * cosw / a0;
        f.a2 = (T(1) - alpha / a) / a0;
        return f;
    }

    /** Low shelf of `gainDb` (a shelf slope of 1 is q = 1 / sqrt 2). */
    static Biquad lowShelf(T sampleRate, T f0, T gainDb, T q) noexcept { return shelf(sampleRate, f0, gainDb, q, T(1)); }

    /** High shelf of `gainDb`. */
    static Biquad highShelf(T sampleRate, T f0, T gainDb, T q) noexcept
    {
        return shelf(sampleRate, f0, gainDb, q, T(-1));
    }

    /** Either shelf from the cookbook's A (10^(gain dB / 40)), cos(w0) and the term 2 sqrt(A) alpha, for a caller
        that keeps cos(w0) and sin(w0) per band; `s` is 1 for the low shelf and -1 for the high one. */
    static Biquad shelfAt(T a, T cosOfW, T twoSqrtAAlpha, T s) noexcept
    {
        const T cosw = s * cosOfW;
        const T a0 = (a + T(1)) + (a - T(1)) * cosw + twoSqrtAAlpha;
        Biquad f;
        f.b0 = a * ((a + T(1)) - (a - T(1)) * cosw + twoSqrtAAlpha) / a0;
        f.b1 = s * T(2) * a * ((a - T(1)) - (a + T(1)) * cosw) / a0;
        f.b2 = a * ((a + T(1)) - (a - T(1)) * cosw - twoSqrtAAlpha) / a0;
        f.a1 = s * T(-2) * ((a - T(1)) + (a + T(1)) * cosw) / a0;
        f.a2 = ((a + T(1)) + (a - T(1)) * cosw - twoSqrtAAlpha) / a0;
        return f;
    }

    /** The analog section N(s)/D(s), N = nq s^2 + nl s + nc and D likewise, through the bilinear transform
        s = k (z - 1) / (z + 1); k = 2 x rate, or 2 pi fc / tan(pi fc / rate) to match the response at fc. `gain`
        scales the whole numerator (applied before the division by a0). Computed in double precision whatever `T` is. */
    static Biquad
    bilinear(double nq, double nl, double nc, double dq, double dl, double dc, double k, double gain = 1.0) noexcept
    {
        const double k2 = k * k;
        const double b0 = nq * k2 + nl * k + nc;
        const double b1 = 2.0 * (nc - nq * k2);
        const double b2 = nq * k2 - nl * k + nc;
        const double a0 = dq * k2 + dl * k + dc;
        const double a1 = 2.0 * (dc - dq * k2);
        const double a2 = dq * k2 - dl * k + dc;
        Biquad f;
        f.b0 = static_cast<T>(gain * b0 / a0);
        f.b1 = static_cast<T>(gain * b1 / a0);
        f.b2 = static_cast<T>(gain * b2 / a0);
        f.a1 = static_cast<T>(a1 / a0);
        f.a2 = static_cast<T>(a2 / a0);
        return f;
    }

private:
    static Biquad pass(T sampleRate, T f0, T q, bool high) noexcept
    {
        const T w = angle(sampleRate, f0);
        const T cosw = std::cos(w);
        const T alpha = std::sin(w) / (T(2) * q);
        const T a0 = T(1) + alpha;
        const T edge = high ? T(1) + cosw : T(1) - cosw;
        Biquad f;
        f.b0 = edge * T(0.5) / a0;
        f.b1 = (high ? -edge : edge) / a0;
        f.b2 = f.b0;
        f.a1 = T(-2) * cosw / a0;
        f.a2 = (T(1) - alpha) / a0;
        return f;
    }

    /** Both shelves: `s` is 1 for the low one and -1 for the high one, which mirrors every cosine term (a sign
        flip, so the coefficients are those of the written-out forms to the last bit). */
    static Biquad shelf(T sampleRate, T f0, T gainDb, T q, T s) noexcept
    {
        const T a = std::pow(T(10), gainDb / T(40));
        const T w = angle(sampleRate, f0);
        return shelfAt(a, std::cos(w), T(2) * std::sqrt(a) * (std::sin(w) / (T(2) * q)), s);
    }

};

} // namespace tolvane::dsp
