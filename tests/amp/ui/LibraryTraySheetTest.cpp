// Snapshots of the library tray at the face's two tray sizes, written as PNGs for a person to look at.
#include "amp/processor/Choose.h"
#include "framework/fonts/Fonts.h"
#include "tests/amp/ui/TrayFixtures.h"

#include <gtest/gtest.h>

namespace
{
using namespace vantrel;
using namespace vantrel::test;

constexpr float kScale = 2.0f;

class TraySheet : public TrayTest
{
protected:
    void snapshot(const juce::String& name)
    {
        tray->resized();
        juce::Image image(juce::Image::ARGB, (int)(tray->getWidth() * kScale), (int)(tray->getHeight() * kScale), true);
        {
            juce::Graphics g(image);
            g.addTransform(juce::AffineTransform::scale(kScale));
            tray->paintEntireComponent(g, true);
        }
        const auto file = juce::File(tolvane::test::outputFolder("amp").string()).getChildFile(name);
        file.deleteFile();
        juce::FileOutputStream out(file);
        ASSERT_TRUE(out.openedOk());
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
    }

    void fillLibrary()
    {
        writeLibrary("Plexi Lead.nam", "kind=amp\ngear=amp\nrate=48000\n");
        writeLibrary("Plexi Crunch.nam", "kind=amp\ngear=amp\nrate=44100\n");
        writeLibrary("Bassman Clean.nam", "kind=amp\ngear=amp_cab\n");
        writeLibrary("Tube Screamer into JCM.nam", "kind=amp\ngear=amp_pedal\n");
        writeLibrary("Studio Rig.nam", "kind=amp\ngear=full_rig\n");
        writeLibrary("Loose capture.nam", "kind=amp\ngear=amp\n");
        writeLibrary("Greenback 4x12.wav", "kind=cab\n");
        writeLibrary("Open back 1x12.wav", "kind=cab\n");
        setState({{"Plexi Lead.nam",
                   {{"pack", "Plexi Pack"},
                    {"favorite", true},
                    {"source", {{"service", "tone3000"}, {"toneId", 42}, {"creator", "ann"}}}}},
                  {"Plexi Crunch.nam", {{"pack", "Plexi Pack"}}},
                  {"Bassman Clean.nam", {{"pack", "Fender Box"}, {"favorite", true}}},
                  {"Tube Screamer into JCM.nam", {{"pack", "Fender Box"}}},
                  {"Greenback 4x12.wav", {{"favorite", true}}}});
        writePicture(42);
    }
};

TEST_F(TraySheet, WritesTheTrayAtBothSizes)
{
    tolvane::fonts::install();
    fillLibrary();
    ASSERT_TRUE(choose(*processor, AmpA, "Plexi Lead.nam"));

    for (const auto& size : {juce::Point<int>(1172, 430), juce::Point<int>(358, 460)})
    {
        const auto suffix = "_" + juce::String(size.x) + "x" + juce::String(size.y) + ".png";
        makeTray(size.x, size.y);
        tray->open(AmpA);
        tray->togglePack("Fender Box");
        snapshot("tray_packs" + suffix);

        tray->pressChip("fav");
        snapshot("tray_favorites" + suffix);

        tray->open(CabinetB);
        snapshot("tray_cabinets" + suffix);
    }
}

TEST_F(TraySheet, WritesTheEmptyLibraryMessage)
{
    tolvane::fonts::install();
    makeTray();
    tray->open(AmpA);
    snapshot("tray_empty_1172x430.png");
}

TEST_F(TraySheet, WritesTheTone3000Side)
{
    tolvane::fonts::install();
    fillLibrary();
    for (const auto& size : {juce::Point<int>(1172, 430), juce::Point<int>(358, 460)})
    {
        const auto suffix = "_" + juce::String(size.x) + "x" + juce::String(size.y) + ".png";
        makeTray(size.x, size.y);
        tray->open(AmpB);
        tray->setSource(true);
        ASSERT_NE(tray->t3kPanel(), nullptr);
        snapshot("tray_t3k_amp_b" + suffix);

        tray->open(CabinetA);
        ASSERT_TRUE(tray->showsT3k());
        tray->t3kPanel()->onLoad("Greenback 4x12.wav");
        snapshot("tray_t3k_cabinet_a" + suffix);
        tray->setSource(false);
    }
}

} // namespace
