#include "amp/looks/ToneFader.h"
#include "tests/support/MouseEvents.h"
#include "amp/looks/Palette.h"
#include "framework/light/Light.h"
#include "tests/support/RecordingContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using namespace vantrel_ui;
using tolvane::test::DrawCall;
using tolvane::test::RecordingContext;

TEST(TypedNumber, ReadsLeniently)
{
    struct Case
    {
        juce::String text;
        bool ok;
        double value;
    };
    const std::vector<Case> cases{
        {"+3.5 dB", true, 3.5},
        {"-6,5", true, -6.5},
        {"abc12", true, 12.0},
        {"12abc3", true, 12.0},
        {"50%", true, 50.0},
        {"1e3", true, 1.0},
        {"5-3", true, 5.0},
        {"--5", false, 0.0},
        {".", false, 0.0},
        {"", false, 0.0},
        {"dB", false, 0.0},
        {"  .5", true, 0.5},
        {"1.2.3", true, 1.2},
        {" -  4", false, 0.0}, // a sign, then a space ends the number
        {"nan", false, 0.0},
        {"inf", false, 0.0},
        {"-inf", false, 0.0},
        {juce::String::repeatedString("9", 400), false, 0.0},             // overflows to infinity: refused
        {juce::String::fromUTF8("\xef\xbc\x91\xef\xbc\x92"), false, 0.0}, // full-width 12: skipped
        {juce::String::fromUTF8("7\xef\xbc\x91"), true, 7.0},             // ...and ends a number
        {juce::String::fromUTF8("\xc2\xbd 3"), true, 3.0},                // Latin-1 one half: skipped
    };
    for (const auto& c : cases)
    {
        bool ok = !c.ok;
        const auto value = bk::typedNumber(c.text, ok);
        EXPECT_EQ(ok, c.ok) << c.text.substring(0, 20);
        EXPECT_DOUBLE_EQ(value, c.value) << c.text.substring(0, 20);
        EXPECT_TRUE(std::isfinite(value));
    }
}

TEST(ToneFader, Readouts)
{
    bk::ToneFader fader("BASS");
    fader.setRange(-12.0, 12.0);
    struct Case
    {
        double value;
        const char* text;
    };
    for (const auto& c : {Case{-0.04, "0.0 dB"}, Case{0.06, "+0.1 dB"}, Case{12.0, "+12.0 dB"}, Case{-3.25, "-3.3 dB"},
                          Case{0.05, "+0.1 dB"}, Case{-12.0, "-12.0 dB"}})
    {
        fader.setValue(c.value, juce::dontSendNotification);
        EXPECT_EQ(fader.readoutText(), c.text) << c.value;
    }

    fader.plainNumber = true;
    fader.setRange(0.0, 10.0);
    fader.setValue(5.0, juce::dontSendNotification);
    EXPECT_EQ(fader.readoutText(), "5.0");
}

/** What one paint of a fader drew. */
struct Painted
{
    std::vector<DrawCall> calls;

    std::vector<DrawCall> rectanglesOfWidth(float w) const
    {
        std::vector<DrawCall> found;
        for (const auto& c : calls)
            if (c.kind == DrawCall::Rectangle && std::abs(c.bounds.getWidth() - w) < 1e-4f)
                found.push_back(c);
        return found;
    }

    std::vector<DrawCall> pathsOfWidth(float w) const
    {
        std::vector<DrawCall> found;
        for (const auto& c : calls)
            if (c.kind == DrawCall::Path && std::abs(c.bounds.getWidth() - w) < 1e-3f)
                found.push_back(c);
        return found;
    }

    std::vector<DrawCall> glyphsOfHeight(float h, bool bold) const
    {
        std::vector<DrawCall> found;
        for (const auto& c : calls)
            if (c.kind == DrawCall::Glyph && std::abs(c.font.getHeight() - h) < 1e-4f && c.font.isBold() == bold)
                found.push_back(c);
        return found;
    }

    const DrawCall* image() const
    {
        for (const auto& c : calls)
            if (c.kind == DrawCall::Image)
                return &c;
        return nullptr;
    }
};

Painted paint(bk::ToneFader& fader, float pixelScale = 1.0f)
{
    RecordingContext context;
    context.physicalScale = pixelScale;
    {
        juce::Graphics g(context);
        fader.paint(g);
    }
    return {context.calls};
}

struct FaderTest : ::testing::Test
{
    bk::ToneFader fader{"TREBLE"};

    void SetUp() override
    {
        fader.setRange(-12.0, 12.0);
        fader.setValue(0.0, juce::dontSendNotification);
        fader.setSize(60, 180);
    }
};

TEST_F(FaderTest, DefaultGeometry)
{
    const auto p = paint(fader);

    // Scale ticks, 26 wide, in gold at 0.35.
    std::vector<float> ticks;
    for (const auto& r : p.rectanglesOfWidth(26.0f))
    {
        ticks.push_back(r.bounds.getY());
        EXPECT_FLOAT_EQ(r.bounds.getX(), 17.0f);
        EXPECT_EQ(r.colour(), tolvane::light::withOpacity(kGold, 0.35f));
    }
    EXPECT_EQ(ticks, (std::vector<float>{34.0f, 62.0f, 118.0f, 146.0f}));

    // The 0 dB mark under the cap, and no bar at 0 dB.
    const auto zero = p.rectanglesOfWidth(32.0f);
    ASSERT_EQ(zero.size(), 1u);
    EXPECT_EQ(zero[0].bounds, juce::Rectangle<float>(30.0f - 16.0f, 89.0f, 32.0f, 2.0f));
    EXPECT_TRUE(p.pathsOfWidth(4.0f).empty());

    // Cap on the centre line (90 - 18 / 2), at a pixel scale of 1 the picture is 34 x 18.
    const auto* cap = p.image();
    ASSERT_NE(cap, nullptr);
    EXPECT_EQ(cap->image.getWidth(), 34);
    EXPECT_EQ(cap->image.getHeight(), 18);
    EXPECT_FLOAT_EQ(cap->x(), 13.0f);
    EXPECT_FLOAT_EQ(cap->y(), 81.0f);

    // Readout and label: the label's baseline 165.5 lands on the whole pixel 166 (the engraved copies sit
    // 0.7 above and below it).
    EXPECT_FALSE(p.glyphsOfHeight(10.0f, false).empty());
    const auto label = p.glyphsOfHeight(10.0f, true);
    ASSERT_FALSE(label.empty());
    EXPECT_TRUE(std::any_of(label.begin(), label.end(), [](const DrawCall& c) { return c.y() == 166.0f; }));
    for (const auto& c : label)
        EXPECT_NEAR(c.y(), 165.5f, 1.25f);

    // The slider's active area is exactly the cap's travel; no thumb radius.
    EXPECT_EQ(fader.look.getSliderLayout(fader).sliderBounds, juce::Rectangle<int>(26, 34, 8, 112));
    EXPECT_TRUE(fader.look.getSliderLayout(fader).textBoxBounds.isEmpty());
    EXPECT_EQ(fader.look.getSliderThumbRadius(fader), 0);
    fader.setSize(61, 180); // (61 - 8) / 2 = 26.5: halves to even
    EXPECT_EQ(fader.look.getSliderLayout(fader).sliderBounds.getX(), 26);
    fader.setSize(63, 180); // 27.5 -> 28
    EXPECT_EQ(fader.look.getSliderLayout(fader).sliderBounds.getX(), 28);
}

TEST_F(FaderTest, ValueBarAndCap)
{
    // A plain 0..10 fader at 10: cap on the top tick, the bar over the whole travel from the bottom tick.
    fader.plainNumber = true;
    fader.setRange(0.0, 10.0);
    fader.setValue(10.0, juce::dontSendNotification);
    auto p = paint(fader);
    ASSERT_NE(p.image(), nullptr);
    EXPECT_FLOAT_EQ(p.image()->y(), 34.0f - 9.0f);
    const auto bar = p.pathsOfWidth(4.0f);
    ASSERT_EQ(bar.size(), 1u);
    EXPECT_NEAR(bar[0].bounds.getY(), 34.0f, 1e-3f);
    EXPECT_NEAR(bar[0].bounds.getHeight(), 112.0f, 1e-3f);
    EXPECT_TRUE(p.rectanglesOfWidth(32.0f).empty()) << "no 0 dB mark on a plain fader";

    // Decibels beyond the ends put the cap beyond the end ticks (not clamped): +6 dB half way up.
    fader.plainNumber = false;
    fader.setRange(-24.0, 24.0);
    fader.setValue(6.0, juce::dontSendNotification);
    p = paint(fader);
    EXPECT_FLOAT_EQ(p.image()->y(), 90.0f - 28.0f - 9.0f);
    fader.setValue(24.0, juce::dontSendNotification);
    p = paint(fader);
    EXPECT_FLOAT_EQ(p.image()->y(), 90.0f - 112.0f - 9.0f);

    // At a pixel scale of 2 the cap picture has twice the pixels, drawn at half scale on whole device pixels.
    fader.setValue(0.0, juce::dontSendNotification);
    p = paint(fader, 2.0f);
    ASSERT_NE(p.image(), nullptr);
    EXPECT_EQ(p.image()->image.getWidth(), 68);
    EXPECT_FLOAT_EQ(p.image()->transform.mat00, 0.5f);
}

TEST_F(FaderTest, EmptyAndTypingFaders)
{
    fader.setValue(9.0, juce::dontSendNotification);
    fader.empty = true;
    const auto p = paint(fader);
    EXPECT_TRUE(p.glyphsOfHeight(10.0f, false).empty()) << "no readout";
    EXPECT_TRUE(p.rectanglesOfWidth(32.0f).empty()) << "no 0 dB mark";
    EXPECT_TRUE(p.pathsOfWidth(4.0f).empty()) << "no bar";
    EXPECT_TRUE(p.pathsOfWidth(10.0f).empty()) << "no glow";
    EXPECT_EQ(p.rectanglesOfWidth(26.0f).size(), 4u);
    ASSERT_NE(p.image(), nullptr);
    EXPECT_FLOAT_EQ(p.image()->y(), 81.0f) << "the cap rests on the centre line";
    EXPECT_FALSE(p.glyphsOfHeight(10.0f, true).empty()) << "the label stays";

    fader.empty = false;
    fader.typing = true;
    const auto typing = paint(fader);
    EXPECT_TRUE(typing.glyphsOfHeight(10.0f, false).empty()) << "the type-in box covers the readout";
    EXPECT_EQ(typing.pathsOfWidth(4.0f).size(), 1u);
}

TEST_F(FaderTest, APlainFaderWithoutARangeRestsOnTheCentreLine)
{
    // JUCE refuses such a range with an assertion; a fader given one anyway must still draw sensibly.
    struct Quiet final : juce::Logger
    {
        void logMessage(const juce::String&) override {}
    } quiet;
    auto* previous = juce::Logger::getCurrentLogger();
    juce::Logger::setCurrentLogger(&quiet);
    fader.setRange(5.0, 5.0);
    juce::Logger::setCurrentLogger(previous);

    fader.plainNumber = true;
    ASSERT_LE(fader.getMaximum(), fader.getMinimum());
    const auto p = paint(fader);
    ASSERT_NE(p.image(), nullptr);
    EXPECT_FLOAT_EQ(p.image()->y(), 81.0f);
}

TEST_F(FaderTest, DisabledDimsEveryLayerAndTheCursorFollows)
{
    fader.setValue(6.0, juce::dontSendNotification);
    const auto lit = paint(fader);
    juce::Component parent;
    parent.addAndMakeVisible(fader);
    parent.setEnabled(false);
    const auto dim = paint(fader);

    ASSERT_EQ(lit.calls.size(), dim.calls.size());
    for (size_t i = 0; i < lit.calls.size(); ++i)
    {
        const auto& a = lit.calls[i];
        const auto& b = dim.calls[i];
        if (a.kind == DrawCall::Image)
        {
            EXPECT_FLOAT_EQ(a.opacity, 1.0f);
            EXPECT_FLOAT_EQ(b.opacity, 0.38f);
        }
        else if (a.fill.isColour())
            EXPECT_NEAR(b.colour().getAlpha(), a.colour().getAlpha() * 0.38f, 1.0f) << i;
        else if (a.fill.isGradient())
            EXPECT_NEAR(b.fill.gradient->getColour(0).getAlpha(), a.fill.gradient->getColour(0).getAlpha() * 0.38f,
                        1.0f)
                << i;
    }

    EXPECT_EQ(fader.getMouseCursor(), juce::MouseCursor());
    parent.setEnabled(true);
    EXPECT_EQ(fader.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor));
    fader.setEnabled(false);
    EXPECT_EQ(fader.getMouseCursor(), juce::MouseCursor());
    fader.setEnabled(true);
    EXPECT_EQ(fader.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor));
    parent.removeChildComponent(&fader);
}

juce::MouseEvent doubleClickOn(juce::Component& c)
{
    return tolvane::test::mouseAt(c, {4.0f, 40.0f}, {}, juce::Time::getCurrentTime(), 2);
}

TEST(DoubleClicks, OnlyAskForTypedEntry)
{
    bk::ToneFader fader("MID");
    TypeableSlider knob;
    EXPECT_FALSE(fader.isDoubleClickReturnEnabled());
    EXPECT_FALSE(knob.isDoubleClickReturnEnabled());
    EXPECT_EQ(knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ(fader.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ(fader.getSliderStyle(), juce::Slider::LinearVertical);
    fader.setRange(-12.0, 12.0);
    fader.setValue(3.0);
    knob.setRange(0.0, 10.0);
    knob.setValue(7.0);

    // No hook: nothing happens and the value stays.
    fader.mouseDoubleClick(doubleClickOn(fader));
    knob.mouseDoubleClick(doubleClickOn(knob));
    EXPECT_EQ(fader.getValue(), 3.0);
    EXPECT_EQ(knob.getValue(), 7.0);

    int faderAsks = 0, knobAsks = 0;
    fader.onDoubleClick = [&](bk::ToneFader& f)
    {
        EXPECT_EQ(&f, &fader);
        ++faderAsks;
    };
    knob.onDoubleClick = [&] { ++knobAsks; };
    fader.mouseDoubleClick(doubleClickOn(fader));
    knob.mouseDoubleClick(doubleClickOn(knob));
    EXPECT_EQ(faderAsks, 1);
    EXPECT_EQ(knobAsks, 1);

    // Disabled (itself or through a parent): nothing.
    juce::Component parent;
    parent.addAndMakeVisible(knob);
    parent.setEnabled(false);
    fader.setEnabled(false);
    fader.mouseDoubleClick(doubleClickOn(fader));
    knob.mouseDoubleClick(doubleClickOn(knob));
    EXPECT_EQ(faderAsks, 1);
    EXPECT_EQ(knobAsks, 1);
    EXPECT_EQ(fader.getValue(), 3.0);
    EXPECT_EQ(knob.getValue(), 7.0);
}

} // namespace
