// A sheet of every widget in its states, written as a PNG for a person to look at, plus a preview of the
// embedded pictures.
#include "amp/processor/VantrelPlugin.h"
#include "amp/looks/looks.h"
#include "framework/fonts/Fonts.h"
#include "framework/light/Light.h"
#include "framework/sprites/Sprites.h"
#include "tests/amp/looks/WidgetTestSupport.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace vantrel_ui;

constexpr int kSheetWidth = 820, kSheetHeight = 660;
constexpr float kScale = 2.0f;

juce::File outputFile(const juce::String& name)
{
    return juce::File(tolvane::test::outputFolder("amp").string()).getChildFile(name);
}

void writePng(const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out(file);
    ASSERT_TRUE(out.openedOk());
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
}

class Sheet
{
public:
    explicit Sheet(juce::Graphics& graphics) : g(graphics) {}

    void caption(const juce::String& text, float x, float y)
    {
        g.setColour(col::faint.brighter(0.6f));
        g.setFont(bk::sans(9.0f, false));
        g.drawSingleLineText(text, (int)x, (int)y);
    }

    void heading(const juce::String& text, float y)
    {
        const auto font = bk::sans(10.0f, true);
        tolvane::light::drawSpaced(g, text, font, bk::ink::caption, 20.0f + bk::spacedWidth(text, font, 1.5f) / 2.0f, y,
                                   1.5f);
    }

    /** Paints `c` with its top-left at (x, y), in a parent that is enabled or not. */
    void place(juce::Component& c, float x, float y, bool enabled, const std::function<void(juce::Graphics&)>& paint)
    {
        juce::Component parent;
        parent.setEnabled(enabled);
        parent.addAndMakeVisible(c);
        const juce::Graphics::ScopedSaveState saved(g);
        g.addTransform(juce::AffineTransform::translation(x, y));
        paint(g);
        parent.removeChildComponent(&c);
    }

    template <typename B>
    void button(B& b, float x, float y, bool highlighted, bool down, bool enabled, const juce::String& text)
    {
        place(b, x, y, enabled, [&](juce::Graphics& gg) { b.paintButton(gg, highlighted, down); });
        caption(text, x, y + (float)b.getHeight() + 12.0f);
    }

private:
    juce::Graphics& g;
};

struct State
{
    const char* name;
    bool highlighted, down, on, enabled;
};

const State kStates[]{{"normal", false, false, false, true},
                      {"hovered", true, false, false, true},
                      {"pressed", false, true, false, true},
                      {"on", false, false, true, true},
                      {"disabled", false, false, false, false}};

juce::Image drawSheet()
{
    juce::Image image(juce::Image::ARGB, (int)(kSheetWidth * kScale), (int)(kSheetHeight * kScale), true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(kScale));
    g.setGradientFill({col::body1, 0.0f, 0.0f, col::body3, (float)kSheetWidth, (float)kSheetHeight, false});
    g.fillAll();
    Sheet sheet(g);

    // Pill buttons and close crosses.
    sheet.heading("PILL BUTTONS", 20.0f);
    float x = 20.0f;
    for (const auto& s : kStates)
    {
        PillButton pill(juce::String::fromUTF8("PRESETS \xe2\x96\xbe"));
        pill.setSize(110, 26);
        sheet.button(pill, x, 30.0f, s.highlighted, s.down, s.enabled, s.name);
        x += 124.0f;
    }
    for (const auto& s : {kStates[0], kStates[1], kStates[2]})
    {
        PanelCloseX close;
        close.setSize(24, 24);
        sheet.button(close, x, 31.0f, s.highlighted, s.down, true, s.name);
        x += 60.0f;
    }

    // Power dots and foot switches.
    sheet.heading("POWER AND FOOT", 100.0f);
    x = 20.0f;
    for (const auto& s : kStates)
    {
        PowerDot dot;
        dot.setSize(18, 18);
        dot.setToggleState(s.on || s.down, juce::dontSendNotification);
        sheet.button(dot, x + 10.0f, 125.0f, s.highlighted, s.down, s.enabled, s.name);
        x += 60.0f;
    }
    for (const auto& s : {kStates[0], kStates[2], kStates[4]})
    {
        FootSwitch foot;
        foot.setSize(60, 60);
        foot.round = true;
        foot.painter = [](juce::Graphics& gg, bool down) {
            tolvane::sprites::draw(gg, tolvane::sprites::Footswitch, {30.0f, 30.0f}, down ? 52.0f : 56.0f, kScale,
                                   0.0f);
        };
        sheet.button(foot, x, 110.0f, s.highlighted, s.down, s.enabled, juce::String("foot ") + s.name);
        x += 80.0f;
    }

    // Split chips: the amp's chip and the board's plain pill.
    sheet.heading("SPLIT CHIPS", 205.0f);
    x = 20.0f;
    for (const bool plain : {false, true})
    {
        for (const auto& s : kStates)
        {
            SplitChip chip;
            chip.plainPill = plain;
            chip.setSize(64, 22);
            chip.setToggleState(s.on, juce::dontSendNotification);
            sheet.button(chip, x, 215.0f, s.highlighted, s.down, s.enabled,
                         juce::String(plain ? "pill " : "") + s.name);
            x += 76.0f;
        }
    }

    // Gate chips.
    sheet.heading("GATE", 275.0f);
    static vantrel::VantrelProcessor processor;
    juce::RangedAudioParameter* gate = nullptr;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p);
            ranged != nullptr && ranged->getParameterID() == "gate")
            gate = ranged;
    if (gate != nullptr)
    {
        x = 20.0f;
        for (int mode = 0; mode < 4; ++mode)
        {
            gate->setValueNotifyingHost(gate->convertTo0to1((float)std::min(mode, 2)));
            GateChip chip(*gate);
            chip.live = mode < 3;
            chip.setSize(120, 26);
            sheet.place(chip, x, 285.0f, true, [&](juce::Graphics& gg) { chip.paint(gg); });
            sheet.caption(mode < 3 ? juce::String("mode ") + juce::String(mode) : juce::String("not live"), x, 323.0f);
            x += 140.0f;
        }
        gate->setValueNotifyingHost(gate->convertTo0to1(1.0f));
    }

    // Tiles: wide (fitted), wide hovered, compact, disabled.
    sheet.heading("AMP CONTROLS TILES", 345.0f);
    x = 20.0f;
    for (int i = 0; i < 4; ++i)
    {
        AmpControlsTile tile;
        tile.compact = i == 2;
        tile.target = {0, 0, i == 2 ? 170 : 190, 200};
        tile.rows = {{"GAIN", "6.5"}, {"BASS", "4.0"}, {"MID", "5.5"}, {"TREBLE", "7.0"}, {"PRESENCE", "3.0"}};
        if (i != 2)
            tile.rows.push_back({"MASTER", "8.0"});
        tile.tones = {0.04f, -2.45f, 12.0f};
        tile.fit();
        sheet.button(tile, x, 355.0f, i == 1, false, i != 3,
                     juce::StringArray{"wide", "wide hovered", "compact", "disabled"}[i]);
        x += (float)tile.getWidth() + 14.0f;
    }

    // Lamps and a stage.
    sheet.heading("LAMPS AND STAGE", 580.0f);
    bk::drawLamp(g, {40.0f, 615.0f}, true);
    bk::drawLamp(g, {90.0f, 615.0f}, false);
    sheet.caption("on", 34.0f, 645.0f);
    sheet.caption("off", 83.0f, 645.0f);
    bk::drawStage(g, {140.0f, 590.0f, 280.0f, 56.0f}, 14.0f);
    bk::drawLamp(g, {165.0f, 618.0f}, true);
    tolvane::light::drawSpaced(g, "STAGE, CORNER 14", bk::sans(10.0f, true), bk::ink::title, 290.0f, 622.0f, 2.0f);
    return image;
}

TEST(WidgetSheet, RendersEveryWidgetToAPng)
{
    tolvane::fonts::install();
    const auto image = drawSheet();
    const auto file = outputFile("widget-sheet.png");
    writePng(image, file);

    const auto back = juce::ImageFileFormat::loadFrom(file);
    ASSERT_TRUE(back.isValid());
    EXPECT_EQ(back.getWidth(), (int)(kSheetWidth * kScale));
    EXPECT_EQ(back.getHeight(), (int)(kSheetHeight * kScale));

    // A lit lamp's centre is brighter than an unlit one's; the stage is darker than the skin around it.
    const auto at = [&](float lx, float ly) { return back.getPixelAt((int)(lx * kScale), (int)(ly * kScale)); };
    EXPECT_GT(at(40, 615).getBrightness(), at(90, 615).getBrightness() + 0.4f);
    EXPECT_LT(at(380, 635).getBrightness(), at(380, 655).getBrightness());
    // The selected gate segment is brass.
    EXPECT_GT(at(20 + 5 + 18, 285 + 6).getRed(), at(20 + 5 + 18, 285 + 6).getBlue() + 60);
}

TEST(WidgetSheet, PreviewOfTheEmbeddedPictures)
{
    const auto wood = juce::ImageFileFormat::loadFrom(art::verawoodJpg, art::verawoodJpgSize);
    ASSERT_TRUE(wood.isValid());
    juce::Image image(juce::Image::ARGB, 900, 520, true);
    {
        juce::Graphics g(image);
        g.fillAll(col::body2);
        g.drawImage(wood, juce::Rectangle<float>(10.0f, 10.0f, 1080.0f / 4.0f, 2058.0f / 4.0f),
                    juce::RectanglePlacement::stretchToFit);
        g.drawImageAt(bk::brassScaled(bk::Brass::knob, 316, 316), 300, 10);
        g.drawImageAt(bk::brassScaled(bk::Brass::knob, 89, 89), 630, 10);
        g.drawImageAt(bk::brassScaled(bk::Brass::fader, 136, 72), 300, 350);
        g.drawImageAt(bk::brassScaled(bk::Brass::fader, 34, 18), 460, 370);
        g.drawImage(wood, juce::Rectangle<float>(630.0f, 120.0f, 260.0f, 390.0f),
                    juce::RectanglePlacement::fillDestination);
    }
    writePng(image, outputFile("amp-pictures.png"));
}

TEST(WidgetSheet, TheDoorPillWithItsLongestLabels)
{
    // The second-guitarist door at the wide canvas's size (178 x 28), three times larger: its short label, the
    // label that used to lose its start, the longest delay and feel it can show, and a text no door could hold.
    const juce::StringArray labels{juce::String::fromUTF8("THE RIG  \xe2\x80\xba"),
                                   juce::String::fromUTF8("29.5 MS BEHIND \xc2\xb7 17.5 MS FEEL  \xe2\x80\xba"),
                                   juce::String::fromUTF8("99.9 MS BEHIND \xc2\xb7 99.9 MS FEEL  \xe2\x80\xba"),
                                   "A LABEL FAR LONGER THAN ANY DOOR COULD EVER HOLD WHOLE"};
    constexpr float k = 3.0f;
    juce::Image image(juce::Image::ARGB, (int)(200 * k), (int)(40 * k * (float)labels.size()), true);
    {
        juce::Graphics g(image);
        g.fillAll(juce::Colour(0xff0b0a09));
        for (int i = 0; i < labels.size(); ++i)
        {
            PillButton pill(labels[i]);
            pill.setSize(178, 28);
            const juce::Graphics::ScopedSaveState saved(g);
            g.addTransform(juce::AffineTransform::translation(11.0f, 6.0f + 40.0f * (float)i).scaled(k));
            pill.paintButton(g, false, false);
        }
    }
    writePng(image, outputFile("door-pill-labels.png"));
}

} // namespace
