// Presets in the parameters' own units, on a pedal whose knob is not 0..1: a delay time of 1..1000 ms and a
// choice of three. Capturing, storing, applying, matching and the factory rows (from the bar and from the host)
// must all keep the time in milliseconds, and a picked preset moves the selector at once.
#include "pedal/face/PedalFace.h"
#include "pedal/state/PedalParams.h"
#include "tests/framework/common/TestHelpers.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>

namespace
{
using namespace tolvane::pedal;

enum class Echo
{
    time,
    feel,
    level,
    bypass,
    count
};

inline constexpr std::array kEchoParams{
    knob(Echo::time, "time", "Time", 250.0f).range(1.0f, 1000.0f, 1.0f).shownAs(ValueText::whole),
    choice(Echo::feel, "feel", "Feel", 0, "Tape", "Digital", "Reverse"),
    knob(Echo::level, "level", "Level", 0.5f),
    toggle(Echo::bypass, "bypass", "Bypass", false).notInPresets(),
};
constexpr ParamList tableOf(Echo)
{
    return kEchoParams;
}
static_assert(keyedInOrder<Echo>());
static_assert(wellFormed(kEchoParams));

inline constexpr ProgramSheet<Echo, 2, 2> kEchoPrograms{
    {Echo::time, Echo::feel},
    {{{"Slap", {120.0f, 1.0f}}, {"Long", {900.0f, 2.0f}}}},
};
static_assert(kEchoPrograms.fits(kEchoParams));

// What the table's compile-time checks refuse: a value outside its range, a fraction of a choice, "bypass".
static_assert(!ProgramSheet<Echo, 1, 1>{{Echo::time}, {{{"Too long", {1200.0f}}}}}.fits(kEchoParams));
static_assert(!ProgramSheet<Echo, 1, 1>{{Echo::feel}, {{{"Between", {0.5f}}}}}.fits(kEchoParams));
static_assert(!ProgramSheet<Echo, 1, 1>{{Echo::bypass}, {{{"Off", {1.0f}}}}}.fits(kEchoParams));
static_assert(!wellFormed(std::array{knob("a", "A", 0.5f), knob("a", "B", 0.5f)}));
static_assert(!wellFormed(std::array{knob("a", "A", 2.0f)}));
static_assert(idOf(Echo::feel) == "feel" && specOf(Echo::time).maximum == 1000.0f);
static_assert(std::string_view(idsOf(std::array{Echo::level, Echo::time})[0]) == "level" &&
              std::string_view(idsOf(std::array{Echo::level, Echo::time})[1]) == "time");

// A table whose rows are not keyed by every enumerator in enum order is refused: two rows swapped, a row
// missing, a row left unkeyed.
enum class Pair
{
    a,
    b,
    count
};
enum class Swapped
{
    a,
    b,
    count
};
enum class Short
{
    a,
    b,
    count
};
enum class Unkeyed
{
    a,
    b,
    count
};
inline constexpr std::array kPair{knob(Pair::a, "a", "A", 0.5f), knob(Pair::b, "b", "B", 0.5f)};
inline constexpr std::array kSwapped{knob(Swapped::b, "b", "B", 0.5f), knob(Swapped::a, "a", "A", 0.5f)};
inline constexpr std::array kShort{knob(Short::a, "a", "A", 0.5f)};
inline constexpr std::array kUnkeyed{knob(Unkeyed::a, "a", "A", 0.5f), knob("b", "B", 0.5f)};
constexpr ParamList tableOf(Pair)
{
    return kPair;
}
constexpr ParamList tableOf(Swapped)
{
    return kSwapped;
}
constexpr ParamList tableOf(Short)
{
    return kShort;
}
constexpr ParamList tableOf(Unkeyed)
{
    return kUnkeyed;
}
static_assert(keyedInOrder<Pair>());
static_assert(!keyedInOrder<Swapped>() && !keyedInOrder<Short>() && !keyedInOrder<Unkeyed>());

class EchoPedal final : public PedalProcessor
{
public:
    EchoPedal()
        : PedalProcessor(
              {"Echotest", "1.0.0", kEchoParams, makePrograms(kEchoParams, kEchoPrograms), BypassMode::dryCopy})
    {
    }


    float get(Echo p) const { return rawValue(p).load(); }
    void set(Echo p, float plain)
    {
        auto* parameter = apvts.getParameter(text(kEchoParams[at(p)].id));
        parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
    }

    float timeSeen = 0.0f;
    int feelSeen = -1;

protected:
    void prepareEngine(double, int) override {}
    void readBlockParams() noexcept override
    {
        timeSeen = blockValue(Echo::time);
        feelSeen = blockIndex(Echo::feel);
    }
    void renderStereo(const float* inLeft, const float* inRight, float* left, float* right, int n) noexcept override
    {
        std::copy_n(inLeft, n, left);
        std::copy_n(inRight, n, right);
    }
};

class EchoFace final : public PedalFace
{
public:
    explicit EchoFace(EchoPedal& pedal) : PedalFace(pedal, FacePolicy(), brand())
    {
        feel.items = {"TAPE", "DIGITAL", "REVERSE"};
        bindSelector(feel, Echo::feel);
        timeAttachment = bindKnob(time, Echo::time);
        finishConstruction();
    }

    static PedalBrand brand()
    {
        PedalBrand b;
        b.lettering = "ECHOTEST";
        b.accent = juce::Colours::orange;
        b.ink = juce::Colours::white;
        b.label = juce::Colours::lightgrey;
        return b;
    }

    tolvane::widgets::TypeableSlider time;
    tolvane::widgets::SegSelector feel{tolvane::widgets::TrayPaint::ember(
        juce::Colours::orange, juce::Colours::red, juce::Colours::brown, juce::Colours::black, juce::Colours::grey)};
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> timeAttachment;

    /** The two-state calls by enumerator, on the bypass. */
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachToBypass(juce::Button& b)
    {
        return bindButton(Echo::bypass, b);
    }
    void switchBypass(bool on) { setSwitchParameter(Echo::bypass, on); }
    juce::String bypassTag() { return tagWhileOn(Echo::bypass, "BYPASSED")(presetBox); }
    bool followBypassTag(bool& shown) { return followTag(Echo::bypass, shown); }
    PresetMenuExtra bypassItem() { return menuSwitch("Bypass", Echo::bypass); }

protected:
    void layoutControls() override
    {
        time.setBounds(40, 300, 64, 64);
        feel.setBounds(80, 400, 220, 20);
        bypassFoot.setBounds(160, 637, 46, 46);
    }
    void paintStatic(juce::Graphics&) override {}
    void paintLive(juce::Graphics&) override {}
    tolvane::materials::Face enclosure() const override { return {}; }
};

class OwnUnits : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder().deleteRecursively();
        tolvane::fonts::install();
    }
    void TearDown() override
    {
        face.reset();
        folder().deleteRecursively();
    }
    static juce::File folder()
    {
        return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getChildFile("Echotest");
    }
    EchoFace& open()
    {
        face = std::make_unique<EchoFace>(pedal);
        return *face;
    }

    tolvane::test::ScopedEnvironment noUpdates{"TOLVANE_NO_UPDATE_CHECK", "1"};
    EchoPedal pedal;
    std::unique_ptr<EchoFace> face;
};

TEST_F(OwnUnits, FactoryRowsFromTheHostAndFromTheBarKeepMilliseconds)
{
    pedal.setCurrentProgram(0);
    EXPECT_EQ(pedal.get(Echo::time), 120.0f);
    EXPECT_EQ(pedal.get(Echo::feel), 1.0f);

    auto& f = open();
    EXPECT_EQ(f.presetBox.getSelectedId(), 1) << "the sound matches \"Slap\"";
    f.presetBox.setSelectedId(2, juce::sendNotificationSync);
    EXPECT_EQ(pedal.get(Echo::time), 900.0f);
    EXPECT_EQ(pedal.get(Echo::feel), 2.0f);
    EXPECT_EQ(f.feel.selected, 2) << "the selector follows the pick at once, not a tick later";
    EXPECT_EQ(pedal.get(Echo::level), 0.5f) << "a program leaves what it does not name";
}

TEST_F(OwnUnits, UserPresetsStoreApplyAndMatchInTheParametersOwnUnits)
{
    auto& f = open();
    pedal.set(Echo::time, 250.0f);
    pedal.set(Echo::feel, 1.0f);
    pedal.set(Echo::level, 0.25f);
    f.bar.saveUserPreset("Quarter");
    const auto file = folder().getChildFile("UserPresets.xml").loadFileAsString();
    EXPECT_TRUE(file.contains("time=\"250.0\"")) << file;
    EXPECT_TRUE(file.contains("feel=\"1\"")) << file;
    EXPECT_TRUE(file.contains("<EchotestUserPresets")) << file;

    pedal.set(Echo::time, 700.0f);
    pedal.set(Echo::feel, 0.0f);
    f.bar.markManual();
    f.presetBox.setSelectedId(PresetBar::kUserBase, juce::sendNotificationSync);
    EXPECT_EQ(pedal.get(Echo::time), 250.0f);
    EXPECT_EQ(pedal.get(Echo::feel), 1.0f);
    EXPECT_EQ(pedal.get(Echo::level), 0.25f);
    EXPECT_EQ(f.feel.selected, 1);

    auto wild = f.presets.presets().front();

    // The match tolerance is a share of the range: 0.002 of 999 ms is about 2 ms.
    face.reset();
    for (const auto& [time, expected] :
         {std::pair{251.0f, PresetBar::kUserBase}, std::pair{254.0f, PresetBar::kManualId}})
    {
        pedal.set(Echo::time, time);
        EXPECT_EQ(open().presetBox.getSelectedId(), expected) << time;
    }

    // A stored value outside the range is clamped to it, in milliseconds.
    wild.values[0] = 5000.0;
    face.reset();
    auto& again = open();
    again.bar.markManual();
    tolvane::pedal::parameterCallbacks(pedal.apvts, again.presets.config(), pedal.programTable()).applyUser(wild);
    EXPECT_EQ(pedal.get(Echo::time), 1000.0f);
}

TEST_F(OwnUnits, TheBlockReadsEachParameterOnceInItsOwnUnits)
{
    pedal.set(Echo::time, 333.0f);
    pedal.set(Echo::feel, 2.0f);
    pedal.setRateAndBufferSizeDetails(48000.0, 64);
    pedal.prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    pedal.processBlock(buffer, midi);
    EXPECT_EQ(pedal.timeSeen, 333.0f);
    EXPECT_EQ(pedal.feelSeen, 2);
}

TEST_F(OwnUnits, TheTwoStateCallsByEnumeratorDriveTheirOwnParameter)
{
    auto& f = open();
    juce::ToggleButton chip;
    const auto attachment = f.attachToBypass(chip);
    chip.setToggleState(true, juce::sendNotificationSync);
    EXPECT_EQ(pedal.get(Echo::bypass), 1.0f) << "the attached button writes the parameter";
    EXPECT_EQ(f.bypassTag(), "BYPASSED");
    EXPECT_TRUE(f.bypassItem().ticked);
    bool shown = false;
    EXPECT_TRUE(f.followBypassTag(shown));
    EXPECT_TRUE(shown);

    f.switchBypass(false);
    EXPECT_EQ(pedal.get(Echo::bypass), 0.0f);
    EXPECT_FALSE(chip.getToggleState()) << "and follows it back";
    EXPECT_EQ(f.bypassTag(), "");
    EXPECT_TRUE(f.followBypassTag(shown));
    EXPECT_FALSE(shown);
    EXPECT_EQ(pedal.get(Echo::time), 250.0f) << "no other parameter moves";
}

} // namespace
