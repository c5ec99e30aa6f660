// The stereo response and the convolver that changes responses while it plays, on rendered buffers: each channel's
// taps against a direct convolution, the linear fade from the old response to the new one, an offer replaced
// before it is taken, and the audio thread's calls allocating nothing.
#include "neural/ir/CrossfadingConvolver.h"
#include "tests/neural/ir/ConvolutionTestSupport.h"

#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using neural::ir::ChannelResponse;
using neural::ir::CrossfadingConvolver;
using neural::ir::test::decayingTaps;
using neural::ir::test::directConvolution;
using neural::ir::test::maxAbsDiff;
using neural::ir::test::noise;

struct Stereo
{
    std::vector<float> left, right;
};

std::unique_ptr<ChannelResponse> response (const Stereo& taps, int channels, float scale, int played = 2)
{
    const float* data[2] { taps.left.data(), taps.right.data() };
    return std::make_unique<ChannelResponse> (data, channels, (int) taps.left.size(), scale, played);
}

/** Plays `in` on both channels through `convolver` in blocks of `block`; `beforeBlock` runs before each
    block's update() and gets the block's first sample. Returns the outputs and, per block, what update() said. */
Stereo play (CrossfadingConvolver& convolver, const Stereo& in, int block, std::vector<bool>* changing = nullptr,
             const std::function<void (std::size_t)>& beforeBlock = {})
{
    Stereo out = in;
    for (std::size_t start = 0; start < in.left.size(); start += (std::size_t) block)
    {
        if (beforeBlock)
            beforeBlock (start);
        const int n = (int) std::min<std::size_t> ((std::size_t) block, in.left.size() - start);
        float* io[2] { out.left.data() + start, out.right.data() + start };
        const bool change = convolver.update();
        if (changing != nullptr)
            changing->push_back (change);
        convolver.process (io, 2, n);
    }
    return out;
}

TEST (ChannelResponse, EachChannelPlaysItsOwnTapsAndAMonoResponsePlaysOnBoth)
{
    const Stereo taps { decayingTaps (3000, 500.0, 1), decayingTaps (3000, 300.0, 2) };
    const Stereo in { noise (8000, 3), noise (8000, 4) };
    const float scale = 0.37f;
    for (const int channels : { 1, 2 })
    {
        auto r = response (taps, channels, scale);
        EXPECT_EQ (r->length(), 3000);
        Stereo out = in;
        float* io[2] { out.left.data(), out.right.data() };
        r->process (io, 2, (int) in.left.size());
        const auto& rightTaps = channels == 2 ? taps.right : taps.left;
        EXPECT_LT (maxAbsDiff (out.left, directConvolution (taps.left, in.left, scale)), 2e-6f);
        EXPECT_LT (maxAbsDiff (out.right, directConvolution (rightTaps, in.right, scale)), 2e-6f) << channels;
    }

    // Played on one channel, the second array is left as it is.
    auto mono = response (taps, 2, scale, 1);
    Stereo out = in;
    float* io[2] { out.left.data(), out.right.data() };
    mono->process (io, 2, (int) in.left.size());
    EXPECT_EQ (out.right, in.right);
}

TEST (CrossfadingConvolver, AnOfferedResponseIsFadedToLinearlyAndThenPlaysAlone)
{
    const Stereo oldTaps { decayingTaps (700, 100.0, 5), decayingTaps (700, 90.0, 6) };
    const Stereo newTaps { decayingTaps (1500, 200.0, 7), decayingTaps (1500, 150.0, 8) };
    const Stereo in { noise (12000, 9), noise (12000, 10) };
    constexpr int kBlock = 64, kFade = 2400, kSwitch = 40 * kBlock;

    // Nothing installed: the stream passes unchanged.
    CrossfadingConvolver convolver;
    convolver.prepare (kFade, kBlock);
    EXPECT_EQ (play (convolver, in, kBlock).left, in.left);

    convolver.offer (response (oldTaps, 2, 1.0f));
    convolver.installOffered();
    EXPECT_EQ (convolver.installedLength(), 700);
    std::vector<bool> changing;
    const Stereo out = play (convolver, in, kBlock, &changing,
                             [&] (std::size_t start)
                             {
                                 if (start == kSwitch)
                                     convolver.offer (response (newTaps, 2, 1.0f));
                             });
    EXPECT_EQ (convolver.installedLength(), 1500);

    // The old response heard the whole stream, the new one hears it from the switch on; over the fade the old
    // one's weight falls by 1/kFade a sample.
    for (const bool right : { false, true })
    {
        const auto& x = right ? in.right : in.left;
        const auto& y = right ? out.right : out.left;
        std::vector<float> fromSwitch = x;
        std::fill (fromSwitch.begin(), fromSwitch.begin() + kSwitch, 0.0f);
        const auto before = directConvolution (right ? oldTaps.right : oldTaps.left, x, 1.0);
        const auto after = directConvolution (right ? newTaps.right : newTaps.left, fromSwitch, 1.0);
        for (std::size_t i = 0; i < x.size(); ++i)
        {
            const double k = (double) i - kSwitch;
            const double oldWeight = k < 0 ? 1.0 : std::max (0.0, 1.0 - (k + 1.0) / kFade);
            ASSERT_NEAR (y[i], oldWeight * before[i] + (1.0 - oldWeight) * after[i], 2e-6) << i << " right " << right;
        }
    }
    for (std::size_t b = 0; b < changing.size(); ++b)
    {
        const auto start = (int) b * kBlock;
        EXPECT_EQ (changing[b], start >= kSwitch && start < kSwitch + kFade) << "block " << b;
    }
}

TEST (CrossfadingConvolver, ALaterOfferReplacesOneNotYetTakenAndTheAudioThreadNeverAllocates)
{
    const Stereo first { decayingTaps (500, 80.0, 11), decayingTaps (500, 80.0, 12) };
    const Stereo second { decayingTaps (900, 120.0, 13), decayingTaps (900, 120.0, 14) };
    const Stereo third { decayingTaps (300, 40.0, 15), decayingTaps (300, 40.0, 16) };
    const Stereo in { noise (4096, 17), noise (4096, 18) };
    constexpr int kBlock = 128;

    CrossfadingConvolver convolver;
    convolver.prepare (256, kBlock);
    convolver.offer (response (first, 2, 1.0f));
    convolver.offer (response (second, 1, 0.5f)); // replaces the first before any block took it
    std::size_t allocations = 0;
    Stereo out = in, firstRound;
    for (int round = 0; round < 2; ++round)
    {
        for (std::size_t start = 0; start < in.left.size(); start += kBlock)
        {
            float* io[2] { out.left.data() + start, out.right.data() + start };
            tolvane::test::AllocationGuard guard;
            convolver.update();
            convolver.process (io, 2, kBlock);
            allocations += guard.allocations();
        }
        // The second round fades to a third response and hands the second back to be freed here.
        convolver.offer (response (third, 2, 1.0f));
        if (round == 0)
            firstRound = out;
        out = in;
    }
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (convolver.installedLength(), 300);

    // What the first round played: a fade from the unchanged stream to the second response (mono, halved) on
    // both channels.
    for (const bool right : { false, true })
    {
        const auto& x = right ? in.right : in.left;
        const auto& y = right ? firstRound.right : firstRound.left;
        const auto expected = directConvolution (second.left, x, 0.5);
        EXPECT_LT (maxAbsDiff (std::vector<float> (y.begin() + 256, y.end()),
                               std::vector<float> (expected.begin() + 256, expected.end())),
                   2e-6f);
        EXPECT_NEAR (y[0], x[0] * (255.0 / 256.0) + expected[0] * (1.0 / 256.0), 1e-6);
    }
}
} // namespace
