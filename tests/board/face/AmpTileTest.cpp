// The amp tile: card geometry and hits, the change watch counted in renders, the darkening while the amp is off,
// the scale chosen among displays, and pictures of the card on and off.
#include "amp/ui/Face.h"
#include "board/BoardVantrel.h"
#include "tests/board/face/FaceSupport.h"

#include <cmath>

namespace
{
using namespace board::test;
using board::AmpTile;
using board::BoardProcessor;

/** A tile at the default window's size with its timer stopped: ticks are driven by hand. */
struct Tile
{
    Tile()
    {
        tile.stopTimer();
        tile.setSize(105, 180);
        for (int i = 0; i < 3; ++i) // the first tick always counts as a change
            tile.timerCallback();
    }

    void set(const char* id, float raw)
    {
        auto* p = processor.amp->parameterTree().getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(raw));
    }

    BoardProcessor processor;
    AmpTile tile{processor};
};

TEST(AmpTile, CardGeometryAndHits)
{
    Tile t;
    const auto r = t.tile.cardBounds();
    EXPECT_NEAR(r.getWidth(), 82.03, 0.005);
    EXPECT_NEAR(r.getX(), 11.48, 0.005);
    EXPECT_NEAR(r.getY(), 11.48, 0.005);
    EXPECT_NEAR(r.getHeight(), 156.32, 0.005);
    ASSERT_TRUE(t.tile.card.isValid());
    EXPECT_EQ(t.tile.card.getWidth(), 82); // a display of scale 1 under the test display
    EXPECT_NEAR(t.tile.card.getHeight(), 156, 1);

    EXPECT_TRUE(t.tile.hitTest(12, 12));
    EXPECT_TRUE(t.tile.hitTest(93, 167));
    EXPECT_FALSE(t.tile.hitTest(11, 50)) << "left margin";
    EXPECT_FALSE(t.tile.hitTest(50, 11)) << "top margin";
    EXPECT_FALSE(t.tile.hitTest(94, 50)) << "right margin";
    EXPECT_FALSE(t.tile.hitTest(50, 168)) << "below the card";

    int clicks = 0;
    t.tile.onClick = [&] { ++clicks; };
    t.tile.mouseUp(mouse(t.tile, {50, 50}, {20, 50}, true));
    EXPECT_EQ(clicks, 0) << "a click that ends a drag";
    t.tile.mouseUp(mouse(t.tile, {50, 50}, {50, 50}));
    EXPECT_EQ(clicks, 1);
    t.tile.mouseUp(mouse(t.tile, {100, 50}, {100, 50}));
    EXPECT_EQ(clicks, 1) << "released in the margin";
}

TEST(AmpTile, TurningMixRendersOnceAfterItStops)
{
    Tile t;
    const int before = t.tile.renders;
    for (int i = 0; i < 10; ++i) // one second of turning
    {
        t.set("mix", 0.1f + 0.05f * static_cast<float>(i));
        t.tile.timerCallback();
    }
    EXPECT_EQ(t.tile.renders, before);
    t.tile.timerCallback();
    EXPECT_EQ(t.tile.renders, before) << "one quiet tick";
    t.tile.timerCallback();
    EXPECT_EQ(t.tile.renders, before + 1) << "two quiet ticks";
    for (int i = 0; i < 5; ++i)
        t.tile.timerCallback();
    EXPECT_EQ(t.tile.renders, before + 1);

    t.set("bass", 0.9f); // not watched, and the revision stays
    for (int i = 0; i < 5; ++i)
        t.tile.timerCallback();
    EXPECT_EQ(t.tile.renders, before + 1);
}

TEST(AmpTile, SwitchingTheAmpOffDarkensWithTheNextRender)
{
    Tile t;
    t.set("engaged", 1.0f);
    for (int i = 0; i < 3; ++i)
        t.tile.timerCallback();
    ASSERT_TRUE(t.tile.engagedShown);
    const auto brightness = [&]
    {
        const auto image = snapshot(t.tile);
        float sum = 0.0f;
        for (int y = 20; y < 160; y += 2)
            for (int x = 20; x < 85; x += 2)
                sum += image.getPixelAt(x, y).getBrightness();
        return sum;
    };
    const float on = brightness();
    const int renders = t.tile.renders;

    t.set("engaged", 0.0f);
    t.tile.timerCallback();
    EXPECT_FALSE(t.tile.engagedShown);
    t.tile.timerCallback();
    t.tile.timerCallback();
    EXPECT_EQ(t.tile.renders, renders + 1) << "the switch counts as a change";
    EXPECT_LT(brightness(), 0.8f * on);
}

TEST(AmpTile, KeepsItsCardWhenThereIsNothingToRender)
{
    Tile t;
    ASSERT_TRUE(t.tile.card.isValid());
    const auto card = t.tile.card;
    const int renders = t.tile.renders;
    t.tile.setSize(5, 180); // card narrower than 4 pixels
    EXPECT_EQ(t.tile.renders, renders);
    EXPECT_TRUE(t.tile.card == card);
    t.tile.setSize(0, 0);
    EXPECT_TRUE(t.tile.card == card);
    t.tile.face.reset(); // no face: the flat card is never replaced
    t.tile.setSize(105, 180);
    EXPECT_EQ(t.tile.renders, renders);
    EXPECT_TRUE(t.tile.card == card);
}

TEST(AmpTile, TheScaleOfTheDisplayHoldingMostOfTheTile)
{
    using S = AmpTile::Screen;
    const juce::Rectangle<int> left(0, 0, 1000, 800), right(1000, 0, 1000, 800);
    struct Case
    {
        juce::Rectangle<int> tile;
        std::vector<S> screens;
        float scale;
    };
    for (const auto& c : {
             Case{{900, 10, 105, 180}, {{left, 1.0}, {right, 2.0}}, 1.0f}, // 100 of 105 on the left
             Case{{950, 10, 105, 180}, {{left, 1.0}, {right, 2.0}}, 2.0f}, // most on the right
             Case{{948, 10, 104, 180}, {{left, 1.0}, {right, 2.0}}, 2.0f}, // equal parts: the later
             Case{{948, 10, 104, 180}, {{right, 2.0}, {left, 1.0}}, 1.0f}, // equal parts: the later
             Case{{5000, 0, 105, 180}, {{left, 2.0}, {right, 1.5}}, 1.5f}, // nowhere: the last
             Case{{10, 10, 105, 180}, {{left, 0.5}}, 1.0f},                // at least 1
             Case{{10, 10, 105, 180}, {}, 2.0f},                           // no displays
         })
        EXPECT_FLOAT_EQ(AmpTile::renderScale(c.tile, c.screens), c.scale) << c.tile.toString();
}

TEST(AmpTile, Pictures)
{
    for (const bool on : {true, false})
    {
        Tile t;
        t.set("engaged", on ? 1.0f : 0.0f);
        for (int i = 0; i < 3; ++i)
            t.tile.timerCallback();
        // A larger tile so the picture is worth looking at.
        t.tile.setSize(420, 720);
        const auto c = t.tile.card.getPixelAt(t.tile.card.getWidth() / 2, t.tile.card.getHeight() / 2);
        EXPECT_EQ(c.getAlpha(), 255) << "the card is an opaque picture of the face";
        // On a cork-brown ground, as on the board.
        juce::Image image(juce::Image::ARGB, 420, 720, true);
        {
            juce::Graphics g(image);
            g.fillAll(juce::Colour(0xff8a6a45));
            t.tile.paintEntireComponent(g, true);
        }
        writePicture(image, on ? "amp-tile-on" : "amp-tile-off");
    }
}

TEST(AmpTile, TheCardPicturesTheWholeAmpAtEveryBoardScale)
{
    Tile t;
    auto* face = dynamic_cast<vantrel_ui::Face*>(t.tile.face.get());
    ASSERT_NE(face, nullptr);
    const auto body = face->enclosureArea();
    const auto area = t.tile.enclosure();
    EXPECT_TRUE(area.contains(body)) << area.toString() << " holds " << body.toString();
    EXPECT_NEAR(area.getWidth() / area.getHeight(), 360.0f / 686.0f, 0.002f) << "the card's proportions";
    EXPECT_TRUE(face->getLocalBounds().toFloat().contains(area));

    // The board at its smallest, default and largest windows: the tile's canvas rectangle at each scale, side by
    // side on a cork-brown ground.
    const float scales[] = {550.0f / 700.0f, 8.0f / 7.0f, 1260.0f / 700.0f};
    juce::Image sheet(juce::Image::ARGB, 560, 320, true);
    juce::Graphics g(sheet);
    g.fillAll(juce::Colour(0xff8a6a45));
    int x = 10;
    for (const float s : scales)
    {
        t.tile.setSize(juce::roundToInt(92.16f * s), juce::roundToInt(157.36f * s));
        ASSERT_TRUE(t.tile.card.isValid()) << s;
        const auto& card = t.tile.card;
        EXPECT_NEAR((float)card.getWidth() / (float)card.getHeight(), 360.0f / 686.0f, 0.02f) << s;
        // Left and right of the enclosure the face's own dark surround shows; the enclosure's wood is in between.
        const int mid = card.getHeight() / 2;
        EXPECT_LT(card.getPixelAt(0, mid).getBrightness(), 0.1f) << s;
        EXPECT_LT(card.getPixelAt(card.getWidth() - 1, mid).getBrightness(), 0.1f) << s;
        {
            const juce::Graphics::ScopedSaveState saved(g);
            g.setOrigin(x, 10);
            t.tile.paintEntireComponent(g, true);
        }
        x += t.tile.getWidth() + 20;
    }
    writePicture(sheet, "amp-tile-board-scales");

    // A large card to look at the whole amp closely.
    t.tile.setSize(420, 720);
    juce::Image large(juce::Image::ARGB, 420, 720, true);
    {
        juce::Graphics lg(large);
        lg.fillAll(juce::Colour(0xff8a6a45));
        t.tile.paintEntireComponent(lg, true);
    }
    writePicture(large, "amp-tile-whole-amp");
}

} // namespace
