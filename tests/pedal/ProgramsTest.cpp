// The factory programs as the host sees them, through the shell and Sodrin's table.
#include "pedal/state/PedalParams.h"
#include "tests/pedal/TestPedal.h"
#include "tests/support/NullProcessor.h"

#include <gtest/gtest.h>

namespace
{
using tolvane::test::CopyPedal;

/** Counts the host notifications of one parameter. */
struct ChangeCounter final : juce::AudioProcessorParameter::Listener
{
    int changes = 0;
    void parameterValueChanged(int, float) override { ++changes; }
    void parameterGestureChanged(int, bool) override {}
};

TEST(Programs, NamesAndOutOfRange)
{
    CopyPedal pedal;
    EXPECT_EQ(pedal.getNumPrograms(), 14);
    EXPECT_EQ(pedal.getProgramName(0), "Clean Edge");
    EXPECT_EQ(pedal.getProgramName(9), "No Cab (use IR)");
    EXPECT_EQ(pedal.getProgramName(13), "Wall");
    EXPECT_EQ(pedal.getProgramName(14), "");
    EXPECT_EQ(pedal.getProgramName(-1), "");

    pedal.setCurrentProgram(3);
    const float drive = pedal.get("drive");
    for (const int outside : {-1, 14, 1000})
    {
        pedal.setCurrentProgram(outside);
        EXPECT_EQ(pedal.getCurrentProgram(), 3) << outside;
        EXPECT_EQ(pedal.get("drive"), drive) << outside;
    }
}

TEST(Programs, NoCabProgramLeavesDoublerModeAndBypassAlone)
{
    CopyPedal pedal;
    pedal.set("dblmode", 2.0f);
    pedal.set("bypass", 1.0f);
    pedal.set("mix", 0.3f);
    ChangeCounter cabChanges;
    pedal.apvts.getParameter("cab")->addListener(&cabChanges);

    pedal.setCurrentProgram(9);

    EXPECT_EQ(pedal.getCurrentProgram(), 9);
    EXPECT_EQ(pedal.get("cab"), 0.0f) << "the built-in cabinet is off";
    EXPECT_EQ(pedal.get("mix"), 1.0f);
    EXPECT_EQ(pedal.get("dblmode"), 2.0f);
    EXPECT_EQ(pedal.get("bypass"), 1.0f);
    EXPECT_EQ(cabChanges.changes, 1) << "the host and the face hear of each write";
    pedal.apvts.getParameter("cab")->removeListener(&cabChanges);
}

TEST(Programs, EveryRowLandsInTheTree)
{
    CopyPedal pedal;
    for (int index = 0; index < 14; ++index)
    {
        pedal.setCurrentProgram(index);
        const auto& row = sodrin::kPrograms.rows[static_cast<std::size_t>(index)];
        for (std::size_t c = 0; c < sodrin::kPrograms.columns.size(); ++c)
        {
            const auto id = sodrin::kParams[tolvane::pedal::at(sodrin::kPrograms.columns[c])].id;
            EXPECT_NEAR(pedal.get(std::string(id).c_str()), row.values[c], 0.0005f) << row.name << " " << id;
        }
    }
}

TEST(Programs, TableClampsSkipsBypassAndUnknownIds)
{
    CopyPedal pedal;
    const tolvane::pedal::ProgramTable table(
        {{"Odd", {{"drive", 1.7f}, {"bypass", 1.0f}, {"nothing", 0.5f}, {"mode", 9.0f}, {"low", -3.0f}}}});
    table.write(0, pedal.apvts);
    EXPECT_EQ(pedal.get("drive"), 1.0f);
    EXPECT_EQ(pedal.get("low"), 0.0f);
    EXPECT_EQ(pedal.get("mode"), 3.0f);
    EXPECT_EQ(pedal.get("bypass"), 0.0f) << "a program never switches the pedal";
    table.write(1, pedal.apvts); // out of range: nothing
    EXPECT_EQ(table.name(1), "");
}

} // namespace

// What a row says of the preset match and of its version reaches the user presets' fields and the tree.
TEST(Programs, TheTableRowsCarryTheirMatchRuleAndVersion)
{
    using tolvane::pedal::knob;
    using tolvane::pedal::toggle;
    static constexpr std::array rows{
        knob("plain", "Plain", 0.5f),
        knob("coarse", "Coarse", 0.5f).matchWithin(0.01f).since(2),
        knob("kept", "Kept", 0.5f).notMatched(),
        toggle("bypass", "Bypass", false).notInPresets(),
    };
    const auto config = tolvane::pedal::presetStoreConfig(rows, "Test");
    ASSERT_EQ(config.fields.size(), 3u);
    EXPECT_FLOAT_EQ(static_cast<float>(config.fields[0].tolerance), 0.002f);
    EXPECT_FALSE(config.fields[0].carried);
    EXPECT_FLOAT_EQ(static_cast<float>(config.fields[1].tolerance), 0.01f);
    EXPECT_TRUE(config.fields[2].carried) << "stored and written back, never compared";

    struct Holder final : tolvane::test::NullProcessor
    {
        juce::AudioProcessorValueTreeState tree{*this, nullptr, "PARAMS", tolvane::pedal::makeLayout(rows)};
    } holder;
    EXPECT_EQ(holder.tree.getParameter("plain")->getVersionHint(), 1);
    EXPECT_EQ(holder.tree.getParameter("coarse")->getVersionHint(), 2);
}
