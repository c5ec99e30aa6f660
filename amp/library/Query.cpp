#include "amp/library/Query.h"

#include "amp/library/LibraryFiles.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <iterator>
#include <string_view>

namespace vantrel::query
{

namespace
{

/** Lowered byte by byte with the C library's `tolower`, as the search words are. */
std::string lowerForSearch(std::string text)
{
    for (auto& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

constexpr std::array<std::string_view, 7> kGearOrder = {"amp",           "amp_cab",  "pedal", "amp_pedal",
                                                        "amp_pedal_cab", "full_rig", "preamp"};

std::size_t gearRank(const std::string& type)
{
    return static_cast<std::size_t>(std::find(kGearOrder.begin(), kGearOrder.end(), type) - kGearOrder.begin());
}

} // namespace

std::string title(const LibraryEntry& entry)
{
    return entry.embeddedName.empty() ? detail::splitExtension(entry.name).first : entry.embeddedName;
}

std::vector<std::string> words(const std::string& text)
{
    std::vector<std::string> result;
    std::string current;
    for (const char c : lowerForSearch(text))
    {
        if (c == ' ' || c == '\t')
        {
            if (!current.empty())
                result.push_back(std::move(current));
            current.clear();
        }
        else
        {
            current.push_back(c);
        }
    }
    if (!current.empty())
        result.push_back(std::move(current));
    return result;
}

bool matches(const LibraryEntry& entry, const std::vector<std::string>& searchWords)
{
    if (searchWords.empty())
        return true;
    std::string haystack = title(entry);
    for (const auto* part : {&entry.name, &entry.pack, &entry.gearMake, &entry.gearModel, &entry.toneType})
        haystack.append(" ").append(*part);
    haystack.append(" ");
    if (!entry.gearType.empty())
        haystack.append(gearLabel(entry.gearType));
    haystack = lowerForSearch(std::move(haystack));
    return std::all_of(searchWords.begin(), searchWords.end(),
                       [&haystack](const std::string& word) { return haystack.find(word) != std::string::npos; });
}

std::string gearLabel(const std::string& gearType)
{
    static const std::array<std::pair<std::string_view, std::string_view>, 7> known = {{
        {"amp", "Amp"},
        {"pedal", "Pedal"},
        {"amp_cab", "Amp + cab"},
        {"amp_pedal", "Pedal + amp"},
        {"amp_pedal_cab", "Full rig"},
        {"full_rig", "Full rig"},
        {"preamp", "Preamp"},
    }};
    for (const auto& [type, label] : known)
        if (gearType == type)
            return std::string(label);

    std::string label = gearType;
    std::replace(label.begin(), label.end(), '_', ' ');
    bool startOfWord = true;
    for (auto& c : label)
    {
        const auto byte = static_cast<unsigned char>(c);
        c = static_cast<char>(startOfWord ? std::toupper(byte) : std::tolower(byte));
        startOfWord = c == ' ';
    }
    return label;
}

std::vector<LibraryEntry>
filter(const std::vector<LibraryEntry>& entries, const std::string& chip, const std::string& text)
{
    std::vector<LibraryEntry> kept;
    const bool recent = chip == "recent";
    if (chip == "fav")
        std::copy_if(entries.begin(), entries.end(), std::back_inserter(kept),
                     [](const LibraryEntry& entry) { return entry.favorite; });
    else if (recent)
    {
        std::copy_if(entries.begin(), entries.end(), std::back_inserter(kept),
                     [](const LibraryEntry& entry) { return entry.lastLoadedAt > 0; });
        std::stable_sort(kept.begin(), kept.end(),
                         [](const LibraryEntry& a, const LibraryEntry& b) { return a.lastLoadedAt > b.lastLoadedAt; });
    }
    else if (chip.rfind("gear:", 0) == 0)
    {
        const auto type = chip.substr(5);
        std::copy_if(entries.begin(), entries.end(), std::back_inserter(kept),
                     [&type](const LibraryEntry& entry) { return entry.gearType == type; });
    }
    else
        kept = entries;

    if (const auto searchWords = words(text); !searchWords.empty())
        std::erase_if(kept, [&searchWords](const LibraryEntry& entry) { return !matches(entry, searchWords); });
    if (recent && kept.size() > kRecentLimit)
        kept.resize(kRecentLimit);
    return kept;
}

std::vector<std::string> packNames(const std::vector<LibraryEntry>& entries)
{
    std::vector<std::string> names;
    bool anySingle = false;
    for (const auto& entry : entries)
    {
        if (entry.pack.empty())
            anySingle = true;
        else if (std::find(names.begin(), names.end(), entry.pack) == names.end())
            names.push_back(entry.pack);
    }
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return detail::lessIgnoringAsciiCase(a, b); });
    if (anySingle)
        names.emplace_back();
    return names;
}

std::vector<std::string> gearTypes(const std::vector<LibraryEntry>& entries)
{
    std::vector<std::string> types;
    for (const auto& entry : entries)
        if (!entry.gearType.empty() && std::find(types.begin(), types.end(), entry.gearType) == types.end())
            types.push_back(entry.gearType);
    std::sort(types.begin(), types.end(),
              [](const std::string& a, const std::string& b)
              {
                  const auto rankA = gearRank(a);
                  const auto rankB = gearRank(b);
                  if (rankA != rankB)
                      return rankA < rankB;
                  // Two unlisted types (both ranked past the list) compare by their bytes.
                  return rankA == kGearOrder.size() && a < b;
              });
    return types;
}

} // namespace vantrel::query
