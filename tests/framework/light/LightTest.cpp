// Lettering, lamp glow, the maker's mark and the version text.
#include "framework/fonts/Fonts.h"
#include "framework/light/Light.h"
#include "tests/support/RecordingContext.h"
#include "tests/framework/common/TestHelpers.h"

#include <JuceModules.h>

#include <gtest/gtest.h>
#include <optional>

using tolvane::test::DrawCall;
using tolvane::test::RecordingContext;
using tolvane::test::ScopedEnvironment;

namespace
{
class Light : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { tolvane::fonts::install(); }
};

/** The glyph calls of one colour, in order. */
std::vector<DrawCall> glyphsIn (const RecordingContext& context, juce::Colour colour)
{
    std::vector<DrawCall> found;
    for (const auto& c : context.ofKind (DrawCall::Glyph))
        if (c.colour() == colour)
            found.push_back (c);
    return found;
}

/** The colours of the copies drawn, in drawing order. */
std::vector<juce::Colour> copyColours (const RecordingContext& context)
{
    std::vector<juce::Colour> colours;
    for (const auto& c : context.ofKind (DrawCall::Glyph))
        if (colours.empty() || colours.back() != c.colour())
            colours.push_back (c.colour());
    return colours;
}

} // namespace

TEST_F (Light, BrassColoursAreTheFrameworks)
{
    EXPECT_EQ (tolvane::light::kBrassHi.getARGB(), 0xffe8cf85u);
    EXPECT_EQ (tolvane::light::kBrass.getARGB(), 0xffc7a24au);
    EXPECT_EQ (tolvane::light::kBrassLo.getARGB(), 0xff9a7528u);
}

TEST_F (Light, OpacityBecomesAnAlphaByteWithHalvesToEven)
{
    using tolvane::light::opacityByte;
    EXPECT_EQ (opacityByte (-0.5f), 0);
    EXPECT_EQ (opacityByte (std::nanf ("")), 0);
    EXPECT_EQ (opacityByte (1.5f), 255);
    EXPECT_EQ (opacityByte (0.5f), 128);  // 127.5
    EXPECT_EQ (opacityByte (0.7f), 178);
    EXPECT_EQ (opacityByte (0.22f), 56);
}

TEST_F (Light, DrawSpacedCopiesDependOnInkAndHeight)
{
    struct Case
    {
        const char* what;
        juce::Colour ink;
        float height;
        std::vector<std::pair<juce::uint32, float>> copies; // colour and vertical offset, in drawing order
    };
    const juce::Colour bone (0xffe8dcc0), nearBlack (0xff141210), halfBone (0x80e8dcc0);
    const std::vector<Case> cases {
        { "light ink, small", bone, 12.0f, { { 0x80000000, -0.7f }, { 0x33ffffff, 0.7f }, { bone.getARGB(), 0.0f } } },
        { "light ink, big", bone, 20.0f,
          { { 0xb2000000, -1.2f }, { 0xb2000000, -0.6f }, { 0x57ffffff, 1.2f }, { bone.getARGB(), 0.0f } } },
        { "dark ink", nearBlack, 12.0f, { { 0x38000000, -0.7f }, { 0x99ffffff, 0.7f }, { nearBlack.getARGB(), 0.0f } } },
        { "light ink at half alpha", halfBone, 12.0f,
          { { 0x40000000, -0.7f }, { 0x1affffff, 0.7f }, { halfBone.getARGB(), 0.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        RecordingContext context;
        juce::Graphics g (context);
        tolvane::light::drawSpaced (g, "TONE", juce::Font ("Georgia", c.height, juce::Font::plain), c.ink, 100.0f, 50.0f, 2.0f);

        const auto glyphs = context.ofKind (DrawCall::Glyph);
        ASSERT_EQ (glyphs.size(), 4 * c.copies.size());
        for (size_t copy = 0; copy < c.copies.size(); ++copy)
        {
            for (size_t letter = 0; letter < 4; ++letter)
            {
                const auto& call = glyphs[copy * 4 + letter];
                EXPECT_EQ (call.colour().getARGB(), c.copies[copy].first) << "copy " << copy;
                EXPECT_FLOAT_EQ (call.y(), 50.0f + c.copies[copy].second) << "copy " << copy;
            }
        }
    }
}

TEST_F (Light, DrawSpacedLaysLettersOutWithTrackingAndNoKerning)
{
    const juce::Font font ("Georgia", 16.0f, juce::Font::plain);
    const auto a = font.getStringWidthFloat ("A"), v = font.getStringWidthFloat ("V");

    RecordingContext context;
    juce::Graphics g (context);
    const juce::Colour ink (0xff202020);
    tolvane::light::drawSpaced (g, "AV", font, ink, 100.0f, 62.4f, 3.0f);

    const auto letters = glyphsIn (context, ink);
    ASSERT_EQ (letters.size(), 2u);
    EXPECT_NEAR (letters[0].x(), 100.0f - (a + v + 3.0f) / 2.0f, 1e-4f);
    EXPECT_NEAR (letters[1].x(), letters[0].x() + a + 3.0f, 1e-4f);
    for (const auto& call : context.ofKind (DrawCall::Glyph))
    {
        const auto offset = call.y() - 62.0f; // every copy on the whole-unit baseline
        EXPECT_TRUE (std::abs (offset) < 1e-5f || std::abs (std::abs (offset) - 0.7f) < 1e-5f) << call.y();
    }
}

TEST_F (Light, DrawSpacedSkipsTextOutsideTheClipAndEmptyText)
{
    RecordingContext context ({ 0, 0, 100, 100 });
    juce::Graphics g (context);
    const juce::Font font ("Georgia", 12.0f, juce::Font::plain);
    tolvane::light::drawSpaced (g, "FAR AWAY", font, juce::Colours::white, 600.0f, 600.0f, 1.0f);
    tolvane::light::drawSpaced (g, "", font, juce::Colours::white, 50.0f, 50.0f, 1.0f);
    EXPECT_TRUE (context.calls.empty());

    tolvane::light::drawSpaced (g, "NEAR", font, juce::Colours::white, 50.0f, 50.0f, 1.0f);
    EXPECT_EQ (copyColours (context).size(), 3u);
}

TEST_F (Light, LedBloomFadesFromTheLampColourToNothing)
{
    {
        RecordingContext context;
        juce::Graphics g (context);
        tolvane::light::ledBloomA (g, 20, 20, 10, juce::Colours::red, 0.0f);
        tolvane::light::ledBloomA (g, 20, 20, 10, juce::Colours::red, -1.0f);
        EXPECT_TRUE (context.calls.empty());
    }

    struct Case
    {
        float intensity;
        std::vector<std::pair<double, juce::uint8>> stops;
    };
    for (const auto& c : { Case { 2.0f, { { 0.0, 255 }, { 0.3, 255 }, { 0.65, 82 }, { 1.0, 0 } } },
                           Case { 0.5f, { { 0.0, 128 }, { 0.3, 64 }, { 0.65, 20 }, { 1.0, 0 } } } })
    {
        SCOPED_TRACE (c.intensity);
        RecordingContext context;
        juce::Graphics g (context);
        const juce::Colour lamp (0xff30ff60);
        tolvane::light::ledBloomA (g, 20, 30, 10, lamp, c.intensity);

        ASSERT_EQ (context.calls.size(), 1u);
        const auto& call = context.calls.front();
        ASSERT_TRUE (call.fill.isGradient());
        const auto& glow = *call.fill.gradient;
        EXPECT_TRUE (glow.isRadial);
        EXPECT_EQ (glow.point1, juce::Point<float> (20, 30));
        EXPECT_EQ (glow.point2, juce::Point<float> (30, 30));
        ASSERT_EQ (glow.getNumColours(), (int) c.stops.size());
        for (int i = 0; i < glow.getNumColours(); ++i)
        {
            EXPECT_DOUBLE_EQ (glow.getColourPosition (i), c.stops[(size_t) i].first);
            EXPECT_EQ (glow.getColour (i).getAlpha(), c.stops[(size_t) i].second) << i;
            EXPECT_EQ (glow.getColour (i).withAlpha ((juce::uint8) 255), lamp);
        }
        EXPECT_NEAR (call.bounds.getX(), 10.0f, 1e-4f);
        EXPECT_NEAR (call.bounds.getY(), 20.0f, 1e-4f);
        EXPECT_NEAR (call.bounds.getWidth(), 20.0f, 1e-4f);
    }
}

TEST_F (Light, HouseMarkIsARingWithTwoCutsSizedByTheAreasWidth)
{
    const auto render = [] (juce::Rectangle<float> area) {
        juce::Image image (juce::Image::ARGB, 60, 60, true);
        juce::Graphics g (image);
        tolvane::light::drawHouseMark (g, area);
        return image;
    };
    const auto square = render ({ 10, 10, 40, 40 });
    const auto tall = render ({ 10, 0, 40, 60 }); // same width, same centre

    // The same ring in the same place (the brass gradient follows the area, so compare coverage only).
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_EQ (square.getPixelAt (x, y).getAlpha(), tall.getPixelAt (x, y).getAlpha()) << x << ", " << y;

    // Centre (30, 30), R = 19: ring at the left, cut through at the top (the cuts lean right at the top).
    EXPECT_EQ (square.getPixelAt (11, 30).getAlpha(), 255);
    EXPECT_EQ (square.getPixelAt (30, 11).getAlpha(), 0);
    EXPECT_EQ (square.getPixelAt (30, 30).getAlpha(), 0);
    // Brass lit from the top left.
    EXPECT_GT (square.getPixelAt (17, 17).getBrightness(), square.getPixelAt (43, 43).getBrightness());
}

TEST_F (Light, FaceVersionFollowsTheEnvironment)
{
    const auto render = [] (const char* version) {
        juce::Image image (juce::Image::ARGB, 80, 20, true);
        juce::Graphics g (image);
        tolvane::drawFaceVersion (g, version, juce::Colours::white, 40.0f, 14.0f);
        return image;
    };
    const auto same = [] (const juce::Image& a, const juce::Image& b) {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };
    const auto blank = juce::Image (juce::Image::ARGB, 80, 20, true);

    const ScopedEnvironment noHide ("TOLVANE_FACE_VERSION_HIDE", std::nullopt);
    const ScopedEnvironment noText ("TOLVANE_FACE_VERSION_TEXT", std::nullopt);
    const auto own = render ("0.1.30");
    const auto other = render ("9.9");
    ASSERT_FALSE (same (own, blank));
    ASSERT_FALSE (same (own, other));

    for (const auto* hide : { "1", "10", "1yes" })
    {
        const ScopedEnvironment env ("TOLVANE_FACE_VERSION_HIDE", hide);
        EXPECT_TRUE (same (render ("0.1.30"), blank)) << hide;
    }
    for (const auto* show : { "0", "yes", "", " 1" })
    {
        const ScopedEnvironment env ("TOLVANE_FACE_VERSION_HIDE", show);
        EXPECT_TRUE (same (render ("0.1.30"), own)) << "'" << show << "'";
    }
    {
        const ScopedEnvironment env ("TOLVANE_FACE_VERSION_TEXT", "9.9");
        EXPECT_TRUE (same (render ("0.1.30"), other));
    }
    {
        const ScopedEnvironment env ("TOLVANE_FACE_VERSION_TEXT", "");
        EXPECT_TRUE (same (render ("0.1.30"), own));
    }
}

TEST_F (Light, FaceVersionDrawsLettersAtWholeUnitsInSmallSans)
{
    const ScopedEnvironment noHide ("TOLVANE_FACE_VERSION_HIDE", std::nullopt);
    const ScopedEnvironment text ("TOLVANE_FACE_VERSION_TEXT", std::nullopt);
    RecordingContext context;
    juce::Graphics g (context);
    tolvane::drawFaceVersion (g, "2.1.0", juce::Colour (0xff336699), 50.3f, 20.6f);

    const auto glyphs = context.ofKind (DrawCall::Glyph);
    ASSERT_EQ (glyphs.size(), 6u); // v 2 . 1 . 0
    const juce::Font font (8.0f, juce::Font::plain);
    float width = 0;
    for (const auto* letter : { "v", "2", ".", "1", ".", "0" })
        width += font.getStringWidthFloat (letter);
    width += 5 * 1.2f;
    EXPECT_EQ (glyphs[0].x(), (float) juce::roundToInt (50.3f - width / 2.0f));
    for (const auto& call : glyphs)
    {
        EXPECT_EQ (call.colour(), juce::Colour (0xcc336699));
        EXPECT_EQ (call.y(), 21.0f);
        EXPECT_EQ (call.x(), std::round (call.x()));
        EXPECT_FLOAT_EQ (call.font.getHeight(), 8.0f);
    }
}
