// The nameplate's zones, click routing and picture loading, its lettering rule, and the face layout's tables
// and fitting rule.
#include "amp/looks/FaceLayout.h"
#include "tests/support/MouseEvents.h"
#include "amp/looks/Nameplate.h"
#include "amp/looks/NameplateDetail.h"
#include "amp/looks/Tone3000Art.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

namespace
{
using namespace vantrel_ui;

juce::MouseEvent eventAt(juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = {})
{
    return tolvane::test::mouseAt(c, p, mods);
}

/** A wide amp plate, or a plate with a body `bodyWidth` wide, inside an enabled parent. */
struct PlateRig
{
    juce::Component parent;
    Nameplate plate;
    int clicks = 0, switches = 0, clears = 0;
    std::vector<int> steps;

    explicit PlateRig(float bodyWidth = 410.0f)
    {
        // Narrow bodies take the narrow cabinet plate's geometry (56 wide, small arrows).
        plate.geometry = bodyWidth < 80 ? layouts::backline(false).cabPlateGeometry
                                        : layouts::backline(true).ampPlateGeometry;
        plate.geometry.body.setWidth(bodyWidth);
        parent.setBounds(0, 0, 500, 300);
        plate.setBounds(0, 0, 434, 210);
        parent.addAndMakeVisible(plate);
        plate.onClick = [this] { ++clicks; };
        plate.onSwitch = [this] { ++switches; };
        plate.onClear = [this] { ++clears; };
        plate.onStep = [this](int d) { steps.push_back(d); };
        plate.steppable = true;
        plate.switchable = true;
    }

    juce::Point<float> arrow(int zone) const
    {
        const auto& b = plate.geometry.body;
        const auto s = plate.geometry.stepSize;
        const auto m = std::max(0.3f * s, 4.0f);
        const auto cy = b.getCentreY();
        return zone < 0 ? juce::Point<float>{b.getX() + m + s / 2, cy} : juce::Point<float>{b.getRight() - m - s / 2, cy};
    }

    void press(juce::Point<float> down, juce::Point<float> up, juce::ModifierKeys mods = {})
    {
        plate.mouseDown(eventAt(plate, down, mods));
        static_cast<juce::Component&>(plate).mouseUp(eventAt(plate, up, mods));
    }
};

TEST(NameplateZones, ArrowsAndSwitchOnlyWhereOffered)
{
    struct Case
    {
        const char* what;
        float bodyWidth;
        bool loaded, enabled;
        juce::String refusal;
        bool arrows, switchZone;
    };
    const Case cases[]{
        {"narrow empty", 56, false, true, {}, false, false},
        {"narrow loaded", 56, true, true, {}, true, true},
        {"wide empty", 410, false, true, {}, true, false},
        {"wide loaded", 410, true, true, {}, true, true},
        {"refused", 410, true, true, "That file is not a model.", true, false},
        {"disabled", 410, true, false, {}, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        PlateRig rig(c.bodyWidth);
        rig.plate.loaded = c.loaded;
        rig.plate.refusal = c.refusal;
        rig.parent.setEnabled(c.enabled);
        EXPECT_EQ(rig.plate.zoneAtPoint(rig.arrow(-1)), c.arrows ? -1 : 0);
        EXPECT_EQ(rig.plate.zoneAtPoint(rig.arrow(1)), c.arrows ? 1 : 0);
        const auto sw = rig.plate.switchZone();
        EXPECT_EQ(!sw.isEmpty(), c.switchZone);
        if (c.switchZone)
            EXPECT_EQ(rig.plate.zoneAtPoint(sw.getCentre()), 2);
    }
}

TEST(NameplateZones, SwitchSquareSitsInTheTopRightCorner)
{
    PlateRig rig;
    rig.plate.loaded = true;
    const auto sw = rig.plate.switchZone();
    const auto s = std::max(0.62f * 34.0f, 16.0f), m = std::max(0.35f * s, 5.0f);
    EXPECT_FLOAT_EQ(sw.getX(), 12 + 410 - m - s);
    EXPECT_FLOAT_EQ(sw.getY(), 12 + m);
    EXPECT_FLOAT_EQ(sw.getWidth(), s);
}

TEST(NameplateClicks, RoutedByThePressZone)
{
    struct Case
    {
        const char* what;
        bool loaded, withStep;
        int pressZone; // where the press starts; 3 = the switch's place
        juce::ModifierKeys mods;
        int clicks, switches, clears;
        std::vector<int> steps;
    };
    const juce::ModifierKeys right(juce::ModifierKeys::rightButtonModifier);
    const juce::ModifierKeys ctrl(juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier);
    const Case cases[]{
        {"body", true, true, 0, {}, 1, 0, 0, {}},
        {"previous arrow", true, true, -1, {}, 0, 0, 0, {-1}},
        {"next arrow", true, true, 1, {}, 0, 0, 0, {1}},
        {"arrow without onStep", true, false, 1, {}, 1, 0, 0, {}},
        {"switch", true, true, 3, {}, 0, 1, 0, {}},
        {"switch place while empty is the body", false, true, 3, {}, 1, 0, 0, {}},
        {"right click loaded", true, true, 1, right, 0, 0, 1, {}},
        {"control click loaded", true, true, 0, ctrl, 0, 0, 1, {}},
        {"right click empty", false, true, 0, right, 0, 0, 0, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        PlateRig rig;
        rig.plate.loaded = c.loaded;
        if (!c.withStep)
            rig.plate.onStep = nullptr;
        juce::Point<float> at = rig.plate.geometry.body.getCentre().translated(0, -30);
        if (c.pressZone == -1 || c.pressZone == 1)
            at = rig.arrow(c.pressZone);
        if (c.pressZone == 3)
        {
            PlateRig loadedRig;
            loadedRig.plate.loaded = true;
            at = loadedRig.plate.switchZone().getCentre();
        }
        // Released over the middle of the body: the zone of the press decides.
        rig.press(at, rig.plate.geometry.body.getCentre(), c.mods);
        EXPECT_EQ(rig.clicks, c.clicks);
        EXPECT_EQ(rig.switches, c.switches);
        EXPECT_EQ(rig.clears, c.clears);
        EXPECT_EQ(rig.steps, c.steps);
    }
}

TEST(NameplateHover, RepaintsOnlyWhenTheZoneChanges)
{
    PlateRig rig;
    rig.plate.loaded = true;
    const auto body = rig.plate.geometry.body.getCentre().translated(0, -40);
    rig.plate.mouseMove(eventAt(rig.plate, body));
    EXPECT_EQ(rig.plate.hoverRepaintCount(), 0);
    rig.plate.mouseMove(eventAt(rig.plate, rig.arrow(1)));
    EXPECT_EQ(rig.plate.hoverZone, 1);
    EXPECT_EQ(rig.plate.hoverRepaintCount(), 1);
    rig.plate.mouseMove(eventAt(rig.plate, rig.arrow(1).translated(2, 2)));
    EXPECT_EQ(rig.plate.hoverRepaintCount(), 1);
    rig.plate.mouseExit(eventAt(rig.plate, {-5, -5}));
    EXPECT_EQ(rig.plate.hoverZone, 0);
    EXPECT_EQ(rig.plate.hoverRepaintCount(), 2);
}

TEST(NameplateHitTest, BodyAndStripsOnly)
{
    PlateRig rig;
    EXPECT_TRUE(rig.plate.hitTest(100, 60));  // body
    EXPECT_TRUE(rig.plate.hitTest(100, 160)); // title strip
    EXPECT_TRUE(rig.plate.hitTest(100, 190)); // sub strip
    EXPECT_FALSE(rig.plate.hitTest(5, 5));    // margin
    EXPECT_FALSE(rig.plate.hitTest(100, 150)); // between body and title strip
    EXPECT_FALSE(rig.plate.hitTest(430, 190)); // right of the strips
}

// ---------------------------------------------------------------------------------------------------------------

class NameplatePicture : public ::testing::Test
{
protected:
    juce::File folder{tolvane::test::temporaryFolder().string()};
    Nameplate plate;

    juce::File writePicture(const juce::String& name, int w, int h, juce::Colour colour)
    {
        juce::Image image(juce::Image::ARGB, w, h, true);
        image.clear(image.getBounds(), colour);
        const auto file = folder.getChildFile(name);
        file.deleteFile();
        juce::FileOutputStream out(file);
        juce::PNGImageFormat().writeImageToStream(image, out);
        out.flush();
        return file;
    }

    static void setTime(const juce::File& f, long seconds)
    {
        struct timeval times[2]{{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimes(f.getFullPathName().toRawUTF8(), times), 0);
    }
};

TEST_F(NameplatePicture, ReadsOnlyWhenTheTimeStampChanges)
{
    const auto file = writePicture("a.png", 40, 20, juce::Colours::red);
    setTime(file, 1700000000);
    plate.setPicture(file);
    ASSERT_TRUE(plate.currentPicture().isValid());
    EXPECT_EQ(plate.currentPicture().getWidth(), 40);
    EXPECT_EQ(plate.currentPictureKey(), file.getFullPathName() + ":1700000000000");

    // Rewritten with its old time stamp: the key is the same, so the old picture stays.
    writePicture("a.png", 10, 10, juce::Colours::blue);
    setTime(file, 1700000000);
    plate.setPicture(file);
    EXPECT_EQ(plate.currentPicture().getWidth(), 40);

    // A new time stamp reads it again.
    setTime(file, 1700000100);
    plate.setPicture(file);
    EXPECT_EQ(plate.currentPicture().getWidth(), 10);
}

TEST_F(NameplatePicture, AnythingButARegularFileClearsWithoutBlocking)
{
    const auto good = writePicture("b.png", 8, 8, juce::Colours::green);
    const auto fifo = folder.getChildFile("pipe.png");
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto link = folder.getChildFile("link.png");
    ASSERT_TRUE(fifo.createSymbolicLink(link, true));

    for (const auto& other : {folder, folder.getChildFile("missing.png"), fifo, link, juce::File()})
    {
        SCOPED_TRACE(other.getFullPathName());
        plate.setPicture(good);
        ASSERT_TRUE(plate.currentPicture().isValid());
        plate.setPicture(other); // a pipe would block an open without O_NONBLOCK; it is never opened
        EXPECT_FALSE(plate.currentPicture().isValid());
        EXPECT_TRUE(plate.currentPictureKey().isEmpty());
    }
}

TEST_F(NameplatePicture, UndecodableFileKeepsItsKeyAndShowsThePlaceholder)
{
    const auto file = folder.getChildFile("broken.png");
    ASSERT_TRUE(file.replaceWithText("not a picture"));
    plate.setPicture(file);
    EXPECT_FALSE(plate.currentPicture().isValid());
    EXPECT_TRUE(plate.currentPictureKey().startsWith(file.getFullPathName() + ":"));

    // The placeholder is drawn: a loaded plate without a picture still paints its body.
    plate.geometry = layouts::backline(true).cabPlateGeometry;
    plate.loaded = true;
    juce::Image image(juce::Image::ARGB, 220, 160, true);
    juce::Graphics g(image);
    plate.paintBackline(g, false, false);
    EXPECT_EQ(image.getPixelAt(62, 62).getAlpha(), 255);
}

// ---------------------------------------------------------------------------------------------------------------

juce::Font titleFont(float h = 20.0f)
{
    return bk::serif(h, false);
}

float widthOf(const juce::String& s, const juce::Font& f)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(f, s, 0, 0);
    return glyphs.getBoundingBox(0, -1, true).getWidth();
}

TEST(NameplateLettering, OneLineAtFullSizeWhateverTop)
{
    const juce::Rectangle<float> area{10, 50, 300, 26};
    for (float top : {-1.0f, 0.0f, 200.0f})
    {
        const auto l = detail::layoutLeftWhole("Plexi Lead", titleFont(), area, top);
        EXPECT_EQ(l.lines, 1);
        EXPECT_FALSE(l.ellipsis);
        EXPECT_FLOAT_EQ(l.height, titleFont().getHeight());
        EXPECT_FLOAT_EQ(l.y0, 50.0f);
        EXPECT_FLOAT_EQ(l.bottom, 76.0f);
    }
    EXPECT_EQ(detail::layoutLeftWhole("", titleFont(), area, -1).lines, 0);
    EXPECT_FLOAT_EQ(detail::layoutLeftWhole("", titleFont(), area, -1).bottom, 76.0f);
}

TEST(NameplateLettering, BreaksWhereTheLinesBalance)
{
    struct Case
    {
        juce::String text, first, second;
    };
    const Case cases[]{
        {"Marshall Plexi Super Lead 1959 Crunch", "Marshall Plexi Super", "Lead 1959 Crunch"},
        {"HIGHGAIN-RECTIFIERCHANNEL", "HIGHGAIN-", "RECTIFIERCHANNEL"},
        {"PLEXILEAD/BRIGHTSWITCH", "PLEXILEAD/", "BRIGHTSWITCH"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const auto full = titleFont();
        // An area too narrow for one line at 0.70 but wide enough for either half at 0.85.
        const auto area = juce::Rectangle<float>(0, 100, widthOf(c.text, full.withHeight(full.getHeight() * 0.7f)) - 1,
                                                 26);
        const auto l = detail::layoutLeftWhole(c.text, full, area, -1);
        ASSERT_EQ(l.lines, 2);
        if (c.text.contains(" "))
        {
            EXPECT_FALSE(l.first.endsWith(" "));
            EXPECT_FALSE(l.second.startsWith(" "));
            EXPECT_EQ(l.first + " " + l.second, c.text);
        }
        else
            EXPECT_EQ(l.first + l.second, c.text);
        // The chosen break balances at least as well as every other break of its kind.
        const auto f = full.withHeight(l.height);
        const auto diff = std::abs(widthOf(l.first, f) - widthOf(l.second, f));
        const auto separator = c.text.contains(" ") ? juce::String(" ") : c.text.contains("-") ? juce::String("-") : "/";
        EXPECT_TRUE(l.first.endsWith(separator) || c.text.contains(" "));
        for (int i = 1; i < c.text.length(); ++i)
        {
            if (c.text.substring(0, i).getLastCharacter() != separator[0])
                continue;
            const auto one = c.text.substring(0, i).trimEnd(), two = c.text.substring(i).trimStart();
            if (widthOf(one, f) <= area.getWidth() && widthOf(two, f) <= area.getWidth())
                EXPECT_LE(diff, std::abs(widthOf(one, f) - widthOf(two, f)) + 1e-4f);
        }
        // Without top, the lines start h/2 - 1 above the strip and end at y + 1 + 1.5 h.
        EXPECT_FLOAT_EQ(l.y0, 100.0f + 1.0f - l.height / 2.0f);
        EXPECT_FLOAT_EQ(l.bottom, 100.0f + 1.0f + 1.5f * l.height);
        // With top, they start there.
        EXPECT_FLOAT_EQ(detail::layoutLeftWhole(c.text, full, area, 130.0f).y0, 130.0f);
    }
}

TEST(NameplateLettering, InsideAWordAndTheEarlierOfEqualBreaks)
{
    // Repeated letters: every break inside the word is a candidate and the middle one balances best.
    const auto full = titleFont();
    const juce::String word = "MMMMMMMMMMMM";
    const auto area = juce::Rectangle<float>(0, 0, widthOf(word, full.withHeight(full.getHeight() * 0.7f)) - 1, 20);
    const auto l = detail::layoutLeftWhole(word, full, area, -1);
    ASSERT_EQ(l.lines, 2);
    EXPECT_EQ(l.first, "MMMMMM");

    // Odd length: breaks after 5 and after 6 differ by one letter each way; the earlier wins.
    const juce::String odd = "MMMMMMMMMMM";
    const auto oddArea = juce::Rectangle<float>(0, 0, widthOf(odd, full.withHeight(full.getHeight() * 0.7f)) - 1, 20);
    const auto lo = detail::layoutLeftWhole(odd, full, oddArea, -1);
    ASSERT_EQ(lo.lines, 2);
    EXPECT_EQ(lo.first, "MMMMM");
}

TEST(NameplateLettering, EllipsisAtSeventyPercentWhenNothingFits)
{
    const auto full = titleFont();
    const auto l = detail::layoutLeftWhole("Supercalifragilistic Expialidocious", full, {0, 0, 40, 20}, -1);
    EXPECT_EQ(l.lines, 1);
    EXPECT_TRUE(l.ellipsis);
    EXPECT_FLOAT_EQ(l.height, full.getHeight() * 0.7f);

    // A name of any length is drawn (the ellipsis), without a search quadratic in its length.
    const auto huge = juce::String::repeatedString("Tube Screamer ", 715).substring(0, 10000);
    juce::Image image(juce::Image::ARGB, 420, 60, true);
    juce::Graphics g(image);
    g.setColour(juce::Colours::white);
    float bottom = 0;
    detail::drawLeftWhole(g, huge, full, {0, 10, 410, 26}, &bottom, -1);
    const auto layout = detail::layoutLeftWhole(huge, full, {0, 10, 410, 26}, -1);
    EXPECT_TRUE(layout.ellipsis);
    EXPECT_FLOAT_EQ(bottom, 36.0f);
    bool drew = false;
    for (int x = 0; x < 420 && !drew; ++x)
        for (int y = 0; y < 60 && !drew; ++y)
            drew = image.getPixelAt(x, y).getAlpha() > 0;
    EXPECT_TRUE(drew);
}

// ---------------------------------------------------------------------------------------------------------------

TEST(FaceLayouts, TelltaleValues)
{
    const auto wide = layouts::backline(true), narrow = layouts::backline(false);
    EXPECT_TRUE(wide.wide);
    EXPECT_FALSE(narrow.wide);
    EXPECT_EQ(wide.canvasSize, juce::Point<float>(1280, 760));
    EXPECT_EQ(narrow.canvasSize, juce::Point<float>(390, 844));
    EXPECT_EQ(wide.ampPlateB, juce::Rectangle<float>(765, 147, 434, 210));
    EXPECT_EQ(narrow.cabPlateA, juce::Rectangle<float>(17, 280, 162, 72));
    EXPECT_EQ(wide.trayArea, juce::Rectangle<float>(54, 116, 1172, 430));
    EXPECT_EQ(narrow.trayArea, juce::Rectangle<float>(16, 128, 358, 460));
    EXPECT_FLOAT_EQ(wide.footDiameter, 59.714286f);
    EXPECT_FLOAT_EQ(narrow.footDiameter, 40.857143f);
    EXPECT_EQ(wide.stageCount, 1);
    EXPECT_EQ(narrow.stageCount, 2);
    EXPECT_FLOAT_EQ(wide.toneFaders[5].getX(), 1101.5f);
    EXPECT_FLOAT_EQ(narrow.faderGeometry.labelTracking, 1.8f);
    EXPECT_FLOAT_EQ(wide.faderGeometry.trackLength, 90.0f);
    EXPECT_EQ(wide.screws[3], juce::Point<float>(1226, 706));
    EXPECT_EQ(wide.ampPlateGeometry.subArea, juce::Rectangle<float>(12, 184, 410, 14));
    EXPECT_TRUE(narrow.ampPlateGeometry.subArea.isEmpty());
    EXPECT_EQ(narrow.cabPlateGeometry.titleArea, juce::Rectangle<float>(72, 21.5f, 82, 16));
    EXPECT_FLOAT_EQ(narrow.cabPlateGeometry.corner, 10.0f);
    EXPECT_EQ(wide.updateChipAnchor, juce::Point<float>(980, 68));

    // The narrow layout has no links and no PRESETS pill.
    EXPECT_TRUE(narrow.moreLink.isEmpty());
    EXPECT_TRUE(narrow.manualLink.isEmpty());
    EXPECT_TRUE(narrow.presetsPill.isEmpty());
    EXPECT_FALSE(wide.presetsPill.isEmpty());
}

TEST(FaceLayouts, FittingAWindow)
{
    struct Case
    {
        float w, h;
        bool wide;
        float scale, ox, oy;
    };
    const Case cases[]{
        {1000, 1000, true, 0.78125f, 0, 203.125f},
        {1280, 760, true, 1, 0, 0},
        {1600, 760, true, 1, 160, 0},
        {1000, 1001, false, 1001.0f / 844.0f < 1000.0f / 390.0f ? 1001.0f / 844.0f : 1000.0f / 390.0f, 0, 0},
        {0, 0, true, 1, -640, -380},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.w) + " x " + juce::String(c.h));
        const auto f = layouts::fit(c.w, c.h);
        EXPECT_EQ(f.wide, c.wide);
        EXPECT_FLOAT_EQ(f.scale, c.scale);
        if (c.wide)
        {
            EXPECT_FLOAT_EQ(f.offset.x, c.ox);
            EXPECT_FLOAT_EQ(f.offset.y, c.oy);
        }
    }
}

TEST(FaceLayouts, RoundedBoundsAndTheUpdateChip)
{
    const auto wide = layouts::backline(true), narrow = layouts::backline(false);
    // Body fields move by the body origin; halves go to even.
    EXPECT_EQ(layouts::bodyBounds(wide, wide.doorButton), juce::Rectangle<int>(1024, 135, 177, 28));
    EXPECT_EQ(layouts::bodyBounds(wide, {0.5f, 1.5f, 2.5f, 3.5f}), juce::Rectangle<int>(14, 16, 2, 4));
    EXPECT_EQ(layouts::canvasBounds(wide.presetsPill), juce::Rectangle<int>(1129, 54, 97, 28));
    EXPECT_EQ(layouts::bodyBounds(narrow, narrow.ampPlateA), juce::Rectangle<int>(25, 170, 162, 127));

    EXPECT_EQ(layouts::updateChipBounds(wide, layouts::fit(1280, 760)), juce::Rectangle<int>(830, 57, 150, 22));
    const auto f = layouts::fit(1000, 1000);
    EXPECT_EQ(layouts::updateChipBounds(wide, f),
              juce::Rectangle<int>((int)std::nearbyint(0.78125f * 830), (int)std::nearbyint(203.125f + 0.78125f * 57),
                                   (int)std::nearbyint(150 * 0.78125f), (int)std::nearbyint(22 * 0.78125f)));
}

TEST(Tone3000Art, BothPicturesParseWithTheirViewBoxes)
{
    for (auto which : {t3k::Art::mark, t3k::Art::wordmark})
    {
        EXPECT_FALSE(t3k::svgText(which).contains("<text"));
        const auto d = t3k::drawable(which);
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(d->getDrawableBounds().isEmpty());
    }
    EXPECT_TRUE(t3k::svgText(t3k::Art::mark).contains("viewBox=\"0 0 94 32\""));
    EXPECT_TRUE(t3k::svgText(t3k::Art::wordmark).contains("viewBox=\"0 0 210 32\""));
}

} // namespace
