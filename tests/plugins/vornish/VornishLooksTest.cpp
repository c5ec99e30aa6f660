// The pieces of Vornish's face that are pure drawing or arithmetic: the share chip's layout and its text-fit
// report, the knob's radii, the derived steel colours, and the flame's frame (size, colours, opacity, tongue).
#include "framework/materials/Chips.h"
#include "dsp/Random.h"
#include "plugins/vornish/PluginEditor.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace
{
using namespace vornish_ui;
using Chip = ChipButtonLookAndFeel;

TEST(VornishChip, ATwentyHighChipAndItsPressedKey)
{
    const auto up = Chip::layout(140.0f, 20.0f, 60.0f, false);
    EXPECT_FLOAT_EQ(up.sh, 18.0f);
    EXPECT_FLOAT_EQ(up.radius, 9.0f);
    EXPECT_EQ(up.key, juce::Rectangle<float>(1.3f, 2.6f, 139.0f - 1.6f, 14.8f));
    EXPECT_FLOAT_EQ(up.keyRadius, 7.4f);
    EXPECT_TRUE(up.lamp);
    EXPECT_EQ(up.textArea, juce::Rectangle<float>(8.5f, 1.0f, 131.0f, 18.0f));
    EXPECT_FLOAT_EQ(up.lampY, 7.7f);

    const auto down = Chip::layout(140.0f, 20.0f, 60.0f, true);
    EXPECT_EQ(down.key, juce::Rectangle<float>(1.9f, 4.0f, 139.0f - 2.8f, 14.0f));
    EXPECT_FLOAT_EQ(down.keyRadius, 7.4f) << "the pressed key keeps the raised key's corner";
    EXPECT_FLOAT_EQ(down.lampY, up.lampY + 1.0f);

    // Between 21.6 and 35.2 units to spare: the lamp stays and the text moves right of it; below, no lamp.
    const auto tight = Chip::layout(100.0f, 20.0f, 70.0f, false);
    EXPECT_TRUE(tight.lamp);
    EXPECT_FLOAT_EQ(tight.textArea.getX(), 17.1f);
    EXPECT_FLOAT_EQ(tight.textArea.getWidth(), 99.0f - 16.6f - 2.0f);
    const auto narrow = Chip::layout(80.0f, 20.0f, 70.0f, false);
    EXPECT_FALSE(narrow.lamp);
    EXPECT_EQ(narrow.textArea, juce::Rectangle<float>(0.5f, 1.0f, 79.0f, 18.0f));
}

TEST(VornishChip, ANarrowLabelDropsTheLampAndWritesOneFitLinePerDrawing)
{
    const auto file = std::filesystem::temp_directory_path() / ("vornish-fit-" + std::to_string(::getpid()) + ".txt");
    std::filesystem::remove(file);
    tolvane::test::ScopedEnvironment fit("TOLVANE_QC_CHIP_FIT", file.string().c_str());

    Chip look;
    juce::TextButton chip("SHARE THE TOAN");
    chip.setLookAndFeel(&look);
    chip.setSize(40, 20);
    juce::Image image(juce::Image::ARGB, 40, 20, true);
    {
        juce::Graphics g(image);
        chip.paintEntireComponent(g, false);
    }
    chip.setLookAndFeel(nullptr);

    const auto text = juce::File(file.string()).loadFileAsString();
    const auto width = tolvane::materials::chipdetail::labelFont().getStringWidthFloat("SHARE THE TOAN");
    EXPECT_EQ(text, "SHARE THE TOAN need " + juce::String(width, 1) + " have 39.0\r\n");
    EXPECT_FALSE(Chip::layout(40.0f, 20.0f, width, false).lamp);
    std::filesystem::remove(file);
}

TEST(VornishChip, TheDerivedSteelColours)
{
    const auto lite = tolvane::materials::brighten(col::steel4, 0.2f);
    const auto rgb = [](juce::Colour c) { return std::array<int, 4>{c.getRed(), c.getGreen(), c.getBlue(), c.getAlpha()}; };
    EXPECT_EQ(rgb(lite), (std::array<int, 4>{115, 112, 103, 255}));
    EXPECT_EQ(rgb(tolvane::materials::brighten(col::steel4, 0.55f)), (std::array<int, 4>{147, 144, 137, 255}));
    EXPECT_EQ(rgb(tolvane::materials::darken(lite, 0.3f)), (std::array<int, 4>{88, 86, 79, 255}));
    EXPECT_EQ(rgb(tolvane::materials::darken(lite, 0.35f)), (std::array<int, 4>{85, 82, 76, 255}));
    EXPECT_EQ(rgb(tolvane::materials::darken(col::steel4, 0.25f)), (std::array<int, 4>{70, 67, 58, 255}));
    EXPECT_EQ(tolvane::materials::darken(col::steel2, 0.08f), juce::Colour(0xffb1ad9c));
}

TEST(VornishKnob, RadiiOfAFortyUnitKnobAndThePointerAtBothEnds)
{
    const auto size = LookAndFeel::knobSize(40, 40);
    EXPECT_FLOAT_EQ(size.radius, 18.0f);
    EXPECT_FLOAT_EQ(size.cap, 14.04f);
    EXPECT_FLOAT_EQ(size.pointer, 12.04f);

    // The ink pointer stands at the start angle at 0 and at the end angle at 1; the flame mark stays on top.
    LookAndFeel look;
    juce::Slider slider;
    const float start = -2.0f, end = 2.0f;
    const auto inkAt = [&](float position, float angle)
    {
        juce::Image image(juce::Image::ARGB, 64, 64, true);
        {
            juce::Graphics g(image);
            look.drawRotarySlider(g, 0, 0, 64, 64, position, start, end, slider);
        }
        const auto p = juce::Point<float>(32.0f + 14.0f * std::sin(angle), 32.0f - 14.0f * std::cos(angle));
        return image.getPixelAt(juce::roundToInt(p.x), juce::roundToInt(p.y));
    };
    EXPECT_EQ(inkAt(0.0f, start), col::ink);
    EXPECT_EQ(inkAt(1.0f, end), col::ink);
    EXPECT_NE(inkAt(0.0f, end), col::ink);
}

FlameInputs at(float level, float ticks = 0.0f)
{
    FlameInputs in;
    in.level = level;
    in.ticks = ticks;
    return in;
}

TEST(VornishFlame, NoFlameAtOneThousandthAndASmallOneJustAbove)
{
    EXPECT_FALSE(flameFrame(at(0.001f)).visible);
    EXPECT_FALSE(flameFrame(at(0.0f)).visible);
    for (const float cr : {0.0f, 0.5f, 1.0f})
    {
        auto in = at(0.0011f);
        in.creaminess = cr;
        const auto f = flameFrame(in);
        EXPECT_TRUE(f.visible);
        // The sway moves the size by at most a few per cent.
        EXPECT_NEAR(f.width, (cr * 0.95f + 0.72f) * 7.0f, 0.06f * (cr * 0.95f + 0.72f) * 7.0f);
        EXPECT_NEAR(f.height, 16.0f, 16.0f * 0.25f);
    }
    // Drawn: nothing at 0.001, something in the window just above.
    const auto lit = [](float level)
    {
        juce::Image image(juce::Image::ARGB, 360, 750, true);
        {
            juce::Graphics g(image);
            drawFlame(g, flameFrame(at(level)));
        }
        return image.getPixelAt(180, 400).getAlpha();
    };
    EXPECT_EQ(lit(0.001f), 0);
    EXPECT_GT(lit(0.0011f), 0);
}

TEST(VornishFlame, SweetenerEndsGiveTheEndColoursExactly)
{
    auto in = at(0.5f);
    in.sweetener = 0.0f;
    auto f = flameFrame(in);
    EXPECT_EQ(f.inner, col::flame1);
    EXPECT_EQ(f.mid, col::flame2);
    EXPECT_EQ(f.outer, col::flame3);
    in.sweetener = 1.0f;
    f = flameFrame(in);
    EXPECT_EQ(f.inner, juce::Colour(0xffdff0ff));
    EXPECT_EQ(f.mid, juce::Colour(0xff58a8f0));
    EXPECT_EQ(f.outer, juce::Colour(0xff1e55b0));
    // The middle band half-way: between orange-red and green.
    in.sweetener = 0.5f;
    f = flameFrame(in);
    EXPECT_EQ(f.mid, juce::Colour(0xffff7a1a).interpolatedWith(juce::Colour(0xff86e04a), 3.0f * (0.5f - 0.3333f)));
}

TEST(VornishFlame, OpacityTongueAndTheFirstFrame)
{
    auto in = at(1.0f);
    in.transparency = 1.0f;
    EXPECT_NEAR(flameFrame(in).opacity, 0.28f, 1e-6f);
    in.transparency = 0.0f;
    EXPECT_EQ(flameFrame(in).opacity, 1.0f);

    // At a chewiness of 0.45 the tongue never shows, whatever the clock; at 1 it is full once the flame is 32 high.
    in.chewiness = 0.45f;
    for (int t = 0; t < 400; ++t)
    {
        in.ticks = static_cast<float>(t);
        ASSERT_FALSE(flameFrame(in).tongue) << t;
    }
    in.chewiness = 1.0f;
    in.ticks = 0.0f;
    const auto full = flameFrame(in);
    ASSERT_TRUE(full.tongue);
    EXPECT_GT(full.height, 32.0f);
    EXPECT_FLOAT_EQ(full.tongueStrength, 1.0f);

    // Frame 0 is a function of the knobs alone: every noise sits on cell 0.
    EXPECT_FLOAT_EQ(valueNoise(0.0f, 0x51f0u), tolvane::dsp::uniformHash(0x51f0u));
    const auto a = flameFrame(at(0.4f)), b = flameFrame(at(0.4f));
    EXPECT_EQ(a.flick, b.flick);
    EXPECT_EQ(a.width, b.width);
    EXPECT_NE(flameFrame(at(0.4f, 7.0f)).flick, a.flick);
}

} // namespace

namespace
{
/** The shadow under a 360 x 750 body at (10, 60), layer by layer, with the first layer's corner `outer`. */
juce::Image tableShadow(float outer)
{
    struct Layer
    {
        int alpha;
        juce::Rectangle<float> r;
        float cornerBelowOuter;
    };
    const Layer layers[] = {
        {0x09, {1.0f, 58.0f, 378.0f, 768.0f}, 0.0f},      {0x0e, {2.5f, 58.75f, 375.0f, 765.0f}, 1.5f},
        {0x12, {4.0f, 59.5f, 372.0f, 762.0f}, 3.0f},      {0x16, {5.5f, 60.25f, 369.0f, 759.0f}, 4.5f},
        {0x1a, {7.0f, 61.0f, 366.0f, 756.0f}, 6.0f},      {0x1f, {8.5f, 61.75f, 363.0f, 753.0f}, 7.5f},
        {0x8c, {9.2f, 60.7f, 361.6f, 751.6f}, 8.2f},
    };
    juce::Image image(juce::Image::ARGB, 380, 820, true);
    juce::Graphics g(image);
    for (const auto& l : layers)
    {
        g.setColour(juce::Colours::black.withAlpha(static_cast<juce::uint8>(l.alpha)));
        g.fillRoundedRectangle(l.r, outer - l.cornerBelowOuter);
    }
    return image;
}
} // namespace

TEST(VornishShadow, TheEnclosureShadowOfA750HighBodyFollowsItsCorner)
{
    // On a clear image (the face's ground is black, which would hide it): Vornish's corner 22 gives layers from
    // 31 down to 22.8, a corner of 26 gives 35 down to 26.8.
    const auto drawn = [](float corner)
    {
        juce::Image image(juce::Image::ARGB, 380, 820, true);
        juce::Graphics g(image);
        tolvane::materials::drawEnclosureShadow(g, {10.0f, 60.0f, 360.0f, 750.0f}, corner);
        return image;
    };
    const auto differing = [](const juce::Image& a, const juce::Image& b)
    {
        int count = 0;
        for (int y = 0; y < 820; ++y)
            for (int x = 0; x < 380; ++x)
                count += a.getPixelAt(x, y) != b.getPixelAt(x, y) ? 1 : 0;
        return count;
    };
    EXPECT_EQ(differing(drawn(22.0f), tableShadow(31.0f)), 0);
    EXPECT_EQ(differing(drawn(26.0f), tableShadow(35.0f)), 0);
    EXPECT_GT(differing(drawn(26.0f), tableShadow(31.0f)), 0) << "a wrong corner shows";
}
