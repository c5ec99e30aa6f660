#pragma once

#include "dsp/Biquad.h"
#include "dsp/Engine.h"

#include <cmath>

namespace tolvane::dsp
{

/** The ITU-R BS.1770 K-weighting: a high-shelf pre-filter followed by the RLB high pass.

    Designed with the audio-EQ-cookbook formulas at the sample rate, which at 48 kHz reproduce the
    standard's published coefficients. Used for every loudness comparison (model changes, rig alignment,
    level tracking, the second player's level match). */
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
    Biquad<double> shelf;

    /** Second stage: the high pass. */
    Biquad<double> highPass;

    /** Designs both stages for `sampleRate` (48 kHz when not above 0 or not finite) and clears the state. */
    void design(double sampleRate) noexcept
    {
        const double rate = usableRate(sampleRate);
        shelf = Biquad<double>::highShelf(rate, kShelfHz, kShelfGainDb, kShelfQ);
        highPass = Biquad<double>::highPass(rate, kHighPassHz, kHighPassQ);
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
        shelf.reset();
        highPass.reset();
    }

    /** True when every state is finite. */
    bool isFinite() const noexcept { return shelf.isFinite() && highPass.isFinite(); }
};

} // namespace tolvane::dsp
