// Knob controls of knob captures and the snapshot of the slots that the amp face polls.
#include "amp/processor/FaceState.h"
#include "framework/text/EnvironmentVariable.h"

#include "amp/library/LibraryFiles.h"
#include "amp/processor/VantrelPlugin.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace vantrel
{
namespace t3k
{
const AdjustableModel* findAdjustable(std::int64_t modelId) noexcept
{
    for (const AdjustableModel& row : kAdjustableModels)
        if (row.modelId == modelId)
            return &row;
    return nullptr;
}
} // namespace t3k

namespace
{
constexpr const char* kToneService = "tone3000";

const Model* ampModelOf(const DualRig& rig, int rigIndex) noexcept
{
    if (rigIndex == 0)
        return rig.engineA.amp.requested.load();
    return rig.rigBOwnAmp.load() ? rig.engineB.amp.requested.load() : nullptr;
}

/** The last path component of a slot's path; empty while the slot plays a preview. */
juce::String fileNameOf(const juce::String& path, bool previewing)
{
    if (previewing || path.isEmpty())
        return {};
    return juce::String::fromUTF8(std::filesystem::path(path.toStdString()).filename().string().c_str());
}

bool hasCabinetInside(const Model* amp)
{
    return amp != nullptr && amp->info().gearType.find("cab") != std::string::npos;
}

void describe(const Model* model, juce::String& name, juce::String& sub)
{
    if (model == nullptr)
        return;
    name = VantrelProcessor::displayName(model->info());
    sub = VantrelProcessor::subtitle(model->info());
}
} // namespace

std::vector<KnobSpec> VantrelProcessor::knobSpecs(int rigIndex) const
{
    const Model* model = ampModelOf(rig, rigIndex);
    if (model == nullptr)
        return {};
    std::vector<KnobSpec> specs = model->info().knobs;
    if (specs.empty())
        return specs;

    const std::size_t slot = rigIndex == 0 ? AmpA : AmpB;
    const PreviewInfo& previewed = preview[slot];
    const juce::String key = !previewed.path.empty() ? "p:" + juce::String::fromUTF8(previewed.path.c_str())
                                                     : "l:" + slotName[slot] + "|" + slotPath[slot];
    if (key != knobSourceKey[slot])
    {
        knobSourceKey[slot] = key;
        std::int64_t modelId = 0;
        if (!previewed.path.empty())
        {
            modelId = previewed.source.service == kToneService ? previewed.source.modelId : 0;
        }
        else
        {
            std::string name = slotName[slot].toStdString();
            if (name.empty() && slotPath[slot].isNotEmpty())
                for (const LibraryEntry& entry : library.entries())
                    if (library.resolve(entry.name) == slotPath[slot])
                    {
                        name = entry.name;
                        break;
                    }
            if (!name.empty())
            {
                const LibraryEntry::Source source = library.source(name);
                modelId = source.service == kToneService ? source.modelId : 0;
            }
        }
        knobSourceModel[slot] = modelId;

        if (tolvane::environmentVariable("TOLVANE_VANTREL_T3K_REPORT").has_value())
        {
            const t3k::AdjustableModel* row = t3k::findAdjustable(modelId);
            std::printf("KNOB_SOURCE slot=%d model=%lld labels=%s,%s\n", static_cast<int>(slot),
                        static_cast<long long>(modelId), row != nullptr ? row->first : "",
                        row != nullptr ? row->second : "");
            std::fflush(stdout);
        }
    }

    if (knobSourceModel[slot] > 0)
        if (const t3k::AdjustableModel* row = t3k::findAdjustable(knobSourceModel[slot]))
        {
            // The file leaves these knobs unnamed; a knob with a key of its own keeps its own label.
            if (specs[0].key.empty())
                specs[0].label = row->first;
            if (specs.size() >= 2 && specs[1].key.empty() && row->second[0] != '\0')
                specs[1].label = row->second;
        }
    return specs;
}

void VantrelProcessor::setKnob(int rigIndex, int index, float value)
{
    if (rigIndex != 0 && rigIndex != 1)
        return;
    const std::vector<KnobSpec> specs = knobSpecs(rigIndex);
    std::vector<float>& values = rigKnobs[static_cast<std::size_t>(rigIndex)];
    if (index < 0 || static_cast<std::size_t>(index) >= specs.size() || values.size() != specs.size() ||
        std::isnan(value))
        return;

    const KnobSpec& spec = specs[static_cast<std::size_t>(index)];
    const double clamped = std::clamp(static_cast<double>(value), static_cast<double>(std::min(spec.min, spec.max)),
                                      static_cast<double>(std::max(spec.min, spec.max)));
    const auto rounded = static_cast<float>(std::round(clamped * 10000.0) / 10000.0);
    if (values[static_cast<std::size_t>(index)] == rounded)
        return;
    values[static_cast<std::size_t>(index)] = rounded;

    {
        const juce::ScopedLock lock(getCallbackLock());
        if (rigIndex == 1)
        {
            rig.setAmpKnob(true, index, rounded);
        }
        else
        {
            rig.setAmpKnob(false, index, rounded);
            // Rig B and its twin play copies of rig A's amp until rig B has an amp of its own.
            if (!rig.rigBOwnAmp.load())
                rig.setAmpKnob(true, index, rounded);
        }
    }
    ++stateCounter;
}

FaceState VantrelProcessor::state() const
{
    FaceState face;
    const bool own = rig.rigBOwnAmp.load();
    const Model* ampA = rig.engineA.amp.requested.load();
    const Model* cabA = rig.engineA.cabinet.requested.load();
    const Model* ampB = rig.engineB.amp.requested.load();
    const Model* cabB = rig.engineB.cabinet.requested.load();

    describe(ampA, face.ampName, face.ampSub);
    describe(cabA, face.cabName, face.cabSub);
    for (std::size_t slot = 0; slot < 4; ++slot)
        face.previewing[slot] = !preview[slot].path.empty();
    face.ampFile = fileNameOf(slotPath[AmpA], face.previewing[AmpA]);
    face.cabFile = fileNameOf(slotPath[CabinetA], face.previewing[CabinetA]);
    if (own)
    {
        describe(ampB, face.ampBName, face.ampBSub);
        describe(cabB, face.cabBName, face.cabBSub);
    }
    face.ampBFile = fileNameOf(slotPath[AmpB], face.previewing[AmpB]);
    face.cabBFile = fileNameOf(slotPath[CabinetB], face.previewing[CabinetB]);
    face.ampBLoaded = own && ampB != nullptr;
    face.cabBLoaded = own && cabB != nullptr;
    face.rigBOwnAmp = own;
    face.measuredFromPlaying = measuredFromPlaying;
    face.ampHasCab = hasCabinetInside(ampA);
    face.ampBHasCab = hasCabinetInside(ampB);
    face.errorSlot = lastErrorSlot;
    face.error = lastError;
    face.slotErrors = slotError;
    face.ampLoaded = ampA != nullptr;
    face.cabLoaded = cabA != nullptr;
    face.ampResampled = ampA != nullptr && ampA->info().resampled;
    face.ampKnobSpecs = knobSpecs(0);
    face.ampBKnobSpecs = knobSpecs(1);
    face.ampKnobValues = rigKnobs[0];
    face.ampBKnobValues = rigKnobs[1];
    face.counter = stateCounter.load();
    face.revision = face.counter;
    return face;
}

juce::String VantrelProcessor::displayName(const ModelInfo& info)
{
    const std::string& text = info.embeddedName.empty() ? detail::splitExtension(info.name).first : info.embeddedName;
    return juce::String::fromUTF8(text.c_str());
}

juce::String VantrelProcessor::subtitle(const ModelInfo& info)
{
    juce::String text = juce::String::fromUTF8(info.format.c_str());
    if (info.trainedSampleRate > 0.0)
    {
        char rate[64];
        std::snprintf(rate, sizeof(rate), "%.1f", info.trainedSampleRate / 1000.0);
        juce::String kilohertz(rate);
        if (kilohertz.endsWith(".0"))
            kilohertz = kilohertz.dropLastCharacters(2);
        text << "  " << kilohertz << " kHz";
    }
    if (info.resampled)
        text << "  RESAMPLED";
    return text;
}

} // namespace vantrel
