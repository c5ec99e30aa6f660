// The service's records read tolerantly, queries turned into request paths, plates and gear labels.
#include "amp/tone3000/t3k/Records.h"
#include "amp/tone3000/Plates.h"
#include "amp/tone3000/t3k/ToneQuery.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using namespace t3k::ui;

juce::var json(const char* text)
{
    return juce::JSON::parse(juce::String::fromUTF8(text));
}

TEST(Records, NumbersFollowTheLeadingNumberRuleAndClampBeforeConversion)
{
    using namespace var_reader;
    struct Case
    {
        const char* object;
        double number;
        int asInt, asCount;
    };
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    const Case cases[] = {
        {R"({"n":42})", 42, 42, 42},
        {R"({"n":-7.9})", -7.9, -7, 0},
        {R"({"n":"42"})", 42, 42, 42},
        {R"({"n":"  12.5kg"})", 12.5, 12, 12},
        {R"({"n":"-3e2x"})", -300, -300, 0},
        {R"({"n":"5e"})", 5, 5, 5},
        {R"({"n":"abc"})", 0, 0, 0},
        {R"({"n":""})", 0, 0, 0},
        {R"({"n":true})", 1, 1, 1},
        {R"({"n":null})", 0, 0, 0},
        {R"({"n":[1]})", 0, 0, 0},
        {R"({"n":{"v":1}})", 0, 0, 0},
        {R"({})", 0, 0, 0},
        {R"([1,2])", 0, 0, 0},
        {R"({"n":1e300})", 1e300, kMax, kMax},
        {R"({"n":-1e300})", -1e300, kMin, 0},
        {R"({"n":9876543210})", 9876543210.0, kMax, kMax},
        {R"({"n":"1e999"})", std::numeric_limits<double>::infinity(), kMax, kMax},
        {R"({"n":"1e-999"})", 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.object);
        const auto value = num(json(c.object), "n");
        EXPECT_EQ(value, c.number);
        EXPECT_EQ(toInt(value), c.asInt);
        EXPECT_EQ(toCount(value), c.asCount);
    }
    EXPECT_EQ(toInt(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(toInt(-std::numeric_limits<double>::infinity()), kMin);
}

TEST(Records, ReadersTakeWhatComesAndNeverThrow)
{
    // A tone as the service sends it, with the oddities it is known to send.
    const auto tone = Tone::parse(json(R"({
        "id": "42", "title": "Plexi", "description": 7, "gear": "amp", "format": "nam",
        "images": ["a.png", "", 3], "models_count": 3, "a2_models_count": "2", "favorites_count": -4,
        "is_favorite": 1, "downloads_count": 1e300, "published_at": "2025-01-02",
        "user": {"id": 17, "username": "ann", "display_name": "  Ann B  ", "is_verified": 0.7, "avatar_url": "u"},
        "models": [{"id": "9x", "name": "Crunch", "model_url": "https://m/1"}, "junk", {"id": "none"}],
        "makes": [{"name": " Marshall "}, "Fender", {"name": "  "}, "", {"label": "x"}, 5],
        "tags": "not a list", "url": "https://tone/42"})"));
    EXPECT_EQ(tone.id, 42);
    EXPECT_EQ(tone.title, "Plexi");
    EXPECT_EQ(tone.description, "7");
    EXPECT_EQ(tone.images, juce::StringArray({"a.png", "", "3"}));
    EXPECT_EQ(tone.modelsCount, 3);
    EXPECT_EQ(tone.a2ModelsCount, 2);
    EXPECT_EQ(tone.favoritesCount, 0);
    EXPECT_FALSE(tone.isFavorite.has_value()); // 1 is not a boolean
    EXPECT_EQ(tone.downloadsCount, std::numeric_limits<int>::max());
    EXPECT_EQ(tone.publishedAt, "2025-01-02");
    ASSERT_TRUE(tone.user.has_value());
    EXPECT_EQ(tone.user->id, "17");
    EXPECT_EQ(tone.user->displayName, "Ann B");
    EXPECT_TRUE(tone.user->isVerified);
    ASSERT_EQ(tone.models.size(), 3u);
    EXPECT_EQ(tone.models[0].id, 9);
    EXPECT_EQ(tone.models[0].modelUrl, "https://m/1");
    EXPECT_EQ(tone.models[1].id, 0);
    EXPECT_EQ(tone.models[1].name, "");
    EXPECT_EQ(tone.models[2].id, 0);
    EXPECT_EQ(tone.makes, juce::StringArray({"Marshall", "Fender", "5"}));
    EXPECT_TRUE(tone.tags.isEmpty());
    EXPECT_EQ(tone.url, "https://tone/42");
    EXPECT_EQ(tone.raw["title"].toString(), "Plexi");

    // Makes as objects or as texts read the same.
    EXPECT_EQ(Tone::parse(json(R"({"makes":[{"name":"Vox"},{"name":"Orange"}]})")).makes,
              Tone::parse(json(R"({"makes":["Vox","Orange"]})")).makes);

    struct Flag
    {
        const char* object;
        std::optional<bool> favourite;
        bool hasUser;
    };
    for (const auto& c : {Flag{R"({"is_favorite":true,"user":{}})", true, true},
                          Flag{R"({"is_favorite":false,"user":"ann"})", false, false},
                          Flag{R"({"is_favorite":"true","user":null})", std::nullopt, false},
                          Flag{R"({"is_favorite":null,"user":[{"id":1}]})", std::nullopt, false}})
    {
        SCOPED_TRACE(c.object);
        const auto t = Tone::parse(json(c.object));
        EXPECT_EQ(t.isFavorite, c.favourite);
        EXPECT_EQ(t.user.has_value(), c.hasUser);
    }

    struct Verified
    {
        const char* value;
        bool verified;
    };
    for (const auto& c :
         {Verified{"true", true}, Verified{"1", true}, Verified{"0.5", false}, Verified{"\"true\"", true},
          Verified{"\"True\"", false}, Verified{"\"yes\"", false}, Verified{"null", false}, Verified{"[true]", false}})
    {
        const auto text = juce::String(R"({"is_verified":)") + c.value + "}";
        EXPECT_EQ(User::parse(juce::JSON::parse(text)).isVerified, c.verified) << c.value;
    }

    // Anything that is not an object gives empty records.
    for (const char* text : {"null", "[]", "[1,2]", "\"tone\"", "12", "true"})
    {
        const auto t = Tone::parse(json(text));
        EXPECT_EQ(t.id, 0) << text;
        EXPECT_TRUE(t.title.isEmpty() && t.models.empty() && !t.user && !t.isFavorite) << text;
        EXPECT_TRUE(User::parse(json(text)).id.isEmpty()) << text;
        EXPECT_EQ(Model::parse(json(text)).id, 0) << text;
    }

    // Deep values under known keys are not walked.
    juce::String deep = R"({"id":5,"models":[)";
    for (int i = 0; i < 40; ++i)
        deep << "[";
    for (int i = 0; i < 40; ++i)
        deep << "]";
    deep << R"(],"user":{"id":{"a":{"b":1}}}})";
    const auto nested = Tone::parse(juce::JSON::parse(deep));
    EXPECT_EQ(nested.id, 5);
    ASSERT_EQ(nested.models.size(), 1u);
    EXPECT_EQ(nested.models[0].id, 0);
    EXPECT_EQ(nested.user->id, ""); // an object has no text
}

TEST(ToneQuery, RequestPaths)
{
    using List = ToneQuery::List;
    using Sort = ToneQuery::Sort;
    const auto query = [](auto fill)
    {
        ToneQuery q;
        fill(q);
        return q;
    };
    struct Case
    {
        const char* name;
        ToneQuery query;
        int page, architecture;
        const char* path;
    };
    const Case cases[] = {
        {"default", {}, 1, -1, "/api/v1/tones/search?page=1&page_size=20"},
        {"text trimmed, inner space as %20", query([](ToneQuery& q) { q.text = "  big muff\t"; }), 2, -1,
         "/api/v1/tones/search?page=2&page_size=20&query=big%20muff"},
        {"every search filter",
         query(
             [](ToneQuery& q)
             {
                 q.text = "plexi";
                 q.sort = Sort::DownloadsAllTime;
                 q.gear = "amp-cab";
                 q.format = "nam";
                 q.tags = {"high gain", "metal"};
                 q.makes = {"Marshall", "Mesa/Boogie"};
                 q.creators = {"a", "b"};
                 q.calibrated = true;
                 q.verified = true;
             }),
         3, 2,
         "/api/v1/tones/search?page=3&page_size=20&query=plexi&sort=downloads-all-time&gears=amp-cab&format=nam"
         "&tags=high%20gain_metal&makes=Marshall_Mesa%2FBoogie&creators=a,b&calibrated=true&verified=true"
         "&architecture=2"},
        {"favourites send only text and gear",
         query(
             [](ToneQuery& q)
             {
                 q.list = List::Favorited;
                 q.text = "x";
                 q.gear = "pedal";
                 q.sort = Sort::Newest;
                 q.tags = {"fuzz"};
                 q.calibrated = q.verified = true;
             }),
         1, 0, "/api/v1/tones/favorited?page=1&page_size=20&query=x&gear=pedal"},
        {"downloaded", query([](ToneQuery& q) { q.list = List::Downloaded; }), 4, 1,
         "/api/v1/tones/downloaded?page=4&page_size=20"},
        {"created", query([](ToneQuery& q) { q.list = List::Created; }), 1, -1,
         "/api/v1/tones/created?page=1&page_size=20"},
        {"no calibrated for cab", query([](ToneQuery& q) { q.gear = "cab", q.calibrated = true; }), 1, -1,
         "/api/v1/tones/search?page=1&page_size=20&gears=cab"},
        {"no calibrated for space", query([](ToneQuery& q) { q.gear = "space", q.calibrated = true; }), 1, -1,
         "/api/v1/tones/search?page=1&page_size=20&gears=space"},
        {"no calibrated for ir", query([](ToneQuery& q) { q.format = "ir", q.calibrated = true; }), 1, -1,
         "/api/v1/tones/search?page=1&page_size=20&format=ir"},
        {"sorts", query([](ToneQuery& q) { q.sort = Sort::BestMatch; }), 1, 0,
         "/api/v1/tones/search?page=1&page_size=20&sort=best-match&architecture=0"},
        {"non-ASCII text", query([](ToneQuery& q) { q.text = juce::String::fromUTF8("d\xc3\xa9j\xc3\xa0 & co"); }), 1,
         -1, "/api/v1/tones/search?page=1&page_size=20&query=d%C3%A9j%C3%A0%20%26%20co"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.query.requestPath(c.page, c.architecture), c.path) << c.name;

    for (auto [sort, name] :
         {std::pair{Sort::Trending, "trending"}, std::pair{Sort::Newest, "newest"}, std::pair{Sort::Oldest, "oldest"}})
        EXPECT_EQ(ToneQuery::sortName(sort), juce::String(name));

    QueryString parts;
    parts.add("a", "");
    EXPECT_TRUE(parts.isEmpty());
    EXPECT_EQ(joined({}, ","), "");
    EXPECT_EQ(joined({"a b", "c(d)~", ""}, ","), "a%20b,c(d)~,");
}

TEST(Plates, PlatesAndGearLabels)
{
    using vantrel::t3k::gearLabel;
    using vantrel::t3k::plateFor;
    const std::pair<const char*, int> plates[] = {{"nam", 1}, {"NAM", 1}, {"Aida-X", 1}, {"proteus", 1}, {"IR", 2},
                                                  {"ir", 2},  {"wav", 0}, {"", 0},       {" nam", 0},    {"aidax", 0}};
    for (auto [format, plate] : plates)
        EXPECT_EQ(plateFor(format), plate) << format;

    const std::pair<const char*, const char*> labels[] = {
        {"amp", "AMP"}, {"amp-cab", "AMP + CAB"}, {"pedal", "PEDAL"},
        {"cab", "CAB"}, {"space", "SPACE"},       {"full-rig", "FULL RIG"},
        {"Amp", "AMP"}, {"bass-amp", "BASS AMP"}, {"Amp-Cab", "AMP CAB"},
        {"", ""},
    };
    for (auto [gear, label] : labels)
        EXPECT_EQ(gearLabel(gear), juce::String(label)) << gear;
}

} // namespace
