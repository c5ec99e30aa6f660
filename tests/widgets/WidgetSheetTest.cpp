// A sheet of every shared widget in Sodrin's styles (and two presets of later pedals) for a person to look
// at: normal, pressed, lit, dimmed, and the typing box open.
#include "plugins/sodrin/PluginEditor.h"
#include "tests/support/TestData.h"
#include "tests/support/MouseEvents.h"

#include <gtest/gtest.h>

using namespace tolvane::widgets;

namespace
{
// A violet lamp of the kind several later pedals use.
const PowerDotStyle violetDot{
    {{0.0f, juce::Colour(0xffcbb2ee)}, {0.7f, juce::Colour(0xff9b6be6)}, {1.0f, juce::Colour(0xff5b3a96)}},
    juce::Colour(0xff3a3346),
    juce::Colour(0xff1c1824),
    juce::Colour(0x599b6be6),
    juce::Colour(0xff2a2338)};

class Sheet : public juce::Component
{
public:
    Sheet()
    {
        setLookAndFeel(&look);
        setSize(420, 300);

        place(lit, 20, 20, 14, 14);
        place(dark, 50, 20, 14, 14);
        dark.setToggleState(true, juce::dontSendNotification);
        place(violet, 80, 20, 14, 14);
        place(violetDark, 110, 20, 14, 14);
        violetDark.setToggleState(true, juce::dontSendNotification);

        place(foot, 150, 10, 60, 60);
        place(footDown, 220, 10, 60, 60);
        footDown.setState(juce::Button::buttonDown);

        for (auto* k : {&knobLow, &knobHigh, &knobTyping})
        {
            configureKnob(*k);
            k->setRange(0.0, 1.0);
        }
        knobLow.setValue(0.0);
        knobHigh.setValue(1.0);
        knobTyping.setValue(0.42);
        place(knobLow, 20, 80, 64, 64);
        place(knobHigh, 100, 80, 64, 64);
        place(knobTyping, 180, 80, 64, 64);
        knobTyping.mouseDoubleClick(tolvane::test::mouseAt(knobTyping, {32, 32}));

        for (auto* row : {&mode, &modeDimmed})
            row->items = {"CLEAN", "CRUNCH", "HEAVY", "SOLO"};
        mode.selected = 1;
        modeDimmed.selected = 0;
        modeDimmed.dimmedIndex = 3;
        place(mode, 20, 160, 220, 24);
        place(modeDimmed, 20, 195, 220, 24);
    }

    ~Sheet() override { setLookAndFeel(nullptr); }

    void paint(juce::Graphics& g) override
    {
        g.setGradientFill(
            juce::ColourGradient(sodrin_ui::col::body1, 0, 0, sodrin_ui::col::body3, 0, (float)getHeight(), false));
        g.fillAll();
    }

private:
    void place(juce::Component& c, int x, int y, int w, int h)
    {
        c.setBounds(x, y, w, h);
        addAndMakeVisible(c);
    }

    tolvane::widgets::SpriteKnobLook look;
    PowerDot lit{sodrin_ui::kPowerDot}, dark{sodrin_ui::kPowerDot};
    PowerDot violet{violetDot}, violetDark{violetDot};
    FootSwitch foot, footDown;
    TypeableSlider knobLow{sodrin_ui::kTypedEntry}, knobHigh{sodrin_ui::kTypedEntry},
        knobTyping{sodrin_ui::kTypedEntry};
    SegSelector mode{sodrin_ui::kTray}, modeDimmed{sodrin_ui::kTray};
};

juce::Image render(juce::Component& c, float scale)
{
    juce::Image image(juce::Image::ARGB, juce::roundToInt(c.getWidth() * scale),
                      juce::roundToInt(c.getHeight() * scale), true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    c.paintEntireComponent(g, false);
    return image;
}
} // namespace

TEST(WidgetSheet, WritesTheSheetAtScalesOneAndTwo)
{
    Sheet sheet;
    for (const int scale : {1, 2})
    {
        const auto image = render(sheet, (float)scale);
        ASSERT_EQ(image.getWidth(), 420 * scale);

        const auto file = juce::File(tolvane::test::outputFolder("pedal").string())
                              .getChildFile("widget-sheet@" + juce::String(scale) + "x.png");
        file.deleteFile();
        {
            juce::FileOutputStream out(file);
            ASSERT_TRUE(out.openedOk());
            ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
        }
        EXPECT_GT(file.getSize(), 1000);

        // The lit lamp burns ember; the bypassed one is dark brown.
        const auto litCentre = image.getPixelAt(27 * scale, 25 * scale);
        const auto darkCentre = image.getPixelAt(57 * scale, 25 * scale);
        EXPECT_GT(litCentre.getBrightness(), 0.8f);
        EXPECT_LT(darkCentre.getBrightness(), 0.35f);
    }
}
