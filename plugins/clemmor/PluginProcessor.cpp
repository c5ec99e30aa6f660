#include "plugins/clemmor/PluginProcessor.h"

#include "pedal/state/PedalParams.h"

namespace clemmor
{

ClemmorAudioProcessor::ClemmorAudioProcessor()
    : PedalShell({"The Clemmor", TOLVANE_PEDAL_VERSION, kParams, tolvane::pedal::makePrograms(kParams, kFactoryPresets),
                  tolvane::pedal::BypassMode::dryCopy, 12.0})
{
}

ClemmorAudioProcessor::~ClemmorAudioProcessor() = default;

void ClemmorAudioProcessor::prepared(double sampleRate, int maxBlock)
{
    juce::ignoreUnused(sampleRate, maxBlock);
    // A fresh loop starts without a second guess, and the gag step's draws start over with it.
    secondGuess.store(false, std::memory_order_relaxed);
    guessCounter.store(0, std::memory_order_relaxed);
    publish();
}

void ClemmorAudioProcessor::readParams(tolvane::clemmor::ClemmorEngine::Params& record) noexcept
{
    record.regret = blockValue(Param::regret);
    record.panick = blockValue(Param::panick);
    record.secondGuessing = secondGuess.load(std::memory_order_relaxed);
}

void ClemmorAudioProcessor::afterRender(juce::AudioBuffer<float>& buffer, int channels, int start, int n) noexcept
{
    juce::ignoreUnused(buffer, channels, start, n);
    publish();
}

void ClemmorAudioProcessor::publish() noexcept
{
    shown.stage.store(engine().stage(), std::memory_order_relaxed);
    shown.eventRemaining.store(engine().eventRemaining(), std::memory_order_relaxed);
    shown.levelMeanSquare.store(engine().levelMeanSquare(), std::memory_order_relaxed);
}

} // namespace clemmor
