#pragma once

#include <array>

namespace tolvane::tuner
{

class Tuner;

/** One guitar tuning: its stable id, the name shown (also the choice text of the tuner's "tuning" parameter)
    and its strings, lowest first. */
struct GuitarTuning
{
    /** Short stable identifier (the board stores it in its settings). */
    const char* id;
    /** Display name, UTF-8. */
    const char* name;
    /** MIDI notes (60 = C4), lowest string first; entries beyond `count` are 0. */
    std::array<int, 7> notes;
    /** Number of strings (6 or 7). */
    int count;
    /** Set on the seven-string rows. */
    bool sevenString;
    /** Submenu of the tuning menu: 0 Standard, 1 Drop, 2 Open, 3 seven-string. */
    int group;
    /** The row's note names are spelled with flats (else with sharps). */
    bool flats;
    /** Optional second name shown in brackets after the name; null when absent. */
    const char* label;
};

/** The number of rows of `kTunings`. */
inline constexpr int kTuningCount = 25;

/** The guitar tunings. The row index is the value of the tuner's "tuning" parameter, so the order is part of
    every saved state and never changes: new rows may only be appended. Users bound an index to 0 ... 24 before
    use. */
extern const std::array<GuitarTuning, kTuningCount> kTunings;

/** The board's three tunings, by id, in the order of its choice (standard, half a step down, drop D). */
inline constexpr std::array<const char*, 3> kQuorrelTuningIds { "std", "down1", "dropD" };

/** Semitones of the bass tuner's lowering choices "Standard", "Down 1" ... "Down 6" run from 0 to this. */
inline constexpr int kMaxBassLowering = 6;

/** The index of the row whose id is `id` (first match in table order), or -1 when there is none. */
int findTuning (const char* id) noexcept;

/** Hands `row` to the tracker in guitar mode: the notes reversed (highest string first, at most 8) into `strings`,
    then `stringCount` = the row's count (0 if below 1), `mode` = 1 and `transpose` = 0, stored in that order so a
    hop that reads the count and the mode already sees the new notes. Any thread; allocates nothing. */
void applyTuning (Tuner& tracker, const GuitarTuning& row) noexcept;

} // namespace tolvane::tuner
