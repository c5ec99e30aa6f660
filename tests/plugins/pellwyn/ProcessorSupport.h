#pragma once

#include "plugins/pellwyn/PluginProcessor.h"
#include "tests/pedal/PedalRun.h"

namespace tolvane::test::pellwyn_processor
{
using Set = juce::AudioChannelSet;
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

/** A processor with the given buses, prepared at 48 kHz for blocks of 64. */
inline std::unique_ptr<pellwyn::PellwynAudioProcessor>
makeProcessor(const Set& in = Set::stereo(), const Set& out = Set::stereo(), bool standalone = false)
{
    return pedal_run::makeProcessor<pellwyn::PellwynAudioProcessor>(in, out, standalone, kRate, kBlock);
}

inline void setParam(pellwyn::PellwynAudioProcessor& p, const char* id, float plain)
{
    pedal_run::setParam(p.apvts, id, plain);
}

inline float param(const pellwyn::PellwynAudioProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue(id)->load();
}

inline std::vector<std::vector<float>>
run(pellwyn::PellwynAudioProcessor& p, const std::vector<float>& left, const std::vector<float>& right)
{
    return pedal_run::run(p, left, right, kBlock);
}

} // namespace tolvane::test::pellwyn_processor
