#include "plugins/sodrin/PluginEditor.h"
#include "tests/support/RecordingContext.h"
#include "tests/support/MouseEvents.h"

#include <gtest/gtest.h>

using namespace tolvane::widgets;
using tolvane::test::DrawCall;
using tolvane::test::mouseAt;
using tolvane::test::RecordingContext;

namespace
{
struct Row
{
    SegSelector selector{sodrin_ui::kTray};
    std::vector<int> changes;
    std::vector<int> intercepted;

    explicit Row(int items = 4, int width = 220)
    {
        for (int i = 0; i < items; ++i)
            selector.items.add("S" + juce::String(i));
        selector.setSize(width, 24);
        selector.onChange = [this](int i) { changes.push_back(i); };
    }

    void click(int x) { selector.mouseDown(mouseAt(selector, {(float)x, 10.0f})); }
};
} // namespace

TEST(SegSelector, ClicksCutTheFullWidthIntoEqualSegments)
{
    struct Case
    {
        int x, index;
    };
    for (const auto c :
         {Case{0, 0}, Case{54, 0}, Case{55, 1}, Case{109, 1}, Case{110, 2}, Case{164, 2}, Case{165, 3}, Case{219, 3}})
    {
        SCOPED_TRACE(c.x);
        Row row;
        row.selector.selected = c.index == 0 ? 3 : 0; // so that every click is a change
        row.click(c.x);
        EXPECT_EQ(row.selector.selected, c.index);
        EXPECT_EQ(row.changes, std::vector<int>{c.index});
    }
}

TEST(SegSelector, InterceptedAndRepeatedClicksChangeNothing)
{
    Row row;
    row.selector.interceptClick = [&row](int i)
    {
        row.intercepted.push_back(i);
        return i == 2;
    };

    row.click(120); // consumed
    EXPECT_EQ(row.selector.selected, 0);
    EXPECT_TRUE(row.changes.empty());

    row.click(10); // the selected segment: seen by the interceptor, nothing else
    EXPECT_EQ(row.selector.selected, 0);
    EXPECT_TRUE(row.changes.empty());

    row.click(200);
    EXPECT_EQ(row.selector.selected, 3);
    EXPECT_EQ(row.changes, std::vector<int>{3});
    EXPECT_EQ(row.intercepted, (std::vector<int>{2, 0, 3}));

    // A consumed click draws the same as before it.
    const auto draw = [&row]
    {
        RecordingContext context;
        juce::Graphics g(context);
        row.selector.paint(g);
        return context.calls.size();
    };
    row.selector.interceptClick = [](int) { return true; };
    const auto before = draw();
    row.click(10);
    EXPECT_EQ(row.selector.selected, 3);
    EXPECT_EQ(draw(), before);
}

TEST(SegSelector, TooltipsFollowTheSegment)
{
    Row row;
    row.selector.tips = {"first", "second"};
    EXPECT_EQ(row.selector.tooltipAt({3.0f, 5.0f}), "first");
    EXPECT_EQ(row.selector.tooltipAt({54.4f, 5.0f}), "first");
    EXPECT_EQ(row.selector.tooltipAt({54.6f, 5.0f}), "second"); // rounded to 55 first
    EXPECT_EQ(row.selector.tooltipAt({120.0f, 5.0f}), "");
    EXPECT_EQ(row.selector.tooltipAt({219.0f, 5.0f}), "");
}

TEST(SegSelector, WithoutItemsItDrawsNothingAndIgnoresClicks)
{
    Row row(0);
    row.selector.tips = {"never"};
    bool asked = false;
    row.selector.interceptClick = [&asked](int) { return asked = true; };
    row.click(10);
    EXPECT_FALSE(asked);
    EXPECT_TRUE(row.changes.empty());
    EXPECT_EQ(row.selector.tooltipAt({10.0f, 5.0f}), "");
    EXPECT_EQ(row.selector.getTooltip(), "");

    RecordingContext context;
    juce::Graphics g(context);
    row.selector.paint(g);
    EXPECT_TRUE(context.calls.empty());
}

TEST(SegSelector, DividersSkipTheKeyAndItsRightNeighbour)
{
    struct Case
    {
        int selected;
        std::vector<int> dividersBefore;
    };
    for (const auto& c : {Case{1, {3}}, Case{0, {2, 3}}, Case{3, {1, 2}}})
    {
        SCOPED_TRACE(c.selected);
        Row row;
        row.selector.selected = c.selected;
        RecordingContext context;
        juce::Graphics g(context);
        row.selector.paint(g);

        // The dark stroke of a divider is a thin line in black at 0x8c.
        std::vector<int> found;
        const auto sw = 219.0f / 4.0f;
        for (const auto& call : context.ofKind(DrawCall::Path))
            if (call.colour() == juce::Colour(0x8c000000) && call.bounds.getWidth() < 1.5f)
                found.push_back((int)std::lround((call.bounds.getCentreX() - 0.5f) / sw));
        EXPECT_EQ(found, c.dividersBefore);
    }
}

TEST(TrayPaint, EmberTakesTheAccentsHue)
{
    const auto p = sodrin_ui::kTray;
    EXPECT_EQ(p.slotTop, juce::Colour(0xff090706));
    EXPECT_EQ(p.slotBottom, juce::Colour(0xff130f0d));
    EXPECT_EQ(p.lampOff, juce::Colour(0xff211c1a));
    EXPECT_EQ(p.lampCentre, juce::Colour(0xffe9a690));
    EXPECT_EQ(p.lamp, sodrin_ui::col::ember2);
}

TEST(SegSelector, BehaviourSwitches)
{
    // A fixed number of segments cuts the row whatever the labels; a row that is not clickable takes no click.
    SegSelector fixed(sodrin_ui::kTray, {.fixedSegments = 3});
    fixed.items = {"A", "B"};
    fixed.setSize(300, 24);
    fixed.mouseDown(tolvane::test::mouseAt(fixed, {250.0f, 10.0f}));
    EXPECT_EQ(fixed.selected, 2);
    EXPECT_EQ(fixed.getProperties()[tolvane::kClickable], juce::var(true));

    SegSelector inert(sodrin_ui::kTray, {.clickable = false});
    inert.items = {"A", "B"};
    inert.setSize(100, 24);
    int changes = 0;
    inert.onChange = [&changes](int) { ++changes; };
    inert.mouseDown(tolvane::test::mouseAt(inert, {80.0f, 10.0f}));
    EXPECT_EQ(inert.selected, 0);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(inert.getProperties()[tolvane::kClickable], juce::var(false));
}

namespace
{
/** Checks that every letter a row draws lies inside its own segment less the label margin, and that each
    label is drawn whole (one glyph a letter, no ellipsis): the tray lights `lit` and draws an unlit label twice
    (its engraving, then its ink). */
template <typename Paint>
void expectLabelsInsideTheirSegments(Paint&& paint, const juce::StringArray& items, int lit, int width)
{
    const auto glyphs = tolvane::test::glyphsDrawnBy(paint);

    const float s = std::max(0.0f, static_cast<float>(width) - 1.0f) / static_cast<float>(items.size());
    std::size_t next = 0;
    for (int i = 0; i < items.size(); ++i)
    {
        const auto letters = items[i].removeCharacters(" ");
        const float left = static_cast<float>(i) * s + 0.5f + kSegmentLabelMargin;
        const float right = static_cast<float>(i + 1) * s + 0.5f - kSegmentLabelMargin;
        for (int copy = 0; copy < (i == lit ? 1 : 2); ++copy)
            for (int k = 0; k < letters.length(); ++k, ++next)
            {
                ASSERT_LT(next, glyphs.size()) << items[i] << ": a letter is missing";
                const auto& glyph = glyphs[next];
                const float end = glyph.x() + glyph.font.getStringWidthFloat(juce::String::charToString(letters[k]));
                EXPECT_GE(glyph.x(), left - 0.05f) << items[i] << " letter " << k;
                EXPECT_LE(end, right + 0.05f) << items[i] << " letter " << k;
            }
    }
    EXPECT_EQ(next, glyphs.size()) << "no glyph more than the letters (an ellipsis)";
}
} // namespace

// The rows whose labels ran into their neighbours or past their ends, each at its face's size: every label reads
// whole and keeps its margin, with the lit chip in each place.
TEST(ChipRowLabels, TightLabelsStayWholeInsideTheirOwnSegments)
{
    struct Case
    {
        juce::StringArray items;
        int width, height;
    };
    const std::vector<Case> cases{
        {{"CHORUS", "ROTARY", "FLANGE"}, 106, 22}, // Frastel's mode
        {{"BRAID", "DETUNE", "HALO"}, 106, 22},    // Frastel's colour voice
        {{"PLUCK", "SOFT", "SWELL"}, 92, 20},      // Fennick's entry
        {{"DRY+WET", "WET", "WIDE"}, 96, 20},      // Fennick's blend
        {{"EVEN", "GALLOP", "OFFBEAT"}, 120, 20},  // Pellwyn's rhythm
        {{"SINE", "TRI", "SQUARE"}, 111, 20},      // Pellwyn's wave
        {{"NONE", "LINKED", "SPLIT"}, 96, 20},     // Ombrek's fail
        {{"ALL", "ROOT", "12STR"}, 97, 20},        // Merlisk's range
    };
    const auto tray = TrayPaint::ember(juce::Colours::white, juce::Colours::grey, juce::Colours::black,
                                       juce::Colours::black, juce::Colours::white);
    for (const auto& c : cases)
        for (int lit = 0; lit < c.items.size(); ++lit)
        {
            SCOPED_TRACE(c.items.joinIntoString(" ") + " lit " + juce::String(lit));
            expectLabelsInsideTheirSegments(
                [&](juce::Graphics& g)
                { paintTrayRow(g, tray, c.items, c.items.size(), 1u << lit, -1, c.width, c.height); },
                c.items, lit, c.width);
            expectLabelsInsideTheirSegments([&](juce::Graphics& g)
                                            { paintDetailRow(g, DetailPaint{}, c.items, c.items.size(), lit,
                                                             c.width, c.height); },
                                            c.items, lit, c.width);
        }
}
