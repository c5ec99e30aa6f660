// Text fitted to a box too narrow for it: narrowed so it reads whole, cut with an ellipsis only past the floor,
// and drawn as before when it fits; the chip labels the faces' rows had cut, and the preset bar's caption.
#include "framework/materials/Chips.h"
#include "framework/materials/FittedText.h"
#include "framework/materials/PresetBarLookAndFeel.h"

#include "tests/support/RecordingContext.h"

#include <gtest/gtest.h>

namespace
{
using namespace tolvane::materials;
using tolvane::test::DrawCall;
using tolvane::test::glyphsDrawnBy;

/** The first and one past the last column of `image` holding any ink. */
std::pair<int, int> inkColumns (const juce::Image& image)
{
    int first = image.getWidth(), end = 0;
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (x, y).getAlpha() > 0x20)
            {
                first = std::min (first, x);
                end = x + 1;
            }
    return { first, end };
}

int printable (const juce::String& text)
{
    return text.removeCharacters (" ").length();
}

// The labels the rows' widths left too narrow, each in the room its row leaves it: the segment less a margin of
// 1.5 either side.
struct TightLabel
{
    const char* text;
    float width;
};
constexpr TightLabel kTight[] {
    { "CHORUS", 32.0f }, { "ROTARY", 32.0f }, { "FLANGE", 32.0f }, { "DETUNE", 32.0f },  // Frastel
    { "DRY+WET", 28.7f }, { "SWELL", 27.3f },                                            // Fennick
    { "DOUBLE", 31.0f },                                                                   // Zanthe
    { "OFFBEAT", 36.7f }, { "SQUARE", 33.7f },                                           // Pellwyn
    { "LINKED", 28.7f },                                                                   // Ombrek
};

TEST (FittedText, TheLabelsTheRowsHadCutReadWholeInsideTheirChips)
{
    const auto font = chipdetail::labelFont();
    for (const auto& c : kTight)
    {
        const juce::String text (c.text);
        ASSERT_GT (font.getStringWidthFloat (text), c.width) << c.text << ": no longer a tight label";
        EXPECT_TRUE (fitted::readsWhole (text, font, c.width)) << c.text;

        const juce::Rectangle<float> area (6.0f, 2.0f, c.width, 14.0f);
        const auto glyphs = glyphsDrawnBy ([&] (juce::Graphics& g) { chipdetail::label (g, text, area); });
        EXPECT_EQ ((int) glyphs.size(), printable (text)) << c.text << ": every letter, no ellipsis";
        for (const auto& glyph : glyphs)
            EXPECT_EQ (glyph.font.getHeight(), font.getHeight()) << c.text << ": narrowed, never shorter";

        juce::Image image (juce::Image::ARGB, 60, 20, true);
        {
            juce::Graphics g (image);
            g.setColour (juce::Colours::white);
            chipdetail::label (g, text, area);
        }
        const auto [first, end] = inkColumns (image);
        EXPECT_GE ((float) first, area.getX() - 0.5f) << c.text;
        EXPECT_LE ((float) end, area.getRight() + 0.5f) << c.text;
    }
}

TEST (FittedText, PastTheFloorTheTextEndsWithAnEllipsis)
{
    const juce::String text ("TOO LONG FOR THIS");
    const auto font = chipdetail::labelFont();
    ASSERT_GT (font.getStringWidthFloat (text) * fitted::kFitFloor, 28.0f);
    EXPECT_FALSE (fitted::readsWhole (text, font, 28.0f));

    const auto glyphs =
        glyphsDrawnBy ([&] (juce::Graphics& g) { chipdetail::label (g, text, { 0.0f, 0.0f, 28.0f, 14.0f }); });
    ASSERT_GE (glyphs.size(), 4u);
    EXPECT_LT ((int) glyphs.size(), printable (text));
    const auto dot = glyphs.back().glyphNumber;
    for (size_t i = glyphs.size() - 3; i < glyphs.size(); ++i)
        EXPECT_EQ (glyphs[i].glyphNumber, dot) << "three dots end it";
}

TEST (FittedText, ATextThatFitsIsDrawnAsPlainTextIs)
{
    const auto font = chipdetail::labelFont();
    const juce::Rectangle<float> area (3.0f, 2.0f, 40.0f, 14.0f);
    juce::Image plain (juce::Image::ARGB, 50, 20, true), fit (juce::Image::ARGB, 50, 20, true);
    {
        juce::Graphics g (plain);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawText ("BBD", area, juce::Justification::centred, true);
    }
    {
        juce::Graphics g (fit);
        g.setColour (juce::Colours::white);
        fitted::draw (g, "BBD", font, area, juce::Justification::centred);
    }
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ (plain.getPixelAt (x, y), fit.getPixelAt (x, y)) << x << ", " << y;
}

// The menu caption in a bar narrower than the house one (a 340-wide band, the button where the house puts it):
// narrowed, every letter and the arrow kept, inside the band less its margin.
TEST (FittedText, ThePresetsCaptionKeepsItsArrowInANarrowBar)
{
    PresetBarLookAndFeel look;
    look.barArea = { 10.0f, 12.0f, 340.0f, 40.0f };
    juce::Component face;
    face.setBounds (0, 0, 380, 60);
    juce::TextButton menu ("Presets");
    menu.setBounds (292, 18, 78, 28);
    face.addAndMakeVisible (menu);
    menu.setLookAndFeel (&look);

    const auto caption = PresetBarLookAndFeel::menuCaption();
    const juce::Font font (9.5f, juce::Font::bold);
    const float room = look.menuTextArea (menu).getWidth();
    ASSERT_EQ (room, 50.0f); // 350 - 8 - 292
    ASSERT_GT (font.getStringWidthFloat (caption), room) << "the case: it does not fit as it is";

    const auto glyphs = glyphsDrawnBy ([&] (juce::Graphics& g) { look.drawButtonText (g, menu, false, false); });
    EXPECT_EQ ((int) glyphs.size(), printable (caption)) << "PRESETS and the arrow";

    juce::Image image (juce::Image::ARGB, 78, 28, true);
    {
        juce::Graphics g (image);
        look.drawButtonText (g, menu, false, false);
    }
    EXPECT_LE ((float) inkColumns (image).second, room + 0.5f);
    menu.setLookAndFeel (nullptr);
}

} // namespace
