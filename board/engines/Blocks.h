#pragma once

#include "dsp/dsp.h"

#include <algorithm>
#include <array>
#include <cstddef>

/** What the board's pedal engines share beyond the DSP layer (`dsp/`, which holds their smoother, one-poles, DC
    blockers, delay lines, oscillator phases and stereo loop): the lookups in the measured trim tables.

    Header-only and allocation-free, safe on the audio thread. */
namespace quorrel_engines
{

/** Trim in dB from an 11-point table over a knob 0..1 (points at 0, 0.1, ... 1), linearly interpolated. */
inline float lookupTrimDb(const std::array<float, 11>& table, float value) noexcept
{
    const float x = 10.0f * tolvane::dsp::knob(value);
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

} // namespace quorrel_engines
