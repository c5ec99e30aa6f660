#pragma once

#include "amp/processor/VantrelPlugin.h"

namespace vantrel
{

/** The processor's internals for tests and benchmarks that set up or look at what the face's interface does not
    show: the rig, the alignment bookkeeping, and slot records written directly to stage a situation. The face,
    the board and the panel never use it. */
struct VantrelProcessorProbe
{
    static DualRig& rig(VantrelProcessor& p) noexcept { return p.rig; }
    static const DualRig& rig(const VantrelProcessor& p) noexcept { return p.rig; }
    static int& dryDelayMode(VantrelProcessor& p) noexcept { return p.dryDelayMode; }
    static std::atomic<bool>& hostBypassed(VantrelProcessor& p) noexcept { return p.hostBypassed; }
    static std::atomic<bool>& remeasurePending(VantrelProcessor& p) noexcept { return p.remeasurePending; }
    static std::array<juce::String, 4>& slotPath(VantrelProcessor& p) noexcept { return p.slotPath; }
    static const std::array<std::shared_ptr<const ModelImage>, 4>& slotImage(const VantrelProcessor& p) noexcept
    {
        return p.slotImage;
    }
    static juce::ThreadPool& alignerPool(VantrelProcessor& p) noexcept { return p.alignerPool; }
    static std::array<juce::String, 4>& slotName(VantrelProcessor& p) noexcept { return p.slotName; }
    static std::array<std::int64_t, 4>& knobSourceModel(VantrelProcessor& p) noexcept { return p.knobSourceModel; }
    static Library& library(VantrelProcessor& p) noexcept { return p.library; }
    static juce::String& currentPreset(VantrelProcessor& p) noexcept { return p.currentPreset; }
    static std::array<PreviewInfo, 4>& preview(VantrelProcessor& p) noexcept { return p.preview; }
    static std::atomic<int>& stateCounter(VantrelProcessor& p) noexcept { return p.stateCounter; }
    static std::atomic<float>& outputPeak(VantrelProcessor& p) noexcept { return p.outputPeak; }
    static std::array<std::map<std::string, float>, 2>& pendingKnobs(VantrelProcessor& p) noexcept
    {
        return p.pendingKnobs;
    }
    static bool usePendingKnobs(const VantrelProcessor& p) noexcept { return p.usePendingKnobs; }
    static bool measuredFromPlaying(const VantrelProcessor& p) noexcept { return p.measuredFromPlaying; }
    static int measureGeneration(const VantrelProcessor& p) noexcept { return p.measureGeneration; }
};

} // namespace vantrel
