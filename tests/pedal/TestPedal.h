#pragma once

#include "pedal/state/PedalParams.h"
#include "pedal/pedal.h"
#include "plugins/sodrin/SodrinParams.h"

#include <algorithm>
#include <atomic>
#include <memory>

namespace tolvane::test
{

/** A pedal with Sodrin's name, parameters, programs and state additions and an engine that only copies: the shell's
    own behaviour shows through unchanged. The right output can be scaled (`rightGain`) so the mono downmix
    is visible, and `afterRender` can plant a non-finite sample, as a misbehaving convolution would. */
class CopyPedal final : public tolvane::pedal::PedalProcessor
{
public:
    explicit CopyPedal(tolvane::pedal::MonoFold fold = tolvane::pedal::MonoFold::average)
        : PedalProcessor({"Sodrin", "0.17.16", sodrin::kParams,
                          tolvane::pedal::makePrograms(sodrin::kParams, sodrin::kPrograms),
                          tolvane::pedal::BypassMode::dryCopy},
                         fold)
    {
    }


    float rightGain = 1.0f;        // the engine's right output is its right input times this
    float plantAfterRender = 0.0f; // written over the chunk's first sample when not 0
    juce::String irPath;           // stands in for the user impulse-response path
    int preparedBlock = 0;         // as the engine was prepared
    int longestChunk = 0;          // the longest run the engine was asked to render
    int blockReads = 0;            // readBlockParams calls
    int bypassedBlocks = 0;        // onBypassedBlock calls
    int everyBlocks = 0;           // everyBlock calls
    float mixSeen = -1.0f;         // "mix" as the last block read it
    int irRestores = 0;            // how often the state set the path

    /** Builds the pedal as the stand-alone program would (the wrapper type is read at construction). */
    static std::unique_ptr<CopyPedal> standalone()
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
        auto pedal = std::make_unique<CopyPedal>();
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
        return pedal;
    }

    /** Prepares the pedal as the stand-alone wrapper does: the rate and block size first, then `prepareToPlay`. */
    void prepare(double rate, int block)
    {
        setRateAndBufferSizeDetails(rate, block);
        prepareToPlay(rate, block);
    }

    /** Sets a parameter by ID to a value in its own units (a choice index, 0/1 for the switch). */
    void set(const char* id, float plainValue)
    {
        auto* parameter = apvts.getParameter(id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(plainValue));
    }

    /** A parameter's value in its own units. */
    float get(const char* id) const { return apvts.getRawParameterValue(id)->load(); }

protected:
    void prepareEngine(double, int maxBlock) override { preparedBlock = maxBlock; }

    void readBlockParams() noexcept override
    {
        ++blockReads;
        mixSeen = blockValue(sodrin::Param::mix);
    }

    void renderStereo(const float* inLeft, const float* inRight, float* left, float* right, int n) noexcept override
    {
        longestChunk = std::max(longestChunk, n);
        for (int i = 0; i < n; ++i)
        {
            const float l = inLeft[i];
            const float r = inRight[i] * rightGain;
            left[i] = l;
            right[i] = r;
        }
    }

    void afterRender(juce::AudioBuffer<float>& buffer, int channels, int start, int n) noexcept override
    {
        if (plantAfterRender == 0.0f || n < 1)
            return;
        for (int channel = 0; channel < channels; ++channel)
            buffer.setSample(channel, start, plantAfterRender);
    }

    void onBypassedBlock() noexcept override { ++bypassedBlocks; }
    void everyBlock() noexcept override { ++everyBlocks; }

    tolvane::pedal::StateHooks stateHooks() override
    {
        return sodrin::stateHooks([this] { return irPath; },
                                  [this](const juce::String& path)
                                  {
                                      irPath = path;
                                      ++irRestores;
                                  });
    }
};

} // namespace tolvane::test
