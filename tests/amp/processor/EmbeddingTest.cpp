// The amp embedded the way the pedal board embeds it: constructed, told whether its dry path is delayed,
// switched off through its parameter, configured and prepared like a plug-in, and played under its callback
// lock; the latency it reports reaches a listener.
#include "tests/amp/processor/ProcessorHarness.h"

namespace
{
using vantrel::VantrelProcessor;
using vantrel::test::FakeModel;
using vantrel::test::installAmp;
using vantrel::test::runMessageLoop;

struct LatencyListener final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor* processor, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            reported.push_back(processor->getLatencySamples());
    }
    std::vector<int> reported;
};

TEST(Embedding, TheBoardDrivesTheAmpLikeAHost)
{
    for (const int mode : {1, 0})
    {
        SCOPED_TRACE(mode);
        VantrelProcessor amp(VantrelProcessor::Edition::board);
        LatencyListener listener;
        amp.addListener(&listener);
        amp.setDryDelayMode(mode);
        amp.refreshLatency();
        auto* engaged = amp.parameterTree().getParameter("engaged");
        engaged->setValueNotifyingHost(0.0f);
        installAmp(amp, 0, std::make_unique<FakeModel>(32));

        amp.setPlayConfigDetails(2, 2, 48000.0, 256);
        amp.prepareToPlay(48000.0, 256);
        runMessageLoop();

        const int expected = mode == 1 ? 32 : 0;
        EXPECT_EQ(amp.getLatencySamples(), expected);
        EXPECT_EQ(amp.latencySamples(), expected);
        EXPECT_EQ(listener.reported, mode == 1 ? std::vector<int>{32} : std::vector<int>{});

        // Switched off, the amp passes its input, delayed by the latency it reports when that is compensated.
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        std::vector<float> in, out;
        for (int block = 0; block < 4; ++block)
        {
            for (int i = 0; i < 256; ++i)
            {
                const float x = 0.001f * static_cast<float>(block * 256 + i + 1);
                buffer.setSample(0, i, x);
                buffer.setSample(1, i, -x);
                in.push_back(x);
            }
            {
                const juce::ScopedLock lock(amp.getCallbackLock());
                amp.processBlock(buffer, midi);
            }
            for (int i = 0; i < 256; ++i)
            {
                out.push_back(buffer.getSample(0, i));
                ASSERT_EQ(buffer.getSample(1, i), -buffer.getSample(0, i));
            }
        }
        for (std::size_t t = 0; t < out.size(); ++t)
            ASSERT_EQ(out[t], t >= static_cast<std::size_t>(expected) ? in[t - expected] : 0.0f) << t;

        amp.removeListener(&listener);
    }
}

} // namespace
