// The stream resampler at every pair of rates the readers and hosts can bring. Also built and run under
// AddressSanitizer (an address build runs this suite), which checks every buffer access.
#include "tests/amp/engine/resampling/ResamplerSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
using vantrel::StreamResampler;
using namespace vantrel::test;

// Every pair of rates a model and a host can bring, both ways, from 8 kHz to 768 kHz, in blocks from 1 to 4096
// samples: a 625 Hz sine (inside every pass band) comes back at its level, and the stream does not depend on
// how the host cuts its blocks. Long steps (a host far above the model's rate) once made the converter move a
// negative length; this suite also runs under the sanitizers.
TEST(StreamResampler, RoundTripsEveryPairOfRatesInEveryBlockSize)
{
    const double rates[] = {8000.0, 11025.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0, 768000.0};
    const int blocks[] = {4096, 1, 7, 512};
    constexpr double kWindowSeconds = 0.04; // a whole number of samples at every rate above
    constexpr double kHz = 25.0 / kWindowSeconds;
    for (const double render : rates)
        for (const double host : rates)
        {
            SCOPED_TRACE(std::to_string(render) + " Hz render, " + std::to_string(host) + " Hz host");
            const int latency = vantrel::measuredResamplerLatency(render, host);
            const int settled = 2 * latency + 64;
            const int window = (int)std::lround(kWindowSeconds * host);
            const auto x = sine(kHz, host, settled + window, 0.5f);
            std::vector<float> first;
            for (const int block : blocks)
            {
                SCOPED_TRACE("blocks of " + std::to_string(block));
                StreamResampler resampler(render);
                resampler.Reset(host, block);
                const auto y = roundTrip(resampler, x, block);
                if (first.empty())
                {
                    first = y;
                    const auto gain = std::abs(component(y, kHz, host, settled)) / 0.5;
                    EXPECT_NEAR(20.0 * std::log10(gain), 0.0, 0.01);
                }
                else
                {
                    // The same stream up to rounding: the output times add up differently as the buffers shift.
                    float worst = 0.0f;
                    for (std::size_t i = 0; i < y.size(); ++i)
                        worst = std::max(worst, std::abs(y[i] - first[i]));
                    EXPECT_LT(worst, 1e-5f);
                }
            }
        }
}

// Rates below what the readers accept still convert without touching memory outside the buffers: the
// container clamps rates to 1 kHz and up, so these are the longest steps it can take.
TEST(StreamResampler, SurvivesTheLongestStepsTheContainerAllows)
{
    const double pairs[][2] = {{4000.0, 192000.0}, {1000.0, 768000.0}, {768000.0, 1000.0}, {192000.0, 4000.0}};
    for (const auto& pair : pairs)
        for (const int block : {1, 512, 4096})
        {
            SCOPED_TRACE(std::to_string(pair[0]) + " Hz render, " + std::to_string(pair[1]) + " Hz host, blocks of " +
                         std::to_string(block));
            StreamResampler resampler(pair[0]);
            resampler.Reset(pair[1], block);
            // A few blocks, and never more than half a second at the host rate (the model's side may run 768
            // samples for each host sample).
            const int length = std::min(3 * block + 5, (int)(0.5 * pair[1]));
            const auto x = sine(0.05 * std::min(pair[0], pair[1]), pair[1], length, 0.5f);
            const auto y = roundTrip(resampler, x, block);
            for (const float v : y)
                ASSERT_TRUE(std::isfinite(v) && std::abs(v) < 1.0f);
        }
}

} // namespace
