#include "plugins/merlisk/PluginProcessor.h"

#include "pedal/state/PedalParams.h"

#include <algorithm>

namespace merlisk
{

MerliskAudioProcessor::MerliskAudioProcessor()
    : PedalShell({"Merlisk", TOLVANE_PEDAL_VERSION, kParams, tolvane::pedal::makePrograms(kParams, kFactoryPresets),
                  tolvane::pedal::BypassMode::engine, 0.1},
                 tolvane::pedal::MonoFold::left)
{
}

MerliskAudioProcessor::~MerliskAudioProcessor() = default;

void MerliskAudioProcessor::prepared(double sampleRate, int maxBlock)
{
    juce::ignoreUnused(sampleRate, maxBlock);
    // The meter starts again from rest; its count of picks runs on.
    published.inputPeak.store(engine().meter.peak, std::memory_order_relaxed);
}

void MerliskAudioProcessor::readParams(Params& p) noexcept
{
    using tolvane::dsp::knob;
    const float dry = knob(blockValue(Param::dry));
    const float down = knob(blockValue(Param::down));
    const float up = knob(blockValue(Param::up));
    // The first half of each octave knob brings in the near octave, the second half adds the far one.
    p.dryGain = 2.0f * dry * dry;
    const float twoDown = std::max(2.0f * down - 1.0f, 0.0f), oneDown = std::min(2.0f * down, 1.0f);
    const float oneUp = std::min(2.0f * up, 1.0f), twoUp = std::max(2.0f * up - 1.0f, 0.0f);
    p.twoDownLevel = twoDown * twoDown;
    p.oneDownLevel = oneDown * oneDown;
    p.oneUpLevel = oneUp * oneUp;
    p.twoUpLevel = twoUp * twoUp;

    const float tone = knob(blockValue(Param::tone));
    const float character = knob(blockValue(Param::character));
    p.tone = tone;
    p.settings.engine = blockIndex(Param::engine);
    p.settings.range = blockIndex(Param::range);
    p.settings.lowestSubHz = 31.0f;
    p.settings.character = character;
    p.settings.attack = kAtkMap[static_cast<std::size_t>(std::clamp(blockIndex(Param::attack), 0, 2))];

    p.secondOn = blockValue(Param::second) > 0.5f;
    const float player = knob(blockValue(Param::player));
    p.player = player;

    const float h = 2.0f * player;
    p.secondOffsetMs = std::clamp(4.0f + 4.0f * h, 4.0f, 30.0f);
    p.secondSpreadMs = std::clamp(4.0f * h, 0.0f, 20.0f);
    p.secondDetuneCents = std::clamp(5.0f * h, 0.0f, 20.0f);
    p.secondLevelDb = std::clamp(1.2f * h, 0.0f, 6.0f);
    p.vibDepthMax = 6.0f * h;
    p.secondMixTarget = smoothStep(std::clamp(player / 0.1f, 0.0f, 1.0f));
    p.spreadTarget = 0.3f;
    p.bypassTarget = blockValue(Param::bypass) > 0.5f ? 1.0f : 0.0f;
    // With one output channel the shell plays the left result: the engine writes its mono mix there.
    p.stereo = getTotalNumOutputChannels() >= 2;
}

void MerliskAudioProcessor::afterRender(juce::AudioBuffer<float>& buffer, int channels, int start, int n) noexcept
{
    juce::ignoreUnused(buffer, channels, start, n);
    publishMeter();
}

void MerliskAudioProcessor::publishMeter() noexcept
{
    const PickMeter& m = engine().meter;
    published.inputPeak.store(m.peak, std::memory_order_relaxed);
    if (m.picks != shownPicks)
    {
        published.onsetCount.fetch_add(m.picks - shownPicks, std::memory_order_relaxed);
        shownPicks = m.picks;
    }
}

void MerliskAudioProcessor::showMeterForTest(float peak, int addedPicks) noexcept
{
    published.inputPeak.store(peak, std::memory_order_relaxed);
    published.onsetCount.fetch_add(addedPicks, std::memory_order_relaxed);
}

} // namespace merlisk
