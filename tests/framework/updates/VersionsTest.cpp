#include "framework/updates/TolvaneUpdates.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace
{
using tolvane::TolvaneUpdates;
using tolvane::UpdateInfo;

juce::var json(const char* text)
{
    return juce::JSON::parse(juce::String::fromUTF8(text));
}

int sign(int x)
{
    return (x > 0) - (x < 0);
}

TEST(Versions, CompareByLeadingDigitsOfEachPart)
{
    const struct
    {
        const char *a, *b;
        int expected;
    } cases[] = {
        {"1.10", "1.9", 1},       {"2.0", "2.0.0", 0},     {"2.1.0-rc1", "2.1.0", 0},
        {"1.2", "1.2.0", 0},      {"0.1.30", "0.1.4", 1},  {"1.0", "1.0.1", -1},
        {"3-beta.1", "2.9", 1},   {"v1.0", "0.0", 0},      {" 1.4 ", "1.4", 0},
        {"1..2", "1.0.2", 0},     {"", "0.0.0", 0},        {"", "0.0.1", -1},
        {"10.0.0", "9.99.99", 1}, {"1.2.3.4", "1.2.3", 1}, {"99999999999999999999", "1", 1},
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ(sign(tolvane::compareVersions(c.a, c.b)), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(sign(tolvane::compareVersions(c.b, c.a)), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(Versions, FreshnessFollowsFetchAndAttemptTimes)
{
    constexpr juce::int64 now = 1'700'000'000;
    const struct
    {
        bool products;
        juce::int64 fetched, attempted;
        bool fresh;
    } cases[] = {
        {true, now - 86399, 0, true},           // fetched within the day
        {true, now - 86400, now - 3600, false}, // a day old, last attempt over an hour ago: fetch
        {true, now - 86400, now - 3599, true},  // ... but an attempt within the hour holds it back
        {false, 0, now - 3599, true},
        {false, 0, now - 3600, false},
        {false, now - 10, 0, false}, // a fetch time without products does not count
        {true, 0, 0, false},
        {true, now + 5000, 0, true}, // a clock set back: a time in the future counts as fresh
        {false, 0, now + 5000, true},
        {true, -5, -5, false},
    };

    for (const auto& c : cases)
    {
        juce::var cache(new juce::DynamicObject());
        if (c.products)
            TolvaneUpdates::setProp(cache, "products", juce::var(new juce::DynamicObject()));
        if (c.fetched != 0)
            TolvaneUpdates::setProp(cache, "fetched", c.fetched);
        if (c.attempted != 0)
            TolvaneUpdates::setProp(cache, "attempted", c.attempted);

        EXPECT_EQ(TolvaneUpdates::isFresh(cache, now), c.fresh)
            << "products " << c.products << " fetched " << c.fetched - now << " attempted " << c.attempted - now;
    }
    EXPECT_FALSE(TolvaneUpdates::isFresh(json("[1, 2]"), now));
}

TEST(Versions, EvaluateReadsTheProductsEntryAndItsSnooze)
{
    constexpr juce::int64 now = 1'700'000'000;
    const auto document = json(R"({
        "products": {
            "tervish": {"version": " 0.2.0 ", "url": " https://tolvane.com/tervish ", "notes": "https://n"},
            "sodrin":  {"version": "1.0.0", "url": "https://s", "important": true},
            "lindrow": {"version": "0.2.22", "url": "https://l", "important": 1},
            "pellwyn": {"version": "2.0.0"},
            "gaudril": "2.0.0"
        },
        "snooze": {
            "tervish": {"version": "0.2.0", "until": 1700000100},
            "sodrin":  {"version": "1.0.0", "until": 1700000100},
            "lindrow": {"version": "0.2.21", "until": 1700000100}
        }
    })");

    const auto tervish = TolvaneUpdates::evaluate(document, "tervish", "0.1.30", now);
    EXPECT_TRUE(tervish.available);
    EXPECT_TRUE(tervish.snoozed);
    EXPECT_FALSE(tervish.important);
    EXPECT_EQ(tervish.version, "0.2.0");
    EXPECT_EQ(tervish.url, "https://tolvane.com/tervish");
    EXPECT_EQ(tervish.notes, "https://n");

    EXPECT_FALSE(TolvaneUpdates::evaluate(document, "tervish", "0.1.30", 1700000100).snoozed) << "until == now";
    EXPECT_FALSE(TolvaneUpdates::evaluate(document, "tervish", "0.2.0", now).available);

    const auto sodrin = TolvaneUpdates::evaluate(document, "sodrin", "0.9", now);
    EXPECT_TRUE(sodrin.available && sodrin.important && sodrin.snoozed); // the chip still shows it

    const auto lindrow = TolvaneUpdates::evaluate(document, "lindrow", "0.2.0", now);
    EXPECT_TRUE(lindrow.important);
    EXPECT_FALSE(lindrow.snoozed) << "the snooze was for another version";

    const auto pellwyn = TolvaneUpdates::evaluate(document, "pellwyn", "1.0", now);
    EXPECT_FALSE(pellwyn.available) << "no url";
    EXPECT_EQ(pellwyn.version, "2.0.0");

    EXPECT_FALSE(TolvaneUpdates::evaluate(document, "gaudril", "1.0", now).available);
    EXPECT_FALSE(TolvaneUpdates::evaluate(document, "clemmor", "1.0", now).available);
    EXPECT_FALSE(TolvaneUpdates::evaluate(document, "", "1.0", now).available);
    EXPECT_FALSE(TolvaneUpdates::evaluate(json(R"({"products": [1]})"), "tervish", "0.1", now).available);
    EXPECT_FALSE(TolvaneUpdates::evaluate({}, "tervish", "0.1", now).available);
}

TEST(Versions, ValidationToolsAreRecognisedByProcessName)
{
    const struct
    {
        const char* name;
        bool validator;
    } cases[] = {
        {"PluginVal", true},   {"pluginval_runner", true}, {"auvaltool", true},
        {"VST3_Helper", true}, {"validator", true},        {"Validator.exe", true},
        {"validator2", false}, {"tolvane-tests", false},   {"vantrel", false},
    };

    // The process name is what the system reports for this program; swap it for the duration of the check.
    char* const original = program_invocation_short_name;
    for (const auto& c : cases)
    {
        std::string name = c.name;
        program_invocation_short_name = name.data();
        EXPECT_EQ(tolvane::isValidatorHost(), c.validator) << c.name;
    }
    program_invocation_short_name = original;
    EXPECT_FALSE(tolvane::isValidatorHost());
}

} // namespace
