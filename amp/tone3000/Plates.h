#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace vantrel::t3k
{

/** The plate of the amp a tone's models play on: 1 the capture plate ("nam", "aida-x", "proteus"), 2 the
    cabinet plate ("ir"), 0 neither. The format compares without regard to ASCII case. A tone fits a panel
    when this is 1 for a capture slot and 2 for a cabinet slot. */
int plateFor(const std::string& format);

/** The upper-case label the panel prints for a tone's gear kind: the known kinds by exact match ("amp-cab"
    is "AMP + CAB"), anything else with its hyphens as blanks, upper-cased. */
juce::String gearLabel(const juce::String& gear);

} // namespace vantrel::t3k
