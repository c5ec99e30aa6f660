#include "tuner/Tunings.h"

#include "tuner/Tuner.h"

#include <algorithm>
#include <cstring>

namespace tolvane::tuner
{

// clang-format off
const std::array<GuitarTuning, kTuningCount> kTunings { {
    { "std",     "E Standard",    { 40, 45, 50, 55, 59, 64, 0 },  6, false, 0, false, nullptr },
    { "down1",   "E♭ Standard",   { 39, 44, 49, 54, 58, 63, 0 },  6, false, 0, true,  "half down" },
    { "down2",   "D Standard",    { 38, 43, 48, 53, 57, 62, 0 },  6, false, 0, true,  "whole down" },
    { "down3",   "C♯ Standard",   { 37, 42, 47, 52, 56, 61, 0 },  6, false, 0, false, nullptr },
    { "down4",   "C Standard",    { 36, 41, 46, 51, 55, 60, 0 },  6, false, 0, true,  nullptr },
    { "down5",   "B Standard",    { 35, 40, 45, 50, 54, 59, 0 },  6, false, 0, false, nullptr },
    { "down6",   "A♯ Standard",   { 34, 39, 44, 49, 53, 58, 0 },  6, false, 0, false, nullptr },
    { "dropD",   "Drop D",        { 38, 45, 50, 55, 59, 64, 0 },  6, false, 1, false, nullptr },
    { "dropCs",  "Drop C♯",       { 37, 44, 49, 54, 58, 63, 0 },  6, false, 1, false, nullptr },
    { "dropC",   "Drop C",        { 36, 43, 48, 53, 57, 62, 0 },  6, false, 1, false, nullptr },
    { "dropB",   "Drop B",        { 35, 42, 47, 52, 56, 61, 0 },  6, false, 1, false, nullptr },
    { "dadgad",  "DADGAD",        { 38, 45, 50, 55, 57, 62, 0 },  6, false, 2, false, nullptr },
    { "openD",   "Open D",        { 38, 45, 50, 54, 57, 62, 0 },  6, false, 2, false, nullptr },
    { "openG",   "Open G",        { 38, 43, 50, 55, 59, 62, 0 },  6, false, 2, false, nullptr },
    { "openE",   "Open E",        { 40, 47, 52, 56, 59, 64, 0 },  6, false, 2, false, nullptr },
    { "openC",   "Open C",        { 36, 43, 48, 55, 60, 64, 0 },  6, false, 2, false, nullptr },
    { "7std",    "7 B Standard",  { 35, 40, 45, 50, 55, 59, 64 }, 7, true,  3, false, nullptr },
    { "7half",   "7 A♯ Standard", { 34, 39, 44, 49, 54, 58, 63 }, 7, true,  3, false, "half down" },
    { "7dropA",  "7 Drop A",      { 33, 40, 45, 50, 55, 59, 64 }, 7, true,  3, false, nullptr },
    { "7whole",  "7 A Standard",  { 33, 38, 43, 48, 53, 57, 62 }, 7, true,  3, false, "whole down" },
    { "dropAs",  "Drop A♯",       { 34, 41, 46, 51, 55, 60, 0 },  6, false, 1, false, nullptr },
    { "ddropD",  "Double Drop D", { 38, 45, 50, 55, 59, 62, 0 },  6, false, 1, false, nullptr },
    { "openA",   "Open A",        { 40, 45, 52, 57, 61, 64, 0 },  6, false, 2, false, nullptr },
    { "7dropGs", "7 Drop G♯",     { 32, 39, 44, 49, 54, 58, 63 }, 7, true,  3, false, nullptr },
    { "7dropG",  "7 Drop G",      { 31, 38, 43, 48, 53, 57, 62 }, 7, true,  3, false, nullptr },
} };
// clang-format on

int findTuning (const char* id) noexcept
{
    if (id == nullptr)
        return -1;
    for (int i = 0; i < kTuningCount; ++i)
        if (std::strcmp (kTunings[(std::size_t) i].id, id) == 0)
            return i;
    return -1;
}

void applyTuning (Tuner& tracker, const GuitarTuning& row) noexcept
{
    // The tracker takes at most 8 strings; a row holds at most 7 notes.
    const int count = std::clamp (row.count, 0, (int) row.notes.size());
    for (int i = 0; i < count && i < (int) tracker.strings.size(); ++i)
        tracker.strings[(std::size_t) i].exchange (row.notes[(std::size_t) (count - 1 - i)]);
    tracker.stringCount.exchange (std::max (row.count, 0));
    tracker.mode.exchange (1);
    tracker.transpose.exchange (0);
}

} // namespace tolvane::tuner
