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

/** The tempo division a 0..1 knob picks when it steps through eleven divisions in tenths: its value times 10,
    rounded with halves away from zero and clamped to 0..10 (a value that is not finite picks 0). */
int divisionIndex(double value) noexcept;

/** A division index of the older order (..., 1/4, 1/4T, 1/8, 1/8., 1/8T, ...) in the present order (..., 1/4,
    1/8., 1/4T, 1/8, 1/8T, ...): 4 becomes 5, 5 becomes 6, 6 becomes 4, every other index stays. */
int divOrderRemapIndex(int olderIndex) noexcept;

/** Brings a tempo-synced "rate" of a state written before the divisions were reordered into the present
    order, once: only when the root has no attribute "divOrder", the last child "PARAM" (tag case ignored)
    whose "id" is "sync" holds a "value" above 0.5 and a child "rate" exists (the last one). Its "value" (0 when
    absent), read at float precision, picks an older division; when the present order puts that division at
    another index, "value" becomes that index / 10. Returns true when a value was rewritten. The marker is
    written when the state is saved. */
bool divOrderRemap(juce::XmlElement& root);

/** Whether a restored state asks for tempo sync, for states written before sync had its own parameter, when
    the older foot-switch entry "fsw" chose it (2 meant synced). Among the root's children "PARAM" (tag case
    ignored): the last one whose "id" is "sync" decides when there is one (on when its "value" is above 0.5, off
    when it has none); otherwise sync is on exactly when the last child "fsw" holds a "value" that rounds to 2
    (a missing or unreadable value counts as 0). */
bool syncFromLegacyFsw(const juce::XmlElement& root);

} // namespace tolvane::pedal::migrations
