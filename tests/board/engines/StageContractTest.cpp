// What every pedal stage promises the board, checked on each one: no allocation on the audio thread, in-place
// processing, sane output under abuse, the rate and knob sanitising.
#include "StageTestSupport.h"

#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

namespace quorrel_engines::test
{
namespace
{

class StageContract : public ::testing::TestWithParam<StageCase>
{
};

TEST_P(StageContract, SetProcessAndResetAllocateNothing)
{
    auto stage = GetParam().make();
    stage->prepare(48000.0, 128);
    stage->reset();
    const auto in = noise(128 * 40, 0.5f);
    std::vector<float> outL(in.size()), outR(in.size());

    tolvane::test::AllocationGuard guard;
    for (std::size_t pos = 0; pos < in.size(); pos += 128)
    {
        stage->set((float)pos / (float)in.size(), 0.5f, 1.0f - (float)pos / (float)in.size());
        stage->process(in.data() + pos, in.data() + pos, outL.data() + pos, outR.data() + pos, 128);
        if (pos == 128 * 20)
            stage->reset();
    }
    EXPECT_EQ(guard.allocations(), 0u);
}

TEST_P(StageContract, InPlaceEqualsSeparateBuffers)
{
    auto a = GetParam().make();
    auto b = GetParam().make();
    for (auto* s : {a.get(), b.get()})
    {
        s->set(0.7f, 0.6f, 0.8f);
        s->prepare(44100.0, 256);
        s->reset();
    }
    const auto left = noise(44100, 0.6f, 1);
    const auto right = noise(44100, 0.6f, 2);
    const auto separate = render(*a, left, right, 100);

    auto l = left, r = right;
    for (std::size_t pos = 0; pos < l.size(); pos += 100)
    {
        const int n = (int)std::min<std::size_t>(100, l.size() - pos);
        b->process(l.data() + pos, r.data() + pos, l.data() + pos, r.data() + pos, n);
    }
    EXPECT_EQ(separate.left, l);
    EXPECT_EQ(separate.right, r);
}

// The engines run their channels in passes over a block, with what both channels share worked out per pass: where
// the host cuts its blocks (single samples, one short of a pass or one over, lengths no pass divides) must not move
// a single sample, while the knobs turn and the smoothers glide.
TEST_P(StageContract, OutputDoesNotDependOnWhereBlocksAreCut)
{
    constexpr std::size_t kTurn = 3000; // samples between knob turns
    constexpr std::size_t kTurns = 8;
    const auto left = noise(kTurn * kTurns, 0.8f, 4);
    const auto right = noise(kTurn * kTurns, 0.8f, 5);
    const auto play = [&](const std::vector<std::size_t>& sizes)
    {
        auto stage = GetParam().make();
        stage->prepare(44100.0, 512);
        stage->reset();
        Stereo out{std::vector<float>(left.size()), std::vector<float>(left.size())};
        std::size_t cut = 0;
        for (std::size_t turn = 0; turn < kTurns; ++turn)
        {
            const float k = (float)turn / (float)(kTurns - 1);
            stage->set(k, 1.0f - k, turn % 2 == 0 ? 0.9f : 0.2f);
            for (std::size_t pos = turn * kTurn, end = pos + kTurn; pos < end;)
            {
                const std::size_t n = std::min(sizes[cut++ % sizes.size()], end - pos);
                stage->process(left.data() + pos, right.data() + pos, out.left.data() + pos, out.right.data() + pos,
                               (int)n);
                pos += n;
            }
        }
        return out;
    };
    const auto even = play({128});
    const std::vector<std::size_t> cuts[] = {{1}, {63, 65, 1, 300}, {129, 7, 512}};
    for (const auto& sizes : cuts)
    {
        const auto got = play(sizes);
        SCOPED_TRACE("first cut " + std::to_string(sizes.front()));
        EXPECT_EQ(got.left, even.left);
        EXPECT_EQ(got.right, even.right);
    }
}

// Ten seconds of full-scale noise at every corner of the knob cube: finite, and the last second no louder than a
// stage's own settled level allows (the board's rail only clamps, so a stage must hold itself).
TEST_P(StageContract, FullScaleNoiseAtEveryKnobCornerStaysFiniteAndBounded)
{
    const auto in = noise(480000, 1.0f, 3);
    for (int corner = 0; corner < 8; ++corner)
    {
        const float k1 = (float)(corner & 1), k2 = (float)((corner >> 1) & 1), k3 = (float)((corner >> 2) & 1);
        auto stage = GetParam().make();
        stage->set(k1, k2, k3);
        stage->prepare(48000.0, 512);
        stage->reset();
        const auto out = render(*stage, in, 512);
        SCOPED_TRACE("knobs " + std::to_string(k1) + " " + std::to_string(k2) + " " + std::to_string(k3));
        ASSERT_TRUE(allFinite(out.left) && allFinite(out.right));
        const double early = std::max(peak(out.left, 48000, 96000), peak(out.right, 48000, 96000));
        const double late = std::max(peak(out.left, 432000), peak(out.right, 432000));
        EXPECT_LT(late, 16.0);
        EXPECT_LE(late, 2.0 * early + 1e-3);
    }
}

TEST_P(StageContract, RateAtOrBelowZeroPlaysAs48k)
{
    const auto in = noise(9600, 0.5f);
    auto reference = GetParam().make();
    reference->prepare(48000.0, 512);
    reference->reset();
    const auto want = render(*reference, in);
    for (double rate : {0.0, -44100.0})
    {
        auto stage = GetParam().make();
        stage->prepare(rate, 512);
        stage->reset();
        const auto got = render(*stage, in);
        EXPECT_EQ(got.left, want.left) << "rate " << rate;
        EXPECT_EQ(got.right, want.right) << "rate " << rate;
    }
}

// Out-of-range knobs behave as the nearest end, and a knob that is not a number as 0.
TEST_P(StageContract, KnobsOutsideTheRangeBehaveAsTheirLimits)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float given[3];
        float meant[3];
    };
    const Case cases[] = {{{1.5f, -0.2f, 1.5f}, {1.0f, 0.0f, 1.0f}},
                          {{-0.2f, 1.5f, -0.2f}, {0.0f, 1.0f, 0.0f}},
                          {{nan, 0.5f, inf}, {0.0f, 0.5f, 0.0f}}};
    const auto in = noise(24000, 0.5f);
    for (const auto& c : cases)
    {
        auto a = GetParam().make();
        auto b = GetParam().make();
        a->prepare(48000.0, 128);
        b->prepare(48000.0, 128);
        a->set(c.given[0], c.given[1], c.given[2]);
        b->set(c.meant[0], c.meant[1], c.meant[2]);
        const auto got = render(*a, in);
        const auto want = render(*b, in);
        EXPECT_EQ(got.left, want.left);
        EXPECT_EQ(got.right, want.right);
        EXPECT_TRUE(allFinite(got.left) && allFinite(got.right));
    }
}

// After reset a stage plays on without any leftover of what came before from its filters and lines.
TEST_P(StageContract, ResetAfterNonFiniteInputRecovers)
{
    auto stage = GetParam().make();
    stage->prepare(48000.0, 128);
    stage->reset();
    std::vector<float> bad(128, std::numeric_limits<float>::quiet_NaN());
    std::vector<float> out(128);
    stage->process(bad.data(), bad.data(), out.data(), out.data(), 128);
    stage->reset();
    const auto good = render(*stage, noise(48000, 0.5f));
    EXPECT_TRUE(allFinite(good.left) && allFinite(good.right));
}

// An engine that was never prepared has no lines yet: it must still play safely (the lines' guards).
TEST(StageContractUnprepared, EnginesPlayBeforePrepare)
{
    const auto in = noise(4096, 0.5f);
    const auto check = [&](auto engine, const char* name)
    {
        std::vector<float> l(in.size()), r(in.size());
        engine.set(1.0f, 1.0f, 1.0f);
        engine.process(in.data(), in.data(), l.data(), r.data(), (int)in.size());
        EXPECT_TRUE(allFinite(l) && allFinite(r)) << name;
    };
    check(quorrel::HarnetEngine{}, "harnet");
    check(quorrel::WyndleEngine{}, "wyndle");
    check(quorrel::TolskEngine{}, "tolsk");
    check(quorrel::GrilmEngine{}, "grilm");
    check(quorrel::KrossetEngine{}, "krosset");
    check(quorrel::NembleEngine{}, "nemble");
    check(quorrel::FessaEngine{}, "fessa");
}

INSTANTIATE_TEST_SUITE_P(Stages,
                         StageContract,
                         ::testing::ValuesIn(allStages()),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace quorrel_engines::test
