#include "framework/platform/SafeJson.h"

namespace tolvane
{

bool parseOutsideJson(const juce::String& text, juce::var& parsed, int nesting)
{
    if (text.isEmpty() || !jsonNestingWithin(text.toStdString(), nesting))
        return false;
    juce::var result;
    if (juce::JSON::parse(text, result).failed())
        return false;
    parsed = std::move(result);
    return true;
}

} // namespace tolvane
