#include "amp/tone3000/Plates.h"

#include <algorithm>

namespace vantrel::t3k
{

int plateFor(const std::string& format)
{
    std::string lower = format;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; });

    if (lower == "nam" || lower == "aida-x" || lower == "proteus")
        return 1;
    if (lower == "ir")
        return 2;
    return 0;
}

juce::String gearLabel(const juce::String& gear)
{
    static const std::pair<const char*, const char*> known[] = {
        {"amp", "AMP"}, {"amp-cab", "AMP + CAB"}, {"pedal", "PEDAL"},
        {"cab", "CAB"}, {"space", "SPACE"},       {"full-rig", "FULL RIG"},
    };
    for (auto& [kind, label] : known)
        if (gear == kind)
            return label;
    return gear.replace("-", " ").toUpperCase();
}

} // namespace vantrel::t3k
