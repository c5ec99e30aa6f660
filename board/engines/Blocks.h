#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

/** The small pieces every pedal engine of the board is built from: sample-rate and knob sanitising, the smoother,
    the one-pole low-pass, the DC blocker, the trim lookups, the interpolated delay-line read and the stereo loop
    in which the shared smoothers advance once per sample before the left and then the right sample.

    Everything here is header-only; all but `sizeLine` is allocation-free and safe on the audio thread. */
namespace quorrel_engines
{

/** The rate an engine works at: `sampleRate`, or 48000 when it is not a positive finite number (a board that was
    never prepared may pass 0, and every coefficient below divides by the rate). */
inline double usableRate(double sampleRate) noexcept
{
    return sampleRate > 0.0 && std::isfinite(sampleRate) ? sampleRate : 48000.0;
}

/** A knob value limited to 0..1; a value that is not finite counts as 0 (clamping alone would keep a NaN). */
inline float knob(float value) noexcept
{
    return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
}

/** Coefficient of a smoother with time constant `seconds`: c = 1 - exp(-1 / (t x rate)). */
inline float smoothingCoefficient(double seconds, double rate) noexcept
{
    return (float)(1.0 - std::exp(-1.0 / (seconds * rate)));
}

/** Coefficient of a one-pole low-pass at `hz`: c = 1 - exp(-2 pi f / rate). */
inline float lowPassCoefficient(double hz, double rate) noexcept
{
    return (float)(1.0 - std::exp(-2.0 * std::numbers::pi * hz / rate));
}

/** Pole of a DC blocker (one-pole high-pass) at `hz`: R = exp(-2 pi f / rate). */
inline float dcBlockerPole(double hz, double rate) noexcept
{
    return (float)std::exp(-2.0 * std::numbers::pi * hz / rate);
}

/** Linear gain of a level in dB. */
inline float dbToGain(float db) noexcept
{
    return std::pow(10.0f, db / 20.0f);
}

/** A value gliding toward a target: per sample y = y + (target - y) x c. */
struct Smoother
{
    float value = 0.0f;
    float coefficient = 1.0f;

    /** Advances one sample toward `target` and returns the new value. */
    float next(float target) noexcept
    {
        value += (target - value) * coefficient;
        return value;
    }
};

/** One-pole low-pass: y = y + (x - y) x c. */
struct OnePole
{
    float state = 0.0f;
    float coefficient = 1.0f;

    float process(float x) noexcept
    {
        state += (x - state) * coefficient;
        return state;
    }
};

/** One step of a DC blocker whose state lives elsewhere: y = R y + (x - previous x). The input difference is
    taken first: added to a large input, a small output would lose its low bits and stall instead of decaying. */
inline float dcBlock(float pole, float& output, float& previousInput, float x) noexcept
{
    output = pole * output + (x - previousInput);
    previousInput = x;
    return output;
}

/** Envelope follower step: e moves toward |x| with the attack coefficient when |x| is above it, else the release. */
inline float followEnvelope(float& envelope, float magnitude, float attack, float release) noexcept
{
    envelope += (magnitude - envelope) * (magnitude > envelope ? attack : release);
    return envelope;
}

/** DC blocker (one-pole high-pass) with its own state. */
struct DcBlocker
{
    float previousInput = 0.0f;
    float output = 0.0f;
    float pole = 0.0f;

    float process(float x) noexcept { return dcBlock(pole, output, previousInput, x); }

    void clear() noexcept { previousInput = output = 0.0f; }
};

/** Trim in dB from an 11-point table over a knob 0..1 (points at 0, 0.1, ... 1), linearly interpolated. */
inline float lookupTrimDb(const std::array<float, 11>& table, float value) noexcept
{
    const float x = 10.0f * knob(value);
    const int i = std::clamp((int)x, 0, 9);
    return table[(std::size_t)i] + (table[(std::size_t)i + 1] - table[(std::size_t)i]) * (x - (float)i);
}

/** Where a knob value falls on an axis of `points` grid points: the lower index (at most points - 2) and the
    fraction toward the next point (1 at the top of the axis). */
struct AxisPosition
{
    int index = 0;
    float fraction = 0.0f;
};

inline AxisPosition axisPosition(float value, int points) noexcept
{
    const float x = value > 0.0f ? std::min(value, 1.0f) * (float)(points - 1) : 0.0f;
    const int i = std::min((int)x, points - 2);
    return {i, x - (float)i};
}

/** Trilinear lookup in dB over a table of na x nb x nc points stored with the last axis fastest. */
inline float lookupTableDb(const float* table, int na, int nb, int nc, float a, float b, float c) noexcept
{
    const auto pa = axisPosition(a, na);
    const auto pb = axisPosition(b, nb);
    const auto pc = axisPosition(c, nc);
    const auto at = [&](int i, int j, int k)
    { return table[((std::size_t)i * (std::size_t)nb + (std::size_t)j) * (std::size_t)nc + (std::size_t)k]; };
    const auto alongC = [&](int i, int j)
    {
        const float lo = at(i, j, pc.index);
        return lo + (at(i, j, pc.index + 1) - lo) * pc.fraction;
    };
    const auto alongB = [&](int i)
    {
        const float lo = alongC(i, pb.index);
        return lo + (alongC(i, pb.index + 1) - lo) * pb.fraction;
    };
    const float lo = alongB(pa.index);
    return lo + (alongB(pa.index + 1) - lo) * pa.fraction;
}

/** Phase of an oscillator in 0..1: returns the phase and advances it by `increment`, wrapping at 1. */
inline float takePhase(float& phase, float increment) noexcept
{
    const float p = phase;
    phase += increment;
    if (phase >= 1.0f)
        phase -= 1.0f;
    return p;
}

/** Linear-interpolated read `delay` samples behind `writeIndex` in a line of `n` samples. The delay is limited to
    0..n - 2 and the indices to the line, so no read ever leaves it (n must be at least 2). */
inline float readDelayed(const float* line, int n, int writeIndex, double delay) noexcept
{
    const double d = std::clamp(delay, 0.0, (double)(n - 2));
    const int w = writeIndex < n ? writeIndex : 0;
    double position = (double)w - d;
    if (position < 0.0)
        position += (double)n;
    int i = (int)position;
    const float fraction = std::clamp((float)(position - (double)i), 0.0f, 1.0f);
    if (i >= n)
        i -= n;
    if (i < 0)
        i = 0;
    const int next = i + 1 < n ? i + 1 : 0;
    return line[i] + (line[next] - line[i]) * fraction;
}

/** Runs a stereo block: `advance()` moves the shared smoothers once per sample, then `left(x)` and `right(x)`
    compute the two samples. Both inputs are read before either output is written, so the outputs may be the
    inputs (in place, even crossed). */
template <typename Advance, typename Left, typename Right>
inline void renderStereo(const float* inL,
                         const float* inR,
                         float* outL,
                         float* outR,
                         int n,
                         Advance&& advance,
                         Left&& left,
                         Right&& right) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float xl = inL[i];
        const float xr = inR[i];
        advance();
        const float yl = left(xl);
        const float yr = right(xr);
        outL[i] = yl;
        outR[i] = yr;
    }
}

/** Resizes a delay line to `n` zeroed samples (on the preparing thread only: it may allocate). */
inline void sizeLine(std::vector<float>& line, int n)
{
    line.assign((std::size_t)n, 0.0f);
}

} // namespace quorrel_engines
