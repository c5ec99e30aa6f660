#pragma once

#include "plugins/tinsmor/PluginProcessor.h"
#include "tests/pedal/PedalRun.h"

namespace tolvane::test::tinsmor_processor
{
using Set = juce::AudioChannelSet;
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

/** A processor with the given buses, prepared as the wrapper does; `standalone` builds it as the stand-alone
    program would (the wrapper type is read at construction). */
inline std::unique_ptr<tinsmor::TinsmorAudioProcessor>
makeProcessor(const Set& in = Set::stereo(), const Set& out = Set::stereo(), bool standalone = false)
{
    return pedal_run::makeProcessor<tinsmor::TinsmorAudioProcessor>(in, out, standalone, kRate, kBlock);
}

/** Sets a parameter by ID to a value in its own units. */
inline void setParam(juce::AudioProcessor& p, const char* id, float plain)
{
    pedal_run::setParam(dynamic_cast<tinsmor::TinsmorAudioProcessor&>(p).apvts, id, plain);
}

inline float param(const tinsmor::TinsmorAudioProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue(id)->load();
}

/** Runs `left`/`right` through the processor in blocks (the buffer holds max(ins, outs) channels); returns the
    output channels. `bypassed` sends the blocks through `processBlockBypassed`. */
inline std::vector<std::vector<float>> run(tinsmor::TinsmorAudioProcessor& p,
                                           const std::vector<float>& left,
                                           const std::vector<float>& right,
                                           bool bypassed = false)
{
    return pedal_run::run(p, left, right, kBlock, bypassed);
}

} // namespace tolvane::test::tinsmor_processor
