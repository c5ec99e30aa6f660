// Every pedal on the shell, as the render tool knows them: which pairs of main buses each one takes.
#include "tools/pedal-render/PedalRegistry.h"

#include <gtest/gtest.h>

namespace
{
using Set = juce::AudioChannelSet;

TEST(EveryPedal, TakesMonoOrStereoBusesButNoStereoInputIntoAMonoOutput)
{
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    const Case cases[]{
        {Set::mono(), Set::mono(), true},
        {Set::mono(), Set::stereo(), true},
        {Set::stereo(), Set::stereo(), true},
        {Set::stereo(), Set::mono(), false},
    };
    const auto& pedals = tolvane::render::registeredPedals();
    EXPECT_EQ(pedals.size(), 25u);
    for (const auto& entry : pedals)
    {
        const auto pedal = entry.make();
        for (const Case& c : cases)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add(c.in);
            layout.outputBuses.add(c.out);
            EXPECT_EQ(pedal->checkBusesLayoutSupported(layout), c.accepted)
                << entry.name << ": " << c.in.getDescription() << " -> " << c.out.getDescription();
        }
    }
}

} // namespace
