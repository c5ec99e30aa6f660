#include "framework/platform/ParameterDump.h"
#include "framework/platform/Environment.h"

#include "framework/platform/SafeFiles.h"

#include <cstdlib>

namespace tolvane
{

void dumpParameterList(const juce::AudioProcessor& processor)
{
    const auto target = environment("TOLVANE_DUMP_PARAMS");
    if (target.isEmpty() || !juce::File::isAbsolutePath(target))
        return;
    juce::String text;
    for (const auto* parameter : processor.getParameters())
    {
        if (const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*>(parameter))
            text << withId->paramID << "\t" << (parameter->isAutomatable() ? "1" : "0") << "\r\n";
    }
    const juce::File file(target);
    if (file.getParentDirectory().isDirectory())
        replaceFileAtomically(file, text);
}

} // namespace tolvane
