#include "neural/resample/ResamplingContainer.h"
#include "neural/audio/WavFile.h"

#include "tests/support/AllocationGuard.h"
#include "tests/support/Signals.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{
using neural::resample::ResamplingContainer;
using tolvane::test::maxAbsDifference;

std::vector<float> readMono(const std::filesystem::path& file)
{
    neural::WavData wav;
    std::string error;
    EXPECT_TRUE(neural::readWav(file, wav, error)) << file << ": " << error;
    return wav.channel(0);
}

struct Render
{
    std::vector<float> host;
    std::vector<float> inner; // what the callback was given, concatenated
    int largestCallback = 0;
};

/** Runs `input` through a container with an identity callback, in blocks following `pattern` (repeated). */
Render render(ResamplingContainer& container, const std::vector<float>& input, const std::vector<int>& pattern)
{
    Render r;
    r.host.resize(input.size());
    auto identity = [&r](const float* in, float* out, int n)
    {
        r.inner.insert(r.inner.end(), in, in + n);
        r.largestCallback = std::max(r.largestCallback, n);
        std::copy(in, in + n, out);
    };
    std::size_t pos = 0;
    for (std::size_t i = 0; pos < input.size(); ++i)
    {
        const int n = (int)std::min<std::size_t>((std::size_t)pattern[i % pattern.size()], input.size() - pos);
        container.process(input.data() + pos, r.host.data() + pos, n, identity);
        pos += (std::size_t)n;
    }
    return r;
}

struct Reference
{
    const char* stem;
    double hostRate;
    double renderRate;
    const char* signal;
    int latency;
};

const Reference kReferences[] = {
    {"resampler_host48k_render44k1", 48000.0, 44100.0, "test_signal_48k.wav", 29},
    {"resampler_host44k1_render48k", 44100.0, 48000.0, "test_signal_44k1.wav", 27},
    {"resampler_host48k_render96k", 48000.0, 96000.0, "test_signal_48k.wav", 22},
};

TEST(ResamplingContainer, ReportsTheReferenceLatencies)
{
    for (const auto& ref : kReferences)
    {
        ResamplingContainer container(ref.renderRate);
        container.reset(ref.hostRate, 64);
        EXPECT_EQ(container.latency(), ref.latency) << ref.stem;
        EXPECT_EQ(ResamplingContainer::latencyFor(ref.renderRate, ref.hostRate), ref.latency) << ref.stem;
    }
}

// The host and render streams match the reference renders, whatever the block size: the output depends only
// on the stream, so maximum block sizes below the latency (1, 7) give the same result as 64.
TEST(ResamplingContainer, MatchesTheReferenceRendersAtEveryBlockSize)
{
    TOLVANE_REQUIRE_TESTDATA();
    const auto dir = tolvane::test::testdataDir();
    for (const auto& ref : kReferences)
    {
        const auto input = readMono(dir / ref.signal);
        const auto hostRef = readMono(dir / "renders" / (std::string(ref.stem) + ".wav"));
        const auto innerRef = readMono(dir / "renders" / (std::string(ref.stem) + ".inner.wav"));
        ASSERT_EQ(hostRef.size(), input.size());

        for (const std::vector<int>& pattern : {std::vector<int>{64}, {1}, {7}, {3, 250, 1, 64}, {4096}})
        {
            ResamplingContainer container(ref.renderRate);
            container.reset(ref.hostRate, *std::max_element(pattern.begin(), pattern.end()));
            const auto r = render(container, input, pattern);
            SCOPED_TRACE(std::string(ref.stem) + ", first block " + std::to_string(pattern[0]));
            EXPECT_LT(maxAbsDifference(r.host, hostRef), 1e-5);
            ASSERT_EQ(r.inner.size(), innerRef.size());
            EXPECT_LT(maxAbsDifference(r.inner, innerRef), 1e-5);
            EXPECT_LE(r.largestCallback, container.maxCallbackBlock());
        }
    }
}

// The callback bound holds and the output never runs short, for rate pairs far apart and ragged blocks:
// any shortfall or dropped sample would make the ragged run differ from the one-sample run (beyond the
// rounding of the phase bookkeeping).
TEST(ResamplingContainer, KeepsItsCallbackBoundAndStreamAtExtremeRatios)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::vector<float> input(6000);
    for (auto& s : input)
        s = dist(rng);

    // The last two are the widest the container takes (a model file may name a rate as low as 1 kHz).
    const double pairs[][2] = {{8000.0, 96000.0}, {192000.0, 44100.0}, {44100.0, 44100.0}, {22050.0, 192000.0},
                               {48000.0, 1000.0}, {768000.0, 1000.0}};
    for (const auto& pair : pairs)
    {
        SCOPED_TRACE(std::to_string(pair[0]) + " Hz host, " + std::to_string(pair[1]) + " Hz render");
        ResamplingContainer one(pair[1]);
        one.reset(pair[0], 1);
        const auto reference = render(one, input, {1});

        for (int maxBlock : {5, 512})
        {
            ResamplingContainer container(pair[1]);
            container.reset(pair[0], maxBlock);
            const auto r = render(container, input, {maxBlock, 1, maxBlock, maxBlock / 2 + 1});
            EXPECT_LT(maxAbsDifference(r.host, reference.host), 1e-6);
            EXPECT_LE(r.largestCallback, (int)std::ceil(std::max(pair[1] / pair[0], 1.0) * maxBlock) + 8);
        }
    }
}

TEST(ResamplingContainer, ProcessesInPlaceWithoutAllocating)
{
    ResamplingContainer container(44100.0);
    container.reset(48000.0, 256);
    std::vector<float> block(1000, 0.25f); // longer than the maximum: split inside
    block[3] = std::nanf("");
    int calls = 0;
    tolvane::test::AllocationGuard guard;
    for (int i = 0; i < 20; ++i)
        container.process(block.data(), block.data(), (int)block.size(),
                          [&calls](const float* in, float* out, int n)
                          {
                              ++calls;
                              std::copy(in, in + n, out);
                          });
    EXPECT_EQ(guard.allocations(), 0u);
    EXPECT_GT(calls, 0);
    for (float s : block)
        ASSERT_TRUE(std::isfinite(s));
}

TEST(ResamplingContainer, IsSilentBeforeReset)
{
    ResamplingContainer container(44100.0);
    std::vector<float> in(64, 1.0f), out(64, 5.0f);
    bool called = false;
    container.process(in.data(), out.data(), 64, [&called](const float*, float*, int) { called = true; });
    EXPECT_FALSE(called);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float s) { return s == 0.0f; }));
    EXPECT_EQ(container.latency(), 0);
}

TEST(ResamplingContainer, TreatsUnusableRatesAs48k)
{
    EXPECT_EQ(ResamplingContainer::usableRate(0.0), 48000.0);
    EXPECT_EQ(ResamplingContainer::usableRate(std::nan("")), 48000.0);
    EXPECT_EQ(ResamplingContainer::usableRate(1.0e9), ResamplingContainer::maxSampleRate);
    EXPECT_EQ(ResamplingContainer::latencyFor(44100.0, -1.0), ResamplingContainer::latencyFor(44100.0, 48000.0));
}

} // namespace
