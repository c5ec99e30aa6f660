// A plug-in that does nothing, built as a stand-alone program: it keeps the shared stand-alone build
// path and the smoke-test script honest before (and besides) the real programs.
#include <JuceModules.h>

#include "tests/support/NullProcessor.h"

namespace
{
class HarnessProcessor final : public tolvane::test::NullProcessor
{
public:
    HarnessProcessor()
        : NullProcessor (BusesProperties()
                             .withInput ("Input", juce::AudioChannelSet::stereo())
                             .withOutput ("Output", juce::AudioChannelSet::stereo()))
    {
    }

    const juce::String getName() const override { return "Harness"; }
    juce::AudioProcessorEditor* createEditor() override { return new juce::GenericAudioProcessorEditor (*this); }
    bool hasEditor() const override { return true; }
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new HarnessProcessor(); }
