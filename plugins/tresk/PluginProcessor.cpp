#include "plugins/tresk/PluginProcessor.h"

#include "pedal/state/PedalParams.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <limits>

namespace tresk
{
namespace
{
/** A choice value rounded to the nearest index within 0..top (0 when not finite). */
int nearestIndex(float value, int top) noexcept
{
    if (!std::isfinite(value))
        return 0;
    return std::clamp(static_cast<int>(std::lround(std::clamp(value, -1.0e6f, 1.0e6f))), 0, top);
}
} // namespace

tolvane::pedal::PresetStoreConfig presetStoreConfig()
{
    using tolvane::pedal::PresetField;
    tolvane::pedal::PresetStoreConfig config;
    config.folder = "TheTresk";
    config.rootTag = "TheTreskUserPresets";
    // A preset keeps the values in the factory rows' order, the switches written as indices like the choices.
    for (const Param p : kFactoryPresets.columns)
    {
        const tolvane::pedal::ParamSpec& spec = tolvane::pedal::specOf(p);
        config.fields.push_back({juce::Identifier(tolvane::pedal::idText(p)),
                                 spec.kind == tolvane::pedal::ParamKind::knob ? PresetField::f32 : PresetField::i32,
                                 static_cast<double>(spec.presetFallback), static_cast<double>(spec.bottom()),
                                 static_cast<double>(spec.top())});
    }
    return config;
}

TreskAudioProcessor::TreskAudioProcessor()
    : PedalShell({"Tresk", TOLVANE_PEDAL_VERSION, kParams, tolvane::pedal::makePrograms(kParams, kFactoryPresets),
                  tolvane::pedal::BypassMode::dryCopy, 0.35})
{
    // The delay space repeats at 0.42 every 0.28 s, so its echoes ring for about 2 s; the tail stays at 0.35 s,
    // which only hosts read.
    for (std::size_t k = 0; k < tolvane::tresk::kSampleNames.size(); ++k)
    {
        int size = 0;
        const auto name = juce::String(tolvane::tresk::kSampleNames[k]) + "_wav";
        const char* data = BinaryData::getNamedResource(name.toRawUTF8(), size);
        loadSlot(static_cast<int>(k), data, size);
    }
}

TreskAudioProcessor::~TreskAudioProcessor() = default;

void TreskAudioProcessor::loadSlot(int slot, const char* resource, int size)
{
    if (slot < 0 || slot >= static_cast<int>(sampleBuffers.size()))
        return;
    const auto k = static_cast<std::size_t>(slot);
    auto& target = mutableEngine().samples[k];
    target = {};
    target.rootMidi = tolvane::tresk::kSampleRootMidi[k];
    sampleBuffers[k].setSize(1, 0);
    if (resource == nullptr || size <= 0)
        return;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto stream = std::make_unique<juce::MemoryInputStream>(resource, static_cast<size_t>(size), false);
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(std::move(stream)));
    if (reader == nullptr || reader->lengthInSamples <= 8 ||
        reader->lengthInSamples > std::numeric_limits<int>::max() || reader->numChannels < 1)
        return;
    const int frames = static_cast<int>(reader->lengthInSamples);
    sampleBuffers[k].setSize(1, frames);
    if (!reader->read(&sampleBuffers[k], 0, frames, 0, true, false))
    {
        sampleBuffers[k].setSize(1, 0);
        return;
    }
    target.data = sampleBuffers[k].getReadPointer(0);
    target.length = frames;
    target.sampleRate = reader->sampleRate > 1000.0 ? reader->sampleRate : 48000.0;
}

void TreskAudioProcessor::prepared(double sampleRate, int maxBlock)
{
    // Preparing starts the tracker's level from silence; the face follows at once.
    juce::ignoreUnused(sampleRate, maxBlock);
    publishInputLevel();
}

void TreskAudioProcessor::readParams(tolvane::tresk::TreskEngine::Params& p) noexcept
{
    p.animal = nearestIndex(blockValue(Param::animal), 7);
    p.character = blockValue(Param::character);
    p.size = blockValue(Param::size);
    p.blend = blockValue(Param::blend);
    p.space = nearestIndex(blockValue(Param::space), 2);
    p.reverse = blockValue(Param::reverse) > 0.5f;
    p.herd = blockValue(Param::herd) > 0.5f;
    shown.animal.store(p.animal, std::memory_order_relaxed);
}

void TreskAudioProcessor::afterRender(juce::AudioBuffer<float>& buffer, int channels, int start, int n) noexcept
{
    juce::ignoreUnused(buffer, channels, start, n);
    publishInputLevel();
}

void TreskAudioProcessor::publishInputLevel() noexcept
{
    shown.inputLevel.store(engine().tracker.inputLevel.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

} // namespace tresk
