#include "plugins/brollen/PluginProcessor.h"

#include "pedal/state/PedalParams.h"

#include <algorithm>
#include <cmath>

namespace brollen
{
namespace
{
/** A choice's value rounded to the nearest index (a non-finite value counts as the first). */
int rounded(float v) noexcept
{
    return std::isfinite(v) ? static_cast<int>(std::lround(std::clamp(v, -8.0f, 8.0f))) : 0;
}
} // namespace

BrollenAudioProcessor::BrollenAudioProcessor()
    : PedalProcessor({"Brollen", TOLVANE_PEDAL_VERSION, kParams, tolvane::pedal::makePrograms(kParams, kFactoryPresets),
                      tolvane::pedal::BypassMode::dryCopy, 2.0},
                     tolvane::pedal::MonoFold::average)
{
}

BrollenAudioProcessor::~BrollenAudioProcessor() = default;

void BrollenAudioProcessor::prepareEngine(double sampleRate, int maxBlock)
{
    pad.prepare(sampleRate, maxBlock);
}

void BrollenAudioProcessor::readBlockParams() noexcept
{
    pad.rise = blockValue(Param::rise);
    pad.sustain = blockValue(Param::sustain);
    pad.tone = blockValue(Param::tone);
    pad.shimmer = blockValue(Param::shimmer);
    pad.blend = blockValue(Param::blend);
    pad.mix = blockValue(Param::mix);
    pad.release = rounded(blockValue(Param::release));
    pad.width = rounded(blockValue(Param::width));
    pad.motion = rounded(blockValue(Param::motion));
    pad.freeze = blockValue(Param::freeze) > 0.5f;
    pad.killDry = blockValue(Param::killdry) > 0.5f;
}

void BrollenAudioProcessor::renderStereo(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    pad.process(inL, inR, outL, outR, n);
}

} // namespace brollen
