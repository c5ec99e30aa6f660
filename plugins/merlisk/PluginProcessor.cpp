#include "plugins/merlisk/PluginProcessor.h"

#include "dsp/OnePole.h"
#include "pedal/state/PedalParams.h"

#include <algorithm>
#include <cmath>

namespace merlisk
{

MerliskAudioProcessor::MerliskAudioProcessor()
    : PedalProcessor({"Merlisk", TOLVANE_PEDAL_VERSION, kParams, tolvane::pedal::makePrograms(kParams, kFactoryPresets),
                      tolvane::pedal::BypassMode::engine, 0.1},
                     tolvane::pedal::MonoFold::left)
{
}

MerliskAudioProcessor::~MerliskAudioProcessor() = default;

void MerliskAudioProcessor::prepareEngine(double sampleRate, int maxBlock)
{
    // A rate of 0 or below (or not a number) plays at 48 kHz: every coefficient divides by the rate.
    rate = tolvane::dsp::usableRate(sampleRate);
    octaves->prepare(rate, maxBlock);
    inputPeak.store(0.0f, std::memory_order_relaxed);
    slowAverage = 0.0f;
    hold = 0;
}

void MerliskAudioProcessor::readBlockParams() noexcept
{
    MerliskEngine& e = *octaves;
    using tolvane::dsp::knob;
    const float dry = knob(blockValue(Param::dry));
    const float down = knob(blockValue(Param::down));
    const float up = knob(blockValue(Param::up));
    // The first half of each octave knob brings in the near octave, the second half adds the far one.
    e.dryGain = 2.0f * dry * dry;
    const float twoDown = std::max(2.0f * down - 1.0f, 0.0f), oneDown = std::min(2.0f * down, 1.0f);
    const float oneUp = std::min(2.0f * up, 1.0f), twoUp = std::max(2.0f * up - 1.0f, 0.0f);
    e.twoDownLevel = twoDown * twoDown;
    e.oneDownLevel = oneDown * oneDown;
    e.oneUpLevel = oneUp * oneUp;
    e.twoUpLevel = twoUp * twoUp;

    const float tone = knob(blockValue(Param::tone));
    const float character = knob(blockValue(Param::character));
    e.tone = tone;
    e.settings.engine = blockIndex(Param::engine);
    e.settings.range = blockIndex(Param::range);
    e.settings.lowestSubHz = 31.0f;
    e.settings.character = character;
    e.settings.attack = kAtkMap[static_cast<std::size_t>(std::clamp(blockIndex(Param::attack), 0, 2))];
    e.mainVoices.character = character;
    e.secondVoices.character = character;

    e.secondOn = blockValue(Param::second) > 0.5f;
    const float player = knob(blockValue(Param::player));
    e.player = player;
    e.setTone(tone);

    const float h = 2.0f * player;
    vantrel::SecondPlayer& p = e.secondPlayer;
    p.offsetMs = std::clamp(4.0f + 4.0f * h, 4.0f, 30.0f);
    p.spreadMs = std::clamp(4.0f * h, 0.0f, 20.0f);
    p.detuneCents = std::clamp(5.0f * h, 0.0f, 20.0f);
    p.levelDb = std::clamp(1.2f * h, 0.0f, 6.0f);
    p.wanderAmount = 0.0f;
    e.vibDepthMax = 6.0f * h;
    e.secondMixTarget = smoothStep(std::clamp(player / 0.1f, 0.0f, 1.0f));
    e.spreadTarget = 0.3f;
    e.bypassTarget = blockValue(Param::bypass) > 0.5f ? 1.0f : 0.0f;
}

void MerliskAudioProcessor::meter(const float* in, int n) noexcept
{
    float p = 0.0f;
    for (int i = 0; i < n; ++i)
        p = std::max(p, std::abs(in[i]));
    const double fs = rate;
    const float decayed = inputPeak.load(std::memory_order_relaxed) * static_cast<float>(std::exp(-n / (0.3 * fs)));
    inputPeak.store(std::max(decayed, p), std::memory_order_relaxed);
    hold -= n;
    if (p > 0.004f && hold < 1 && p > 2.2f * slowAverage)
    {
        onsetCount.fetch_add(1, std::memory_order_relaxed);
        hold = static_cast<int>(0.09 * fs);
    }
    else
        hold = std::max(hold, 0);
    tolvane::dsp::glide(slowAverage, p, static_cast<float>(1.0 - std::exp(-n / (0.12 * fs))));
}

void MerliskAudioProcessor::renderStereo(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    juce::ignoreUnused(inR); // the effect is fed from the left input alone
    meter(inL, n);
    // With one output channel the shell plays the left result: the engine writes its mono mix there.
    octaves->process(inL, outL, outR, n, getTotalNumOutputChannels() >= 2);
}

} // namespace merlisk
