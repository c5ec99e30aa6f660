#include "amp/engine/knobs/Knobs.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <locale>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::test
{
namespace
{

KnobSpec spec(std::string key, float min = 0.0f, float max = 10.0f, float defaultValue = 5.0f, std::string label = {})
{
    return {std::move(key), min, max, defaultValue, std::move(label)};
}

std::vector<KnobSpec> specsWithKeys(const std::vector<std::string>& keys)
{
    std::vector<KnobSpec> specs;
    for (const auto& k : keys)
        specs.push_back(spec(k));
    return specs;
}

TEST(Knobs, LowerTrimStripsCWhiteSpaceAndLowersAsciiOnly)
{
    const std::pair<std::string, std::string> cases[] = {
        {" \t\n\v\f\rGain Knob \r\n", "gain knob"},
        {"", ""},
        {" \t ", ""},
        {"MID\xC3\x84", "mid\xC3\x84"}, // bytes above 127 are left alone
        {std::string(" A\0B ", 5), std::string("a\0b", 3)},
    };
    for (const auto& [in, expected] : cases)
        EXPECT_EQ(lowerTrim(in), expected) << '"' << in << '"';
}

TEST(Knobs, KeysAreStoredKeysOrCountedPlaceholders)
{
    const auto specs = specsWithKeys({"Gain", "", " Tone ", " \t", "gain"});
    const char* expected[] = {"Gain", "#1", " Tone ", "#2", "gain"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(knobKey(specs, i), expected[i]) << i;
    EXPECT_EQ(knobKey(specs, 5), "");
    EXPECT_EQ(knobKey(specs, -1), "");
}

TEST(Knobs, StateTextWritesFourDecimalsWithoutTrailingZerosOrNegativeZero)
{
    const std::pair<float, const char*> cases[] = {
        {6.5f, "6.5"},
        {0.00004f, "0"},
        {-0.00004f, "0"},
        {10.0f, "10"},
        {1.23456f, "1.2346"},
        {-0.0f, "0"},
        {-2.25f, "-2.25"},
        {100.0f, "100"},
        {0.00005f, "0"},
        {-1000.5f, "-1000.5"},
        {1e20f, "100000002004087734272"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(knobStateText({spec("k")}, {value}), std::string("k=") + expected) << value;

    // The float nearest 0.00005 lies just below it, so it is written as 0, as "%.4f" would.
    EXPECT_EQ(knobStateText(specsWithKeys({"Gain", ""}), {6.5f, 0.0f}), "Gain=6.5|#1=0");
    EXPECT_EQ(knobStateText({}, {1.0f}), "");
    EXPECT_EQ(knobStateText(specsWithKeys({"a", "b", "c"}), {1.0f, 2.0f}), "a=1|b=2"); // as far as both reach
    EXPECT_EQ(knobStateText(specsWithKeys({"a"}), {}), "");
}

TEST(Knobs, StateTextValuesMatchPrintfInTheCLocale)
{
    // Every value is written exactly as "%.4f" in the "C" locale writes it, then trimmed: ties and the exact
    // binary value decide the last digit the same way. Values walk the float bit patterns across many scales.
    std::uint32_t bits = 0x38d1b717u; // 0.0001, walking up to about 1e6
    for (int i = 0; i < 20000; ++i, bits += 13901u)
    {
        float value;
        std::memcpy(&value, &bits, sizeof value);
        for (const float v : {value, -value})
        {
            char buffer[80];
            std::snprintf(buffer, sizeof buffer, "%.4f", static_cast<double>(v));
            std::string expected(buffer);
            while (expected.back() == '0')
                expected.pop_back();
            if (expected.back() == '.')
                expected.pop_back();
            if (expected == "-0")
                expected = "0";
            ASSERT_EQ(knobStateText({spec("k")}, {v}), "k=" + expected) << v;
        }
    }
}

TEST(Knobs, KeysAreEscapedAndReadBack)
{
    const std::pair<std::string, std::string> cases[] = {
        {"a=b|c", "a%3Db%7Cc"},
        {"50%", "50%25"},
        {std::string("tab\there\x1f", 9), "tab%09here%1F"},
        {std::string("nul\0", 4), "nul%00"},
        {"Gain \xC3\xA9", "Gain \xC3\xA9"},
        {"%41", "%2541"},
    };
    for (const auto& [key, escaped] : cases)
    {
        const std::string text = knobStateText({spec(key)}, {3.0f});
        EXPECT_EQ(text, escaped + "=3");
        const auto state = parseKnobState(text);
        ASSERT_EQ(state.size(), 1u) << text;
        EXPECT_EQ(state.begin()->first, key);
        EXPECT_EQ(state.begin()->second, 3.0f);
    }
}

TEST(Knobs, ParsingSkipsBadSegmentsOneByOne)
{
    using State = std::map<std::string, float>;
    const std::pair<std::string, State> cases[] = {
        {"x=1=2", {{"x=1", 2.0f}}},
        {"gain=abc|bass=3", {{"bass", 3.0f}}},
        {"gain=|bass=3", {{"bass", 3.0f}}},
        {"=5", {}},
        {"noequals|k=1", {{"k", 1.0f}}},
        {"k=1|k=2", {{"k", 2.0f}}},
        {"%zz=1", {{"%zz", 1.0f}}},
        {"%4=1", {{"%4", 1.0f}}},
        {"%3d%3D=1", {{"==", 1.0f}}},
        {"a=1||b=2|", {{"a", 1.0f}, {"b", 2.0f}}},
        {"", {}},
        {"k= \t2.5", {{"k", 2.5f}}}, // leading white space is allowed
        {"k=2.5 ", {}},              // nothing may follow the number
        {"k=+3|m=-0.5e1", {{"k", 3.0f}, {"m", -5.0f}}},
        {"k=0x1.8p1", {{"k", 3.0f}}}, // hexadecimal, as the standard rules read it
        {"k=1,5|m=.5|n=5.", {{"m", 0.5f}, {"n", 5.0f}}},
        {"a=nan|b=inf|c=-infinity|d=1e39|e=--1|f=+-1|g=0x", {}},
        {"tiny=1e-50|neg=-1e-60", {{"tiny", 0.0f}, {"neg", -0.0f}}}, // too small for a float: zero
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parseKnobState(text), expected) << '"' << text << '"';
}

TEST(Knobs, ValuesFromStateAreClampedDefaultedAndRounded)
{
    const std::vector<KnobSpec> specs = {
        spec("Gain", 0.0f, 10.0f, 5.0f), spec("", 0.0f, 1.0f, 0.25f),    spec("Tone", 10.0f, 0.0f, 2.0f),
        spec("Bass", -1.0f, 1.0f, 0.0f), spec("Mid", -1.0f, 1.0f, 0.0f), spec("Treble", 0.0f, 1.0f, 0.123449f),
    };
    const std::map<std::string, float> state = {
        {"Gain", 15.0f}, {"Tone", -3.0f}, {"Bass", -0.12345f}, {"Mid", 0.12345f}, {"Other", 1.0f}, {"#2", 0.5f},
    };
    const std::vector<float> expected = {10.0f, 0.25f, 0.0f, -0.1235f, 0.1235f, 0.1234f};
    EXPECT_EQ(knobValuesFrom(specs, state), expected);

    // A state made elsewhere may hold a NaN: that knob starts at its default.
    EXPECT_EQ(knobValuesFrom({spec("k")}, {{"k", std::numeric_limits<float>::quiet_NaN()}}), std::vector<float>{5.0f});
    EXPECT_EQ(knobValuesFrom({spec("k")}, {{"k", -std::numeric_limits<float>::infinity()}}), std::vector<float>{0.0f});
}

TEST(Knobs, StateSurvivesAWriteAndReadRoundTrip)
{
    const auto specs = specsWithKeys({"Gain", "", "a=b", ""});
    const std::vector<float> values = {6.5f, 0.1234f, 9.9999f, 0.0f};
    EXPECT_EQ(knobValuesFrom(specs, parseKnobState(knobStateText(specs, values))), values);
}

struct LayoutCase
{
    std::vector<KnobSpec> specs;
    std::array<std::int32_t, 6> panel;
    std::vector<std::int32_t> extra;
    std::vector<std::string> extraLabels;
    std::vector<std::string> labels;
};

TEST(Knobs, LayoutFillsPanelPositionsThenExtrasThenUnnamed)
{
    const LayoutCase cases[] = {
        {specsWithKeys({"Gain", "Bass", "Drive", "Fuzz", ""}),
         {0, 1, -1, -1, -1, -1},
         {2, 3, 4},
         {"DRIVE", "FUZZ", "CONTROL"},
         {"GAIN", "BASS", "DRIVE", "FUZZ", "CONTROL"}},
        {specsWithKeys({"Gain", "Bass", "Drive", "", ""}),
         {0, 1, -1, -1, -1, -1},
         {2, 3, 4},
         {"DRIVE", "CONTROL 1", "CONTROL 2"},
         {"GAIN", "BASS", "DRIVE", "CONTROL 1", "CONTROL 2"}},
        {specsWithKeys({" level ", "HIGH", "middle", "Low", "presence", "drive"}),
         {5, 3, 2, 1, 4, 0},
         {},
         {},
         {"MASTER", "TREBLE", "MID", "BASS", "PRESENCE", "GAIN"}},
        {specsWithKeys({"Volume", "Master", " my knob\t", "GainX"}),
         {-1, -1, -1, -1, -1, 0},
         {1, 2, 3},
         {"MASTER", "MY KNOB", "GAINX"},
         {"MASTER", "MASTER", "MY KNOB", "GAINX"}},
        // Proteus and AIDA-X knobs have no key: their hint label names them.
        {{spec("", 0, 1, 0, "Gain")}, {0, -1, -1, -1, -1, -1}, {}, {}, {"GAIN"}},
        {{spec(" ", 0, 1, 0, "Tone")}, {-1, -1, -1, -1, -1, -1}, {0}, {"TONE"}, {"TONE"}},
        {{spec("Bass", 0, 1, 0, "Gain")}, {-1, 0, -1, -1, -1, -1}, {}, {}, {"BASS"}},
        {{spec("", 0, 1, 0, " ")}, {-1, -1, -1, -1, -1, -1}, {0}, {"CONTROL"}, {"CONTROL"}},
        {{}, {-1, -1, -1, -1, -1, -1}, {}, {}, {}},
    };
    for (std::size_t c = 0; c < std::size(cases); ++c)
    {
        const KnobLayout layout = layoutKnobs(cases[c].specs);
        EXPECT_EQ(layout.panel, cases[c].panel) << "case " << c;
        EXPECT_EQ(layout.extra, cases[c].extra) << "case " << c;
        EXPECT_EQ(layout.extraLabels, cases[c].extraLabels) << "case " << c;
        EXPECT_EQ(layout.labels, cases[c].labels) << "case " << c;
    }
    const char* words[] = {"GAIN", "BASS", "MID", "TREBLE", "PRESENCE", "MASTER", "", ""};
    const int positions[] = {0, 1, 2, 3, 4, 5, 6, -1};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(panelWord(positions[i]), words[i]);
}

TEST(Knobs, HintsComeFromAWordBeforeKnob)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Plexi Gain Knob", "Gain"},
        {"JCM800-Vol-Knobs", "Volume"},
        {"GAINKNOB", "Gain"},
        {"Crunch", ""},
        {"Gain", ""},           // no knob word
        {"DriveKnob", "Drive"}, // a capital after a lower-case letter starts a word
        {"tone_knobs", "Tone"},
        {"my volumeknob", "Volume"}, // joined form among several words
        {"Fuzz Knob Treble Knob", "Treble"},
        {"Knob Gain", ""},
        {"presence knob bass knob", "Presence"},
        {"Mid2Knob", "Mid"}, // digits end a word
        {"Level Knobby", ""},
        {"midknobs", "Mid"},
        {"", ""},
    };
    for (const auto& [title, hint] : cases)
        EXPECT_EQ(knobHintFromTitle(title), hint) << '"' << title << '"';
}

/** A C++ locale whose numbers use a decimal comma and dot grouping, available on every machine. */
struct CommaDecimals : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

/** Sets the C locale to one with a decimal comma for the test's lifetime; `active` is false when this machine
    has none and cannot make one. A machine without an installed comma locale (a fresh CI machine) gets German
    compiled from the locale sources of Debian's `locales` package into a folder of the test's own, found
    through LOCPATH. */
struct CommaCLocale
{
    std::string previous = std::setlocale(LC_ALL, nullptr);
    std::optional<std::string> previousLocPath;
    bool active = false;

    CommaCLocale()
    {
        if (const char* path = std::getenv("LOCPATH"))
            previousLocPath = path;
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "fr_FR",
                                 "nl_NL.UTF-8", "it_IT.UTF-8", "es_ES.UTF-8", "ru_RU.UTF-8"})
            if (tryLocale(name))
                return;

        // The folder name carries the codeset as the C library normalises it.
        const auto folder = tolvane::test::temporaryFolder() / "locales";
        std::filesystem::create_directories(folder);
        const std::string command =
            "localedef -i de_DE -f UTF-8 '" + (folder / "de_DE.utf8").string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) == 0)
        {
            ::setenv("LOCPATH", folder.c_str(), 1);
            if (tryLocale("de_DE.UTF-8"))
                return;
        }
        restore();
    }

    ~CommaCLocale() { restore(); }

    bool tryLocale(const char* name)
    {
        if (std::setlocale(LC_ALL, name) == nullptr)
            return false;
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%.1f", 6.5);
        active = std::string(buffer) == "6,5";
        return active;
    }

    void restore()
    {
        std::setlocale(LC_ALL, previous.c_str());
        if (previousLocPath)
            ::setenv("LOCPATH", previousLocPath->c_str(), 1);
        else
            ::unsetenv("LOCPATH");
    }
};

void expectLocaleFreeText()
{
    const auto specs = specsWithKeys({"Gain", "", "Bass"});
    const std::vector<float> values = {6.5f, -1.2346f, 1234.5f};
    const std::string text = knobStateText(specs, values);
    EXPECT_EQ(text, "Gain=6.5|#1=-1.2346|Bass=1234.5");
    const std::map<std::string, float> expected = {{"Gain", 6.5f}, {"#1", -1.2346f}, {"Bass", 1234.5f}};
    EXPECT_EQ(parseKnobState(text), expected);
    // A comma is never a decimal separator in the saved text, whatever the player's locale says.
    EXPECT_EQ(parseKnobState("Gain=6,5"), (std::map<std::string, float>{}));
}

TEST(Knobs, StateTextIsTheSameInAnyCppLocale)
{
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimals));
    expectLocaleFreeText();
    std::locale::global(previous);
}

TEST(Knobs, StateTextIsTheSameInACommaDecimalCLocale)
{
    CommaCLocale comma;
    if (!comma.active)
        GTEST_SKIP() << "no locale with a decimal comma here, and none can be made (Debian's locales package)";
    expectLocaleFreeText();
}

} // namespace
} // namespace vantrel::test
