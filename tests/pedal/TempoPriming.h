#pragma once

// The check the tempo-synced pedals (Kestrum, Ombrek, Quasmel) share: preparing fills the engine's record from
// the knobs and leaves the host's play head alone, since a host answers it inside a block only; the next block
// asks it and takes its tempo.
#include "tests/pedal/PedalRun.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvane::test::tempo_priming
{

/** A play head that counts how often it is asked. */
class CountingPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        ++asked;
        return info;
    }
    PositionInfo info;
    mutable int asked = 0;
};

/** Prepares `p` again with a host at 150 BPM attached, then runs one block of silence. */
template <typename Processor>
void expectPreparingLeavesThePlayHeadAlone(Processor& p, double rate, int block)
{
    CountingPlayHead head;
    head.info.setBpm(150.0);
    p.setPlayHead(&head);
    p.prepareToPlay(rate, block);
    EXPECT_EQ(head.asked, 0);
    EXPECT_FALSE(p.readings().hostTempo.load());
    const std::vector<float> silence(static_cast<std::size_t>(block), 0.0f);
    pedal_run::run(p, silence, silence, block);
    EXPECT_GT(head.asked, 0);
    EXPECT_TRUE(p.readings().hostTempo.load());
    EXPECT_EQ(p.engine().params.bpm, 150.0);
    p.setPlayHead(nullptr);
}

} // namespace tolvane::test::tempo_priming
