#include "amp/looks/Buttons.h"
#include "tests/support/MouseEvents.h"
#include "amp/processor/VantrelPlugin.h"
#include "framework/cursor/Cursor.h"
#include "tests/support/NullProcessor.h"
#include "tests/support/RecordingContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
using namespace vantrel_ui;
using tolvane::test::DrawCall;
using tolvane::test::RecordingContext;

TEST(FootSwitch, HitArea)
{
    struct Case
    {
        float hitRadius;
        bool round;
        int x, y;
        bool hits;
    };
    const std::vector<Case> cases{
        {40.0f, false, 50, 85, true}, {40.0f, false, 50, 95, false},
        {40.0f, false, 2, 2, false},  {40.0f, true, 50, 90, true}, // the radius wins over `round`
        {0.0f, true, 50, 85, true},                                // 35 <= 50 / 1.4
        {0.0f, true, 50, 86, false},                               // 36 > 35.7
        {0.0f, true, 85, 50, true},   {0.0f, false, 2, 2, true},   // the whole square
    };
    for (const auto& c : cases)
    {
        FootSwitch foot;
        foot.setBounds(0, 0, 100, 100);
        foot.hitRadius = c.hitRadius;
        foot.round = c.round;
        EXPECT_EQ(foot.hitTest(c.x, c.y), c.hits) << c.hitRadius << " " << c.round << " (" << c.x << ", " << c.y << ")";
    }
    EXPECT_EQ(FootSwitch().getName(), "foot");
}

TEST(Buttons, DisabledOnesDrawInsideADimmedLayer)
{
    juce::Component parent;
    FootSwitch foot;
    SplitChip chip;
    PillButton pill("RESET");
    bool painted = false;
    foot.painter = [&painted](juce::Graphics&, bool) { painted = true; };
    for (auto* c : std::initializer_list<juce::Component*>{&foot, &chip, &pill})
    {
        parent.addAndMakeVisible(*c);
        c->setBounds(0, 0, 80, 24);
    }

    const auto firstLayer = [](auto& b)
    {
        RecordingContext context;
        juce::Graphics g(context);
        b.paintButton(g, false, false);
        return context.calls.empty() || context.calls.front().kind != DrawCall::BeginLayer
                   ? -1.0f
                   : context.calls.front().layerOpacity;
    };

    EXPECT_EQ(firstLayer(foot), -1.0f);
    EXPECT_TRUE(painted);
    EXPECT_EQ(firstLayer(chip), -1.0f);

    parent.setEnabled(false); // a disabled parent dims them as well
    EXPECT_FLOAT_EQ(firstLayer(foot), 0.38f);
    EXPECT_FLOAT_EQ(firstLayer(chip), 0.35f);
    EXPECT_EQ(firstLayer(pill), -1.0f) << "the pill looks the same either way";

    // The cursor followed the enablement.
    EXPECT_EQ(chip.getMouseCursor(), juce::MouseCursor());
    parent.setEnabled(true);
    EXPECT_EQ(chip.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor));
    EXPECT_TRUE(static_cast<bool>(pill.getProperties()[tolvane::kClickable]));
}

TEST(Buttons, NamesTextsAndToggles)
{
    PowerDot power;
    SplitChip split;
    PanelCloseX close;
    PillButton pill(juce::String::fromUTF8("PRESETS \xe2\x96\xbe"));
    EXPECT_EQ(power.getName(), "power");
    EXPECT_EQ(split.getName(), "SPLIT");
    EXPECT_EQ(split.getButtonText(), "SPLIT");
    EXPECT_EQ(close.getName(), "close");
    EXPECT_EQ(close.getTitle(), "Close");
    EXPECT_EQ(pill.getName(), pill.label);
    EXPECT_EQ(split.accent.light.getARGB(), 0xfff0d596u);
    EXPECT_FALSE(split.plainPill);

    EXPECT_FALSE(power.getToggleState());
    power.triggerClick();
    split.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_TRUE(power.getToggleState());
    EXPECT_TRUE(split.getToggleState());
}

/** Counts the repaints a component asks for, without a window. */
struct RepaintCounter final : juce::CachedComponentImage
{
    explicit RepaintCounter(int& c) : count(c) {}
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override { return ++count > 0; }
    bool invalidate(const juce::Rectangle<int>&) override { return ++count > 0; }
    void releaseResources() override {}
    int& count;
};

struct GateChipTest : ::testing::Test
{
    vantrel::VantrelProcessor processor;
    juce::RangedAudioParameter* gate = nullptr;

    void SetUp() override
    {
        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p);
                ranged != nullptr && ranged->getParameterID() == "gate")
                gate = ranged;
        ASSERT_NE(gate, nullptr);
    }

    float plain() const { return gate->convertFrom0to1(gate->getValue()); }

    void hostSets(float value) { gate->setValueNotifyingHost(gate->convertTo0to1(value)); }

    static void click(GateChip& chip, float x)
    {
        chip.mouseDown(tolvane::test::mouseAt(chip, {x, 5.0f}, {}));
    }
};

TEST_F(GateChipTest, ClicksSelectTheSegmentUnderTheMouse)
{
    GateChip chip(*gate);
    chip.setBounds(0, 0, 90, 22);
    EXPECT_EQ(chip.mode, 1) << "shows the parameter at once";
    EXPECT_TRUE(static_cast<bool>(chip.getProperties()[tolvane::kClickable]));

    struct Case
    {
        float x;
        int segment;
    };
    for (const auto& c : {Case{29.9f, 0}, Case{30.0f, 1}, Case{89.0f, 2}, Case{0.0f, 0}, Case{95.0f, 2}, Case{60.0f, 2},
                          Case{59.9f, 1}})
    {
        click(chip, c.x);
        EXPECT_EQ(plain(), (float)c.segment) << c.x;
        EXPECT_EQ(chip.mode, c.segment) << c.x;
    }

    chip.live = false;
    click(chip, 5.0f);
    EXPECT_EQ(plain(), 1.0f) << "no change while not live";
    EXPECT_EQ(chip.mode, 1);
}

TEST_F(GateChipTest, FollowsTheHostAndRepaintsOnlyOnAChange)
{
    GateChip chip(*gate);
    chip.setBounds(0, 0, 90, 22);
    chip.setVisible(true);
    int repaints = 0;
    chip.setCachedComponentImage(new RepaintCounter(repaints));
    repaints = 0;

    hostSets(2.0f);
    EXPECT_EQ(chip.mode, 2);
    EXPECT_EQ(repaints, 1);

    hostSets(2.0f);
    EXPECT_EQ(repaints, 1) << "the same value again: no repaint";

    hostSets(0.0f);
    EXPECT_EQ(chip.mode, 0);
    EXPECT_EQ(repaints, 2);
}

TEST(GateChip, ValuesOutsideTheRangeShowTheNearestEnd)
{
    // A parameter of a wider range than the face's, to see the clamp.
    struct Host final : tolvane::test::NullProcessor
    {
        Host() { addParameter(wide = new juce::AudioParameterFloat("gate", "Gate", -3.0f, 5.0f, 4.6f)); }
        juce::AudioParameterFloat* wide = nullptr;
    } host;

    GateChip chip(*host.wide);
    EXPECT_EQ(chip.mode, 2);
    *host.wide = -2.6f;
    EXPECT_EQ(chip.mode, 0);
    *host.wide = 0.6f;
    EXPECT_EQ(chip.mode, 1);
    *host.wide = 1.6f;
    EXPECT_EQ(chip.mode, 2);
}

TEST(PillButton, TextGeometry)
{
    // 100 x 25: W 99, H 24, font 8.64 bold, spacing 1.3824, centred on 50, baseline 15.61 (drawn on the
    // nearest whole pixel, with the engraved copies 0.7 above and below).
    PillButton pill("RESET");
    pill.setSize(100, 25);
    RecordingContext context;
    {
        juce::Graphics g(context);
        pill.paintButton(g, false, false);
    }
    const auto glyphs = context.ofKind(DrawCall::Glyph);
    ASSERT_EQ(glyphs.size(), 15u); // five letters, three copies
    const auto font = bk::sans(0.36f * 24.0f, true);
    const auto left = 50.0f - bk::spacedWidth("RESET", font, 0.16f * 8.64f) / 2.0f;
    float lowest = 1e9f;
    for (const auto& g : glyphs)
    {
        EXPECT_NEAR(g.font.getHeight(), 8.64f, 1e-4f);
        EXPECT_TRUE(g.font.isBold());
        EXPECT_NEAR(g.y(), 16.0f, 0.71f);
        lowest = std::min(lowest, g.x());
    }
    EXPECT_NEAR(lowest, left, 1e-3f);
    EXPECT_EQ(glyphs[10].colour(), bk::ink::door);
    EXPECT_FLOAT_EQ(glyphs[10].y(), 16.0f);
}

TEST(PillButton, VaryingTextsShrinkToTheFloorThenEndWithAnEllipsis)
{
    const auto ellipsis = juce::String::charToString((juce::juce_wchar)0x2026);
    const auto room = [](float W, float H) { return W - H; };
    const auto width = [](const bk::LineFit& fit, float H)
    {
        const auto f = 0.36f * H * fit.scale;
        return bk::spacedWidth(fit.text, bk::sans(f, true), 0.16f * f);
    };
    // The door of the wide canvas (177.4 x 28: W 176.4, H 27) with the longest two-player values, a label that
    // needs shrinking, one that cannot hold even at the floor, and a pill too small for anything.
    const auto door = juce::String::fromUTF8("99.9 MS BEHIND \xc2\xb7 99.9 MS FEEL  \xe2\x80\xba");
    struct Case
    {
        juce::String text;
        float W, H;
        bool shrunk, cut;
    };
    const std::vector<Case> cases{
        {"RESET", 99.0f, 24.0f, false, false},
        {door, 176.4f, 27.0f, true, false},
        {juce::String::fromUTF8("29.5 MS BEHIND \xc2\xb7 17.5 MS FEEL  \xe2\x80\xba"), 176.4f, 27.0f, true, false},
        {"SECOND GUITARIST PLAYS THIS PART FAR BEHIND YOU", 176.4f, 27.0f, true, true},
    };
    for (const auto& c : cases)
    {
        const auto fit = PillButton::fitLabel(c.text, c.W, c.H);
        EXPECT_EQ(fit.scale < 1.0f, c.shrunk) << c.text;
        EXPECT_EQ(fit.cut, c.cut) << c.text;
        EXPECT_GE(fit.scale, bk::kShrinkFloor - 1e-6f) << c.text;
        EXPECT_LE(width(fit, c.H), room(c.W, c.H)) << c.text;
        if (c.cut)
        {
            EXPECT_FLOAT_EQ(fit.scale, bk::kShrinkFloor);
            EXPECT_TRUE(fit.text.endsWith(ellipsis)) << fit.text;
            EXPECT_TRUE(c.text.startsWith(fit.text.dropLastCharacters(1).trimEnd())) << fit.text;
            // One more letter would not have held.
            const auto kept = fit.text.dropLastCharacters(1);
            int n = kept.length() + 1;
            while (c.text.substring(0, n).trimEnd().length() <= kept.length())
                ++n;
            const auto longer = c.text.substring(0, n).trimEnd() + ellipsis;
            EXPECT_GT(width({fit.scale, longer, true}, c.H), room(c.W, c.H)) << longer;
        }
        else
            EXPECT_EQ(fit.text, c.text);
    }
    EXPECT_TRUE(PillButton::fitLabel("RESET", 10.0f, 9.0f).text.isEmpty()) << "no room even for the ellipsis";

    // Drawn: every letter of a cut label lands inside the pill.
    PillButton pill("SECOND GUITARIST PLAYS THIS PART FAR BEHIND YOU");
    pill.setSize(178, 28);
    RecordingContext context;
    {
        juce::Graphics g(context);
        pill.paintButton(g, false, false);
    }
    const auto glyphs = context.ofKind(DrawCall::Glyph);
    ASSERT_FALSE(glyphs.empty());
    for (const auto& g : glyphs)
    {
        EXPECT_GE(g.x(), 13.0f);
        EXPECT_LE(g.x(), 178.0f - 13.0f);
        EXPECT_NEAR(g.font.getHeight(), 0.36f * 27.0f * bk::kShrinkFloor, 1e-3f);
    }
}

TEST(Lamp, LitAndUnlitLenses)
{
    const auto render = [](bool on)
    {
        juce::Image image(juce::Image::ARGB, 40, 40, true);
        juce::Graphics g(image);
        bk::drawLamp(g, {20.0f, 20.0f}, on);
        return image;
    };
    const auto lit = render(true), unlit = render(false);
    EXPECT_GT(lit.getPixelAt(20, 20).getBrightness(), unlit.getPixelAt(20, 20).getBrightness() + 0.4f);
    EXPECT_GT(lit.getPixelAt(20, 33).getAlpha(), 0) << "the glow reaches past the lens";
    EXPECT_EQ(unlit.getPixelAt(20, 33).getAlpha(), 0);
}

TEST(Stage, CornerZeroStillDrawsTheBottomLight)
{
    juce::Image image(juce::Image::ARGB, 120, 80, true);
    {
        juce::Graphics g(image);
        bk::drawStage(g, {10.0f, 10.0f, 100.0f, 50.0f}, 0.0f);
    }
    // Body dark and nearly opaque, the rim's gold at the edge.
    EXPECT_GT(image.getPixelAt(60, 45).getAlpha(), 200);
    EXPECT_LT(image.getPixelAt(60, 45).getBrightness(), 0.05f);
    EXPECT_GT(image.getPixelAt(60, 10).getRed(), image.getPixelAt(60, 10).getBlue());

    // The bottom light runs from x to x + w when the corner is 0.
    RecordingContext context;
    {
        juce::Graphics g(context);
        bk::drawStage(g, {10.0f, 10.0f, 100.0f, 50.0f}, 0.0f);
    }
    bool found = false;
    for (const auto& call : context.ofKind(DrawCall::Path))
        if (call.colour() == juce::Colours::white.withAlpha((juce::uint8)0x0f))
        {
            found = true;
            EXPECT_FLOAT_EQ(call.bounds.getX(), 10.0f);
            EXPECT_FLOAT_EQ(call.bounds.getRight(), 110.0f);
            EXPECT_NEAR(call.bounds.getCentreY(), 59.5f, 1e-4f);
        }
    EXPECT_TRUE(found);
}

} // namespace
