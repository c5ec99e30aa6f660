#pragma once

#include "amp/engine/core/Model.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

namespace vantrel
{

/** What the amp face shows of the four slots, taken in one go by `VantrelProcessor::state` on the message thread.
    The face takes a new one whenever the processor's `stateRevision` differs from `counter`. A plain value. */
struct FaceState
{
    /** Display line and subtitle of the model in rig A's amp stage; empty when none. */
    juce::String ampName, ampSub;
    /** The same for rig A's cabinet stage. */
    juce::String cabName, cabSub;
    /** Last path component of the paths of slots 0 and 1; empty when the slot plays a preview. */
    juce::String ampFile, cabFile;
    /** The same as above for rig B's stages, filled only while rig B has an amp of its own. */
    juce::String ampBName, ampBSub, cabBName, cabBSub;
    /** File names of the paths of slots 2 and 3; empty when the slot plays a preview. */
    juce::String ampBFile, cabBFile;
    /** Rig B has an amp of its own and its amp / cabinet stage holds a model. */
    bool ampBLoaded = false, cabBLoaded = false;
    /** Rig B has an amp of its own (otherwise it plays copies of rig A's models). */
    bool rigBOwnAmp = false;
    /** The current rig alignment came from the player's own playing. */
    bool measuredFromPlaying = false;
    /** The amp capture of rig A / rig B already includes a cabinet (its gear type contains "cab"). */
    bool ampHasCab = false, ampBHasCab = false;
    /** The slot the sentence `error` belongs to. */
    std::int32_t errorSlot = 0;
    /** The last sentence for the player from a slot operation; empty when none. */
    juce::String error;
    /** Each slot's own standing refusal, shown on its plate; empty when none. */
    std::array<juce::String, 4> slotErrors;
    /** Rig A's amp / cabinet stage holds a model. */
    bool ampLoaded = false, cabLoaded = false;
    /** Rig A's amp runs through a resampler (trained at another rate). */
    bool ampResampled = false;
    /** Each slot plays a TONE3000 preview. */
    std::array<bool, 4> previewing{};
    /** The knob controls of rig A's and rig B's amp, with labels filled in for known captures. */
    std::vector<KnobSpec> ampKnobSpecs, ampBKnobSpecs;
    /** The knob values of rig A's and rig B's amp, one per control. */
    std::vector<float> ampKnobValues, ampBKnobValues;
    /** The processor's `stateRevision` when the snapshot was taken. */
    std::int32_t counter = 0;
    /** The same number under the name other parts of the program read it by. */
    std::int32_t revision = 0;
};

namespace t3k
{

/** A TONE3000 knob capture whose file leaves its first one or two knobs unnamed, and the labels they get. */
struct AdjustableModel
{
    std::int32_t toneId;
    std::int32_t modelId;
    /** Label of the first knob. */
    const char* first;
    /** Label of the second knob; empty for none. */
    const char* second;
};

/** The known captures, looked up by model identifier only. */
// clang-format off
inline constexpr std::array<AdjustableModel, 23> kAdjustableModels{{
    {6010, 56369, "gain", "character"},
    {6320, 52725, "gain", ""},
    {6320, 52726, "gain", ""},
    {6320, 52727, "gain", ""},
    {6321, 52724, "drive", ""},
    {6339, 52629, "gain", ""},
    {6340, 52625, "gain", ""},
    {6373, 52458, "distortion", ""},
    {6409, 52053, "gain", ""},
    {6409, 52054, "gain", ""},
    {33102, 154360, "gain", "edge"},
    {33102, 154362, "gain", "edge"},
    {33149, 154518, "gain", "master"},
    {33149, 155216, "gain", "master"},
    {39486, 192689, "volume", ""},
    {39486, 192690, "gain", ""},
    {39486, 192692, "volume", ""},
    {39499, 193003, "gain", ""},
    {39500, 193004, "volume", ""},
    {39500, 193005, "gain", ""},
    {39500, 193006, "gain", ""},
    {39501, 193007, "volume", ""},
    {39501, 193008, "volume", ""},
}};
// clang-format on

/** The row of `modelId`, or nullptr when it has none. */
const AdjustableModel* findAdjustable(std::int64_t modelId) noexcept;

} // namespace t3k
} // namespace vantrel
