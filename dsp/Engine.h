#pragma once

#include <algorithm>
#include <cmath>
#include <concepts>

namespace tolvane::dsp
{

/** What every stereo engine offers its host (a pedal's processor, a board stage):

    - `prepare(sampleRate, maxBlock)`: sizes and designs for a rate and the largest block; may allocate, runs
      while no block is being processed. A rate at or below 0 counts as 48000.
    - `reset() noexcept`: back to the state `prepare` left, without allocating.
    - `process(inLeft, inRight, outLeft, outRight, n) noexcept`: renders n samples of both channels; the outputs
      may be the inputs. No allocation, no lock, no exception.

    A pedal's engine is also a `PedalEngine` (below); the pedal shell checks both where it holds the engine. */
template <typename E>
concept StereoEngine = requires(E& engine, const float* in, float* out, double sampleRate, int n)
{
    engine.prepare(sampleRate, n);
    {
        engine.reset()
    }
    noexcept;
    {
        engine.process(in, in, out, out, n)
    }
    noexcept;
};

/** A pedal's engine: a `StereoEngine` whose knob values arrive in one record, `Params` (choices as whole numbers
    or enums, knobs in their own units), handed over once per block by `setParams` before the block renders.
    `setParams` may update coefficients; it allocates nothing and takes no lock. */
template <typename E>
concept PedalEngine = StereoEngine<E> && std::default_initializable<typename E::Params> &&
                      std::copyable<typename E::Params> && requires(E& engine, const typename E::Params& record)
{
    {
        engine.setParams(record)
    }
    noexcept;
};

/** True when `sampleRate` is a positive finite number, a rate coefficients may be divided by. */
inline bool isUsableRate(double sampleRate) noexcept
{
    return sampleRate > 0.0 && std::isfinite(sampleRate);
}

/** The rate an engine works at: `sampleRate`, or 48000 when it is not a positive finite number (an engine that was
    never prepared may be given 0, and every coefficient divides by the rate). */
inline double usableRate(double sampleRate) noexcept
{
    return isUsableRate(sampleRate) ? sampleRate : 48000.0;
}

/** A knob value limited to 0..1; a value that is not finite counts as 0 (clamping alone would keep a NaN). */
inline float knob(float value) noexcept
{
    return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
}

/** Linear gain of a level in dB. */
inline float dbToGain(float db) noexcept
{
    return std::pow(10.0f, db / 20.0f);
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

} // namespace tolvane::dsp
