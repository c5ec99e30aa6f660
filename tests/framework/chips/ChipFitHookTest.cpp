// The chip fit report, with TOLVANE_QC_CHIP_FIT set before anything in this binary reads it (the variable
// is read once per process, so this suite has a binary of its own).
#include "framework/materials/Chips.h"

#include "tests/support/TestData.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace
{
using namespace tolvane::materials;
namespace fs = std::filesystem;

const fs::path& reportFile()
{
    static const fs::path file = [] {
        auto f = tolvane::test::temporaryFolder() / "chip-fit.txt";
        ::setenv ("TOLVANE_QC_CHIP_FIT", f.c_str(), 1);
        return f;
    }();
    return file;
}

// Set at start-up, before any test draws.
const bool hookSet = ! reportFile().empty();

std::vector<std::string> reportLines()
{
    std::ifstream in (reportFile(), std::ios::binary);
    std::string all { std::istreambuf_iterator<char> (in), {} };
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = all.find ("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back (all.substr (start, end - start));
    return lines;
}

class ChipFitHook : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (hookSet);
        fs::remove (reportFile());
    }

    juce::Image image { juce::Image::ARGB, 120, 30, true };
};

TEST_F (ChipFitHook, ReportsEachDrawingOfALabelTooWideForItsArea)
{
    const juce::String text ("TOO LONG FOR THIS");
    const auto need = chipdetail::labelFont().getStringWidthFloat (text);
    ASSERT_GT (need, 28.0f);

    {
        juce::Graphics g (image);
        chipdetail::label (g, text, { 0.0f, 0.0f, 28.0f, 20.0f });
        chipdetail::label (g, text, { 0.0f, 0.0f, 28.0f, 20.0f });
        chipdetail::label (g, "OK", { 0.0f, 0.0f, 28.0f, 20.0f });      // fits: no line
        chipdetail::label (g, "@both", { 0.0f, 0.0f, 4.0f, 20.0f });    // glyphs are not checked
    }

    const auto expected = text + " need " + juce::String (need, 1) + " have 28.0";
    const auto lines = reportLines();
    ASSERT_EQ (lines.size(), 2u);
    EXPECT_EQ (lines[0], expected.toStdString());
    EXPECT_EQ (lines[1], lines[0]);
}

TEST_F (ChipFitHook, ChecksTheTextAreaOfAChip)
{
    {
        juce::Graphics g (image);
        // 40 wide: slot 39, too narrow for a lens, so the text area is the whole slot.
        drawChipButton (g, { 0.0f, 0.0f, 40.0f, 22.0f }, "MUCH TOO LONG", false, false, -1.0f,
                        darkCoatChips (juce::Colours::grey, juce::Colours::grey, juce::Colours::grey, juce::Colours::white,
                                       juce::Colours::white),
                        false);
    }
    const auto lines = reportLines();
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_TRUE (juce::String (lines[0]).startsWith ("MUCH TOO LONG need "));
    EXPECT_TRUE (juce::String (lines[0]).endsWith (" have 39.0"));
}

TEST_F (ChipFitHook, KeepsOneReportToOneLine)
{
    {
        juce::Graphics g (image);
        chipdetail::qcFit ("TWO\nLINES", chipdetail::labelFont(), { 0.0f, 0.0f, 2.0f, 10.0f });
    }
    const auto lines = reportLines();
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_TRUE (juce::String (lines[0]).startsWith ("TWO LINES need "));
}

} // namespace
