// Model hand-over between a message thread and a playing audio thread. Run under ThreadSanitizer in the
// core-only build; in the ordinary build it still catches a model used after it was destroyed (destroyed
// gain models turn their output into NaN).

#include "amp/engine/core/VantrelEngine.h"
#include "tests/amp/engine/TestModels.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

namespace vantrel::test
{
namespace
{

using Clock = std::chrono::steady_clock;

std::unique_ptr<Model> randomModel(std::mt19937& random, Lifetimes& life)
{
    switch (random() % 4)
    {
    case 0:
        return nullptr;
    case 1:
        return std::make_unique<GainModel>(0.5f + (random() % 8) * 0.25f, -30.0 + (random() % 24), &life);
    case 2:
        return std::make_unique<DelayModel>(static_cast<int>(random() % 32), &life);
    default:
        return std::make_unique<KnobModel>(std::vector<KnobSpec>{{"drive", 0.0f, 10.0f, 5.0f, ""}}, true, &life);
    }
}

TEST(VantrelEngineThreads, ModelsComeAndGoWhileTheAudioThreadPlays)
{
    Lifetimes life;
    long blocks = 0;
    bool allFinite = true;
    {
        VantrelEngine engine;
        engine.params.gate = 1;
        engine.setToneGains(3.0f, 0.0f, -3.0f);
        // A low rate makes a change last 400 samples, so that many changes complete between installs.
        engine.prepare({4000.0, 64});

        std::atomic<bool> stop{false};
        std::thread audio(
            [&]
            {
                const std::vector<float> x = noise(64, 0.3f);
                std::vector<float> out(64);
                const auto deadline = Clock::now() + std::chrono::seconds(30);
                while (!stop.load() && Clock::now() < deadline)
                {
                    engine.process(x.data(), x.data(), out.data(), out.data(), 64);
                    for (float v : out)
                        allFinite = allFinite && std::isfinite(v);
                    ++blocks;
                }
            });

        std::mt19937 random(42);
        const auto deadline = Clock::now() + std::chrono::seconds(8);
        for (int i = 0; i < 6000 && Clock::now() < deadline; ++i)
        {
            VantrelEngine::Stage& stage = random() % 2 == 0 ? engine.amp : engine.cabinet;
            std::unique_ptr<Model> model = randomModel(random, life);
            auto* knobs = dynamic_cast<KnobModel*>(model.get());
            auto retired = engine.install(stage, std::move(model), false);
            engine.ampOffDelay = static_cast<int>(random() % 100);
            retired.reset(); // models the stage let go of die here, on the message thread

            // Knob turns while the audio thread plays the model; the model stays alive as long as it is the
            // stage's requested model, which only this thread changes.
            for (int turn = 0; knobs != nullptr && turn < 4; ++turn)
                knobs->setKnob(0, static_cast<float>(random() % 11), false);
            if (random() % 3 != 0)
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 300));
        }
        stop = true;
        audio.join();
    }
    EXPECT_TRUE(allFinite) << "a destroyed model was played";
    EXPECT_GT(blocks, 100);
    EXPECT_GT(life.made.load(), 100);
    EXPECT_EQ(life.made.load(), life.destroyed.load()) << "every model is destroyed exactly once";
}

} // namespace
} // namespace vantrel::test
