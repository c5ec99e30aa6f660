#pragma once

// Signals and measurements shared by the stream resampler's suites.

#include "amp/engine/resampling/StreamResampler.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace vantrel::test
{

/** A render callback that hands the model's input straight back. */
inline const StreamResampler::Callback kCopy = [](float** in, float** out, int n) { std::copy(in[0], in[0] + n, out[0]); };

/** `n` samples of a sine at `hz` and `rate`, starting at phase 0. */
inline std::vector<float> sine(double hz, double rate, int n, float amplitude)
{
    std::vector<float> x((std::size_t)n);
    for (int i = 0; i < n; ++i)
        x[(std::size_t)i] = amplitude * (float)std::sin(2.0 * M_PI * hz * i / rate);
    return x;
}

/** Runs `x` through `resampler` in blocks of `block` with a copying callback. */
inline std::vector<float> roundTrip(StreamResampler& resampler, const std::vector<float>& x, int block)
{
    std::vector<float> y(x.size());
    for (std::size_t pos = 0; pos < x.size(); pos += (std::size_t)block)
    {
        const int n = (int)std::min<std::size_t>((std::size_t)block, x.size() - pos);
        float* in[] = {const_cast<float*>(x.data() + pos)};
        float* out[] = {y.data() + pos};
        resampler.ProcessBlock(in, out, n, kCopy);
    }
    return y;
}

/** The complex amplitude of the `hz` component of y[from..]. */
inline std::complex<double> component(const std::vector<float>& y, double hz, double rate, int from)
{
    std::complex<double> sum;
    for (std::size_t i = (std::size_t)from; i < y.size(); ++i)
        sum += (double)y[i] * std::polar(1.0, -2.0 * M_PI * hz * (double)i / rate);
    return 2.0 * sum / (double)(y.size() - (std::size_t)from);
}

/** The RMS level of y[from..]. */
inline double rms(const std::vector<float>& y, int from)
{
    double energy = 0.0;
    for (std::size_t i = (std::size_t)from; i < y.size(); ++i)
        energy += (double)y[i] * y[i];
    return std::sqrt(energy / (double)(y.size() - (std::size_t)from));
}

} // namespace vantrel::test
