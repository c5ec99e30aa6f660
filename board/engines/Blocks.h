#pragma once

#include "dsp/dsp.h"

#include <algorithm>
#include <array>
#include <cstddef>

/** What the board's pedal engines share beyond the DSP layer (`dsp/`, which holds their smoother, one-poles, DC
    blockers, delay lines, oscillator phases and stereo loop): the lookups in the measured trim tables, and the
    pieces that let an engine run one channel over a stretch of samples with its state in registers.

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

/** Samples an engine runs per pass when it renders its channels one after the other: the values both channels share
    (smoothed knobs, gains) are worked out for a pass first and kept on the stack, then each channel runs the pass
    on local copies of its state. */
inline constexpr int kPass = 64;

/** Renders `n` samples in passes of at most kPass: `pass(start, count)` for each. */
template <typename Pass>
inline void forEachPass(int n, Pass&& pass) noexcept
{
    for (int start = 0; start < n; start += kPass)
        pass(start, std::min(kPass, n - start));
}

/** Renders `n` samples of both channels in passes: `share(count)` works out what both channels share over the next
    `count` samples, then `run(channel, in, out, count)` runs `left` and then `right` over them. Each channel reads a
    sample of its input before it writes that sample of its output, so the outputs may be the inputs. */
template <typename Ch, typename Share, typename Run>
inline void renderChannelsInPasses(Ch& left,
                                   Ch& right,
                                   const float* inL,
                                   const float* inR,
                                   float* outL,
                                   float* outR,
                                   int n,
                                   Share&& share,
                                   Run&& run) noexcept
{
    forEachPass(n,
                [&](int start, int count)
                {
                    share(count);
                    run(left, inL + start, outL + start, count);
                    run(right, inR + start, outR + start, count);
                });
}

/** The next `n` (at most kPass) values of `smoother.next(target)` into `out`, gliding on a local copy. */
inline void glide(tolvane::dsp::Smoother& smoother, float target, float* out, int n) noexcept
{
    tolvane::dsp::Smoother s = smoother;
    for (int i = 0; i < n; ++i)
        out[i] = s.next(target);
    smoother = s;
}

/** The next `n` (at most kPass) values of `lfo.nextFastSine()` into `out`, advancing the oscillator: the phases
    first (each comes from the one before), then the sines in one branch-free pass that the compiler vectorises. */
inline void fastSines(tolvane::dsp::Phasor& lfo, float* out, int n) noexcept
{
    tolvane::dsp::Phasor p = lfo;
    for (int i = 0; i < n; ++i)
        out[i] = p.next();
    for (int i = 0; i < n; ++i)
        out[i] = tolvane::dsp::Phasor::fastSine(out[i]);
    lfo = p;
}

/** One pass of a delay line with a damped feedback path, as the delay and the flanger run theirs: each sample reads
    the line `delays[i]` back into `taps[i]`, damps it, and writes the input plus `feedback[i]` times the damped tap,
    with the line's position (a cursor) and the damping on local copies. A line that was never prepared reads silence and repeats
    nothing while its damping dies away. */
inline void dampedFeedbackPass(tolvane::dsp::DelayLine& storage,
                               tolvane::dsp::OnePole& damping,
                               const float* in,
                               const double* delays,
                               const float* feedback,
                               float* taps,
                               int n) noexcept
{
    tolvane::dsp::OnePole low = damping;
    if (storage.size() < 1)
    {
        for (int i = 0; i < n; ++i)
        {
            low.process(0.0f);
            taps[i] = 0.0f;
        }
    }
    else
    {
        tolvane::dsp::DelayLine::Cursor line = storage.cursor();
        for (int i = 0; i < n; ++i)
        {
            const float t = line.read(delays[i]);
            const float lp = low.process(t);
            line.push(in[i] + feedback[i] * lp);
            taps[i] = t;
        }
        storage.keep(line);
    }
    damping = low;
}

} // namespace quorrel_engines
