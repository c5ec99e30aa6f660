// The K-weighting every loudness comparison uses, against the standard's published 48 kHz filters.
#include "dsp/KWeighting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace tolvane::dsp
{
namespace
{

double responseDb(const Biquad<double>& f, double hz, double rate)
{
    const std::complex<double> z = std::polar(1.0, -2.0 * std::numbers::pi * hz / rate);
    return 20.0 * std::log10(std::abs((f.b0 + f.b1 * z + f.b2 * z * z) / (1.0 + f.a1 * z + f.a2 * z * z)));
}

TEST(KWeighting, FollowsTheStandardCurve)
{
    KWeighting k;
    k.design(48000.0);
    // ITU-R BS.1770's published 48 kHz filters.
    const Biquad<double> shelf{1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585};
    const Biquad<double> highPass{1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621};
    EXPECT_NEAR(k.highPass.a1, highPass.a1, 1e-9);
    EXPECT_NEAR(k.highPass.a2, highPass.a2, 1e-9);

    // The cookbook shelf with the standard's corner, gain and Q stays within half a decibel of the published
    // curve (the largest gap is near 2 kHz); a comparison weights both of its sides alike.
    for (const double hz : {20.0, 50.0, 100.0, 500.0, 1000.0, 2000.0, 4000.0, 10000.0, 20000.0})
    {
        const double ours = responseDb(k.shelf, hz, 48000.0) + responseDb(k.highPass, hz, 48000.0);
        const double standard = responseDb(shelf, hz, 48000.0) + responseDb(highPass, hz, 48000.0);
        EXPECT_NEAR(ours, standard, 0.5) << hz << " Hz";
    }

    // A rate that cannot be divided by designs for 48 kHz rather than producing NaN.
    KWeighting fallback;
    fallback.design(0.0);
    EXPECT_DOUBLE_EQ(fallback.shelf.b0, k.shelf.b0);
}

} // namespace
} // namespace tolvane::dsp
