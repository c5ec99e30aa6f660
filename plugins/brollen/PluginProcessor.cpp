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
    : PedalShell({"Brollen", TOLVANE_PEDAL_VERSION, kParams, tolvane::pedal::makePrograms(kParams, kFactoryPresets),
                  tolvane::pedal::BypassMode::dryCopy, 2.0},
                 tolvane::pedal::MonoFold::average)
{
}

BrollenAudioProcessor::~BrollenAudioProcessor() = default;

void BrollenAudioProcessor::readParams(BrollenEngine::Params& record) noexcept
{
    record.rise = blockValue(Param::rise);
    record.sustain = blockValue(Param::sustain);
    record.tone = blockValue(Param::tone);
    record.shimmer = blockValue(Param::shimmer);
    record.blend = blockValue(Param::blend);
    record.mix = blockValue(Param::mix);
    record.release = static_cast<BrollenEngine::Release>(rounded(blockValue(Param::release)));
    record.width = static_cast<BrollenEngine::Width>(rounded(blockValue(Param::width)));
    record.motion = static_cast<BrollenEngine::Motion>(rounded(blockValue(Param::motion)));
    record.freeze = blockValue(Param::freeze) > 0.5f;
    record.killDry = blockValue(Param::killdry) > 0.5f;
}

} // namespace brollen
