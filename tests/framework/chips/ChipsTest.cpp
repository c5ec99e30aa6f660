#include "framework/materials/Chips.h"

#include "tests/framework/chips/LightPalette.h"
#include "tests/support/TestData.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace
{
using namespace tolvane::materials;
namespace fs = std::filesystem;

// 255 - (255 - c) / 1.4 truncated, in whole numbers: 255 - ceil((255 - c) * 5 / 7).
int brightenedByPoint4 (int c)
{
    return 255 - ((255 - c) * 5 + 6) / 7;
}

TEST (ChipColours, BrighteningByPoint4IsExactForEveryChannelValue)
{
    for (int c = 0; c < 256; ++c)
    {
        const auto out = brighten (juce::Colour ((juce::uint8) c, (juce::uint8) c, (juce::uint8) c, (juce::uint8) 0x42), 0.4f);
        ASSERT_EQ ((int) out.getRed(), brightenedByPoint4 (c)) << "c = " << c;
        ASSERT_EQ (out.getAlpha(), 0x42);
    }
    // The light palette's stated values (ink brightened by 0.55 and 0.2) and darkening.
    EXPECT_EQ (brighten (juce::Colour (0xff15171b), 0.55f), juce::Colour (0xff68696b));
    EXPECT_EQ (brighten (juce::Colour (0xff15171b), 0.2f), juce::Colour (0xff3c3d41));
    EXPECT_EQ (darken (juce::Colour (0x80c86432), 0.25f), juce::Colour (0x80a05028)); // 200, 100, 50 -> 160, 80, 40
}

TEST (ChipColours, DarkCoatWithAGreySecondColourUsesHueZero)
{
    const juce::Colour c1 (0x80f8b900), c2 (0xff808080), c3 (0xff202020), c4 (0xff101010), c5 (0xffc0c0c0);
    const auto p = darkCoatChips (c1, c2, c3, c4, c5);

    EXPECT_TRUE (p.dark);
    EXPECT_EQ (p.keyTop, c1);
    EXPECT_EQ (p.keyMid, c2);
    EXPECT_EQ (p.keyBottom, c3);
    EXPECT_EQ (p.keyInk, c4);
    EXPECT_EQ (p.engraveInk, c5);
    EXPECT_EQ (p.lamp, c2);
    EXPECT_EQ (p.plainInk, juce::Colour (0xffe9e4dc));

    // keyHighlight: c1 brightened by 0.4, alpha kept. 248 -> 250 is a case where float drift would give 249.
    EXPECT_EQ (p.keyHighlight, juce::Colour ((juce::uint8) brightenedByPoint4 (0xf8), (juce::uint8) brightenedByPoint4 (0xb9),
                                             (juce::uint8) brightenedByPoint4 (0x00), (juce::uint8) 0x80));
    EXPECT_EQ (p.keyHighlight.getRed(), 250);

    // Hue 0 is red: the tinted tones lean red with green equal to blue, and are opaque.
    for (const auto& [name, colour, saturation, brightness] :
         { std::tuple { "slotTop", p.slotTop, 0.3f, 0.035f }, std::tuple { "slotBottom", p.slotBottom, 0.3f, 0.075f },
           std::tuple { "plainTop", p.plainTop, 0.1f, 0.3f }, std::tuple { "plainMid", p.plainMid, 0.1f, 0.18f },
           std::tuple { "plainBottom", p.plainBottom, 0.1f, 0.09f }, std::tuple { "lensOff", p.lensOff, 0.22f, 0.13f } })
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (colour.getAlpha(), 255);
        EXPECT_EQ (colour.getGreen(), colour.getBlue());
        EXPECT_EQ ((int) colour.getRed(), juce::roundToInt (brightness * 255.0f));
        EXPECT_EQ ((int) colour.getGreen(), juce::roundToInt (brightness * 255.0f * (1.0f - saturation)));
    }
}

TEST (ChipColours, DarkCoatTakesTheHueOfTheSecondColour)
{
    // Pure blue: the derived tones are blue-tinted, red and green equal.
    const auto p = darkCoatChips (juce::Colour (0xffffffff), juce::Colour (0xff0000ff), juce::Colour (0xff000000),
                                  juce::Colour (0xff000000), juce::Colour (0xff000000));
    for (const auto colour : { p.slotTop, p.slotBottom, p.plainTop, p.plainMid, p.plainBottom, p.lensOff })
    {
        EXPECT_EQ (colour.getRed(), colour.getGreen());
        EXPECT_GT (colour.getBlue(), colour.getRed());
    }
}

TEST (ChipColours, PondrelsLightPaletteFillsAllFourteenByPosition)
{
    const auto pondrel = tolvane::test::lightChipPalette();
    const juce::Colour ink (0xff15171b), red (0xffd12b2b);
    EXPECT_FALSE (pondrel.dark);
    EXPECT_EQ (pondrel.slotTop, juce::Colour (0x2915171b));
    EXPECT_EQ (pondrel.keyTop, juce::Colour (0xff68696b));
    EXPECT_EQ (pondrel.keyHighlight, ink);
    EXPECT_EQ (pondrel.lamp, red) << "the ninth colour is the lamp";
    EXPECT_EQ (pondrel.plainInk, juce::Colour (0xfffafaf7));
    EXPECT_EQ (pondrel.lensOff, juce::Colour (0x8c3a3c42));
}

// ---- layout -------------------------------------------------------------------------------------------------

TEST (ChipLayout, PicksTheLayoutByTheSlotWidth)
{
    struct Case
    {
        const char* name;
        float slotWidthOverThreshold; // slot width minus the threshold below
        float threshold;
        bool lens;
        float textOffset;
    };
    const float t = 20.0f; // label width
    const Case cases[] {
        { "wide: room for lens and text", 0.01f, 35.2f + t, true, 8.0f },
        { "just too narrow for wide", -0.01f, 35.2f + t, true, 16.6f },
        { "narrowest with a lens", 0.01f, 21.6f + t, true, 16.6f },
        { "too narrow for a lens", -0.01f, 21.6f + t, false, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const float slotWidth = c.threshold + c.slotWidthOverThreshold;
        const juce::Rectangle<float> bounds (10.0f, 4.0f, slotWidth + 1.0f, 22.0f);
        const auto l = chipdetail::layout (bounds, t);

        EXPECT_FLOAT_EQ (l.slot.getX(), 10.5f);
        EXPECT_FLOAT_EQ (l.slot.getY(), 5.0f);
        EXPECT_NEAR (l.slot.getWidth(), slotWidth, 1e-4f);
        EXPECT_FLOAT_EQ (l.slot.getHeight(), 20.0f);
        EXPECT_EQ (l.lens, c.lens);
        EXPECT_NEAR (l.text.getX(), l.slot.getX() + c.textOffset, 1e-4f);
        EXPECT_EQ (l.text.getY(), l.slot.getY());
        EXPECT_EQ (l.text.getHeight(), l.slot.getHeight());
        if (c.textOffset == 8.0f)
            EXPECT_NEAR (l.text.getRight(), l.slot.getRight(), 1e-4f) << "the text runs to the slot's end";
        else if (c.textOffset == 16.6f)
            EXPECT_NEAR (l.text.getRight(), l.slot.getRight() - 2.0f, 1e-4f) << "and stops 2 short of it";
        else
            EXPECT_EQ (l.text, l.slot);
    }
}

TEST (ChipLayout, ASixtyWideChipWithAShortLabelGetsTheWideLayout)
{
    const auto t = chipdetail::labelFont().getStringWidthFloat ("ON");
    ASSERT_LE (t, 23.8f);
    const auto l = chipdetail::layout ({ 0.0f, 0.0f, 60.0f, 22.0f }, t);
    EXPECT_TRUE (l.lens);
    EXPECT_FLOAT_EQ (l.text.getX(), 8.5f);
}

TEST (ChipLayout, SizesNeverGoNegative)
{
    const auto l = chipdetail::layout ({ 0.0f, 0.0f, 0.5f, 1.0f }, 10.0f);
    EXPECT_EQ (l.slot.getWidth(), 0.0f);
    EXPECT_EQ (l.slot.getHeight(), 0.0f);
    EXPECT_FALSE (l.lens);
}

// ---- glyphs -------------------------------------------------------------------------------------------------

TEST (ChipGlyphs, ShapesSitOnTheCentre)
{
    const juce::Point<float> c (20.0f, 10.0f);

    const auto both = chipdetail::glyph ("@both", c);
    EXPECT_FALSE (both.stroked);
    EXPECT_NEAR (both.path.getBounds().getX(), 13.21f, 1e-4f);
    EXPECT_NEAR (both.path.getBounds().getRight(), 26.79f, 1e-4f);
    EXPECT_FALSE (both.path.contains (20.0f, 10.0f)) << "a gap between the two triangles";

    const auto down = chipdetail::glyph ("@down", c);
    EXPECT_TRUE (down.path.getBounds().getCentre().getDistanceFrom ({ 20.0f, 10.0f }) < 1e-4f);
    EXPECT_TRUE (down.path.contains (20.0f, 12.5f)) << "the tip points down";
    EXPECT_FALSE (down.path.contains (22.5f, 12.5f));
    EXPECT_TRUE (chipdetail::glyph ("@up", c).path.contains (22.5f, 12.5f)) << "the base is at the bottom";

    for (const char* wave : { "@clean", "@warm", "@broken" })
    {
        SCOPED_TRACE (wave);
        const auto g = chipdetail::glyph (wave, c);
        EXPECT_TRUE (g.stroked);
        EXPECT_NEAR (g.path.getBounds().getX(), 13.5f, 0.01f);
        EXPECT_NEAR (g.path.getBounds().getRight(), 26.5f, 0.01f);
    }
    EXPECT_NEAR (chipdetail::glyph ("@clean", c).path.getBounds().getHeight(), 5.8f, 0.01f);

    EXPECT_TRUE (chipdetail::glyph ("@nothing", c).path.isEmpty());
}

// ---- drawing --------------------------------------------------------------------------------------------------

juce::Image blank (int w, int h)
{
    return juce::Image (juce::Image::ARGB, w, h, true);
}

bool isEmpty (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

TEST (ChipDrawing, AnUnknownGlyphTokenDrawsNothing)
{
    auto image = blank (40, 20);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        chipdetail::label (g, "@zigzag", { 0.0f, 0.0f, 40.0f, 20.0f });
    }
    EXPECT_TRUE (isEmpty (image));

    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        chipdetail::label (g, "@both", { 0.0f, 0.0f, 40.0f, 20.0f });
    }
    EXPECT_FALSE (isEmpty (image));
}

// A chip 100 by 24 with a short label: wide layout, lens centre at (0.5 + 9 + 2.3, 12).
struct ChipPixels
{
    static constexpr float kWidth = 100.0f, kHeight = 24.0f;
    ChipPalette palette = darkCoatChips (juce::Colour (0xff40ff40), juce::Colour (0xff00c000), juce::Colour (0xff006000),
                                         juce::Colour (0xff000000), juce::Colour (0xffcccccc));

    juce::Image draw (bool down, bool on, float progress, bool latching, juce::Colour progressColour = {}) const
    {
        auto image = blank ((int) kWidth, (int) kHeight);
        juce::Graphics g (image);
        drawChipButton (g, { 0.0f, 0.0f, kWidth, kHeight }, "GO", down, on, progress, palette, latching, progressColour);
        return image;
    }

    static juce::Colour lensCentre (const juce::Image& i) { return i.getPixelAt (12, 12); }
    static juce::Colour keyRightEnd (const juce::Image& i) { return i.getPixelAt ((int) kWidth - 8, 12); }
};

TEST (ChipDrawing, ProgressFillsTheKeyAndLightsTheLens)
{
    ChipPixels chip;

    const auto idle = chip.draw (false, false, -1.0f, false);
    const auto full = chip.draw (false, false, 1.5f, false);             // transparent colour: the lamp
    const auto blue = chip.draw (false, false, 1.5f, false, juce::Colour (0xff2040ff));

    // No progress: a neutral key; progress 1.5 reaches the key's right end in the lamp (green) or the given colour.
    const auto neutral = ChipPixels::keyRightEnd (idle);
    EXPECT_LT (std::abs ((int) neutral.getGreen() - (int) neutral.getBlue()), 12);
    EXPECT_GT (ChipPixels::keyRightEnd (full).getGreen(), 120);
    EXPECT_LT (ChipPixels::keyRightEnd (full).getBlue(), 60);
    EXPECT_GT (ChipPixels::keyRightEnd (blue).getBlue(), 180);

    // The lens is lit by progress or by `on`, not otherwise.
    EXPECT_GT (ChipPixels::lensCentre (full).getGreen(), 150);
    EXPECT_GT (ChipPixels::lensCentre (chip.draw (false, true, -1.0f, false)).getGreen(), 150);
    EXPECT_LT (ChipPixels::lensCentre (idle).getGreen(), 60);
    EXPECT_EQ (ChipPixels::lensCentre (idle), chip.palette.lensOff);
}

TEST (ChipDrawing, ALatchingChipThatIsOffHasNoKeyAndSinksWhenPressed)
{
    ChipPixels chip;
    const auto off = chip.draw (false, false, -1.0f, true);
    const auto offDown = chip.draw (true, false, -1.0f, true);
    const auto on = chip.draw (false, true, -1.0f, true);

    // A raised tinted key brightens the slot; a flat chip shows the dark recess, a little darker when pressed.
    const auto probe = [] (const juce::Image& i) { return i.getPixelAt (80, 16).getBrightness(); };
    EXPECT_GT (probe (on), probe (off) + 0.2f);
    EXPECT_LT (probe (offDown), probe (off));
}

TEST (ChipDrawing, TheTunerFormIsTheChipWithoutProgress)
{
    ChipPixels chip;
    auto image = blank (100, 24);
    {
        juce::Graphics g (image);
        drawChipButton (g, { 0.0f, 0.0f, 100.0f, 24.0f }, "GO", false, true, chip.palette, true);
    }
    const auto same = chip.draw (false, true, -1.0f, true);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ (image.getPixelAt (x, y), same.getPixelAt (x, y)) << x << ", " << y;
}

// ---- report file --------------------------------------------------------------------------------------------

std::string slurp (const fs::path& p)
{
    std::ifstream in (p, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), {} };
}

TEST (ChipFitReport, AppendsOnlyToPlainFiles)
{
    const auto dir = tolvane::test::temporaryFolder();
    const auto file = dir / "fit.txt";
    const auto line = juce::String ("A need 1.0 have 0.5\r\n");

    EXPECT_TRUE (chipdetail::appendReportLine (file.string(), line)) << "a new file in an existing folder";
    EXPECT_TRUE (chipdetail::appendReportLine (file.string(), line));
    EXPECT_EQ (slurp (file), "A need 1.0 have 0.5\r\nA need 1.0 have 0.5\r\n") << "appended, never truncated";

    const auto target = dir / "precious.txt";
    std::ofstream (target) << "keep";
    fs::create_symlink (target, dir / "link.txt");
    ::mkfifo ((dir / "pipe").c_str(), 0600);
    fs::create_directory (dir / "folder");

    const std::vector<std::pair<const char*, juce::String>> refused {
        { "relative name", "fit.txt" },
        { "empty", "" },
        { "control character in the name", juce::String ((dir / "a").string()) + "\nb" },
        { "symbolic link", (dir / "link.txt").string() },
        { "pipe (would block a paint)", (dir / "pipe").string() },
        { "folder", (dir / "folder").string() },
        { "device", "/dev/null" },
        { "missing folder", (dir / "none" / "fit.txt").string() },
    };
    for (const auto& [name, path] : refused)
    {
        SCOPED_TRACE (name);
        EXPECT_FALSE (chipdetail::appendReportLine (path, line));
    }
    EXPECT_EQ (slurp (target), "keep");
    EXPECT_FALSE (fs::exists (dir / "a"));
}

} // namespace
