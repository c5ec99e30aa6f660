#include "amp/engine/resampling/StreamResampler.h"

#include "tests/amp/engine/resampling/ResamplerSignals.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <thread>
#include <vector>

namespace
{
using vantrel::StreamResampler;
using namespace vantrel::test;

struct Pair
{
    double render;
    double host;
    int preTaps;
    int postTaps;
};

TEST(StreamResampler, FiltersOnlyTheSideThatGoesDownAndWouldFold)
{
    const Pair pairs[] = {
        {48000.0, 96000.0, 165, 0}, // render below host: pre at 96 kHz, 24 kHz stop edge, 20 kHz pass edge
        {96000.0, 48000.0, 0, 165}, // host below render: post at 96 kHz
        {48000.0, 44100.0, 0, 0},   // 44100 - 24000 = 20100: the fold stays above 20 kHz
        {44100.0, 48000.0, 0, 0},   {48000.0, 48000.0, 0, 0}, {48000.0, 48000.4, 0, 0}, // within 0.5 Hz
    };
    for (const auto& p : pairs)
    {
        StreamResampler resampler(p.render);
        resampler.Reset(p.host, 512);
        SCOPED_TRACE(std::to_string(p.render) + " Hz render, " + std::to_string(p.host) + " Hz host");
        EXPECT_EQ(resampler.preFilter().length(), p.preTaps);
        EXPECT_EQ(resampler.postFilter().length(), p.postTaps);
    }
    StreamResampler down(48000.0);
    down.Reset(96000.0, 512);
    EXPECT_EQ(down.preFilter().stopEdgeHz(), 24000.0);
    EXPECT_EQ(down.preFilter().passEdgeHz(), 20000.0);
    EXPECT_EQ(down.preFilter().delay(), 82);
}

// A sine comes back at its level, delayed by the measured latency, with nothing else mixed in; the last
// case runs blocks of 16 with the conversion's own latency above the block size.
TEST(StreamResampler, RoundTripsASine)
{
    const struct
    {
        double render, host, hz;
        int block;
    } cases[] = {
        {44100.0, 48000.0, 1000.0, 256}, {48000.0, 44100.0, 1000.0, 256}, {96000.0, 48000.0, 5000.0, 128},
        {48000.0, 96000.0, 1000.0, 333}, {44100.0, 48000.0, 3000.0, 16},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.render) + " Hz render, " + std::to_string(c.host) + " Hz host");
        StreamResampler resampler(c.render);
        resampler.Reset(c.host, c.block);
        const int latency = vantrel::measuredResamplerLatency(c.render, c.host);
        const auto x = sine(c.hz, c.host, 24000, 0.5f);
        const auto y = roundTrip(resampler, x, c.block);

        const int settled = 2000;
        const auto in = component(x, c.hz, c.host, settled);
        const auto out = component(y, c.hz, c.host, settled);
        EXPECT_NEAR(20.0 * std::log10(std::abs(out) / std::abs(in)), 0.0, 0.01);
        // The phase gives the delay modulo one period.
        const double period = c.host / c.hz;
        const double delay = (std::arg(in) - std::arg(out)) / (2.0 * M_PI) * period;
        EXPECT_NEAR(std::remainder(delay - latency, period), 0.0, 1.5);

        // What remains after taking the delayed sine away: only rounding and the kernel's small ripple.
        std::vector<float> rest(y.size());
        for (std::size_t i = 0; i < y.size(); ++i)
            rest[i] = y[i] - (float)(std::abs(out) * std::cos(2.0 * M_PI * c.hz * (double)i / c.host + std::arg(out)));
        EXPECT_LT(rms(rest, settled), 1e-3 * rms(y, settled));
    }
}

TEST(StreamResampler, KeepsWhatWouldFoldOutOfTheModel)
{
    // 30 kHz at a 96 kHz host would fold to 18 kHz at a 48 kHz render rate without the pre filter.
    StreamResampler resampler(48000.0);
    resampler.Reset(96000.0, 256);
    std::vector<float> received;
    const auto x = sine(30000.0, 96000.0, 256 * 200, 0.5f);
    std::vector<float> y(x.size());
    for (std::size_t pos = 0; pos < x.size(); pos += 256)
    {
        float* in[] = {const_cast<float*>(x.data() + pos)};
        float* out[] = {y.data() + pos};
        resampler.ProcessBlock(in, out, 256,
                               [&received](float** i, float** o, int n)
                               {
                                   received.insert(received.end(), i[0], i[0] + n);
                                   std::copy(i[0], i[0] + n, o[0]);
                               });
    }
    EXPECT_LT(20.0 * std::log10(rms(received, 2000) / (0.5 / std::sqrt(2.0))), -90.0);
}

TEST(StreamResampler, MeasuresLatencyOncePerPairOfRates)
{
    // Pairs no other test of this binary asks for, so the first calls measure.
    const int before = vantrel::detail::resamplerLatencyMeasurements();
    EXPECT_EQ(vantrel::measuredResamplerLatency(44100.0, 47999.0), vantrel::measuredResamplerLatency(44100.0, 47999.0));
    EXPECT_EQ(vantrel::measuredResamplerLatency(44100.001, 47999.0),
              vantrel::measuredResamplerLatency(44100.0, 47999.0));
    EXPECT_EQ(vantrel::detail::resamplerLatencyMeasurements(), before + 1); // the same pair to 0.01 Hz
    vantrel::measuredResamplerLatency(44100.0, 47998.0);
    EXPECT_EQ(vantrel::detail::resamplerLatencyMeasurements(), before + 2);

    // Where the impulse peaks through the bare conversion (the reference library's figures) ...
    EXPECT_EQ(vantrel::measuredResamplerLatency(44100.0, 48000.0), 31);
    EXPECT_EQ(vantrel::measuredResamplerLatency(48000.0, 44100.0), 29);

    // ... and with a filter: the bare conversion's 23 samples plus the post filter's 82 samples at 96 kHz.
    EXPECT_EQ(vantrel::measuredResamplerLatency(96000.0, 48000.0), 23 + 41);

    // Two models prepared at once for a new pair: one measurement.
    const int beforeThreads = vantrel::detail::resamplerLatencyMeasurements();
    int a = 0, b = 0;
    std::thread first([&a] { a = vantrel::measuredResamplerLatency(88200.0, 48000.0); });
    std::thread second([&b] { b = vantrel::measuredResamplerLatency(88200.0, 48000.0); });
    first.join();
    second.join();
    EXPECT_EQ(a, b);
    EXPECT_EQ(vantrel::detail::resamplerLatencyMeasurements(), beforeThreads + 1);
}

TEST(StreamResampler, ProcessesWithoutAllocating)
{
    for (double host : {96000.0, 44100.0})
    {
        StreamResampler resampler(48000.0);
        resampler.Reset(host, 512);
        std::vector<float> buffer(512, 0.1f);
        float* io[] = {buffer.data()};
        tolvane::test::AllocationGuard guard;
        for (int i = 0; i < 50; ++i)
            resampler.ProcessBlock(io, io, 512, kCopy);
        EXPECT_EQ(guard.allocations(), 0u) << host;
    }
}

TEST(StreamResampler, IsSilentBeforeResetAndWithoutACallback)
{
    StreamResampler resampler(44100.0);
    std::vector<float> in(64, 1.0f), out(64, 3.0f);
    float* i[] = {in.data()};
    float* o[] = {out.data()};
    resampler.ProcessBlock(i, o, 64, kCopy);
    EXPECT_EQ(out, std::vector<float>(64, 0.0f));

    resampler.Reset(48000.0, 64);
    std::fill(out.begin(), out.end(), 3.0f);
    resampler.ProcessBlock(i, o, 64, nullptr);
    EXPECT_EQ(out, std::vector<float>(64, 0.0f));
}

} // namespace
