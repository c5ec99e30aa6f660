#pragma once

// The note names the tuner's faces show (Stennor's face and the board's tuner sheet). Header-only and JUCE-free.

#include <array>
#include <cstddef>

namespace tolvane::tuner
{

/** Pitch-class names (index = note mod 12), UTF-8, without octave numbers. The tuner face and the board's tuner
    sheet both read these tables. */
namespace noteTables
{
    /** Spelling 1. */
    inline constexpr std::array<const char*, 12> flats { "C", "D♭", "D", "E♭", "E", "F", "G♭", "G", "A♭", "A", "B♭", "B" };
    /** Spelling 2. */
    inline constexpr std::array<const char*, 12> sharps { "C", "C♯", "D", "D♯", "E", "F", "F♯", "G", "G♯", "A", "A♯", "B" };
    /** Any other spelling: the names a player reads most often. */
    inline constexpr std::array<const char*, 12> house { "C", "C♯", "D", "E♭", "E", "F", "F♯", "G", "A♭", "A", "B♭", "B" };
} // namespace noteTables

/** The name of `note`'s pitch class (note mod 12, taken non-negative) from the table `spelling` chooses: 1 flats,
    2 sharps, anything else the house table. */
inline const char* noteName (int note, int spelling) noexcept
{
    const int pitchClass = ((note % 12) + 12) % 12;
    const auto& table = spelling == 1 ? noteTables::flats : spelling == 2 ? noteTables::sharps : noteTables::house;
    return table[(std::size_t) pitchClass];
}

} // namespace tolvane::tuner
