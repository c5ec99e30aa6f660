#include "plugins/plenwick/PlenwickSampleBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{

using plenwick::PlenwickSampleBank;

TEST(PlenwickSampleBank, DecodesTheNineRecordingsOnceForEveryHolder)
{
    juce::SharedResourcePointer<PlenwickSampleBank> first, second;
    EXPECT_EQ(&first.get(), &second.get()) << "a second holder reuses the bank";

    struct Case
    {
        PlenwickSampleBank::Recording which;
        int length;
    };
    const Case cases[] = {{PlenwickSampleBank::cheer, 576000},   {PlenwickSampleBank::boo, 336000},
                          {PlenwickSampleBank::clap, 172799},    {PlenwickSampleBank::whistles, 576000},
                          {PlenwickSampleBank::gasp, 163200},    {PlenwickSampleBank::sigh, 187199},
                          {PlenwickSampleBank::letdown, 312000}, {PlenwickSampleBank::affirm, 139200},
                          {PlenwickSampleBank::murmur, 386400}};
    tolvane::plenwick::PlenwickEngine::Views views;
    first->fill(views);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(PlenwickSampleBank::resourceName(c.which));
        EXPECT_EQ(first->entry(c.which).length, c.length);
        EXPECT_EQ(first->entry(c.which).rate, 48000.0);
        const auto v = first->view(c.which);
        ASSERT_TRUE(v.present());
        EXPECT_EQ(v.length, c.length);
    }
    EXPECT_EQ(views.clap.data, first->view(PlenwickSampleBank::clap).data);
    EXPECT_EQ(views.oneShots[3].data, first->view(PlenwickSampleBank::letdown).data);
    EXPECT_EQ(views.oneShots[4].data, first->view(PlenwickSampleBank::affirm).data);
    EXPECT_FALSE(views.roar.present());
}

/** A WAV of `frames` samples of a 440 Hz tone, made with JUCE's writer. */
juce::MemoryBlock wav(int frames)
{
    juce::MemoryBlock block;
    {
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            format.createWriterFor(new juce::MemoryOutputStream(block, false), 48000.0, 1, 16, {}, 0));
        juce::AudioBuffer<float> buffer(1, frames);
        for (int i = 0; i < frames; ++i)
            buffer.setSample(0, i, 0.5f * std::sin(2.0f * std::numbers::pi_v<float> * 440.0f * i / 48000.0f));
        writer->writeFromAudioSampleBuffer(buffer, 0, frames);
    }
    return block;
}

TEST(PlenwickSampleBank, MissingUnreadableOrTinyRecordingsStayEmpty)
{
    const auto tiny = wav(8), small = wav(9);
    static const unsigned char garbage[] = "not a recording at all";
    const tolvane::pedal::Resource entries[] = {
        {"cheer_ogg", static_cast<const unsigned char*>(tiny.getData()), tiny.getSize()},
        {"boo_ogg", static_cast<const unsigned char*>(small.getData()), small.getSize()},
        {"clap_ogg", garbage, sizeof(garbage)},
        {"gasp_ogg", garbage, 0},
    };
    const tolvane::pedal::ResourceTable table(entries);
    const PlenwickSampleBank bank(table);
    EXPECT_EQ(bank.entry(PlenwickSampleBank::cheer).length, 0) << "8 samples count as missing";
    EXPECT_FALSE(bank.view(PlenwickSampleBank::cheer).present());
    EXPECT_EQ(bank.entry(PlenwickSampleBank::boo).length, 9);
    EXPECT_TRUE(bank.view(PlenwickSampleBank::boo).present());
    EXPECT_EQ(bank.entry(PlenwickSampleBank::clap).length, 0);
    EXPECT_EQ(bank.entry(PlenwickSampleBank::gasp).length, 0);
    EXPECT_EQ(bank.entry(PlenwickSampleBank::murmur).length, 0) << "a name not in the table";
}

TEST(PlenwickSampleBank, TheEngineOnTheCommittedBankCheersAndClaps)
{
    juce::SharedResourcePointer<PlenwickSampleBank> bank;
    const double rate = 48000.0;
    // A player: a 220 Hz tone with a fresh attack every half second, for four seconds.
    std::vector<float> in(static_cast<size_t>(4.0 * rate));
    for (size_t i = 0; i < in.size(); ++i)
    {
        const double t = static_cast<double>(i) / rate;
        in[i] = (std::fmod(t, 0.5) < 0.03 ? 0.12f : 0.02f) *
                static_cast<float>(std::sin(2.0 * std::numbers::pi * 220.0 * t));
    }
    auto render = [&](float adulation, bool withBank)
    {
        tolvane::plenwick::PlenwickEngine engine;
        if (withBank)
            bank->fill(engine.views);
        engine.params = {adulation, 0.0f, 0.0f, 0.0f, true};
        engine.prepare(rate, 64);
        std::vector<float> l(in.size()), r(in.size());
        for (size_t s = 0; s < in.size(); s += 64)
            engine.process(in.data() + s, in.data() + s, l.data() + s, r.data() + s, 64);
        return l;
    };
    // The crowd on the recordings differs from the one on the clappers' resonators; both are heard.
    for (const float adulation : {0.4f, 0.95f})
    {
        SCOPED_TRACE(adulation);
        const auto recorded = render(adulation, true), bare = render(adulation, false);
        double worst = 0.0;
        for (size_t i = static_cast<size_t>(rate); i < in.size(); ++i)
            worst = std::max(worst, std::abs(static_cast<double>(recorded[i]) - bare[i]));
        EXPECT_GT(worst, 0.01);
        for (const float v : recorded)
            ASSERT_TRUE(std::isfinite(v) && std::abs(v) <= 1.0f);
    }
}

} // namespace
