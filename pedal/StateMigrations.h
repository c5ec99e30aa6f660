#pragma once

#include <juce_core/juce_core.h>

#include <span>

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

} // namespace tolvane::pedal::migrations
