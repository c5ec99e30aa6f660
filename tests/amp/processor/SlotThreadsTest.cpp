// Slot operations while audio plays on another thread: the audio thread is held only for the hand-over of a model,
// and no model is ever destroyed on it.
#include "tests/amp/processor/SlotFixtures.h"

#include <chrono>

namespace
{
using namespace vantrel;
using namespace vantrel::test;

using SlotThreads = SlotTest;

TEST_F(SlotThreads, ReadingPreparingAndDestroyingModelsNeverHoldTheAudioThread)
{
    Host host(*processor);
    host.blockSize = 64;
    host.prepare();
    const auto ampA = write("a.nam", kKnobAmp);
    const auto ampB = write("b.nam", kKnobAmp);
    const auto cabA = write("a.wav", kCab);
    const auto cabB = write("b.wav", kCab);

    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> blocks{0};
    std::thread::id audioThread;
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, host.blockSize);
            for (int i = 0; !stop.load(); ++i)
            {
                for (int c = 0; c < 2; ++c)
                    for (int s = 0; s < host.blockSize; ++s)
                        buffer.setSample(c, s, 0.1f * std::sin(0.05f * static_cast<float>(i * host.blockSize + s)));
                host.play(buffer); // under the callback lock, as a host plays
                ++blocks;
            }
        });
    audioThread = audio.get_id();
    while (blocks.load() == 0)
        std::this_thread::yield();

    // Every read, preparation and destruction of a model waits until the audio thread has finished another block.
    // Were the callback lock held at that moment, the block could not finish and the wait would give up.
    std::atomic<int> heldUp{0};
    std::atomic<int> checks{0};
    auto& log = ModelLog::get();
    {
        const std::lock_guard<std::mutex> lock(log.mutex);
        log.destroyedOn.clear();
    }
    log.onHeavyWork = [&]
    {
        if (std::this_thread::get_id() == audioThread || heldUp.load() > 0)
            return; // one hold-up is enough to fail; the rest need not wait it out
        ++checks;
        const std::uint64_t seen = blocks.load();
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (blocks.load() < seen + 2)
        {
            if (std::chrono::steady_clock::now() > giveUp)
            {
                ++heldUp;
                return;
            }
            std::this_thread::yield();
        }
    };

    for (int round = 0; round < 12; ++round)
    {
        const bool odd = (round & 1) != 0;
        ASSERT_TRUE(processor->load(fileOf(odd ? ampB : ampA), AmpA));
        ASSERT_TRUE(processor->load(fileOf(odd ? cabB : cabA), CabinetA));
        processor->syncRight();
        processor->setKnob(0, 0, static_cast<float>(round % 10));
        if (round % 3 == 0)
        {
            ASSERT_TRUE(processor->load(fileOf(ampB), AmpB));
            ASSERT_TRUE(processor->load(fileOf(cabB), CabinetB));
            processor->syncRight();
        }
        else if (round % 3 == 1)
        {
            processor->clearSlot(AmpB);
        }
        processor->load(fileOf(cabA), AmpA); // refused: destroyed at once, off the audio thread
    }
    processor->clearSlot(AmpA);
    processor->clearSlot(CabinetA);

    stop = true;
    audio.join();
    log.onHeavyWork = nullptr;
    processor.reset();

    EXPECT_GT(checks.load(), 100);
    EXPECT_EQ(heldUp.load(), 0) << "model work happened while the audio thread was held";
    const std::lock_guard<std::mutex> lock(log.mutex);
    EXPECT_GT(log.destroyedOn.size(), 50u);
    for (const std::thread::id& destroyer : log.destroyedOn)
        EXPECT_NE(destroyer, audioThread);
    EXPECT_EQ(log.alive.load(), 0);
}

} // namespace
