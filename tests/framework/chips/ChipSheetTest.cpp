// Renders a sheet of chips and two preset bars to a PNG in the build tree, for looking at.
#include "framework/fonts/Fonts.h"
#include "framework/materials/Chips.h"
#include "framework/materials/PresetBarLookAndFeel.h"
#include "tests/framework/chips/LightPalette.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace
{
using namespace tolvane::materials;

constexpr int kSheetWidth = 440, kSheetHeight = 330;

ChipPalette amber()
{
    return darkCoatChips (juce::Colour (0xffffd27a), juce::Colour (0xffe0a030), juce::Colour (0xff8a5a10),
                          juce::Colour (0xff1a1206), juce::Colour (0xffcfc6b5));
}

// One bar: "<", list, ">", menu button, as a single-effect face lays it out.
struct Bar
{
    PresetBarLookAndFeel look;
    juce::ComboBox box;
    juce::TextButton previous { "<" }, next { ">" }, menu { juce::String::fromUTF8 ("Presets \xe2\x96\xbe") };

    Bar (juce::Component& face, int top, bool tagged)
    {
        const juce::Colour boxBackground (0xff121012), boxText (0xffece4d3), outline (0xff333333), stepColour (0xff2a2426),
            stepText (0xffd9d4cc), accent (0xffe0a030);
        auto scaled = [&] (float f)
        {
            auto channel = [f] (juce::uint8 c) { return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (c * f)); };
            return juce::Colour (channel (boxBackground.getRed()), channel (boxBackground.getGreen()),
                                 channel (boxBackground.getBlue()));
        };
        look.palette = { scaled (0.4f), scaled (0.62f), juce::Colour (0x1affffff), juce::Colour (0xbf000000),
                         juce::Colour (0x8c000000), outline, juce::Colour (0x59000000),
                         accent.interpolatedWith (juce::Colours::white, 0.5f), boxText, stepColour,
                         juce::Colour (0x1affffff), stepText, accent };
        look.indexText = houseIndexText (14, 100, 9000);
        if (tagged)
            look.tagText = [] (juce::ComboBox&) { return juce::String ("EDITED"); };
        look.barArea = { 10.0f, (float) top - 6.0f, 360.0f, 40.0f };

        for (int id = 1; id <= 14; ++id)
            box.addItem ("Factory " + juce::String (id), id);
        box.addItem ("My Lead Tone", 101);
        box.setTextWhenNothingSelected ("no preset");
        box.setSelectedId (tagged ? 0 : 101, juce::dontSendNotification);

        previous.setBounds (54, top, 26, 28);
        box.setBounds (84, top, 170, 28);
        next.setBounds (258, top, 26, 28);
        menu.setBounds (292, top, 78, 28);
        for (auto* c : std::initializer_list<juce::Component*> { &box, &previous, &next, &menu })
            face.addAndMakeVisible (c);
        attachPresetBar (look, { &box, &previous, &next, &menu });
    }

    ~Bar()
    {
        for (auto* c : std::initializer_list<juce::Component*> { &box, &previous, &next, &menu })
            c->setLookAndFeel (nullptr);
    }
};

struct Sheet : juce::Component
{
    Bar plain { *this, 18, false };
    Bar tagged { *this, 62, true };

    Sheet() { setSize (kSheetWidth, kSheetHeight); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff17141c));
        for (auto* bar : { &plain, &tagged })
        {
            g.setColour (juce::Colours::black);
            g.fillRoundedRectangle (bar->look.barArea, 12.0f);
        }

        const auto dark = amber();
        float y = drawStates (g, dark, 110.0f);

        float x = 10;
        y += 34;
        for (const char* glyph : { "@down", "@up", "@fwd", "@rev", "@both", "@clean", "@warm", "@broken" })
        {
            drawChipButton (g, { x, y, 44, 22 }, glyph, false, false, -1, dark, true);
            x += 52;
        }

        // The light face's chips on a light panel.
        g.setColour (juce::Colour (0xffe9e6df));
        g.fillRect (0.0f, y + 30.0f, (float) kSheetWidth, 90.0f);
        drawStates (g, tolvane::test::lightChipPalette(), y + 42.0f);
    }

    // Every state worth seeing, in rows from `top`; returns the last row's top.
    static float drawStates (juce::Graphics& g, const ChipPalette& palette, float top)
    {
        struct Chip
        {
            const char* text;
            float width;
            bool down, on;
            float progress;
            bool latching;
        };
        const Chip states[] {
            { "TAP", 70, false, false, -1, false },  { "TAP", 70, true, false, -1, false },
            { "ON", 70, false, true, -1, true },     { "OFF", 70, false, false, -1, true },
            { "OFF", 70, true, false, -1, true },    { "LEARN", 70, false, false, 0.4f, false },
            { "CAB", 52, false, true, -1, true },     { "CABINET", 34, false, false, -1, false },
            { "ON", 70, true, true, -1, true },      { "FULL", 70, false, false, 1.5f, true },
        };
        float x = 10, y = top;
        for (const auto& c : states)
        {
            if (x + c.width > kSheetWidth - 10)
            {
                x = 10;
                y += 30;
            }
            drawChipButton (g, { x, y, c.width, 22 }, c.text, c.down, c.on, c.progress, palette, c.latching);
            x += c.width + 8;
        }
        return y;
    }
};

/** Ink rows of `text` drawn large in the default look's sans font, top to bottom: how many dark pixels each row
    of the glyph's ink has. */
std::vector<int> inkRows (const juce::String& text)
{
    juce::Image image (juce::Image::RGB, 120, 120, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        g.setColour (juce::Colours::black);
        g.setFont (juce::Font (80.0f));
        g.drawText (text, image.getBounds(), juce::Justification::centred, false);
    }
    std::vector<int> rows;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        int ink = 0;
        for (int x = 0; x < image.getWidth(); ++x)
            ink += image.getPixelAt (x, y).getBrightness() < 0.5f ? 1 : 0;
        if (ink > 0 || ! rows.empty())
            rows.push_back (ink);
    }
    while (! rows.empty() && rows.back() == 0)
        rows.pop_back();
    return rows;
}

TEST (ChipSheet, TheMenuTriangleIsDrawnAsATriangleNotABox)
{
    // The test main installs the embedded fonts, as every program does at start.
    EXPECT_TRUE (tolvane::fonts::isInstalled());

    // A missing glyph draws the font's box, as wide at its foot as at its top; "▾" narrows to a point.
    const auto rows = inkRows (juce::String::fromUTF8 ("\xe2\x96\xbe"));
    ASSERT_GE (rows.size(), 6u);
    const auto third = rows.size() / 3;
    const int top = std::accumulate (rows.begin(), rows.begin() + (long) third, 0);
    const int bottom = std::accumulate (rows.end() - (long) third, rows.end(), 0);
    EXPECT_GT (top, 2 * bottom) << "top third " << top << ", bottom third " << bottom;
}

TEST (ChipSheet, RendersChipsAndPresetBarsToAPng)
{
    Sheet sheet;
    const float scale = 2.0f;
    juce::Image image (juce::Image::ARGB, juce::roundToInt (kSheetWidth * scale), juce::roundToInt (kSheetHeight * scale), true);
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        sheet.paintEntireComponent (g, false);
    }

    const juce::File folder (tolvane::test::outputFolder ("framework").string());
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("chip-sheet.png");
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    const auto back = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (back.isValid());
    EXPECT_EQ (back.getWidth(), kSheetWidth * 2);
    EXPECT_EQ (back.getHeight(), kSheetHeight * 2);
}

} // namespace
