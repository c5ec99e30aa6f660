#include "amp/library/Query.h"

#include <gtest/gtest.h>

namespace vantrel::test
{
namespace
{

LibraryEntry entry(std::string name, std::string pack = {}, std::string gearType = {})
{
    LibraryEntry e;
    e.name = std::move(name);
    e.pack = std::move(pack);
    e.gearType = std::move(gearType);
    return e;
}

std::vector<std::string> namesOf(const std::vector<LibraryEntry>& entries)
{
    std::vector<std::string> names;
    for (const auto& e : entries)
        names.push_back(e.name);
    return names;
}

TEST(LibraryQuery, titleIsTheEmbeddedNameOrTheFileStem)
{
    auto e = entry("Plexi.v2.nam");
    EXPECT_EQ(query::title(e), "Plexi.v2");
    EXPECT_EQ(query::title(entry("NoExtension")), "NoExtension");
    e.embeddedName = "Plexi Lead";
    EXPECT_EQ(query::title(e), "Plexi Lead");
}

TEST(LibraryQuery, wordsSplitAtSpacesAndTabsOnly)
{
    EXPECT_EQ(query::words("Marshall  crunch"), (std::vector<std::string>{"marshall", "crunch"}));
    EXPECT_EQ(query::words("\tA\tb c\nd  a "), (std::vector<std::string>{"a", "b", "c\nd", "a"}));
    EXPECT_TRUE(query::words(" \t  \t").empty());
    EXPECT_TRUE(query::words("").empty());
}

TEST(LibraryQuery, matchesEveryWordAnywhereInTheSearchedText)
{
    auto jcm = entry("jcm.nam", "British Pack", "amp_pedal_cab");
    jcm.embeddedName = "Marshall JCM";
    jcm.toneType = "crunch";
    jcm.gearMake = "Marshall";
    jcm.gearModel = "JCM800";
    auto clean = entry("Twin.nam");
    clean.embeddedName = "Marshall Clean";

    const auto search = query::words("Marshall  crunch");
    EXPECT_TRUE(query::matches(jcm, search));
    EXPECT_FALSE(query::matches(clean, search));
    EXPECT_TRUE(query::matches(entry("Plexi.nam"), query::words("plex")));
    EXPECT_TRUE(query::matches(jcm, query::words("full")));
    EXPECT_TRUE(query::matches(jcm, query::words("BRITISH jcm800")));
    EXPECT_FALSE(query::matches(jcm, query::words("marshall jcm900")));
    EXPECT_TRUE(query::matches(clean, {}));
}

TEST(LibraryQuery, gearLabels)
{
    const std::pair<const char*, const char*> labels[] = {
        {"amp", "Amp"},
        {"pedal", "Pedal"},
        {"amp_cab", "Amp + cab"},
        {"amp_pedal", "Pedal + amp"},
        {"amp_pedal_cab", "Full rig"},
        {"full_rig", "Full rig"},
        {"preamp", "Preamp"},
        {"bass_amp", "Bass Amp"},
        {"HEAD", "Head"},
        {"", ""},
        {"a__b", "A  B"},
        {"_x", " X"},
    };
    for (const auto& [type, label] : labels)
        EXPECT_EQ(query::gearLabel(type), label) << type;
}

TEST(LibraryQuery, chipsNarrowAndRecentKeepsTheNewestFifteen)
{
    std::vector<LibraryEntry> entries;
    for (int i = 0; i < 25; ++i)
    {
        auto e = entry("m" + std::to_string(i) + ".nam", {}, i % 2 == 0 ? "amp" : "pedal");
        e.favorite = i % 5 == 0;
        // Twenty recently loaded, in an order unrelated to the names; two share a time.
        e.lastLoadedAt = i < 20 ? 1000 + (i * 7) % 20 : 0;
        if (i == 3)
            e.lastLoadedAt = 1000 + (4 * 7) % 20;
        if (i < 10)
            e.toneType = "crunch";
        entries.push_back(e);
    }

    EXPECT_EQ(query::filter(entries, "all", "").size(), 25u);
    EXPECT_EQ(query::filter(entries, "chip nobody knows", "").size(), 25u);
    EXPECT_EQ(namesOf(query::filter(entries, "fav", "")),
              (std::vector<std::string>{"m0.nam", "m5.nam", "m10.nam", "m15.nam", "m20.nam"}));
    EXPECT_EQ(query::filter(entries, "gear:amp", "").size(), 13u);
    EXPECT_TRUE(query::filter(entries, "gear:", "").empty());
    EXPECT_EQ(namesOf(query::filter(entries, "gear:pedal", "m1")),
              (std::vector<std::string>{"m1.nam", "m11.nam", "m13.nam", "m15.nam", "m17.nam", "m19.nam"}));

    const auto recent = query::filter(entries, "recent", "");
    ASSERT_EQ(recent.size(), 15u);
    for (std::size_t i = 1; i < recent.size(); ++i)
        EXPECT_GE(recent[i - 1].lastLoadedAt, recent[i].lastLoadedAt);
    EXPECT_EQ(recent[0].lastLoadedAt, 1019);
    // Equal times keep the library's order: m3 and m4 were loaded at the same second.
    const auto m3 = std::find_if(recent.begin(), recent.end(), [](const auto& e) { return e.name == "m3.nam"; });
    ASSERT_NE(m3, recent.end());
    EXPECT_EQ((m3 + 1)->name, "m4.nam");

    const auto recentCrunch = query::filter(entries, "recent", "crunch");
    ASSERT_EQ(recentCrunch.size(), 10u);
    for (const auto& e : recentCrunch)
        EXPECT_EQ(e.toneType, "crunch");
}

TEST(LibraryQuery, packsSortIgnoringCaseWithSingleFilesLast)
{
    const auto packs = query::packNames({entry("1", "b"), entry("2", "A"), entry("3"), entry("4", "a"), entry("5", "b"),
                                         entry("6", "ab"), entry("7", "_")});
    ASSERT_EQ(packs.size(), 6u);
    EXPECT_EQ(packs[0], "_");
    EXPECT_TRUE((packs[1] == "A" && packs[2] == "a") || (packs[1] == "a" && packs[2] == "A"));
    EXPECT_EQ(packs[3], "ab");
    EXPECT_EQ(packs[4], "b");
    EXPECT_EQ(packs[5], "");
    EXPECT_EQ(query::packNames({entry("1", "x")}), (std::vector<std::string>{"x"}));
    EXPECT_TRUE(query::packNames({}).empty());
}

TEST(LibraryQuery, gearTypesFollowTheGearOrderThenBytes)
{
    const auto types = query::gearTypes({entry("1", {}, "preamp"), entry("2", {}, "zeta"), entry("3"),
                                         entry("4", {}, "amp"), entry("5", {}, "Bass"), entry("6", {}, "pedal"),
                                         entry("7", {}, "amp"), entry("8", {}, "amp_cab")});
    EXPECT_EQ(types, (std::vector<std::string>{"amp", "amp_cab", "pedal", "preamp", "Bass", "zeta"}));
}

} // namespace
} // namespace vantrel::test
