// The embedded fonts: family mapping, per-character fallback, height scaling and the default look.
#include "framework/fonts/FallbackTypeface.h"
#include "framework/fonts/Fonts.h"
#include "framework/fonts/SystemFonts.h"

#include "tests/support/TestData.h"

#include <JuceModules.h>

#include <gtest/gtest.h>

using tolvane::fonts::FallbackTypeface;

namespace
{
class Fonts : public ::testing::Test
{
protected:
    void SetUp() override { tolvane::fonts::install(); }
};

FallbackTypeface& chainOf (const juce::Font& font)
{
    auto* chain = dynamic_cast<FallbackTypeface*> (font.getTypefacePtr().get());
    if (chain == nullptr)
        throw std::runtime_error ("not one of our typefaces: " + font.getTypefacePtr()->getName().toStdString());
    return *chain;
}

constexpr float georgiaHeightPerEm = (1878.0f + 449.0f) / 2048.0f;
constexpr float gelasioHeightPerEm = (1900.0f + 700.0f) / 2048.0f;
} // namespace

TEST_F (Fonts, FamilyNamesMapToTheEmbeddedFonts)
{
    struct Case
    {
        juce::Font font;
        const char* family;
        const char* style;
    };
    const std::vector<Case> cases {
        { juce::Font ("Georgia", 12.0f, juce::Font::plain), "Georgia", "Regular" },
        { juce::Font ("Georgia", "Regular", 30.0f), "Georgia", "Regular" },
        { juce::Font ("Georgia", 12.0f, juce::Font::italic), "Georgia", "Italic" },
        { juce::Font ("Georgia", 12.0f, juce::Font::bold | juce::Font::italic), "Georgia", "Bold Italic" },
        { juce::Font ("Helvetica", 12.0f, juce::Font::bold), "Helvetica", "Bold" },
        { juce::Font (12.0f), "Helvetica", "Regular" },
        { juce::Font (9.0f, juce::Font::bold), "Helvetica", "Bold" },
        { juce::Font ("Arial", 12.0f, juce::Font::plain), "Helvetica", "Regular" },
        { juce::Font ("No Such Face", 12.0f, juce::Font::plain), "Helvetica", "Regular" },
        { juce::Font ("Courier New", 13.0f, juce::Font::bold), "Courier New", "Bold" },
        { juce::Font (juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::plain), "Menlo", "Regular" },
        { juce::Font (juce::Font::getDefaultSerifFontName(), 12.0f, juce::Font::plain), "Georgia", "Regular" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.font.getTypefaceName() + " " + c.font.getTypefaceStyle());
        const auto typeface = c.font.getTypefacePtr();
        ASSERT_NE (dynamic_cast<FallbackTypeface*> (typeface.get()), nullptr);
        EXPECT_EQ (typeface->getName(), c.family);
        EXPECT_EQ (typeface->getStyle(), c.style);
    }
}

TEST_F (Fonts, OneNameAndStyleIsAlwaysOneTypeface)
{
    const auto georgia = tolvane::fonts::typefaceFor (juce::Font ("Georgia", 12.0f, juce::Font::plain));
    EXPECT_EQ (tolvane::fonts::typefaceFor (juce::Font ("Georgia", 31.0f, juce::Font::plain)), georgia);
    EXPECT_EQ (tolvane::fonts::typefaceFor (juce::Font ("gelasio", 12.0f, juce::Font::plain)), georgia);
    EXPECT_NE (tolvane::fonts::typefaceFor (juce::Font ("Georgia", 12.0f, juce::Font::bold)), georgia);
    // What JUCE hands out for drawing is the same object.
    EXPECT_EQ (juce::Font ("Georgia", 20.0f, juce::Font::plain).getTypefacePtr(), georgia);
}

TEST_F (Fonts, GeorgiaIsDrawnWithGelasioAtGeorgiasEmSize)
{
    const juce::Font georgia ("Georgia", 20.0f, juce::Font::plain);
    auto& chain = chainOf (georgia);
    ASSERT_EQ (chain.numMembers(), 2);
    EXPECT_NEAR (chain.member (0).info->heightPerEm(), gelasioHeightPerEm, 1e-6f);

    // JUCE normalises outlines to the font's own height; ours scale them so an em is 20 / 1.136 units tall,
    // as with the font the layouts were made for.
    const juce::String text ("Hamburgefonstiv");
    const auto alone = chain.member (0).face->getStringWidth (text);
    EXPECT_NEAR (georgia.getStringWidthFloat (text), 20.0f * alone * gelasioHeightPerEm / georgiaHeightPerEm, 1e-3f);
    EXPECT_NEAR (georgia.getAscent(), 20.0f * 1878.0f / 2327.0f, 1e-4f);
    EXPECT_NEAR (georgia.getDescent(), 20.0f * 449.0f / 2327.0f, 1e-4f);

    // Liberation Sans for Helvetica, whose height is one em.
    const juce::Font helvetica ("Helvetica", 10.0f, juce::Font::plain);
    auto& sans = chainOf (helvetica);
    EXPECT_NEAR (helvetica.getStringWidthFloat ("M"), 10.0f * sans.member (0).face->getStringWidth ("M") * (2288.0f / 2048.0f), 1e-4f);
}

TEST_F (Fonts, CharactersTheMainFontLacksComeFromTheFallback)
{
    const juce::Font georgia ("Georgia", 20.0f, juce::Font::plain);
    auto& chain = chainOf (georgia);

    for (const auto c : { (juce::juce_wchar) 0x25be, (juce::juce_wchar) 0x2605 }) // ▾ ★
    {
        SCOPED_TRACE ((int) c);
        EXPECT_FALSE (chain.member (0).info->contains (c));
        ASSERT_EQ (chain.memberFor (c), 1);

        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        chain.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
        ASSERT_EQ (glyphs.size(), 1);
        juce::Path ours, dejaVu;
        ASSERT_TRUE (chain.getOutlineForGlyph (glyphs[0], ours));
        ASSERT_TRUE (chain.member (1).face->getOutlineForGlyph ((int) c, dejaVu));
        dejaVu.applyTransform (juce::AffineTransform::scale (chain.member (1).scale));
        EXPECT_FALSE (ours.isEmpty());
        EXPECT_EQ (ours.getBounds(), dejaVu.getBounds());
    }

    // Mixed text: each run from its own font, widths adding up.
    const juce::String mixed = juce::String ("A") + juce::String::charToString (0x2605) + "B";
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    chain.getGlyphPositions (mixed, glyphs, offsets);
    ASSERT_EQ (glyphs.size(), 3);
    EXPECT_EQ (glyphs[0] >> 21, 0);
    EXPECT_EQ (glyphs[1] >> 21, 1);
    EXPECT_EQ (glyphs[2] >> 21, 0);
    EXPECT_NEAR (offsets[3], chain.getStringWidth ("A") + chain.getStringWidth (juce::String::charToString (0x2605))
                                 + chain.getStringWidth ("B"), 1e-5f);
}

TEST_F (Fonts, TextInGeorgiaDrawsTheSameWhateverTheDefaultLookWas)
{
    const auto render = [] {
        juce::Image image (juce::Image::ARGB, 120, 30, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::black);
        g.setFont (juce::Font ("Georgia", 20.0f, juce::Font::plain));
        g.drawSingleLineText (juce::String ("Tone ") + juce::String::charToString (0x2605), 4, 22);
        return image;
    };
    const auto ours = render();

    // A look without our fonts puts the system's fonts back ...
    juce::LookAndFeel_V4 plain;
    juce::LookAndFeel::setDefaultLookAndFeel (&plain);
    juce::Typeface::clearTypefaceCache();
    EXPECT_FALSE (tolvane::fonts::isInstalled());
    EXPECT_EQ (dynamic_cast<FallbackTypeface*> (juce::Font ("Georgia", 20.0f, juce::Font::plain).getTypefacePtr().get()), nullptr);

    // ... and install() brings ours back, with JUCE's caches emptied.
    tolvane::fonts::install();
    EXPECT_TRUE (tolvane::fonts::isInstalled());
    const auto again = render();
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x)
            ASSERT_EQ (again.getPixelAt (x, y), ours.getPixelAt (x, y)) << x << ", " << y;

    // A face's own look with our fonts may be made the default instead.
    tolvane::fonts::LookAndFeel faceLook;
    tolvane::fonts::setDefaultLook (&faceLook);
    EXPECT_TRUE (tolvane::fonts::isInstalled());
    tolvane::fonts::setDefaultLook (nullptr);
    EXPECT_NE (&juce::LookAndFeel::getDefaultLookAndFeel(), &faceLook);
    EXPECT_TRUE (tolvane::fonts::isInstalled());
}

TEST_F (Fonts, FontFileInfoRefusesBytesThatAreNotAFont)
{
    const std::vector<unsigned char> garbage (4096, 0x5a);
    EXPECT_FALSE (tolvane::fonts::FontFileInfo::read (garbage.data(), garbage.size()).has_value());
    EXPECT_FALSE (tolvane::fonts::FontFileInfo::read (nullptr, 0).has_value());

    // A real font's header with its tables cut off.
    const unsigned char truncated[] = { 0x00, 0x01, 0x00, 0x00, 0x00, 0x10, 0x01, 0x00, 0x00, 0x04, 0x00, 0x00,
                                        'c', 'm', 'a', 'p', 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0x10, 0 };
    EXPECT_FALSE (tolvane::fonts::FontFileInfo::read (truncated, sizeof (truncated)).has_value());
}

TEST_F (Fonts, GlyphsNoEmbeddedFontHasComeFromTheSystemsFonts)
{
    const juce::String text = juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f" "e \xe2\x80\x93 \xe3\x82\xae\xe3\x82\xbf\xe3\x83\xbc");
    const juce::juce_wchar gi = 0x30ae;
    if (tolvane::fonts::systemFontFor (gi, false).face == nullptr)
        GTEST_SKIP() << "no font on this machine has Japanese (scripts/setup installs fonts-vlgothic)";

    for (const auto* family : { "Helvetica", "Georgia" })
    {
        SCOPED_TRACE (family);
        const juce::Font font (family, 20.0f, juce::Font::plain);
        auto& chain = chainOf (font);
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;
            SCOPED_TRACE ((int) c);
            const bool japanese = c >= 0x3000;
            // What the embedded fonts hold they still draw; the rest comes from the system, never as a box.
            EXPECT_EQ (chain.memberFor (c) >= chain.numEmbeddedMembers(), japanese);
            juce::Array<int> glyphs;
            juce::Array<float> offsets;
            chain.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
            ASSERT_EQ (glyphs.size(), 1);
            juce::Path outline;
            if (c != ' ')
            {
                ASSERT_TRUE (chain.getOutlineForGlyph (glyphs[0], outline));
                EXPECT_FALSE (outline.isEmpty());
            }
        }
        // An em of the system font takes the chain's share: its glyphs stand about as tall as the capitals.
        juce::Path g, ta;
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        chain.getGlyphPositions ("G" + juce::String::charToString (0x30bf), glyphs, offsets);
        ASSERT_TRUE (chain.getOutlineForGlyph (glyphs[0], g));
        ASSERT_TRUE (chain.getOutlineForGlyph (glyphs[1], ta));
        EXPECT_NEAR (ta.getBounds().getHeight() / g.getBounds().getHeight(), 1.2f, 0.35f);
    }

    // For a look: the line as a face draws it.
    juce::Image image (juce::Image::ARGB, 360, 60, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);
    g.setColour (juce::Colours::black);
    g.setFont (juce::Font ("Helvetica", 32.0f, juce::Font::plain));
    g.drawText (text, image.getBounds(), juce::Justification::centred);
    const auto file = juce::File (juce::String (tolvane::test::outputFolder ("fonts").string())).getChildFile ("system-fallback.png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}
