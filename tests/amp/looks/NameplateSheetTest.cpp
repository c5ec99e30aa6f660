// Sheets of nameplates in their states, at the wide and the narrow geometry, written as PNGs for a person to
// look at.
#include "amp/looks/FaceLayout.h"
#include "amp/looks/Nameplate.h"
#include "amp/looks/Palette.h"
#include "framework/fonts/Fonts.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace vantrel_ui;

constexpr float kScale = 2.0f;

/** A picture of its own, wider than any body: a warm gradient with a few stripes. */
juce::Image stripes(int w, int h)
{
    juce::Image image(juce::Image::RGB, w, h, true);
    juce::Graphics g(image);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff7a4a22), 0, 0, juce::Colour(0xff2b3a4a), (float)w, (float)h,
                                           false));
    g.fillAll();
    g.setColour(juce::Colour(0x66f2d489));
    for (int x = 0; x < w; x += 24)
        g.fillRect(x, 0, 6, h);
    g.setColour(juce::Colours::white);
    g.drawEllipse((float)w / 2 - 20, (float)h / 2 - 20, 40, 40, 3);
    return image;
}

struct Variant
{
    const char* caption;
    std::function<void(Nameplate&)> set;
    bool enabled = true, hover = false, down = false;
};

void writeSheet(bool wide, bool cabinet, const juce::File& pictureFile, const char* fileName)
{
    const auto layout = layouts::backline(wide);
    const auto plateRect = cabinet ? layout.cabPlateA : layout.ampPlateA;
    const auto geometry = cabinet ? layout.cabPlateGeometry : layout.ampPlateGeometry;

    const std::vector<Variant> variants{
        {"empty", [](Nameplate&) {}},
        {"empty, disabled", [](Nameplate&) {}, false},
        {"empty with text and hint",
         [](Nameplate& p) {
             p.emptyText = "drop a capture here";
             p.hint = "Click to choose from the library";
         }},
        {"loaded, picture",
         [&](Nameplate& p) {
             p.loaded = true;
             p.title = "Plexi Lead";
             p.subtitle = "CAPTURE AMP  HIGH GAIN";
             p.setPicture(pictureFile);
         }},
        {"placeholder",
         [](Nameplate& p) {
             p.loaded = true;
             p.title = "Placeholder";
             p.subtitle = "AMP";
         }},
        {"switched off",
         [](Nameplate& p) {
             p.loaded = true;
             p.title = "Bassman 59";
             p.switchOn = false;
         }},
        {"refusal",
         [](Nameplate& p) {
             p.loaded = true;
             p.title = "Bassman 59";
             p.refusal = "That file is not a model this amp can load.";
         }},
        {"badge with creator",
         [&](Nameplate& p) {
             p.loaded = true;
             p.title = "JCM Crunch";
             p.subtitle = "CAPTURE AMP  CRUNCH";
             p.creator = "ToneHunter";
             p.setPicture(pictureFile);
         }},
        {"ADJUSTABLE",
         [](Nameplate& p) {
             p.loaded = true;
             p.title = "Knob Capture";
             p.adjustable = true;
             p.creator = "Maker";
         }},
        {"hovered arrow",
         [](Nameplate& p) {
             p.loaded = true;
             p.title = "Hover";
             p.hoverZone = 1;
         }},
        {"pressed body",
         [](Nameplate& p) {
             p.loaded = true;
             p.title = "Pressed";
             p.downZone = 0;
         },
         true, true, true},
        {"long two-line title",
         [](Nameplate& p) {
             p.loaded = true;
             p.title = "Marshall JCM800 2203 Super Lead High Gain Crunch Boosted With Tube Screamer";
             p.subtitle = "CAPTURE AMP  FULL RIG";
         }},
    };

    const int columns = 4;
    const auto cellW = plateRect.getWidth() + 24, cellH = plateRect.getHeight() + 30;
    const auto rows = ((int)variants.size() + columns - 1) / columns;
    const int width = (int)(columns * cellW), height = (int)(rows * cellH);
    juce::Image image(juce::Image::ARGB, (int)(width * kScale), (int)(height * kScale), true);
    {
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(kScale));
        g.fillAll(col::body2);
        for (size_t i = 0; i < variants.size(); ++i)
        {
            const auto& v = variants[i];
            const auto x = (float)(i % columns) * cellW + 12, y = (float)(i / columns) * cellH + 6;
            juce::Component parent;
            parent.setEnabled(v.enabled);
            Nameplate plate;
            plate.geometry = geometry;
            plate.isCabinet = cabinet;
            plate.steppable = true;
            plate.switchable = true;
            plate.setBounds(0, 0, (int)plateRect.getWidth(), (int)plateRect.getHeight());
            parent.addAndMakeVisible(plate);
            v.set(plate);
            const juce::Graphics::ScopedSaveState saved(g);
            g.addTransform(juce::AffineTransform::translation(x, y));
            plate.paintBackline(g, v.hover, v.down);
            g.setColour(col::faint.brighter(0.6f));
            g.setFont(bk::sans(9.0f, false));
            g.drawSingleLineText(v.caption, 0, (int)plateRect.getHeight() + 18);
        }
    }
    const auto file = juce::File(tolvane::test::outputFolder("amp").string()).getChildFile(fileName);
    file.deleteFile();
    juce::FileOutputStream out(file);
    ASSERT_TRUE(out.openedOk());
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
}

TEST(NameplateSheet, WritesBothGeometries)
{
    tolvane::fonts::install();
    const auto folder = juce::File(tolvane::test::temporaryFolder().string());
    const auto pictureFile = folder.getChildFile("picture.png");
    {
        juce::FileOutputStream out(pictureFile);
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(stripes(320, 120), out));
    }
    writeSheet(true, false, pictureFile, "nameplates_wide_amp.png");
    writeSheet(true, true, pictureFile, "nameplates_wide_cabinet.png");
    writeSheet(false, false, pictureFile, "nameplates_narrow_amp.png");
    writeSheet(false, true, pictureFile, "nameplates_narrow_cabinet.png");
}

} // namespace
