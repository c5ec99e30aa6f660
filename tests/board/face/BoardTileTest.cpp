// The pedal tile: layout, the pin, clicks and drags, the lamp's poll, and pictures of every tile.
#include "board/BoardTile.h"
#include "board/RusticArt.h"
#include "board/TilePalette.h"
#include "tests/board/face/FaceSupport.h"

#include <memory>

namespace
{
using namespace board::test;
using board::BoardProcessor;
using board::BoardTile;

/** A board with one tile on a parent, at the board's tile size, with counters on its callbacks. */
struct Rig
{
    explicit Rig(int pedal, BoardTile::AssetLookup assets = {}) : tile(processor, pedal, std::move(assets))
    {
        parent.setBounds(0, 0, 800, 600);
        parent.addAndMakeVisible(tile);
        tile.setBounds(100, 50, 152, 270);
        tile.onOpen = [this](BoardTile&) { ++opens; };
        tile.onPinChanged = [this](BoardTile&) { ++pinChanges; };
        tile.onDrag = [this](BoardTile&, juce::Point<int> p) { drags.push_back(p); };
        tile.onDrop = [this](BoardTile&, juce::Point<int> p) { drops.push_back(p); };
    }

    /** Presses at `from` (tile coordinates), moves to each point of `path`, releases at the last point. */
    void gesture(juce::Point<float> from, const std::vector<juce::Point<float>>& path, bool reportDragged = false)
    {
        tile.mouseDown(mouse(tile, from, from));
        auto at = from;
        for (const auto& p : path)
        {
            at = p;
            tile.mouseDrag(mouse(tile, at, from, reportDragged));
        }
        tile.mouseUp(mouse(tile, at, from, reportDragged));
    }

    juce::String pins() const { return processor.parameters.state.getProperty("pinned").toString(); }

    BoardProcessor processor;
    juce::Component parent;
    BoardTile tile;
    int opens = 0, pinChanges = 0;
    std::vector<juce::Point<int>> drags, drops;
};

/** The middle of the pin's hit area at the board's tile size, in tile coordinates. */
juce::Point<float> pinPoint(const BoardTile& tile)
{
    return {63.0f * tile.scale + tile.offset.x, 555.0f * tile.scale + tile.offset.y};
}

const juce::Point<float> kFace{76.0f, 20.0f}; // on the face, away from every control

TEST(BoardTile, LayoutAtTheBoardsSizeAndAtTheDesignSize)
{
    Rig rig(0);
    EXPECT_FLOAT_EQ(rig.tile.scale, 0.421875f);
    EXPECT_FLOAT_EQ(rig.tile.offset.x, 0.0625f);
    EXPECT_FLOAT_EQ(rig.tile.offset.y, 0.0f);
    for (int k = 0; k < 3; ++k)
    {
        const auto bounds = rig.tile.knobs[static_cast<std::size_t>(k)].getBounds();
        EXPECT_EQ(bounds.getWidth(), 37) << k;
        EXPECT_EQ(bounds.getHeight(), 37) << k;
        EXPECT_EQ(bounds.getY(), 70) << k;
    }
    EXPECT_EQ(rig.tile.foot.getBounds(), juce::Rectangle<int>(62, 198, 29, 29));

    rig.tile.setSize(360, 640);
    EXPECT_FLOAT_EQ(rig.tile.scale, 1.0f);
    EXPECT_EQ(rig.tile.knobs[2].getBounds(), juce::Rectangle<int>(230, 166, 88, 88));
    EXPECT_EQ(rig.tile.foot.getBounds(), juce::Rectangle<int>(146, 470, 68, 68));

    // The knobs: 288 degrees from 216, their pedal's defaults on double-click, bound to their parameters.
    const auto& knob = rig.tile.knobs[0];
    EXPECT_FLOAT_EQ(knob.getRotaryParameters().startAngleRadians, 1.2f * juce::MathConstants<float>::pi);
    EXPECT_FLOAT_EQ(knob.getRotaryParameters().endAngleRadians, 2.8f * juce::MathConstants<float>::pi);
    EXPECT_TRUE(knob.getRotaryParameters().stopAtEnd);
    EXPECT_DOUBLE_EQ(knob.getDoubleClickReturnValue(), static_cast<double>(board::kPedals[0].defaults[0]));
    rig.tile.knobs[1].setValue(0.25, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(rig.processor.parameters.getRawParameterValue("pherrin_k2")->load(), 0.25f);
}

TEST(BoardTile, ThePinTogglesItsOwnCharacterPaddingShortStrings)
{
    Rig rig(2);
    rig.processor.parameters.state.setProperty("pinned", "0000", nullptr);
    rig.tile.mouseDown(mouse(rig.tile, pinPoint(rig.tile), pinPoint(rig.tile)));
    EXPECT_EQ(rig.pins(), "00100000");
    EXPECT_TRUE(rig.tile.pinned);
    EXPECT_TRUE(rig.processor.isPinned(2));
    rig.tile.mouseUp(mouse(rig.tile, pinPoint(rig.tile), pinPoint(rig.tile)));
    EXPECT_EQ(rig.opens, 0) << "a release on the pin never opens";

    rig.tile.mouseDown(mouse(rig.tile, pinPoint(rig.tile), pinPoint(rig.tile)));
    EXPECT_EQ(rig.pins(), "00000000");
    EXPECT_FALSE(rig.tile.pinned);
    EXPECT_EQ(rig.pinChanges, 2);

    rig.processor.parameters.state.removeProperty("pinned", nullptr);
    rig.tile.mouseDown(mouse(rig.tile, pinPoint(rig.tile), pinPoint(rig.tile)));
    EXPECT_EQ(rig.pins(), "00100000");

    // The pin's edges: its hit area is 46 design units from (40, 532).
    const float s = rig.tile.scale;
    const auto o = rig.tile.offset;
    EXPECT_TRUE(rig.tile.onPin({40.0f * s + o.x, 532.0f * s + o.y}));
    EXPECT_FALSE(rig.tile.onPin({86.0f * s + o.x, 555.0f * s + o.y}));
    EXPECT_FALSE(rig.tile.onPin({39.0f * s + o.x, 555.0f * s + o.y}));
}

TEST(BoardTile, ClicksOpenAndDragsStartAtSixPixels)
{
    struct Case
    {
        const char* name;
        juce::Point<float> move;
        bool drags;
    };
    const std::vector<Case> cases{
        {"5 px across", {5, 0}, false}, {"3, 4: 5 px", {3, 4}, false},  {"4, 4: 5.66 px", {4, 4}, false},
        {"6 px down", {0, 6}, true},    {"4, 5: 6.4 px", {4, 5}, true}, {"-6 px across", {-6, 0}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig rig(1);
        rig.gesture(kFace, {kFace + c.move});
        if (c.drags)
        {
            ASSERT_EQ(rig.drags.size(), 1u);
            EXPECT_EQ(rig.drags[0], (kFace + c.move).toInt() + juce::Point<int>(100, 50));
            ASSERT_EQ(rig.drops.size(), 1u);
            EXPECT_EQ(rig.drops[0], rig.drags[0]);
            EXPECT_EQ(rig.opens, 0);
        }
        else
        {
            EXPECT_TRUE(rig.drags.empty());
            EXPECT_TRUE(rig.drops.empty());
            EXPECT_EQ(rig.opens, 1);
        }
        EXPECT_FALSE(rig.tile.dragging);
        EXPECT_EQ(rig.tile.getAlpha(), 1.0f);
    }

    // Every step of a drag reports; the drop comes once, where the pointer was released; alpha 0.45 meanwhile.
    Rig rig(1);
    rig.tile.mouseDown(mouse(rig.tile, kFace, kFace));
    rig.tile.mouseDrag(mouse(rig.tile, kFace + juce::Point<float>(10, 0), kFace));
    EXPECT_TRUE(rig.tile.dragging);
    EXPECT_NEAR(rig.tile.getAlpha(), 0.45f, 0.01f);
    rig.tile.mouseDrag(mouse(rig.tile, kFace + juce::Point<float>(2, 0), kFace));
    rig.tile.mouseUp(mouse(rig.tile, kFace + juce::Point<float>(300, 0), kFace, true));
    EXPECT_EQ(rig.drags.size(), 2u);
    ASSERT_EQ(rig.drops.size(), 1u);
    EXPECT_EQ(rig.drops[0], juce::Point<int>(476, 70));
    EXPECT_EQ(rig.opens, 0);

    // A small move the framework reports as a drag opens nothing; a release outside the tile neither.
    Rig small(1);
    small.gesture(kFace, {kFace + juce::Point<float>(2, 0)}, true);
    EXPECT_EQ(small.opens, 0);
    Rig outside(1);
    outside.tile.mouseDown(mouse(outside.tile, kFace, kFace));
    outside.tile.mouseUp(mouse(outside.tile, {160.0f, 20.0f}, kFace));
    outside.tile.mouseDown(mouse(outside.tile, kFace, kFace));
    outside.tile.mouseUp(mouse(outside.tile, {76.0f, -1.0f}, kFace));
    EXPECT_EQ(outside.opens, 0);
    EXPECT_TRUE(outside.drops.empty());
}

TEST(BoardTile, PinnedAndFocusTilesNeverDrag)
{
    {
        Rig rig(3);
        rig.tile.mouseDown(mouse(rig.tile, pinPoint(rig.tile), pinPoint(rig.tile))); // pins it
        rig.tile.mouseDrag(mouse(rig.tile, pinPoint(rig.tile) + juce::Point<float>(0, -40), pinPoint(rig.tile), true));
        rig.tile.mouseUp(mouse(rig.tile, pinPoint(rig.tile) + juce::Point<float>(0, -40), pinPoint(rig.tile), true));
        EXPECT_TRUE(rig.drags.empty());
        EXPECT_TRUE(rig.drops.empty());
        rig.gesture(kFace, {kFace + juce::Point<float>(20, 20)}, true); // never drags
        EXPECT_TRUE(rig.drags.empty());
        rig.gesture(kFace, {}); // but opens on a click
        EXPECT_EQ(rig.opens, 1);

        // Pressing the pin of a pinned tile unpins it, and the drag that follows moves the tile.
        rig.gesture(pinPoint(rig.tile), {pinPoint(rig.tile) + juce::Point<float>(0, -40)}, true);
        EXPECT_FALSE(rig.tile.pinned);
        EXPECT_EQ(rig.drops.size(), 1u);
    }
    {
        Rig rig(4);
        rig.tile.inFocus = true;
        rig.gesture(kFace, {kFace + juce::Point<float>(30, 0)});
        rig.gesture(kFace, {});
        EXPECT_TRUE(rig.drags.empty());
        EXPECT_EQ(rig.opens, 0);
        rig.tile.mouseDown(mouse(rig.tile, pinPoint(rig.tile), pinPoint(rig.tile)));
        EXPECT_EQ(rig.pinChanges, 1);
        EXPECT_TRUE(rig.processor.isPinned(4));
    }
}

TEST(BoardTile, AutomationReachesTheLampWithinOnePoll)
{
    Rig rig(6);
    EXPECT_FALSE(rig.tile.engaged);
    auto* on = rig.processor.parameters.getParameter("nemble_on");
    on->setValueNotifyingHost(1.0f);
    EXPECT_FALSE(rig.tile.engaged) << "only the poll moves the lamp";
    const auto start = juce::Time::getMillisecondCounterHiRes();
    while (!rig.tile.engaged && juce::Time::getMillisecondCounterHiRes() - start < 1000.0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    EXPECT_TRUE(rig.tile.engaged);
    EXPECT_TRUE(rig.tile.foot.getToggleState());
    on->setValueNotifyingHost(0.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(150);
    EXPECT_FALSE(rig.tile.engaged);

    // A click on the foot switch toggles the parameter.
    rig.tile.foot.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(150);
    EXPECT_EQ(rig.processor.parameters.getRawParameterValue("nemble_on")->load(), 1.0f);
    EXPECT_TRUE(rig.tile.engaged);
}

/** Pictures of every tile, off and unpinned, on and pinned, at the board's size and the design size. */
TEST(BoardTile, PicturesOfEveryTile)
{
    for (int p = 0; p < board::kPedalCount; ++p)
    {
        Rig rig(p);
        EXPECT_TRUE(rig.tile.rustic()) << p;
        EXPECT_TRUE(rig.tile.knobLook.overArt && rig.tile.foot.overArt);
        EXPECT_EQ(rig.tile.knobLook.darkTicks, board::kPedals[static_cast<std::size_t>(p)].lightPhoto);
        const juce::String id = board::kPedals[static_cast<std::size_t>(p)].id;
        for (const bool on : {false, true})
        {
            rig.processor.parameters.getParameter(id + "_on")->setValueNotifyingHost(on ? 1.0f : 0.0f);
            rig.processor.parameters.state.setProperty("pinned", on ? "11111111" : "00000000", nullptr);
            rig.tile.pinned = on;
            juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
            ASSERT_EQ(rig.tile.engaged, on);
            for (const auto& size : {juce::Point<int>(152, 270), juce::Point<int>(360, 640)})
            {
                rig.tile.setSize(size.x, size.y);
                const auto image = snapshot(rig.tile);
                ASSERT_EQ(image.getWidth(), size.x);
                // The lamp: lit amber or dark.
                const auto lamp = image.getPixelAt(juce::roundToInt(180.0f * rig.tile.scale + rig.tile.offset.x),
                                                   juce::roundToInt(122.0f * rig.tile.scale));
                EXPECT_EQ(lamp.getRed() > 200, on) << id << " " << size.x;
                writePicture(image, "tile-" + id + (on ? "-on-pinned-" : "-off-") + juce::String(size.x));
            }
        }
    }
}

TEST(BoardTile, WithoutItsPhotographTheFaceIsPlainAndTheControlsDrawWhole)
{
    loadArt();
    Rig rig(5,
            [](const juce::String& name, int& size) -> const char*
            {
                if (name == "krosset.png")
                {
                    size = 0;
                    return nullptr;
                }
                return board::assetData(name, size);
            });
    EXPECT_TRUE(pimmet_ui::gRustic.loaded());
    EXPECT_FALSE(rig.tile.rustic());
    EXPECT_FALSE(rig.tile.knobLook.overArt);
    EXPECT_FALSE(rig.tile.foot.overArt);
    rig.tile.setSize(360, 640);
    const auto image = snapshot(rig.tile);
    // The drawn nameplate's paper, the face's own colour, a brass screw.
    EXPECT_GT(image.getPixelAt(180, 400).getBrightness(), 0.8f);
    EXPECT_EQ(image.getPixelAt(46, 62).getARGB(), pimmet_ui::col::brass2.getARGB());
    writePicture(image, "tile-krosset-plain-360");
    rig.tile.setSize(152, 270);
    writePicture(snapshot(rig.tile), "tile-krosset-plain-152");
}

} // namespace
