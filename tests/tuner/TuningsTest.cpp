#include "tuner/Tuner.h"
#include "tuner/NoteNames.h"
#include "tuner/Tunings.h"

#include <gtest/gtest.h>

#include <cmath>

#include <set>
#include <string>
#include <vector>

namespace
{
using tolvane::tuner::applyTuning;
using tolvane::tuner::findTuning;
using tolvane::tuner::kQuorrelTuningIds;
using tolvane::tuner::kTunings;
using tolvane::tuner::Tuner;

std::vector<int> trackerStrings (const Tuner& tracker)
{
    std::vector<int> notes;
    for (int i = 0; i < tracker.stringCount.load(); ++i)
        notes.push_back (tracker.strings[(std::size_t) i].load());
    return notes;
}

/** The row's strings named lowest first, each with the row's own spelling. */
std::string rowNames (int index)
{
    const auto& row = kTunings[(std::size_t) index];
    std::string names;
    for (int i = 0; i < row.count; ++i)
        names += std::string (i == 0 ? "" : " ") + tolvane::tuner::noteName (row.notes[(std::size_t) i], row.flats ? 1 : 2);
    return names;
}

TEST (Tunings, RowsAreWhatSavedStatesAndTheMenuRelyOn)
{
    ASSERT_EQ (kTunings.size(), 25u);
    // The index is saved state: spot checks at both ends and in between pin the order.
    EXPECT_STREQ (kTunings[0].name, "E Standard");
    EXPECT_STREQ (kTunings[7].name, "Drop D");
    EXPECT_STREQ (kTunings[16].name, "7 B Standard");
    EXPECT_STREQ (kTunings[24].id, "7dropG");

    std::set<std::string> ids;
    for (const auto& row : kTunings)
    {
        SCOPED_TRACE (row.id);
        EXPECT_TRUE (ids.insert (row.id).second) << "duplicate id";
        EXPECT_TRUE (row.count == 6 || row.count == 7);
        EXPECT_EQ (row.sevenString, row.count == 7);
        EXPECT_TRUE (row.group >= 0 && row.group <= 3);
        EXPECT_EQ (row.group == 3, row.sevenString);
        for (int i = 1; i < row.count; ++i)
            EXPECT_GT (row.notes[(std::size_t) i], row.notes[(std::size_t) i - 1]) << "strings rise from the lowest";
        for (int i = row.count; i < 7; ++i)
            EXPECT_EQ (row.notes[(std::size_t) i], 0);
    }
    EXPECT_STREQ (kTunings[1].label, "half down");
    EXPECT_EQ (kTunings[0].label, nullptr);
}

TEST (Tunings, ARowReachesTheTrackerHighestStringFirst)
{
    struct Case
    {
        int index;
        std::vector<int> strings;
    };
    const Case cases[] = {
        { 0, { 64, 59, 55, 50, 45, 40 } },
        { 16, { 64, 59, 55, 50, 45, 40, 35 } },
        { 7, { 64, 59, 55, 50, 45, 38 } },
    };
    for (const auto& c : cases)
    {
        Tuner tracker;
        tracker.mode = 2;
        tracker.transpose = -3;
        tracker.strings[7] = 99; // beyond the row: left as it is, and never read
        applyTuning (tracker, kTunings[(std::size_t) c.index]);
        EXPECT_EQ (trackerStrings (tracker), c.strings) << c.index;
        EXPECT_EQ (tracker.stringCount.load(), (int) c.strings.size());
        EXPECT_EQ (tracker.mode.load(), 1);
        EXPECT_EQ (tracker.transpose.load(), 0);
    }
}

TEST (Tunings, TheTrackerNamesTheStringsOfTheRowItWasGiven)
{
    // Drop D through the helper: a low D reads as string 6 of that list, not as a flat low E.
    Tuner tracker;
    tracker.prepare (48000.0);
    applyTuning (tracker, kTunings[7]);
    std::vector<float> tone (48000);
    const double hz = 440.0 * std::exp2 ((38 - 69) / 12.0);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = (float) (0.4 * std::sin (2.0 * 3.14159265358979 * hz * (double) i / 48000.0));
    tracker.feed (tone.data(), (int) tone.size());
    const auto reading = tracker.snapshot();
    ASSERT_TRUE (reading.valid);
    EXPECT_EQ (reading.target, 38);
    EXPECT_EQ (reading.string, 6);
}

TEST (Tunings, NotesAreNamedInTheSpellingAsked)
{
    EXPECT_EQ (rowNames (4), "C F B♭ E♭ G C");     // C Standard spells with flats
    EXPECT_EQ (rowNames (3), "C♯ F♯ B E G♯ C♯");   // C♯ Standard with sharps
    EXPECT_EQ (rowNames (1), "E♭ A♭ D♭ G♭ B♭ E♭"); // E♭ Standard with flats

    // Chromatic mode uses the house table.
    EXPECT_STREQ (tolvane::tuner::noteName (63, 0), "E♭");
    EXPECT_STREQ (tolvane::tuner::noteName (61, 0), "C♯");
    EXPECT_STREQ (tolvane::tuner::noteName (3, 7), "E♭");
    EXPECT_STREQ (tolvane::tuner::noteName (1, -1), "C♯");
    // Below note 0 the pitch class is still taken non-negative.
    EXPECT_STREQ (tolvane::tuner::noteName (-1, 2), "B");
    EXPECT_STREQ (tolvane::tuner::noteName (-12, 1), "C");
    EXPECT_STREQ (tolvane::tuner::noteName (-3, 1), "A");

    // The sign characters are U+266D and U+266F in UTF-8.
    EXPECT_STREQ (tolvane::tuner::noteTables::flats[3], "E\xE2\x99\xAD");
    EXPECT_STREQ (tolvane::tuner::noteTables::sharps[1], "C\xE2\x99\xAF");
}

TEST (Tunings, BassDownTwoIsTheBuiltInListLoweredAndSpelledWithFlats)
{
    // The bass list is the tracker's own, lowered through `transpose`: "Down 2" plays a C-string bass as B♭ F C G D A.
    Tuner tracker;
    tracker.prepare (48000.0);
    tracker.mode = 2;
    tracker.transpose = -2;
    const int expected[] = { 46, 41, 36, 31, 26, 21 };
    std::string names;
    for (int i = 0; i < 6; ++i)
    {
        std::vector<float> tone (36000);
        const double hz = 440.0 * std::exp2 ((expected[i] - 69) / 12.0);
        for (std::size_t k = 0; k < tone.size(); ++k)
            tone[k] = (float) (0.4 * std::sin (2.0 * 3.14159265358979 * hz * (double) k / 48000.0));
        tracker.reset();
        tracker.feed (tone.data(), (int) tone.size());
        const auto reading = tracker.snapshot();
        ASSERT_TRUE (reading.valid) << expected[i];
        EXPECT_EQ (reading.target, expected[i]);
        EXPECT_EQ (reading.string, i + 1);
        names += std::string (i == 0 ? "" : " ") + tolvane::tuner::noteName (reading.target, 1);
    }
    EXPECT_EQ (names, "B♭ F C G D A");
}

TEST (Tunings, TheBoardFindsItsThreeRowsById)
{
    const int expected[] = { 0, 1, 7 };
    for (std::size_t i = 0; i < kQuorrelTuningIds.size(); ++i)
        EXPECT_EQ (findTuning (kQuorrelTuningIds[i]), expected[i]) << kQuorrelTuningIds[i];
    EXPECT_EQ (findTuning ("nope"), -1);
    EXPECT_EQ (findTuning (""), -1);
    EXPECT_EQ (findTuning (nullptr), -1);
}

} // namespace
