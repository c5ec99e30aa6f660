#include "amp/looks/KnobLook.h"
#include "amp/looks/Palette.h"
#include "tests/support/RecordingContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace vantrel_ui;
using tolvane::test::DrawCall;
using tolvane::test::RecordingContext;

constexpr float pi = juce::MathConstants<float>::pi;

struct KnobTest : ::testing::Test
{
    bk::KnobLook look;
    juce::Slider slider{juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox};

    std::vector<DrawCall>
    draw(int w, int h, float pos, float start = 1.25f * pi, float end = 2.75f * pi, float pixelScale = 1.0f)
    {
        RecordingContext context;
        context.physicalScale = pixelScale;
        {
            juce::Graphics g(context);
            look.drawRotarySlider(g, 0, 0, w, h, pos, start, end, slider);
        }
        return context.calls;
    }

    static std::vector<DrawCall> withColour(const std::vector<DrawCall>& calls, juce::uint32 rgb)
    {
        std::vector<DrawCall> found;
        for (const auto& c : calls)
            if (c.kind == DrawCall::Path && (c.colour().getARGB() & 0xffffff) == rgb)
                found.push_back(c);
        return found;
    }
};

TEST_F(KnobTest, GeometryOfA178Box)
{
    EXPECT_EQ(look.findColour(juce::Slider::textBoxOutlineColourId), juce::Colours::transparentBlack);
    const auto calls = draw(178, 178, 0.5f);

    // Shadow: four discs of radius R = 75 and up, 7.5 below the centre, black at 0.13.
    const auto shadow = withColour(calls, 0x000000);
    ASSERT_GE(shadow.size(), 4u);
    EXPECT_NEAR(shadow[0].bounds.getWidth(), 150.0f, 1e-3f);
    EXPECT_NEAR(shadow[0].bounds.getCentreY(), 89.0f + 7.5f, 1e-3f);
    EXPECT_NEAR(shadow[3].bounds.getWidth(), 2.0f * 1.15f * 75.0f, 1e-3f);
    EXPECT_EQ(shadow[0].colour().getAlpha(), 33); // round(0.13 x 255)

    // Scale: the arc (radius 82, 1.25 wide) then eleven ticks, in 0xded6c4 at 0.66.
    const auto scale = withColour(calls, 0xded6c4);
    ASSERT_EQ(scale.size(), 12u);
    EXPECT_EQ(scale[0].colour().getAlpha(), 168);
    EXPECT_NEAR(scale[0].bounds.getY(), 89.0f - 82.0f - 0.625f, 0.05f);
    EXPECT_NEAR(scale[0].bounds.getX(), 89.0f - 82.0f - 0.625f, 0.05f);
    EXPECT_NEAR(scale[0].bounds.getRight(), 89.0f + 82.0f + 0.625f, 0.05f);
    // Tick 5 is the major at twelve o'clock: radius 78.5 to 87, 1.75 thick.
    const auto& major = scale[6].bounds;
    EXPECT_NEAR(major.getY(), 89.0f - 87.0f, 1e-3f);
    EXPECT_NEAR(major.getBottom(), 89.0f - 78.5f, 1e-3f);
    EXPECT_NEAR(major.getWidth(), 1.75f, 1e-3f);

    // The picture: 158 pixels across, its corner on (10, 10).
    const DrawCall* image = nullptr;
    for (const auto& c : calls)
        if (c.kind == DrawCall::Image)
            image = &c;
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->image.getWidth(), 158);
    EXPECT_FLOAT_EQ(image->x(), 10.0f);
    EXPECT_FLOAT_EQ(image->y(), 10.0f);
    EXPECT_FLOAT_EQ(image->opacity, 1.0f);

    // One pointer at half way (twelve o'clock): from radius 22 to 53, 3.4 thick, and its highlight.
    const auto pointer = withColour(calls, 0x1a1005);
    ASSERT_EQ(pointer.size(), 1u);
    EXPECT_NEAR(pointer[0].bounds.getY(), 89.0f - 53.0f, 1e-3f);
    EXPECT_NEAR(pointer[0].bounds.getBottom(), 89.0f - 22.0f, 1e-3f);
    EXPECT_NEAR(pointer[0].bounds.getWidth(), 3.4f, 1e-3f);
    EXPECT_EQ(withColour(calls, 0xffecb4).size(), 1u);
}

TEST_F(KnobTest, MinorTicksAndANonSquareBox)
{
    // A range that puts tick 4, a minor one, at twelve o'clock: radius 80 to 84.5, 1.25 thick.
    const auto calls = draw(178, 178, 0.0f, -0.4f * pi, 0.6f * pi);
    const auto scale = withColour(calls, 0xded6c4);
    ASSERT_EQ(scale.size(), 12u);
    EXPECT_NEAR(scale[5].bounds.getY(), 89.0f - 84.5f, 1e-3f);
    EXPECT_NEAR(scale[5].bounds.getBottom(), 89.0f - 80.0f, 1e-3f);
    EXPECT_NEAR(scale[5].bounds.getWidth(), 1.25f, 1e-3f);

    // The smaller side rules, centred in the larger.
    const auto wide = draw(300, 178, 0.5f);
    for (const auto& c : wide)
        if (c.kind == DrawCall::Image)
        {
            EXPECT_EQ(c.image.getWidth(), 158);
            EXPECT_FLOAT_EQ(c.x(), 150.0f - 79.0f);
        }
}

TEST_F(KnobTest, PictureForThePixelScale)
{
    // 100 x 158 / 178 x 2 = 177.5...: a 178-pixel picture drawn at half scale on whole device pixels.
    const auto calls = draw(100, 100, 0.3f, 1.25f * pi, 2.75f * pi, 2.0f);
    const DrawCall* image = nullptr;
    for (const auto& c : calls)
        if (c.kind == DrawCall::Image)
            image = &c;
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->image.getWidth(), 178);
    EXPECT_EQ(image->image.getHeight(), 178);
    EXPECT_FLOAT_EQ(image->transform.mat00, 0.5f);
    const auto d = 100.0f * 158.0f / 178.0f;
    EXPECT_FLOAT_EQ(image->x(), std::round((50.0f - d / 2.0f) * 2.0f) / 2.0f);
    EXPECT_EQ(image->x() * 2.0f, std::round(image->x() * 2.0f));

    // Nothing at all for an empty box.
    for (const auto& c : draw(0, 100, 0.3f))
        EXPECT_NE(c.kind, DrawCall::Image);
}

TEST_F(KnobTest, TwoHands)
{
    slider.getProperties().set(bk::KnobLook::kHands, false); // any value counts

    // At 0 both pointers stand at twelve o'clock, one on the other.
    auto pointers = withColour(draw(178, 178, 0.0f), 0x1a1005);
    ASSERT_EQ(pointers.size(), 2u);
    EXPECT_EQ(pointers[0].bounds, pointers[1].bounds);
    EXPECT_NEAR(pointers[0].bounds.getCentreX(), 89.0f, 1e-3f);
    EXPECT_LT(pointers[0].bounds.getBottom(), 89.0f);

    // At 1 they point to nine and three o'clock.
    pointers = withColour(draw(178, 178, 1.0f), 0x1a1005);
    ASSERT_EQ(pointers.size(), 2u);
    EXPECT_NEAR(pointers[0].bounds.getX(), 89.0f - 53.0f, 1e-3f);
    EXPECT_NEAR(pointers[0].bounds.getRight(), 89.0f - 22.0f, 1e-3f);
    EXPECT_NEAR(pointers[1].bounds.getX(), 89.0f + 22.0f, 1e-3f);
    EXPECT_NEAR(pointers[1].bounds.getRight(), 89.0f + 53.0f, 1e-3f);
    EXPECT_NEAR(pointers[1].bounds.getCentreY(), 89.0f, 1e-3f);

    // A position that is not a number draws no pointer.
    EXPECT_TRUE(withColour(draw(178, 178, std::nanf("")), 0x1a1005).empty());
}

TEST_F(KnobTest, ADisabledParentDimsEveryLayer)
{
    const auto lit = draw(178, 178, 0.7f);
    juce::Component parent;
    parent.addAndMakeVisible(slider);
    parent.setEnabled(false);
    const auto dim = draw(178, 178, 0.7f);
    parent.removeChildComponent(&slider);

    ASSERT_EQ(lit.size(), dim.size());
    int images = 0;
    for (size_t i = 0; i < lit.size(); ++i)
    {
        if (lit[i].kind == DrawCall::Image)
        {
            ++images;
            EXPECT_FLOAT_EQ(dim[i].opacity, 0.38f);
        }
        else
        {
            EXPECT_NEAR(dim[i].colour().getAlpha(), lit[i].colour().getAlpha() * 0.38f, 1.0f) << i;
        }
    }
    EXPECT_EQ(images, 1);
}

} // namespace
