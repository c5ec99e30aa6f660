#include "amp/engine/dual_rig/DualRig.h"
#include "tests/amp/engine/TestModels.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace vantrel::test
{
namespace
{

TEST(RigAlignThreads, AlignmentsArePublishedAndMeasuredWhileTheAudioThreadPlays)
{
    DualRig rig;
    rig.params.gate = 0;
    rig.params.twoAmps = true;
    rig.rigBOwnAmp = true;
    rig.prepare({48000.0, 256});
    std::vector<std::unique_ptr<VantrelEngine::RetiredModels>> retired;
    retired.push_back(rig.engineA.install(rig.engineA.amp, std::make_unique<GainModel>(1.0f), false));
    retired.push_back(rig.engineB.install(rig.engineB.amp, std::make_unique<GainModel>(0.5f), false));

    std::atomic<bool> playing{true};
    std::atomic<int> publications{0};

    // Message thread: publishes records (delays 0..99) and sets their delays, as the latency rule does.
    std::thread message(
        [&]
        {
            int i = 0;
            while (playing.load())
            {
                RigAlign r;
                r.lag = i % 100;
                r.delayA = i % 100;
                r.gainB = 1.0f + 0.01f * static_cast<float>(i % 7);
                r.candidates.resize(static_cast<std::size_t>(i % 6));
                r.valid = true;
                rig.storedAlignment.publish(std::move(r));
                rig.storedAlignment.setDelays(i % 100, 0);
                publications.fetch_add(1);
                ++i;
                std::this_thread::yield();
            }
        });

    // Aligner thread: the analysis shares nothing with the live rig.
    RigAlign measured;
    std::thread aligner(
        [&]
        {
            const auto load = [](const std::string&)
            {
                LoadResult result;
                result.model = std::make_unique<TanhModel>(2.0f);
                result.status = LoadResult::kBuilt;
                return result;
            };
            measured = DualRig::measure({"a.nam", "", false, 0}, {"b.nam", "", false, 3}, VantrelEngine::Params{},
                                        48000.0, {}, 54, load);
        });

    // Audio thread (this one): plays until the analysis is done and enough records went by.
    const std::vector<float> x = sine(256, 220.0, 0.2f);
    std::vector<float> left(256), right(256);
    bool finite = true;
    int blocks = 0;
    while (blocks < 2000 || publications.load() < 50)
    {
        rig.pushEngineParams();
        rig.process(x.data(), x.data(), left.data(), right.data(), 256);
        for (int i = 0; i < 256; ++i)
            finite = finite && std::isfinite(left[i]) && std::isfinite(right[i]);
        const int delay = rig.appliedAlignment().delayA;
        ASSERT_TRUE(delay >= 0 && delay < 100) << delay;
        ++blocks;
    }
    aligner.join();
    playing = false;
    message.join();

    EXPECT_TRUE(finite);
    EXPECT_GT(rig.takenAlignmentSerial(), 0u);
    ASSERT_TRUE(measured.valid);
    EXPECT_EQ(measured.lag, 3);
}

} // namespace
} // namespace vantrel::test
