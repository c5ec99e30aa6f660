#include "pedal/processor/PedalProcessor.h"

#include "pedal/processor/NonFinite.h"
#include "pedal/state/PedalParams.h"

#include <algorithm>

namespace tolvane::pedal
{
namespace
{
constexpr int kScratchChannels = 3; // the mono input and the engine's two outputs

bool isMonoOrStereo(const juce::AudioChannelSet& set)
{
    return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
}

/** A mono input feeding a stereo output: the right channel gets a copy of the left one. */
void copyLeftToRight(juce::AudioBuffer<float>& buffer, int ins, int outs, int n) noexcept
{
    if (outs > 1 && ins < 2 && n > 0 && buffer.getNumChannels() > 1)
        buffer.copyFrom(1, 0, buffer, 0, 0, n);
}
} // namespace

PedalProcessor::PedalProcessor(PedalDefinition definition, MonoFold fold)
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      apvts(*this, nullptr, "PARAMS", makeLayout(definition.params)), pedalName(definition.name),
      pedalVersion(definition.version), table(definition.params), programs(std::move(definition.programs)),
      bypassMode(definition.bypassMode), monoFold(fold), tailSeconds(definition.tailSeconds),
      bypassValue(apvts.getRawParameterValue("bypass"))
{
    for (const ParamSpec& p : table)
        rawValues.push_back(apvts.getRawParameterValue(text(p.id)));
    blockValues.assign(table.size(), 0.0f);
}

PedalProcessor::~PedalProcessor() = default;

void PedalProcessor::prepareToPlay(double sampleRate, int maximumBlockSize)
{
    const int block = std::max(1, maximumBlockSize);
    prepareEngine(sampleRate, block);
    if (monoScratch.getNumChannels() != kScratchChannels || monoScratch.getNumSamples() != block)
        monoScratch.setSize(kScratchChannels, block);
    monoScratch.clear();
    preparedBlock = block;
}

bool PedalProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();
    // A mono output renders from input channel 0 alone, so a stereo input there would lose its right side.
    const bool stereoIntoMono = input.size() > 1 && output.size() < 2;
    return isMonoOrStereo(input) && isMonoOrStereo(output) && !stereoIntoMono;
}

bool PedalProcessor::bypassRequested() const noexcept
{
    return bypassValue != nullptr && bypassValue->load(std::memory_order_relaxed) > 0.5f;
}

void PedalProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    handleMidi(midi);

    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    const int ins = std::min(getTotalNumInputChannels(), channels);
    const int outs = std::min(getTotalNumOutputChannels(), channels);

    for (int channel = 0; channel < channels; ++channel)
        boundInput(buffer.getWritePointer(channel), n);

    everyBlock();

    bool rendered = false;
    {
        const juce::ScopedNoDenormals noDenormals;
        if (bypassMode == BypassMode::dryCopy && bypassRequested())
        {
            copyLeftToRight(buffer, ins, outs, n);
            onBypassedBlock();
        }
        else if (preparedBlock < 1)
        {
            // Not prepared yet: the engine is not ready, so the dry signal goes on as in bypass.
            copyLeftToRight(buffer, ins, outs, n);
        }
        else if (ins > 0 && outs > 0 && n > 0)
        {
            readValuesNow();
            readBlockParams();
            renderChunks(buffer, ins, outs, n);
            rendered = true;
        }
    }

    if (wrapperType == wrapperType_Standalone && limiterMayRun())
    {
        limiter.process(buffer, outs, getSampleRate());
        return;
    }
    limiter.idle();
    // Without the limiter the engine's output is still never allowed to carry a non-finite sample.
    if (rendered)
        for (int channel = 0; channel < outs; ++channel)
            zeroNonFinite(buffer.getWritePointer(channel), n);
}

void PedalProcessor::readValuesNow() noexcept
{
    for (std::size_t i = 0; i < rawValues.size(); ++i)
        blockValues[i] = rawValues[i]->load(std::memory_order_relaxed);
}

void PedalProcessor::renderChunks(juce::AudioBuffer<float>& buffer, int ins, int outs, int n) noexcept
{
    if (outs >= 2)
    {
        copyLeftToRight(buffer, ins, outs, n);
        float* left = buffer.getWritePointer(0);
        float* right = buffer.getWritePointer(1);
        for (int start = 0; start < n; start += preparedBlock)
        {
            const int length = std::min(preparedBlock, n - start);
            renderStereo(left + start, right + start, left + start, right + start, length);
            afterRender(buffer, outs, start, length);
        }
        return;
    }

    float* out = buffer.getWritePointer(0);
    float* scratchIn = monoScratch.getWritePointer(0);
    float* scratchLeft = monoScratch.getWritePointer(1);
    float* scratchRight = monoScratch.getWritePointer(2);
    for (int start = 0; start < n; start += preparedBlock)
    {
        const int length = std::min(preparedBlock, n - start);
        std::copy_n(out + start, length, scratchIn);
        renderStereo(scratchIn, scratchIn, scratchLeft, scratchRight, length);
        if (monoFold == MonoFold::left)
            std::copy_n(scratchLeft, length, out + start);
        else
            for (int i = 0; i < length; ++i)
                out[start + i] = (scratchLeft[i] + scratchRight[i]) * 0.5f;
        afterRender(buffer, outs, start, length);
    }
}

int PedalProcessor::getNumPrograms()
{
    return std::max(1, programs.size());
}

void PedalProcessor::setCurrentProgram(int index)
{
    if (!programs.contains(index))
        return;
    currentProgram = index;
    applyProgram(index);
}

void PedalProcessor::getStateInformation(juce::MemoryBlock& destination)
{
    StateCodec::write(apvts, stateHooks(), destination);
}

void PedalProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    StateCodec::read(apvts, stateHooks(), data, sizeInBytes);
}

} // namespace tolvane::pedal
