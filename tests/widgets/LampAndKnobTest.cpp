#include "plugins/sodrin/PluginEditor.h"
#include "tests/support/RecordingContext.h"

#include <gtest/gtest.h>

using namespace tolvane::widgets;
using tolvane::test::DrawCall;
using tolvane::test::RecordingContext;

TEST(PowerDot, HaloOnlyWhileLit)
{
    for (const bool toggled : {false, true})
    {
        SCOPED_TRACE(toggled);
        PowerDot dot(sodrin_ui::kPowerDot, "power");
        dot.setSize(14, 14);
        dot.setToggleState(toggled, juce::dontSendNotification);
        RecordingContext context;
        juce::Graphics g(context);
        dot.paintButton(g, true, true);

        const auto paths = context.ofKind(DrawCall::Path);
        ASSERT_EQ(paths.size(), toggled ? 2u : 3u);
        // The lamp: lit ember gradient while off, the dark pair while on.
        const auto& lamp = paths[0].fill;
        ASSERT_TRUE(lamp.isGradient());
        EXPECT_TRUE(lamp.gradient->isRadial);
        EXPECT_EQ(lamp.gradient->getColour(0), toggled ? juce::Colour(0xff4a3530) : sodrin_ui::col::ember1);
        EXPECT_EQ(lamp.gradient->getColour(lamp.gradient->getNumColours() - 1),
                  toggled ? juce::Colour(0xff241a18) : sodrin_ui::col::ember3);
        EXPECT_EQ(lamp.gradient->point1, juce::Point<float>(7.0f, 1.0f + 0.35f * 12.0f));
        if (!toggled)
        {
            EXPECT_EQ(paths[1].colour(), sodrin_ui::col::ember2.withAlpha((juce::uint8)0x59));
        }
        EXPECT_EQ(paths.back().colour(), juce::Colour(0xff3a2a26));
    }
}

TEST(SpriteKnobLook, TheCapTurnsToTheKnobsAngle)
{
    tolvane::widgets::SpriteKnobLook look;
    juce::Slider knob;
    configureKnob(knob);
    const auto params = knob.getRotaryParameters();
    EXPECT_FLOAT_EQ(params.startAngleRadians, 1.25f * juce::MathConstants<float>::pi);
    EXPECT_FLOAT_EQ(params.endAngleRadians, 2.75f * juce::MathConstants<float>::pi);
    EXPECT_EQ(knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);

    for (const float position : {0.0f, 1.0f})
    {
        RecordingContext context;
        juce::Graphics g(context);
        look.drawRotarySlider(g, 10, 20, 64, 60, position, params.startAngleRadians, params.endAngleRadians, knob);
        const auto images = context.ofKind(DrawCall::Image);
        ASSERT_EQ(images.size(), 1u);
        const auto& t = images.front().transform;
        const auto angle = position == 0.0f ? params.startAngleRadians : params.endAngleRadians;
        EXPECT_NEAR(std::atan2(t.mat10, t.mat00), std::remainder(angle, juce::MathConstants<float>::twoPi), 1e-5f);
        // Diameter 2 x (30 - 2) = 56 units, centred at (42, 50).
        const auto size = images.front().image.getWidth();
        EXPECT_EQ(size, (int)std::lround(56.0 * 158.0 / 150.0));
        auto x = size / 2.0f, y = size / 2.0f;
        t.transformPoint(x, y);
        EXPECT_NEAR(x, 42.0f, 1e-3f);
        EXPECT_NEAR(y, 50.0f, 1e-3f);
    }

    juce::Slider wide;
    configureKnob(wide, {.juceArc = true, .horizontalVertical = true});
    EXPECT_EQ(wide.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_FLOAT_EQ(wide.getRotaryParameters().startAngleRadians,
                    juce::Slider().getRotaryParameters().startAngleRadians);
}

TEST(SpriteKnobLook, TheCapIsAskedForAtTheDevicePixelSizeAndNeverBelowOne)
{
    tolvane::widgets::SpriteKnobLook look;
    juce::Slider knob;
    struct Case
    {
        int side;
        float scale;
        int size;
    };
    // A 40 x 40 knob is 36 units across: 36 x 158 / 150 is 37.9 at scale 1 and 75.8 at scale 2.
    for (const auto& c : {Case{40, 1.0f, 38}, Case{40, 2.0f, 76}, Case{4, 1.0f, 1}, Case{2, 2.0f, 1}})
    {
        SCOPED_TRACE(juce::String(c.side) + " at " + juce::String(c.scale));
        RecordingContext context;
        context.physicalScale = c.scale;
        juce::Graphics g(context);
        look.drawRotarySlider(g, 0, 0, c.side, c.side, 0.5f, 1.25f * juce::MathConstants<float>::pi,
                              2.75f * juce::MathConstants<float>::pi, knob);
        const auto images = context.ofKind(DrawCall::Image);
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images.front().image.getWidth(), c.size);
    }
}
