#pragma once

#include "amp/engine/core/Model.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vantrel
{

/** Where a knob capture's controls sit on the amp face. */
struct KnobLayout
{
    /** Panel positions, in the order they are drawn. */
    static constexpr int kPanelPositions = 6;

    /** Index of the knob shown at each panel position (GAIN, BASS, MID, TREBLE, PRESENCE, MASTER); -1 when none. */
    std::array<std::int32_t, kPanelPositions> panel{-1, -1, -1, -1, -1, -1};

    /** Indices of the specs shown beyond the panel positions, in display order. */
    std::vector<std::int32_t> extra;

    /** The display label of each entry of `extra`. */
    std::vector<std::string> extraLabels;

    /** One label per knob, in the knobs' order: the panel word or the extra label. */
    std::vector<std::string> labels;
};

// Knob identity, layout and the saved knob text. Every function here is pure and callable from any thread; texts
// are byte strings, and nothing depends on the C or C++ locale in force.

/** `s` without leading and trailing white space (space, tab, line feed, vertical tab, form feed, carriage return),
    every ASCII letter lower-cased. */
std::string lowerTrim(const std::string& s);

/** The label of panel position 0..5 ("GAIN", "BASS", "MID", "TREBLE", "PRESENCE", "MASTER"); empty outside. */
std::string panelWord(int position);

/** The key knob `i` is saved under: its own key as stored when that has more than white space, else "#n" where n
    counts the unnamed knobs up to and including `i`. Empty when `i` is not an index of `specs`. */
std::string knobKey(const std::vector<KnobSpec>& specs, int i);

/** The knob state text: "key=value" per knob in the knobs' order (as far as both vectors reach), joined by "|". Keys are
    escaped ("%XX" for bytes 0-31, "%", "=" and "|"); values are written with at most four decimals, trailing zeros
    dropped, and a negative zero as "0". Empty when `specs` is empty. */
std::string knobStateText(const std::vector<KnobSpec>& specs, const std::vector<float>& values);

/** Reads a knob state text: segments split at "|", each divided at its last "="; segments without a key or
    without a complete finite number are skipped, and a later key replaces an earlier one. Never throws for any
    input text. */
std::map<std::string, float> parseKnobState(const std::string& text);

/** One value per knob for a freshly loaded model: the saved value clamped to the knob's range, or the knob's
    default when the state has none (or no finite one), rounded to four decimals, halves away from zero. */
std::vector<float> knobValuesFrom(const std::vector<KnobSpec>& specs, const std::map<std::string, float>& state);

/** Arranges a capture's controls: the first spec named for a panel position takes it, the others follow as extra
    knobs under their upper-cased names, and unnamed specs come last as "CONTROL" (or "CONTROL 1", "CONTROL 2",
    ... when there are several). A spec whose key is blank is named by its label. */
KnobLayout layoutKnobs(const std::vector<KnobSpec>& specs);

/** A display hint for a capture's single knob taken from its title ("Plexi Gain Knob" gives "Gain"); empty when
    the title names no known knob. */
std::string knobHintFromTitle(const std::string& title);

} // namespace vantrel
