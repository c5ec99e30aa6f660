#pragma once

#include "amp/library/LibraryEntry.h"

#include <string>
#include <vector>

/** Search, chips and orders over library entries, for the library tray and the face. Pure functions of their
    arguments; message thread (or any thread: they share nothing). */
namespace vantrel::query
{

/** Longest list the "recent" chip shows. */
inline constexpr std::size_t kRecentLimit = 15;

/** The entry's embedded name, or the stem of its file name when it has none. */
std::string title(const LibraryEntry& entry);

/** The search words of a text: lowered (ASCII), split at spaces and tabs, empty pieces dropped, order kept. */
std::vector<std::string> words(const std::string& text);

/** True when every word occurs in the entry's title, name, pack, gear make and model, tone type and gear label
    (an empty word list matches every entry). */
bool matches(const LibraryEntry& entry, const std::vector<std::string>& words);

/** The label shown for a gear type: "Amp", "Amp + cab", "Full rig", ... or the type in title case. */
std::string gearLabel(const std::string& gearType);

/** The entries that the chip ("all", "fav", "recent", "gear:<type>") and the search text leave, in order;
    "recent" sorts newest first and keeps at most `kRecentLimit`. */
std::vector<LibraryEntry>
filter(const std::vector<LibraryEntry>& entries, const std::string& chip, const std::string& text);

/** The distinct packs in display order (ignoring ASCII case), then "" when any entry has no pack. */
std::vector<std::string> packNames(const std::vector<LibraryEntry>& entries);

/** The distinct gear types present, in gear order (known types first, others by their bytes). */
std::vector<std::string> gearTypes(const std::vector<LibraryEntry>& entries);

} // namespace vantrel::query
