#pragma once

#include <cstdint>
#include <vector>

namespace vantrel
{

/** A steep linear-phase low-pass filter for the side of a sample-rate conversion that goes down in rate.

    design() makes a Kaiser-windowed sinc (aiming at 105 dB of stopband attenuation) whose stop edge is the
    lower rate's Nyquist frequency and whose pass edge lies 2050 Hz below it (half-way to it below a 4100 Hz stop
    edge), at most at 20 kHz; it lengthens
    the filter until the response measures at least 105 dB down in the stopband with at most 0.001 dB of
    ripple in the passband (or the length passes 8191). The delay is (taps - 1) / 2 samples at the filter's
    rate. A filter without taps (never designed, or cleared) passes samples through untouched.

    Threading: design() and clear() allocate (message or worker thread); process() allocates nothing and
    never throws (the audio thread). */
class AntiAliasFir
{
public:
    /** The longest length design() goes on from; the first length above it is the last one tried. */
    static constexpr int maxDesignLength = 8191;

    /** Designs the filter for samples at `rate` Hz that are going to `outputRate` Hz, and clears the history. */
    void design(double rate, double outputRate);

    /** Removes the taps: the filter becomes inactive. */
    void clear();

    /** Filters `n` samples in place: y[i] = sum_k taps[k] * x[i - k], the history carried across calls.
        Non-finite input counts as 0. Does nothing without taps. */
    void process(float* samples, int n) noexcept;

    /** True when the filter has taps. */
    bool active() const noexcept { return !taps.empty(); }

    /** The number of taps (odd), 0 when inactive. */
    int length() const noexcept { return (int)taps.size(); }

    /** The delay in samples at the filter's rate: (length() - 1) / 2, 0 when inactive. */
    int delay() const noexcept { return taps.empty() ? 0 : ((int)taps.size() - 1) / 2; }

    double sampleRate() const noexcept { return rate; }
    double passEdgeHz() const noexcept { return passEdge; }
    double stopEdgeHz() const noexcept { return stopEdge; }

    /** Measured after design: the smallest attenuation over the stopband, in dB (positive). */
    double stopbandAttenuation() const noexcept { return stopbandAttenuationDb; }

    /** Measured after design: the largest deviation from 0 dB over the passband, in dB. */
    double passbandRipple() const noexcept { return passbandRippleDb; }

    const std::vector<float>& coefficients() const noexcept { return taps; }

private:
    /** Kaiser-windowed sinc of `n` taps (odd) with window shape `beta`, normalised to unity gain at 0 Hz. */
    void build(int n, double beta);

    /** Fills stopbandAttenuationDb and passbandRippleDb from the zero-phase response of the taps. */
    void measure();

    std::vector<float> taps;
    std::vector<float> history; // every input twice, so the newest taps.size() inputs are contiguous
    std::int32_t position = 0;
    double rate = 0.0;
    double passEdge = 0.0;
    double stopEdge = 0.0;
    double stopbandAttenuationDb = 0.0;
    double passbandRippleDb = 0.0;
};

} // namespace vantrel
