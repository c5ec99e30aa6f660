// The pedal look: the knob's ticks and pointer over the art, the complete brass knob, both foot-switch forms.
#include "board/BrassKnob.h"
#include "board/FootSwitch.h"
#include "board/RusticArt.h"
#include "tests/board/face/FaceSupport.h"

#include <cmath>

namespace
{
using namespace board::test;
using pimmet_ui::BrassKnob;

constexpr float kPi = juce::MathConstants<float>::pi;
constexpr float kStart = 1.2f * kPi, kEnd = 2.8f * kPi;

juce::Image drawKnob(BrassKnob& look, int width, int height, float position)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    juce::Slider slider;
    look.drawRotarySlider(g, 0, 0, width, height, position, kStart, kEnd, slider);
    return image;
}

/** Alpha of the pixel at `radius` from the centre of a width x height picture, at `angle` clockwise from
    twelve o'clock. */
int alphaAt(const juce::Image& image, float radius, float angle)
{
    const float cx = static_cast<float>(image.getWidth()) / 2.0f, cy = static_cast<float>(image.getHeight()) / 2.0f;
    return image
        .getPixelAt(static_cast<int>(cx + radius * std::sin(angle)), static_cast<int>(cy - radius * std::cos(angle)))
        .getAlpha();
}

TEST(PimmetLook, OverTheArtThePointerSitsOnTheTicksWhichAre48DegreesApart)
{
    loadArt();
    ASSERT_TRUE(pimmet_ui::gRustic.loaded());
    ASSERT_FALSE(pimmet_ui::snapshotBase());
    BrassKnob look;
    constexpr int side = 176;
    const float R = side / 2.0f * 43.0f / 44.0f;
    const float step = (kEnd - kStart) / 6.0f;
    EXPECT_NEAR(juce::radiansToDegrees(step), 48.0f, 1e-4f);

    for (int i = 0; i <= 6; ++i)
    {
        SCOPED_TRACE(i);
        const juce::Image image = drawKnob(look, side, side, static_cast<float>(i) / 6.0f);
        const float at = kStart + static_cast<float>(i) * step;
        // The pointer runs from 0.16 R to 0.65 R along its angle, and nowhere half a tick away.
        EXPECT_GT(alphaAt(image, 0.4f * R, at), 200);
        EXPECT_EQ(alphaAt(image, 0.4f * R, at + step / 2.0f), 0);
        EXPECT_EQ(alphaAt(image, 0.4f * R, at - step / 2.0f), 0);
        // Every tick is there, and nothing between them.
        for (int t = 0; t <= 6; ++t)
            EXPECT_GT(alphaAt(image, 0.905f * R, kStart + static_cast<float>(t) * step), 100) << t;
        EXPECT_EQ(alphaAt(image, 0.905f * R, kStart + step / 2.0f), 0);
        // The knob picture of the face shows through the middle.
        EXPECT_EQ(alphaAt(image, 0.0f, 0.0f), 0);
    }
    // 0 points at the first tick (216 degrees), 1 at the seventh (504, that is 144 degrees).
    EXPECT_GT(alphaAt(drawKnob(look, side, side, 0.0f), 0.4f * R, juce::degreesToRadians(216.0f)), 200);
    EXPECT_GT(alphaAt(drawKnob(look, side, side, 1.0f), 0.4f * R, juce::degreesToRadians(144.0f)), 200);

    look.darkTicks = true;
    const auto dark = drawKnob(look, side, side, 0.5f);
    look.darkTicks = false;
    const auto light = drawKnob(look, side, side, 0.5f);
    const auto tick = [&](const juce::Image& image)
    {
        return image.getPixelAt(static_cast<int>(side / 2.0f + 0.905f * R * std::sin(kStart)),
                                static_cast<int>(side / 2.0f - 0.905f * R * std::cos(kStart)));
    };
    EXPECT_LT(tick(dark).getBrightness(), 0.4f);
    EXPECT_GT(tick(light).getBrightness(), 0.7f);
}

TEST(PimmetLook, ACompleteKnobOnAPlainFaceAndInBoundsThatAreNotSquare)
{
    loadArt();
    BrassKnob look;
    look.overArt = false; // the tile's plain face: the art is loaded, yet the knob is drawn whole
    const juce::Image square = drawKnob(look, 88, 88, 0.0f);
    EXPECT_EQ(square.getPixelAt(44, 44).getAlpha(), 255);
    EXPECT_EQ(square.getPixelAt(1, 1).getAlpha(), 0);

    // 120 x 80: the radius comes from the height, the knob stays centred.
    const juce::Image wide = drawKnob(look, 120, 80, 0.5f);
    const float r = 80.0f / 2.0f - 3.0f;
    EXPECT_EQ(wide.getPixelAt(60, 40).getAlpha(), 255);
    EXPECT_EQ(wide.getPixelAt(static_cast<int>(60 - r - 4), 40).getAlpha(), 0);
    EXPECT_EQ(wide.getPixelAt(static_cast<int>(60 + r + 4), 40).getAlpha(), 0);
    EXPECT_EQ(wide.getPixelAt(static_cast<int>(60 - r + 3), 40).getAlpha(), 255);
    // At 0.5 the pointer is straight up: cream above the centre.
    EXPECT_GT(wide.getPixelAt(60, static_cast<int>(40 - 0.5f * r)).getBrightness(), 0.8f);
}

struct OpenFoot : pimmet_ui::FootSwitch
{
    using pimmet_ui::FootSwitch::paintButton;
};

juce::Image drawFoot(OpenFoot& foot, bool down)
{
    juce::Image image(juce::Image::ARGB, foot.getWidth(), foot.getHeight(), true);
    juce::Graphics g(image);
    foot.paintButton(g, false, down);
    return image;
}

TEST(PimmetLook, TheFootSwitchOverTheArtShowsShadeAndHaloOnly)
{
    loadArt();
    OpenFoot foot;
    foot.setSize(68, 68);
    const auto transparent = [](const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt(x, y).getAlpha() != 0)
                    return false;
        return true;
    };
    foot.setToggleState(false, juce::dontSendNotification);
    EXPECT_TRUE(transparent(drawFoot(foot, false)));

    foot.setToggleState(true, juce::dontSendNotification);
    const auto onDown = drawFoot(foot, true);
    EXPECT_EQ(onDown.getPixelAt(34, 34).getAlpha(), 0x38);      // the shade
    EXPECT_GT(onDown.getPixelAt(34 + 25, 34).getAlpha(), 0xb0); // the rim of the halo
    EXPECT_GT(onDown.getPixelAt(34 + 25, 34).getRed(), onDown.getPixelAt(34 + 25, 34).getBlue());
    const auto onUp = drawFoot(foot, false);
    EXPECT_EQ(onUp.getPixelAt(34, 34).getAlpha(), 0);
    writePicture(onDown, "look-foot-art-on-down");
}

TEST(PimmetLook, TheCompleteFootSwitchShrinksItsCapWhenPressed)
{
    OpenFoot foot;
    foot.overArt = false;
    foot.setSize(68, 68);
    const float r = 68.0f / 2.0f - 2.0f;
    const int between = static_cast<int>(34.0f + 0.83f * r); // between 0.8 r and 0.86 r, right of the centre
    const auto up = drawFoot(foot, false), down = drawFoot(foot, true);
    EXPECT_GT(up.getPixelAt(between, 34).getBrightness(), 0.3f);    // the cap
    EXPECT_LT(down.getPixelAt(between, 34).getBrightness(), 0.12f); // the base
    foot.setToggleState(true, juce::dontSendNotification);
    const auto lit = drawFoot(foot, false);
    EXPECT_GT(lit.getPixelAt(34, 34 - static_cast<int>(r + 1.0f)).getAlpha(), 0); // the glow beyond the base

    // Both forms side by side, on and off, up and down, for a person to look at.
    juce::Image sheet(juce::Image::ARGB, 68 * 4 + 88 * 2, 88, true);
    {
        juce::Graphics g(sheet);
        g.fillAll(juce::Colour(0xff2a2521));
        int x = 0;
        for (const bool art : {true, false})
        {
            foot.overArt = art;
            for (const bool on : {false, true})
            {
                foot.setToggleState(on, juce::dontSendNotification);
                g.drawImageAt(drawFoot(foot, on), x, 10);
                x += 68;
            }
        }
        BrassKnob look;
        look.overArt = false;
        g.drawImageAt(drawKnob(look, 88, 88, 0.3f), x, 0);
        look.overArt = true;
        pimmet_ui::drawRusticKnobBody(g, {static_cast<float>(x + 88 + 44), 44.0f});
        g.drawImageAt(drawKnob(look, 88, 88, 0.3f), x + 88, 0);
    }
    writePicture(sheet, "look-forms");
}

} // namespace
