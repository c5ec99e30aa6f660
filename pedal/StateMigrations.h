#pragma once

#include <juce_core/juce_core.h>

#include <span>
#include <vector>

/** Bringing saved states of older pedal versions up to date. Each function works on the root element of a
    restored state (before it replaces the tree) and runs on the message thread. */
namespace tolvane::pedal::migrations
{

/** Renumbers a choice parameter whose list of choices changed, once: when the root has no attribute `marker`
    (whatever its value would have been), the first child whose "id" is `paramId` gets its "value" (truncated
    to a whole number, a missing or unreadable value counting as 0, clamped to the table) replaced by
    `table[value]`. Returns true when a value was rewritten. The marker itself is written when the state is
    saved. */
bool remapChoiceOnce(juce::XmlElement& root,
                     const juce::Identifier& marker,
                     juce::StringRef paramId,
                     std::span<const int> table);

/** A mix knob whose law changed: unmarked states stored twice the value. Defined with the pedals that use it. */
struct MixLaw
{
    juce::Identifier marker{"mixLawV2"};
    std::vector<juce::String> ids{"mix"};

    /** Halves the listed values of a state without the marker. */
    void halveUnmarked(juce::XmlElement& root) const;
    /** Writes the marker into a state being saved. */
    void stamp(juce::XmlElement& root) const;
};

/** Brings the older order of the division choice up to date, in states and presets. Defined with its pedal. */
void divOrderRemap(juce::XmlElement& root);

/** Reads the foot-switch state of the older layout; true when it was found. Defined with its pedal. */
bool syncFromLegacyFsw(const juce::XmlElement& root);

} // namespace tolvane::pedal::migrations
