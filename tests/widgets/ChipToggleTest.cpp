// The chip toggle (lens layout by label width, the player's toggles told apart from the owner's) and the chip
// row drawn in the framework's chip parts (dividers only between unlit segments, alphas by the palette's
// dark flag).
#include "widgets/ChipToggle.h"
#include "tests/framework/common/TestHelpers.h"
#include "tests/support/MouseEvents.h"
#include "tests/support/RecordingContext.h"
#include "widgets/ChipRow.h"

#include <gtest/gtest.h>

using namespace tolvane::widgets;
using tolvane::test::DrawCall;
using tolvane::test::RecordingContext;

namespace
{
tolvane::materials::ChipPalette brassChips()
{
    return tolvane::materials::darkCoatChips(juce::Colour(0xfff2dda6), juce::Colour(0xffc9a35c),
                                             juce::Colour(0xff7a5a26), juce::Colour(0xff14100a),
                                             juce::Colour(0xff67707a));
}

std::vector<DrawCall> painted(juce::Component& c)
{
    RecordingContext context;
    juce::Graphics g(context);
    c.paint(g);
    return context.calls;
}

/** Centres of the thin dark divider strokes, as segment indices of a row `width` wide with `n` segments. */
std::vector<int> dividers(const std::vector<DrawCall>& calls, juce::Colour dark, float width, int n)
{
    std::vector<int> found;
    const float s = (width - 1.0f) / static_cast<float>(n);
    for (const auto& call : calls)
        if (call.kind == DrawCall::Path && call.colour() == dark && call.bounds.getWidth() < 1.5f &&
            call.bounds.getHeight() > 8.0f)
            found.push_back(static_cast<int>(std::lround((call.bounds.getCentreX() - 0.5f) / s)));
    return found;
}

int countColour(const std::vector<DrawCall>& calls, DrawCall::Kind kind, juce::Colour colour)
{
    return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                          [&](const DrawCall& c) { return c.kind == kind && c.colour() == colour; }));
}
} // namespace

TEST(ChipToggle, TheLensNeedsRoomForTheLabelPlus21_6)
{
    ChipToggle chip({brassChips()});
    chip.setButtonText("REVERSE");
    const float tw = tolvane::materials::chipdetail::labelFont().getStringWidthFloat("REVERSE");
    struct Case
    {
        float extra; // the slot's width (the chip's less 1) beyond the label's
        bool lens;
    };
    for (const auto& c : {Case{21.0f, false}, Case{22.2f, true}, Case{36.0f, true}, Case{5.0f, false}})
    {
        SCOPED_TRACE(c.extra);
        const int width = static_cast<int>(std::ceil(tw + c.extra + 1.0f));
        if ((static_cast<float>(width) - 1.0f >= tw + 21.6f) != c.lens)
            continue; // the case's width rounded across the threshold
        chip.setSize(width, 22);
        EXPECT_EQ(chip.showsLens(), c.lens);

        // The lens is drawn at x 9.5 in a 4.6 square, only when there is room.
        const auto calls = painted(chip);
        const bool drawn = std::any_of(calls.begin(), calls.end(),
                                       [](const DrawCall& d) {
                                           return d.bounds.getX() >= 9.0f && d.bounds.getRight() <= 14.6f &&
                                                  d.bounds.getWidth() > 2.0f;
                                       });
        EXPECT_EQ(drawn, c.lens);
    }
}

TEST(ChipToggle, OnlyThePlayersTogglesAreTold)
{
    ChipToggle chip({brassChips()});
    chip.setButtonText("HERD");
    chip.setClickingTogglesState(true);
    chip.setSize(56, 22);
    int told = 0;
    chip.onUserToggle = [&] { ++told; };

    chip.setToggleState(true, juce::sendNotificationSync); // the owner, in code
    EXPECT_EQ(told, 0);

    // A real click, through a window: the button's own press-and-release.
    chip.addToDesktop(0);
    chip.setVisible(true);
    auto* peer = chip.getPeer();
    ASSERT_NE(peer, nullptr);
    const auto click = [&]
    {
        const juce::Point<float> at{20.0f, 10.0f};
        auto time = juce::Time::currentTimeMillis();
        const auto send = [&](juce::ModifierKeys mods)
        {
            peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                   juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                   time += 20);
        };
        send({});
        send(juce::ModifierKeys::leftButtonModifier);
        send({});
    };
    click();
    EXPECT_FALSE(chip.getToggleState());
    EXPECT_EQ(told, 1);

    chip.triggerClick(); // keyboard and accessibility clicks arrive as a command message
    tolvane::test::runMessagesFor(50);
    EXPECT_TRUE(chip.getToggleState());
    EXPECT_EQ(told, 2);

    chip.setClickingTogglesState(false);
    click();
    EXPECT_EQ(told, 2) << "a click that toggles nothing tells nothing";
    chip.removeFromDesktop();
}

TEST(ChipToggle, OnAndOffDrawTheKeyOrTheEngraving)
{
    ChipToggle chip({brassChips()});
    chip.setButtonText("HERD");
    chip.setSize(56, 22);
    const auto engraving = juce::Colour(0x14ffffff);
    const auto off = painted(chip);
    EXPECT_GT(countColour(off, DrawCall::Glyph, engraving), 0);
    EXPECT_GT(countColour(off, DrawCall::Glyph, juce::Colour(0xff67707a)), 0);
    chip.setToggleState(true, juce::dontSendNotification);
    const auto on = painted(chip);
    EXPECT_EQ(countColour(on, DrawCall::Glyph, engraving), 0);
    EXPECT_EQ(countColour(on, DrawCall::Glyph, juce::Colour(0xff14100a)), 4);
}

TEST(ChipToggle, TheChipButtonFormIsFlatAndEngravedOffAndRaisedInTheKeyInkOn)
{
    // A light palette whose ink, key ink and lamp are told apart by colour.
    const auto palette = tolvane::materials::lightCoatChips(juce::Colour(0xff15171b), juce::Colour(0xffd12b2b));
    ChipToggle chip({palette, ChipToggleStyle::Form::chipButton});
    chip.setButtonText("MATCH");
    chip.setSize(60, 20);
    const auto engraving = juce::Colours::white.withAlpha(static_cast<juce::uint8>(0xcc));

    const auto off = painted(chip);
    EXPECT_GT(countColour(off, DrawCall::Glyph, engraving), 0);
    EXPECT_GT(countColour(off, DrawCall::Glyph, palette.engraveInk), 0);
    EXPECT_EQ(countColour(off, DrawCall::Glyph, palette.keyInk), 0);

    chip.setToggleState(true, juce::dontSendNotification);
    const auto on = painted(chip);
    EXPECT_EQ(countColour(on, DrawCall::Glyph, engraving), 0);
    EXPECT_EQ(countColour(on, DrawCall::Glyph, palette.keyInk), 5);

    // Pressed while off, the flat chip darkens its recess by the light coat's faint shade.
    chip.setToggleState(false, juce::dontSendNotification);
    RecordingContext context;
    {
        juce::Graphics g(context);
        chip.paintButton(g, false, true);
    }
    EXPECT_GT(countColour(context.calls, DrawCall::Path, juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x1a))),
              0);
}

TEST(ChipDetailRow, ALitSetDrawsItsNeighboursAsOneRunOfKeys)
{
    const auto palette = brassChips();
    struct Case
    {
        unsigned lit;
        std::vector<int> dividers;
        int unlitLabels;
    };
    for (const auto& c : {Case{0b0010, {3}, 3}, Case{0b1001, {2}, 2}, Case{0b0011, {3}, 2}, Case{0b0110, {}, 2},
                          Case{0b1100, {1}, 2}})
    {
        SCOPED_TRACE(c.lit);
        SegSelector row(DetailPaint{palette}, {true});
        row.items = {"S", "D", "V", "W"};
        row.setSize(221, 24);
        row.litSet = c.lit;
        const auto calls = painted(row);
        EXPECT_EQ(dividers(calls, juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x8c)), 221.0f, 4),
                  c.dividers);
        EXPECT_EQ(countColour(calls, DrawCall::Glyph, juce::Colours::white.withAlpha(static_cast<juce::uint8>(0x14))),
                  c.unlitLabels);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(row.isLit(i), ((c.lit >> i) & 1u) != 0) << i;
    }
}

TEST(ChipDetailRow, DividersOnlyBetweenUnlitSegmentsWithThePalettesAlphas)
{
    struct Palette
    {
        tolvane::materials::ChipPalette palette;
        juce::uint8 dark, light, engraving;
    };
    for (const auto& p :
         {Palette{brassChips(), 0x8c, 0x0f, 0x14},
          Palette{tolvane::materials::lightCoatChips(juce::Colour(0xff30343a), juce::Colour(0xffd04a2a)), 0x40, 0x99,
                  0xcc}})
    {
        SCOPED_TRACE(p.palette.dark ? "dark" : "light");
        SegSelector row(DetailPaint{p.palette}, {true});
        row.items = {"A", "B", "C", "D"};
        row.setSize(221, 24);
        struct Case
        {
            int selected;
            std::vector<int> dividers;
            int unlitLabels;
        };
        for (const auto& c :
             {Case{1, {3}, 3}, Case{0, {2, 3}, 3}, Case{3, {1, 2}, 3}, Case{-1, {1, 2, 3}, 4}, Case{7, {1, 2, 3}, 4}})
        {
            SCOPED_TRACE(c.selected);
            row.selected = c.selected;
            const auto calls = painted(row);
            const auto darkLine = juce::Colours::black.withAlpha(p.dark);
            const auto lightLine = juce::Colours::white.withAlpha(p.light);
            EXPECT_EQ(dividers(calls, darkLine, 221.0f, 4), c.dividers);
            EXPECT_EQ(static_cast<std::size_t>(countColour(calls, DrawCall::Path, lightLine)), c.dividers.size());
            EXPECT_EQ(countColour(calls, DrawCall::Glyph, juce::Colours::white.withAlpha(p.engraving)), c.unlitLabels);
        }
    }
}

TEST(ChipDetailRow, ASameSegmentClickRepaintsWithoutTellingTheOwner)
{
    SegSelector row(DetailPaint{brassChips()}, {true});
    row.items = {"DRY", "REVERB", "DELAY"};
    row.setSize(168, 24);
    std::vector<int> told;
    row.onChange = [&](int i) { told.push_back(i); };
    for (const float x : {-20.0f, 60.0f, 60.0f, 400.0f})
        row.mouseDown(tolvane::test::mouseAt(row, {x, 10.0f}));
    EXPECT_EQ(told, (std::vector<int>{1, 2}));
    EXPECT_EQ(row.selected, 2);
}
