// Halvenor's processor on the committed bank: defaults and programs, bypass and the mono paths, the shared bank,
// the saved state, no allocation in a block, and the engine playing the real recordings.
#include "pedal/processor/RecordingDecoder.h"
#include "plugins/halvenor/PluginProcessor.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace
{
using halvenor::HalvenorAudioProcessor;
using halvenor::HalvenorSampleBank;
using tolvane::halvenor::HalvenorEngine;
using Set = juce::AudioChannelSet;
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

std::unique_ptr<HalvenorAudioProcessor> makeProcessor(const Set& in = Set::stereo(), const Set& out = Set::stereo())
{
    auto p = std::make_unique<HalvenorAudioProcessor>();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(in);
    layout.outputBuses.add(out);
    EXPECT_TRUE(p->setBusesLayout(layout));
    p->setRateAndBufferSizeDetails(kRate, kBlock);
    p->prepareToPlay(kRate, kBlock);
    return p;
}

void setParam(HalvenorAudioProcessor& p, const char* id, float plain)
{
    auto* parameter = p.apvts.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
}

float param(const HalvenorAudioProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue(id)->load();
}

std::vector<float> sine(double hz, double seconds, float level)
{
    std::vector<float> x(static_cast<size_t>(seconds * kRate));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = level * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / kRate));
    return x;
}

/** Runs `left`/`right` through the processor in blocks; returns the output channels. */
std::vector<std::vector<float>>
run(HalvenorAudioProcessor& p, const std::vector<float>& left, const std::vector<float>& right)
{
    const int channels = std::max(p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
    std::vector<std::vector<float>> out(static_cast<size_t>(p.getTotalNumOutputChannels()),
                                        std::vector<float>(left.size()));
    juce::AudioBuffer<float> buffer(channels, kBlock);
    juce::MidiBuffer midi;
    for (size_t start = 0; start < left.size(); start += kBlock)
    {
        const int n = static_cast<int>(std::min<size_t>(kBlock, left.size() - start));
        buffer.setSize(channels, n, false, false, true);
        buffer.copyFrom(0, 0, left.data() + start, n);
        if (channels > 1)
            buffer.copyFrom(1, 0, right.data() + start, n);
        p.processBlock(buffer, midi);
        for (size_t c = 0; c < out.size(); ++c)
            std::copy_n(buffer.getReadPointer(static_cast<int>(c)), n, out[c].begin() + static_cast<long>(start));
    }
    return out;
}

double rms(const std::vector<float>& x, size_t from = 0)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return x.size() > from ? std::sqrt(sum / static_cast<double>(x.size() - from)) : 0.0;
}

} // namespace

TEST(HalvenorProcessor, StartsOnItsDefaultsAndItsProgramsLeaveTheBypassAlone)
{
    auto p = makeProcessor();
    EXPECT_EQ(p->getName(), "The Halvenor");
    EXPECT_EQ(p->getTailLengthSeconds(), 30.0);
    EXPECT_FALSE(p->acceptsMidi());
    EXPECT_NEAR(param(*p, "attendance"), 0.15f, 1e-6f);
    EXPECT_NEAR(param(*p, "tipped"), 0.3f, 1e-6f);
    EXPECT_NEAR(param(*p, "mix"), 0.45f, 1e-6f);
    EXPECT_EQ(param(*p, "clap"), 1.0f);
    EXPECT_EQ(param(*p, "scene"), 0.0f);
    EXPECT_EQ(param(*p, "bypass"), 0.0f);
    EXPECT_EQ(p->getCurrentProgram(), 0);
    EXPECT_EQ(p->getNumPrograms(), 11);
    EXPECT_EQ(p->getProgramName(8), "Soundcheck, 4 PM");
    EXPECT_EQ(p->getProgramName(10), "Stadium Tour, Tuesday");
    EXPECT_EQ(p->getProgramName(11), "");

    setParam(*p, "bypass", 1.0f);
    p->setCurrentProgram(5);
    EXPECT_EQ(p->getCurrentProgram(), 5);
    EXPECT_EQ(param(*p, "scene"), 1.0f);
    EXPECT_EQ(p->apvts.getParameter("scene")->getValue(), 0.5f);
    EXPECT_EQ(param(*p, "attendance"), 0.0f);
    EXPECT_EQ(param(*p, "clap"), 0.0f);
    EXPECT_EQ(param(*p, "bypass"), 1.0f) << "a program never switches the pedal";

    for (int outside : {11, -1})
    {
        p->setCurrentProgram(outside);
        EXPECT_EQ(p->getCurrentProgram(), 5);
        EXPECT_EQ(param(*p, "scene"), 1.0f);
    }
}

TEST(HalvenorProcessor, ARateAtOrBelowZeroPreparesAt48kHz)
{
    auto p = makeProcessor();
    for (double rate : {0.0, -44100.0})
    {
        p->prepareToPlay(rate, 64);
        EXPECT_EQ(p->engine().rate(), 48000.0);
    }
    p->prepareToPlay(44100.0, 64);
    EXPECT_EQ(p->engine().rate(), 44100.0);
}

TEST(HalvenorProcessor, BypassedAMonoInputReachesBothSidesUntouched)
{
    auto p = makeProcessor(Set::mono(), Set::stereo());
    setParam(*p, "bypass", 1.0f);
    const auto in = sine(440.0, 0.2, 0.4f);
    const auto out = run(*p, in, std::vector<float>(in.size(), 0.7f));
    EXPECT_EQ(out[0], in);
    EXPECT_EQ(out[1], in);
}

TEST(HalvenorProcessor, AMonoOutputIsTheMeanOfBothSidesNotADoubledWet)
{
    const auto in = sine(330.0, 3.0, 0.3f);
    auto stereo = makeProcessor(Set::mono(), Set::stereo());
    auto mono = makeProcessor(Set::mono(), Set::mono());
    for (auto* p : {stereo.get(), mono.get()})
    {
        setParam(*p, "mix", 0.7f);
        setParam(*p, "tipped", 0.9f);
    }
    const auto s = run(*stereo, in, in);
    const auto m = run(*mono, in, in);
    ASSERT_EQ(m.size(), 1u);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR(m[0][i], 0.5f * (s[0][i] + s[1][i]), 1e-6f) << i;
    EXPECT_NE(s[0], s[1]) << "the tank is stereo, so the mean is not either side";
}

TEST(HalvenorProcessor, TwoProcessorsShareOneBankAndTheSecondDecodesNothing)
{
    auto first = std::make_unique<HalvenorAudioProcessor>();
    const int built = HalvenorSampleBank::banksBuilt();
    auto second = std::make_unique<HalvenorAudioProcessor>();
    EXPECT_EQ(HalvenorSampleBank::banksBuilt(), built) << "the second processor decoded nothing";
    EXPECT_EQ(&first->bank.get(), &second->bank.get());
    const float* clap = second->engine().views.clap.data;
    first.reset();
    EXPECT_EQ(second->bank->entry(HalvenorSampleBank::kClap).buffer.getReadPointer(0), clap)
        << "the bank lives while one processor holds it";
}

TEST(HalvenorProcessor, TheBankHoldsTheTwentyFiveRecordingsAtTheirRates)
{
    auto p = std::make_unique<HalvenorAudioProcessor>();
    const auto& bank = *p->bank;
    // Lengths in seconds, in bank order.
    const double seconds[] = {13.35, 6.53, 3.53, 1.65, 2.85, 0.74, 1.3, 7.4, 3.0,  4.2,  8.2,  2.5, 0.6,
                              20.9,  9.0,  8.0,  2.0,  8.0,  17.0, 20.92, 12.5, 6.05, 6.05, 24.0, 3.6};
    for (int i = 0; i < HalvenorSampleBank::kCount; ++i)
    {
        SCOPED_TRACE(HalvenorSampleBank::resourceName(i));
        const auto& e = bank.entry(i);
        const double rate = i == HalvenorSampleBank::kMurmur ? 24000.0 : 48000.0;
        EXPECT_EQ(e.rate, rate);
        EXPECT_NEAR(e.length / rate, seconds[i], 0.02);
        EXPECT_EQ(e.buffer.getNumChannels(), 1);
    }
    const auto& views = p->engine().views;
    EXPECT_EQ(views.murmur.rate, 24000.0f);
    EXPECT_EQ(views.noises[HalvenorEngine::kThunder].length, bank.entry(13).length);
    EXPECT_EQ(views.clap.length, bank.entry(HalvenorSampleBank::kClap).length);

    // A name the table does not hold gives 0 frames and leaves the rate as it was.
    tolvane::pedal::RecordingDecoder decoder;
    juce::AudioBuffer<float> buffer;
    double rate = 123.0;
    EXPECT_EQ(decoder.load(halvenor::samples::resources(), "trumpet_ogg", buffer, rate), 0);
    EXPECT_EQ(rate, 123.0);

    // A bank missing recordings leaves their slots empty; the clap keeps its 48 kHz.
    static const tolvane::pedal::Resource onlyRain[] = {
        {"rain_ogg", halvenor::samples::rain_ogg, halvenor::samples::rain_ogg_size}};
    const tolvane::pedal::ResourceTable table(onlyRain);
    const HalvenorSampleBank partial(table);
    HalvenorEngine::Views partialViews;
    partial.fill(partialViews);
    EXPECT_TRUE(partialViews.rain.present());
    EXPECT_FALSE(partialViews.clap.present());
    EXPECT_FALSE(partialViews.noises[0].present());
    EXPECT_EQ(partial.entry(HalvenorSampleBank::kClap).rate, 48000.0);
    EXPECT_EQ(partial.entry(0).rate, 0.0);
}

TEST(HalvenorProcessor, TheStateComesBackWhole)
{
    auto p = makeProcessor();
    setParam(*p, "attendance", 0.42f);
    setParam(*p, "tipped", 0.77f);
    setParam(*p, "mix", 0.61f);
    setParam(*p, "clap", 0.0f);
    setParam(*p, "scene", 2.0f);
    setParam(*p, "bypass", 1.0f);
    juce::MemoryBlock state;
    p->getStateInformation(state);

    auto q = makeProcessor();
    q->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    for (const char* id : {"attendance", "tipped", "mix", "clap", "scene", "bypass"})
        EXPECT_EQ(param(*q, id), param(*p, id)) << id;
}

TEST(HalvenorProcessor, ProcessBlockAllocatesNothingWithNoisesApplauseSignAndRainRunning)
{
    if (!tolvane::test::AllocationGuard::countsCAllocations())
        GTEST_SKIP() << "the sanitizer runtime owns the C allocation functions";
    const auto phrase = sine(220.0, 1.0, 0.4f);
    for (const Set& out : {Set::stereo(), Set::mono()})
    {
        auto p = makeProcessor(out, out);
        setParam(*p, "attendance", 0.0f);
        juce::AudioBuffer<float> buffer(2, kBlock);
        juce::MidiBuffer midi;
        std::size_t allocations = 0;
        const auto blocks = [&](double seconds, bool playing)
        {
            const int count = static_cast<int>(seconds * kRate / kBlock);
            for (int b = 0; b < count; ++b)
            {
                for (int c = 0; c < 2; ++c)
                {
                    if (playing)
                        buffer.copyFrom(c, 0, phrase.data() + static_cast<size_t>(b % 700) * kBlock, kBlock);
                    else
                        buffer.clear(c, 0, kBlock);
                }
                tolvane::test::AllocationGuard guard;
                p->processBlock(buffer, midi);
                allocations += guard.allocations();
            }
        };
        blocks(1.0, true);  // a phrase at THE DIVE
        blocks(2.0, false); // its applause
        EXPECT_GE(p->engine().applauseCount(), 1);
        blocks(36.0, false); // the bar noises, then the sign's first buzz
        EXPECT_GE(p->engine().buzzCount(), 1);
        setParam(*p, "tipped", 0.1f);
        setParam(*p, "scene", 1.0f);
        blocks(2.0, false);
        EXPECT_TRUE(p->engine().isRaining());
        EXPECT_EQ(allocations, 0u);
    }
}

TEST(HalvenorProcessor, TheCommittedRecordingsSoundWhereTheVenueWantsThem)
{
    // Out back in Dog Park: crickets and dogs; the silent input leaves only them.
    auto park = makeProcessor();
    setParam(*park, "tipped", 0.1f);
    setParam(*park, "scene", 2.0f);
    setParam(*park, "mix", 1.0f);
    setParam(*park, "attendance", 0.0f);
    const std::vector<float> quiet(static_cast<size_t>(30.0 * kRate), 0.0f);
    const auto a = run(*park, quiet, quiet);
    EXPECT_GT(rms(a[0], static_cast<size_t>(2.0 * kRate)), 1e-3);
    EXPECT_GE(park->engine().noiseTriggers(18), 1) << "the dog pack";
    EXPECT_EQ(park->engine().noiseTriggers(10), 0) << "no harley";

    // A sold-out hall: only the murmur bed remains, at its full level.
    auto hall = makeProcessor();
    setParam(*hall, "tipped", 0.7f);
    setParam(*hall, "attendance", 1.0f);
    setParam(*hall, "mix", 1.0f);
    const auto in = sine(440.0, 8.0, 0.5f);
    const auto b = run(*hall, in, in);
    EXPECT_NEAR(hall->engine().murmurGain(), 0.72f, 1e-3f);
    EXPECT_EQ(b[0], b[1]) << "the murmur is the same on both sides, the reverb silent";
    EXPECT_GT(rms(b[0], static_cast<size_t>(4.0 * kRate)), 1e-3);
}
