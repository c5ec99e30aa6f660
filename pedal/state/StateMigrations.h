#pragma once

#include "pedal/state/ParamTable.h"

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

/** The same on choice parameter `p`. */
template <ParamEnum Enum>
bool remapChoiceOnce(juce::XmlElement& root, const juce::Identifier& marker, Enum p, std::span<const int> table)
{
    const std::string_view id = idOf(p);
    return remapChoiceOnce(root, marker, juce::String::fromUTF8(id.data(), static_cast<int>(id.size())), table);
}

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

/** The change of a pedal's mix law: values saved under the earlier law are halved once, and everything written
    under the present law carries the root attribute "mixLawV2" = "2". Only the marker's presence counts, never
    its value. `ids` are the parameters whose law changed (a pedal's `mixLawIds()`); with none, nothing is
    marked or halved. An absent value reads as `absentMix`, the default of a mix on the present law. */
struct MixLaw
{
    static constexpr const char* kMarker = "mixLawV2";
    static constexpr const char* kMarkerValue = "2";

    std::vector<juce::String> ids{"mix"};
    double absentMix = 0.25;

    /** A saved state's root: unless it is marked, every child "PARAM" (tag case ignored) whose "id" is one of
        `ids` (case kept) gets its "value", read as a number at float precision, halved (`absentMix` when it has
        none); then the root is stamped. True when the root was unmarked. */
    bool halveUnmarked(juce::XmlElement& root) const;
    /** A user-preset file's root: the same for the attributes named by `ids` of every child "preset" (tag case
        ignored). */
    bool halveUnmarkedPresets(juce::XmlElement& root) const;
    /** Marks a root as written on the present law (nothing when `ids` is empty). */
    void stamp(juce::XmlElement& root) const;
    /** Whether a root is marked. */
    static bool marked(const juce::XmlElement& root);
    /** A value of the earlier law on the present one: float(old) x 0.5. */
    static double halved(double older) noexcept { return static_cast<double>(static_cast<float>(older)) * 0.5; }
};

} // namespace tolvane::pedal::migrations
