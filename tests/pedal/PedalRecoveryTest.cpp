// Every pedal, driven through its processor as the program drives it, comes back to its normal sound within a
// second after a short burst of absurd input (a broken driver, a feedback loop): neither silent, nor stuck loud.
#include "tests/pedal/AbsurdBursts.h"
#include "tests/pedal/PedalRun.h"
#include "tests/support/FreshHome.h"
#include "tools/pedal-render/PedalRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TOLVANE_FRESH_HOME_FOR_EVERY_TEST();

namespace
{
namespace bursts = tolvane::test::bursts;

/** What a fresh `entry` at `rate`, laid out in stereo and prepared as the host does, plays over the played signal
    with a burst of `peak`. */
bursts::Level after(const tolvane::render::PedalEntry& entry, double rate, float peak)
{
    constexpr int kBlock = 256;
    const auto processor = entry.make();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(juce::AudioChannelSet::stereo());
    layout.outputBuses.add(juce::AudioChannelSet::stereo());
    EXPECT_TRUE(processor->setBusesLayout(layout)) << entry.name;
    processor->setRateAndBufferSizeDetails(rate, kBlock);
    processor->prepareToPlay(rate, kBlock);
    const std::vector<float> input = bursts::playedWithBurst(rate, peak);
    return bursts::levelAfter(tolvane::test::pedal_run::run(*processor, input, input, kBlock), rate);
}

void expectRecovers(const tolvane::render::PedalEntry& entry, double rate)
{
    const bursts::Level clean = after(entry, rate, bursts::kFullScale);
    for (const float peak : bursts::kAbsurdPeaks)
    {
        const bursts::Level hit = after(entry, rate, peak);
        SCOPED_TRACE(entry.name + " at " + std::to_string(int(rate)) + " Hz after a burst of " + std::to_string(peak) +
                     ": rms " + std::to_string(hit.rms) + " against " + std::to_string(clean.rms));
        bursts::expectNormal(hit, clean);
    }
}

TEST(PedalRecovery, EveryPedalSoundsNormallyASecondAfterAbsurdInput)
{
    const auto& pedals = tolvane::render::registeredPedals();
    ASSERT_EQ(pedals.size(), 25u);
    for (const auto& entry : pedals)
        expectRecovers(entry, 48000.0);
}

TEST(PedalRecovery, GaudrilRecoversAtTheHighestRate)
{
    for (const auto& entry : tolvane::render::registeredPedals())
        if (entry.name == "gaudril")
            return expectRecovers(entry, 384000.0);
    FAIL() << "gaudril is not registered";
}

} // namespace
