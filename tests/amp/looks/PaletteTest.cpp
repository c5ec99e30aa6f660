#include "amp/looks/Palette.h"
#include "tests/amp/looks/WidgetTestSupport.h"
#include "tests/support/RecordingContext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{
using namespace vantrel_ui;
using vantrel_ui::test::ScopedEnv;

TEST(Palette, AccentFromTheEnvironment)
{
    const Accent defaults;
    EXPECT_EQ(defaults.light.getARGB(), 0xff8fd8b4u);
    EXPECT_EQ(defaults.mid.getARGB(), 0xff3f9e77u);
    EXPECT_EQ(defaults.dark.getARGB(), 0xff14493au);

    struct Case
    {
        const char* value; // nullptr: unset
        juce::uint32 light, mid, dark;
    };
    const std::vector<Case> cases{
        {nullptr, 0xff8fd8b4, 0xff3f9e77, 0xff14493a},
        {"", 0xff8fd8b4, 0xff3f9e77, 0xff14493a},
        {"#ff112233, 0xFF445566 ,  ff778899 ", 0xff112233, 0xff445566, 0xff778899},
        {"ff112233,ff445566", 0xff8fd8b4, 0xff3f9e77, 0xff14493a},                   // two pieces
        {"ff112233,ff445566,ff778899,ff000000", 0xff8fd8b4, 0xff3f9e77, 0xff14493a}, // four pieces
        {"112233,ff445566,ff778899", 0x00112233, 0xff445566, 0xff778899},            // six digits: transparent
        {",ff445566,ff778899", 0x00000000, 0xff445566, 0xff778899},                  // empty: transparent black
        {"a,,b", 0x0000000a, 0x00000000, 0x0000000b},                                // empty pieces count
        {"1ff112233,ff445566,ff778899", 0xff112233, 0xff445566, 0xff778899},         // low 32 bits
    };
    for (const auto& c : cases)
    {
        const ScopedEnv env("TOLVANE_VANTREL_PALETTE", c.value);
        const auto a = accent();
        SCOPED_TRACE(c.value == nullptr ? "(unset)" : c.value);
        EXPECT_EQ(a.light.getARGB(), c.light);
        EXPECT_EQ(a.mid.getARGB(), c.mid);
        EXPECT_EQ(a.dark.getARGB(), c.dark);
    }

    const auto b = brassAccent();
    EXPECT_EQ(b.light.getARGB(), 0xfff0d596u);
    EXPECT_EQ(b.mid, brass::b2);
    EXPECT_EQ(b.dark, brass::b3);
}

TEST(Palette, SansAndSpacedWidth)
{
    const auto bold = bk::sans(10.0f, true), plain = bk::sans(9.0f, false);
    EXPECT_FLOAT_EQ(bold.getHeight(), 10.0f);
    EXPECT_TRUE(bold.isBold());
    EXPECT_FALSE(plain.isBold());
    EXPECT_EQ(bold.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());

    EXPECT_FLOAT_EQ(bk::spacedWidth("", bold, 5.0f), 0.0f);
    EXPECT_FLOAT_EQ(bk::spacedWidth("W", bold, 5.0f), bold.getStringWidthFloat("W"));
    EXPECT_FLOAT_EQ(bk::spacedWidth("AV", bold, 2.0f),
                    bold.getStringWidthFloat("A") + bold.getStringWidthFloat("V") + 2.0f);
}

TEST(Palette, PlainSpacedPutsLettersOnWholeUnits)
{
    const auto font = bk::sans(12.0f, false);
    tolvane::test::RecordingContext context;
    {
        juce::Graphics g(context);
        bk::plainSpaced(g, "AB", font, bk::ink::value, 40.3f, 20.6f, 3.0f);
    }
    const auto glyphs = context.ofKind(tolvane::test::DrawCall::Glyph);
    ASSERT_EQ(glyphs.size(), 2u);
    const auto x0 = 40.3f - bk::spacedWidth("AB", font, 3.0f) / 2.0f;
    EXPECT_FLOAT_EQ(glyphs[0].x(), std::round(x0));
    EXPECT_FLOAT_EQ(glyphs[1].x(), std::round(x0 + font.getStringWidthFloat("A") + 3.0f));
    EXPECT_FLOAT_EQ(glyphs[0].y(), 21.0f);
    EXPECT_EQ(glyphs[0].colour(), bk::ink::value);
}

TEST(BrassPictures, ScaledSizesAndTheBoundedCache)
{
    const auto tiny = bk::brassScaled(bk::Brass::knob, 0, -5);
    ASSERT_TRUE(tiny.isValid());
    EXPECT_EQ(tiny.getWidth(), 1);
    EXPECT_EQ(tiny.getHeight(), 1);

    const auto knob = bk::brassScaled(bk::Brass::knob, 64, 64);
    ASSERT_TRUE(knob.isValid());
    EXPECT_EQ(knob.getFormat(), juce::Image::ARGB);
    EXPECT_EQ(knob.getPixelAt(32, 32).getAlpha(), 255);
    EXPECT_EQ(knob.getPixelAt(0, 0).getAlpha(), 0);
    const auto before = knob.createCopy();
    EXPECT_EQ(bk::brassScaled(bk::Brass::knob, 64, 64), knob) << "a second call hits the cache";

    // Fill the cache to 49 sizes; the 50th distinct size empties it and leaves only itself.
    int size = 1000;
    while (bk::detail::brassCacheEntries() < 49)
        bk::brassScaled(bk::Brass::fader, ++size, 3);
    bk::brassScaled(bk::Brass::fader, ++size, 3);
    EXPECT_EQ(bk::detail::brassCacheEntries(), 1u);

    // The image taken before the flush is still whole and still draws the same.
    ASSERT_TRUE(knob.isValid());
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(knob.getPixelAt(x, y).getARGB(), before.getPixelAt(x, y).getARGB()) << x << ", " << y;
    juce::Image drawn(juce::Image::ARGB, 64, 64, true);
    {
        juce::Graphics g(drawn);
        g.drawImageAt(knob, 0, 0);
    }
    EXPECT_EQ(drawn.getPixelAt(32, 32).getARGB(), before.getPixelAt(32, 32).getARGB());
}

TEST(BrassPictures, EmbeddedPicturesDecodeAtTheirSizes)
{
    const auto knob = juce::ImageFileFormat::loadFrom(brass_data::brass_knob_png, brass_data::brass_knob_png_size);
    ASSERT_TRUE(knob.isValid());
    EXPECT_EQ(knob.getWidth(), 316);
    EXPECT_EQ(knob.getHeight(), 316);
    EXPECT_TRUE(knob.hasAlphaChannel());
    // Opaque to radius 150 around the centre, transparent beyond it.
    EXPECT_EQ(knob.getPixelAt(158, 158).getAlpha(), 255);
    EXPECT_EQ(knob.getPixelAt(158 + 148, 158).getAlpha(), 255);
    EXPECT_EQ(knob.getPixelAt(158, 158 - 152).getAlpha(), 0);
    EXPECT_EQ(knob.getPixelAt(0, 0).getAlpha(), 0);

    const auto fader = juce::ImageFileFormat::loadFrom(brass_data::brass_fader_png, brass_data::brass_fader_png_size);
    ASSERT_TRUE(fader.isValid());
    EXPECT_EQ(fader.getWidth(), 136);
    EXPECT_EQ(fader.getHeight(), 72);
    EXPECT_EQ(fader.getPixelAt(0, 0).getAlpha(), 0);
    EXPECT_EQ(fader.getPixelAt(68, 20).getAlpha(), 255);

    // The wood: a baseline JPEG (start-of-frame 0) with three components.
    const auto* bytes = art::verawoodJpg;
    ASSERT_GT(art::verawoodJpgSize, 4u);
    EXPECT_EQ(bytes[0], 0xff);
    EXPECT_EQ(bytes[1], 0xd8);
    int frameComponents = -1;
    bool progressive = false;
    for (std::size_t i = 2; i + 9 < art::verawoodJpgSize;)
    {
        if (bytes[i] != 0xff)
            break;
        const auto marker = bytes[i + 1];
        const auto length = (std::size_t)(bytes[i + 2] << 8 | bytes[i + 3]);
        if (marker == 0xc0)
            frameComponents = bytes[i + 9];
        if (marker == 0xc2)
            progressive = true;
        if (marker == 0xda)
            break;
        i += 2 + length;
    }
    EXPECT_EQ(frameComponents, 3);
    EXPECT_FALSE(progressive);

    const auto wood = juce::ImageFileFormat::loadFrom(art::verawoodJpg, art::verawoodJpgSize);
    ASSERT_TRUE(wood.isValid());
    EXPECT_EQ(wood.getWidth(), 1080);
    EXPECT_EQ(wood.getHeight(), 2058);

    // The grain runs along the long side: neighbours down a column differ less than neighbours along a row.
    double along = 0, across = 0;
    for (int y = 100; y < 2000; y += 37)
        for (int x = 100; x < 1000; x += 29)
        {
            const auto c = wood.getPixelAt(x, y).getBrightness();
            along += std::abs(c - wood.getPixelAt(x, y + 1).getBrightness());
            across += std::abs(c - wood.getPixelAt(x + 1, y).getBrightness());
        }
    EXPECT_LT(along * 1.5, across);
}

} // namespace
