// The board's block: scrub, tuner, microphone block, chain passes around the amp, crossfades, master, tuner
// mute, latency alignment and the limiter; and the audio thread allocating nothing.
#include "tests/board/processor/BoardHarness.h"
#include "tests/support/AllocationGuard.h"

namespace
{
using namespace board::test;
using board::BoardProcessor;
using vantrel::test::FakeModel;
using vantrel::test::installAmp;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

/** A board with a scripted amp; `shape` is what the amp's block does. */
std::unique_ptr<BoardProcessor> boardWithAmp(ScriptedAmp*& ampOut,
                                             std::function<void(float*, float*, int)> shape,
                                             std::optional<juce::AudioProcessor::WrapperType> wrapper = std::nullopt,
                                             int modelLatency = 0)
{
    auto b = std::make_unique<BoardProcessor>(
        [&ampOut, shape]
        {
            auto a = std::make_unique<ScriptedAmp>();
            a->shape = shape;
            ampOut = a.get();
            return std::unique_ptr<vantrel::VantrelProcessor>(std::move(a));
        },
        wrapper);
    installAmp(*b->amp, 0, std::make_unique<FakeModel>(modelLatency));
    return b;
}

void setAmpEngaged(BoardProcessor& b, bool on)
{
    auto* engaged = b.amp->parameterTree().getParameter("engaged");
    engaged->setValueNotifyingHost(on ? 1.0f : 0.0f);
}

TEST(AudioPath, OneChannelAndEmptyBlocksComeBackUntouched)
{
    BoardProcessor b;
    prepare(b);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> one(1, 64);
    for (int j = 0; j < 64; ++j)
        one.setSample(0, j, j == 3 ? kNaN : 0.5f);
    b.processBlock(one, midi);
    EXPECT_TRUE(std::isnan(one.getSample(0, 3)));
    EXPECT_EQ(one.getSample(0, 4), 0.5f);
    juce::AudioBuffer<float> empty(2, 0);
    b.processBlock(empty, midi);
}

TEST(AudioPath, NonFiniteInputIsSilentInOutputAndAnalysis)
{
    BoardProcessor b;
    engage(b, 0);
    prepare(b, 48000.0, 256);
    auto in = sine(48000, 110.0, 0.3f);
    for (std::size_t j = 0; j < in.size(); j += 97)
        in[j] = (j / 97) % 2 == 0 ? kNaN : -kInf;
    auto out = play(b, in, in, 256);
    for (std::size_t j = 0; j < in.size(); ++j)
        ASSERT_TRUE(std::isfinite(out.left[j]) && std::isfinite(out.right[j])) << j;

    // The tuner, fed the same damaged input, still finds the note.
    b.tunerResetRequest.fetch_add(1);
    b.tunerActive.store(true);
    out = play(b, in, in, 256);
    const auto reading = b.tuner.snapshot();
    EXPECT_TRUE(reading.valid);
    EXPECT_NEAR(reading.hz, 110.0f, 0.5f);
    EXPECT_EQ(out.left.back(), 0.0f); // muted while the sheet is open
}

TEST(AudioPath, AMonoInputPlaysAsDualMono)
{
    BoardProcessor b;
    engage(b, 0);
    prepare(b, 48000.0, 256, 1);
    ASSERT_EQ(b.getMainBusNumInputChannels(), 1);
    const auto left = sine(2048, 440.0, 0.4f);
    const auto out = play(b, left, constant(2048, 0.9f), 256);
    EXPECT_EQ(out.left, out.right);
    EXPECT_GT(*std::max_element(out.left.begin(), out.left.end()), 0.05f);
}

/** The board's output for a DC input of 0.5 when stage p computes 0.5 x + 0.05 (p + 1) and the amp 0.8 x + 0.01,
    against the same arithmetic applied in `sequence` (-1 = the amp). */
TEST(AudioPath, ChainPassesPlayTheSlotsInOrderAroundTheAmp)
{
    struct Case
    {
        std::array<int, 8> order;
        bool ampEngaged, ampModel;
        std::vector<int> sequence;
    };
    const std::vector<Case> cases{
        {{0, 1, 2, 3, 4, 5, 6, 7}, false, true, {0, 1, 2, 3, 4, 5, 6, 7}},
        {{3, 3, 1, 2, 4, 5, 6, 7}, false, true, {3, 1, 2, 4, 5, 6, 7}},
        {{7, 6, 5, 4, 3, 2, 1, 0}, true, true, {1, 0, -1, 7, 6, 5, 4, 3, 2}},
        {{7, 6, 5, 4, 3, 2, 1, 0}, true, false, {7, 6, 5, 4, 3, 2, 1, 0}}, // engaged without a model
        {{2, 0, 4, 1, 3, 5, 6, 7}, true, true, {0, 1, -1, 2, 4, 3, 5, 6, 7}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.sequence));
        ScriptedAmp* amp = nullptr;
        auto shape = [](float* l, float* r, int n)
        {
            for (int j = 0; j < n; ++j)
            {
                l[j] = 0.8f * l[j] + 0.01f;
                r[j] = 0.8f * r[j] + 0.01f;
            }
        };
        auto b = std::make_unique<BoardProcessor>(
            [&amp, shape]
            {
                auto a = std::make_unique<ScriptedAmp>();
                a->shape = shape;
                amp = a.get();
                return std::unique_ptr<vantrel::VantrelProcessor>(std::move(a));
            });
        if (c.ampModel)
            installAmp(*b->amp, 0, std::make_unique<FakeModel>());
        setAmpEngaged(*b, c.ampEngaged);
        std::array<FakeStage*, 8> fakes{};
        for (int p = 0; p < 8; ++p)
        {
            fakes[static_cast<std::size_t>(p)] = swapStage(*b, p, 0.5f, 0.05f * static_cast<float>(p + 1));
            engage(*b, p);
        }
        b->setOrder(c.order);
        prepare(*b, 48000.0, 256);
        const auto out = play(*b, constant(512, 0.5f), constant(512, 0.5f), 256);

        float expected = 0.5f;
        for (const int step : c.sequence)
            expected = step < 0 ? 0.8f * expected + 0.01f : 0.5f * expected + 0.05f * static_cast<float>(step + 1);
        EXPECT_NEAR(out.left.back(), expected, 1e-6f);
        EXPECT_NEAR(out.right.back(), expected, 1e-6f);
        EXPECT_EQ(amp->blocks > 0, c.ampEngaged && c.ampModel);
    }
}

TEST(AudioPath, ChainAndAmpChangesFadeToDryAndBackIn4ms)
{
    enum class Change
    {
        movePedal,
        ampOn
    };
    for (const Change change : {Change::movePedal, Change::ampOn})
    {
        ScriptedAmp* amp = nullptr;
        auto b = boardWithAmp(amp,
                              [](float* l, float* r, int n)
                              {
                                  for (int j = 0; j < n; ++j)
                                  {
                                      l[j] *= 0.25f;
                                      r[j] *= 0.25f;
                                  }
                              });
        swapStage(*b, 2, 0.5f);
        swapStage(*b, 3, 0.8f);
        engage(*b, 2);
        engage(*b, 3);
        prepare(*b, 48000.0, 256);
        const auto out = play(*b, constant(256 * 6, 1.0f), constant(256 * 6, 1.0f), 256,
                              [&](int block)
                              {
                                  if (block != 2)
                                      return;
                                  if (change == Change::movePedal)
                                      b->setOrder({0, 1, 3, 3, 4, 5, 6, 7});
                                  else
                                      setAmpEngaged(*b, true);
                              });
        const float before = 0.4f;
        const float after = change == Change::movePedal ? 0.8f : 0.1f;
        EXPECT_NEAR(out.left[511], before, 1e-6f);
        // Out to the dry input over 192 samples, then in to the new chain over 192.
        EXPECT_NEAR(out.left[512 + 191], 1.0f, 1e-5f);
        EXPECT_NEAR(out.left[767], 1.0f, 1e-5f);
        EXPECT_NEAR(out.left[768 + 191], after, 1e-5f);
        EXPECT_NEAR(out.left.back(), after, 1e-6f);
        float largest = 0.0f;
        for (std::size_t j = 1; j < out.left.size(); ++j)
            largest = std::max(largest, std::fabs(out.left[j] - out.left[j - 1]));
        EXPECT_LT(largest, 1.0f / 192.0f + 1e-4f);
    }
}

TEST(AudioPath, MasterGlidesToMuteAndBack)
{
    BoardProcessor b;
    prepare(b, 48000.0, 256);
    setParam(b, "master", -24.0f);
    auto out = play(b, constant(48000, 1.0f), constant(48000, 1.0f), 256);
    float gain = 1.0f;
    for (int j = 0; j < 20; ++j)
    {
        gain += (0.0f - gain) * 0.005f;
        EXPECT_NEAR(out.left[static_cast<std::size_t>(j)], gain, 1e-6f);
    }
    EXPECT_LT(std::fabs(out.left.back()), 1e-9f);

    setParam(b, "master", 0.0f);
    out = play(b, constant(48000, 1.0f), constant(48000, 1.0f), 256);
    float largest = 0.0f;
    for (std::size_t j = 1; j < out.left.size(); ++j)
        largest = std::max(largest, std::fabs(out.left[j] - out.left[j - 1]));
    EXPECT_LE(largest, 0.0051f);
    EXPECT_NEAR(out.left.back(), 1.0f, 1e-5f);
}

TEST(AudioPath, TheTunerSheetMutesAndAnalysesAfreshThenReleases)
{
    BoardProcessor b;
    prepare(b, 48000.0, 256);
    const auto note = sine(48000, 110.0, 0.3f);
    play(b, note, note, 256);
    EXPECT_FALSE(b.tuner.snapshot().valid); // the sheet is closed: no analysis

    b.tunerResetRequest.fetch_add(1);
    b.tunerActive.store(true);
    auto out = play(b, constant(4800, 0.5f), constant(4800, 0.5f), 256);
    const float c = static_cast<float>(1.0 - std::exp(-1.0 / 240.0));
    EXPECT_NEAR(out.left[0], 0.5f * (1.0f - c), 1e-6f);
    EXPECT_NEAR(out.left[239], 0.5f * std::exp(-1.0f), 2e-3f);
    EXPECT_EQ(out.left.back(), 0.0f);
    EXPECT_EQ(b.tuner.snapshot().hop, 4800 / 1024);

    out = play(b, note, note, 256);
    EXPECT_TRUE(b.tuner.snapshot().valid);
    EXPECT_EQ(*std::max_element(out.left.begin(), out.left.end()), 0.0f);

    b.tunerActive.store(false);
    const auto hop = b.tuner.snapshot().hop;
    out = play(b, constant(4800, 0.5f), constant(4800, 0.5f), 256);
    EXPECT_EQ(out.left.back(), 0.5f);
    EXPECT_EQ(b.tuner.snapshot().hop, hop);
}

TEST(AudioPath, TheMicrophoneBlockSilencesFeedbackRisks)
{
    struct Case
    {
        bool fuzz, loadedAmp, overridden, blocked;
    };
    for (const Case c : {Case{true, false, false, true}, Case{false, true, false, true}, Case{true, true, true, false},
                         Case{false, false, false, false}})
    {
        SCOPED_TRACE(::testing::Message() << c.fuzz << c.loadedAmp << c.overridden);
        ScriptedAmp* amp = nullptr;
        auto b = boardWithAmp(amp, {});
        if (c.loadedAmp)
            setAmpEngaged(*b, true);
        swapStage(*b, 1, 1.0f);
        engage(*b, 1, c.fuzz);
        prepare(*b, 48000.0, 256);
        b->micBlock.store(true);
        b->micBlockOverride.store(c.overridden);
        const auto note = sine(24000, 110.0, 0.3f);
        const auto out = play(*b, note, note, 256);
        const float peak = std::fabs(*std::max_element(out.left.begin(), out.left.end(),
                                                       [](float x, float y) { return std::fabs(x) < std::fabs(y); }));
        EXPECT_EQ(peak == 0.0f, c.blocked) << peak;
    }

    // The tuner still hears the microphone.
    BoardProcessor b;
    engage(b, 1);
    prepare(b, 48000.0, 256);
    b.micBlock.store(true);
    b.tunerResetRequest.fetch_add(1);
    b.tunerActive.store(true);
    const auto note = sine(48000, 110.0, 0.3f);
    play(b, note, note, 256);
    EXPECT_TRUE(b.tuner.snapshot().valid);
}

TEST(AudioPath, HostedTheDryAndWetSidesStayAlignedWithTheAmpsLatency)
{
    constexpr int kLatency = 300;
    struct Ring
    {
        std::vector<float> l = std::vector<float>(kLatency, 0.0f), r = std::vector<float>(kLatency, 0.0f);
        std::size_t at = 0;
    };
    auto ring = std::make_shared<Ring>();
    ScriptedAmp* amp = nullptr;
    // The amp's own path delays by exactly the latency it reports.
    auto b = boardWithAmp(
        amp,
        [ring](float* l, float* r, int n)
        {
            for (int j = 0; j < n; ++j)
            {
                std::swap(l[j], ring->l[ring->at]);
                std::swap(r[j], ring->r[ring->at]);
                ring->at = (ring->at + 1) % kLatency;
            }
        },
        juce::AudioProcessor::wrapperType_VST3, kLatency);
    prepare(*b, 48000.0, 256);
    ASSERT_EQ(b->amp->latencySamples(), kLatency);
    EXPECT_EQ(b->getLatencySamples(), kLatency);

    std::vector<float> ramp(256 * 12);
    for (std::size_t j = 0; j < ramp.size(); ++j)
        ramp[j] = 0.0001f * static_cast<float>(j + 1);
    const auto out = play(*b, ramp, ramp, 256,
                          [&](int block)
                          {
                              if (block == 4 || block == 8)
                                  setAmpEngaged(*b, block == 4);
                          });
    ASSERT_GT(amp->blocks, 0);
    // The amp starts at block 5 with an empty history of its own: while its first 300 samples come out silent the
    // dry side fades out in step with them. Everywhere else both sides carry the input 300 samples late, so the
    // fades in and out of the amp are seamless.
    for (std::size_t j = 0; j < ramp.size(); ++j)
    {
        float expected = j >= kLatency ? ramp[j - kLatency] : 0.0f;
        if (j >= 1280 && j < 1280 + kLatency)
            expected *= 1.0f - std::min(1.0f, static_cast<float>(j - 1279) / 192.0f);
        ASSERT_NEAR(out.left[j], expected, 2e-6f) << j;
        ASSERT_EQ(out.right[j], out.left[j]) << j;
    }
}

TEST(AudioPath, StandAloneTheLimiterHoldsPeaksAt098AndRecovers)
{
    std::vector<float> square(48000);
    for (std::size_t j = 0; j < square.size(); ++j)
        square[j] = j < 4800 ? ((j / 50) % 2 == 0 ? 2.0f : -2.0f) : 0.1f;

    BoardProcessor alone({}, juce::AudioProcessor::wrapperType_Standalone);
    prepare(alone, 48000.0, 256);
    const auto out = play(alone, square, square, 256);
    EXPECT_FLOAT_EQ(std::fabs(out.left[0]), 0.98f);
    for (std::size_t j = 0; j < 4800; ++j)
        ASSERT_LE(std::fabs(out.left[j]), 0.98f + 1e-6f) << j;
    EXPECT_LT(out.left[4800 + 480], 0.1f);
    EXPECT_GT(out.left.back(), 0.0999f);

    BoardProcessor plugIn({}, juce::AudioProcessor::wrapperType_VST3);
    prepare(plugIn, 48000.0, 256);
    EXPECT_EQ(play(plugIn, square, square, 256).left[0], 2.0f);
}

TEST(AudioPath, ANonFiniteAmpNeverReachesTheOutput)
{
    for (const auto wrapper : {juce::AudioProcessor::wrapperType_Standalone, juce::AudioProcessor::wrapperType_VST3,
                               juce::AudioProcessor::wrapperType_Undefined})
    {
        ScriptedAmp* amp = nullptr;
        auto b = boardWithAmp(
            amp,
            [](float* l, float* r, int n)
            {
                for (int j = 0; j < n; j += 7)
                {
                    l[j] = kNaN;
                    r[j] = j % 2 == 0 ? kInf : -kInf;
                }
            },
            wrapper);
        setAmpEngaged(*b, true);
        engage(*b, 6);
        engage(*b, 7);
        prepare(*b, 48000.0, 256);
        const auto note = sine(9600, 220.0, 0.5f);
        const auto out = play(*b, note, note, 256);
        for (std::size_t j = 0; j < out.left.size(); ++j)
            ASSERT_TRUE(std::isfinite(out.left[j]) && std::isfinite(out.right[j])) << j;
        EXPECT_GT(amp->blocks, 0);
    }
}

/** A board with every pedal on and the real amp on with models in both rigs. */
std::unique_ptr<BoardProcessor> fullBoard(int block)
{
    auto b = std::make_unique<BoardProcessor>();
    installAmp(*b->amp, 0, std::make_unique<FakeModel>(0, 0.9f));
    installAmp(*b->amp, 1, std::make_unique<FakeModel>(0, 0.8f));
    setAmpEngaged(*b, true);
    for (int p = 0; p < 8; ++p)
        engage(*b, p);
    prepare(*b, 48000.0, block);
    return b;
}

TEST(AudioPath, ALongBlockPlaysAsAnnouncedBlocksAndAllocatesNothing)
{
    auto pieces = fullBoard(128);
    auto whole = fullBoard(128);
    const auto note = sine(512 * 8, 196.0, 0.4f);
    const auto expected = play(*pieces, note, note, 128);

    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    std::vector<float> got;
    for (int block = 0; block < 8; ++block)
    {
        for (int j = 0; j < 512; ++j)
        {
            buffer.setSample(0, j, note[static_cast<std::size_t>(block * 512 + j)]);
            buffer.setSample(1, j, note[static_cast<std::size_t>(block * 512 + j)]);
        }
        {
            tolvane::test::AllocationGuard guard;
            whole->processBlock(buffer, midi);
            ASSERT_EQ(guard.allocations(), 0u) << block;
        }
        got.insert(got.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + 512);
    }
    EXPECT_EQ(got, expected.left);
    EXPECT_GT(*std::max_element(got.begin(), got.end()), 0.01f);
}

TEST(AudioPath, TheFullBoardAllocatesNothing)
{
    auto b = fullBoard(256);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    const auto note = sine(256, 110.0, 0.4f);
    const auto run = [&](int blocks, const std::function<void(int)>& before)
    {
        for (int i = 0; i < blocks; ++i)
        {
            before(i);
            for (int j = 0; j < 256; ++j)
                buffer.setSample(0, j, note[static_cast<std::size_t>(j)]),
                    buffer.setSample(1, j, note[static_cast<std::size_t>(j)]);
            tolvane::test::AllocationGuard guard;
            b->processBlock(buffer, midi);
            ASSERT_EQ(guard.allocations(), 0u) << i;
            for (int j = 0; j < 256; ++j)
                ASSERT_TRUE(std::isfinite(buffer.getSample(0, j)));
        }
    };
    run(40, [](int) {});
    EXPECT_GT(buffer.getMagnitude(0, 256), 0.001f);
    b->tunerResetRequest.fetch_add(1);
    b->tunerActive.store(true);
    run(200, [](int) {});
    b->tunerActive.store(false);
    // Order and amp changes and a bypass on the way.
    run(40,
        [&](int i)
        {
            if (i == 5)
                b->setOrder({7, 6, 5, 4, 3, 2, 1, 0});
            if (i == 15)
                engage(*b, 7, false);
            if (i == 25)
                setAmpEngaged(*b, false);
        });
}

} // namespace
