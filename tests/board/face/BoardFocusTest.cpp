// The focus view: geometry of the large tile and of the amp's face, keys and clicks that close it, the pin handed
// on, what showing and hiding build and release, and pictures of a pedal and of the amp.
#include "board/BoardFocus.h"
#include "board/BoardVantrel.h"
#include "board/TunerSheet.h"
#include "tests/board/face/FaceSupport.h"

#include <memory>

namespace
{
using namespace board::test;
using board::BoardFocus;
using board::BoardProcessor;

struct Focus
{
    explicit Focus(int w = 1280, int h = 800)
    {
        loadArt();
        view.setBounds(0, 0, w, h);
        view.onClose = [this] { ++closes; };
        view.onPinChanged = [this](int pedal) { pins.push_back(pedal); };
    }

    void showAmp() { view.showAmp(std::unique_ptr<juce::Component>(processor.amp->createEditor())); }

    BoardProcessor processor;
    BoardFocus view{processor};
    int closes = 0;
    std::vector<int> pins;
};

TEST(BoardFocus, GeometryOfTheTileAndTheAmpFace)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> tile, face;
    };
    for (const Case& c : {Case{1280, 800, {415, 0, 450, 800}, {24, 69, 1232, 731}},
                          Case{880, 550, {285, 0, 309, 550}, {17, 47, 847, 503}}})
    {
        Focus f(c.w, c.h);
        f.view.showEngine(3);
        ASSERT_NE(f.view.tile, nullptr);
        EXPECT_EQ(f.view.tile->getBounds(), c.tile) << c.w;
        EXPECT_TRUE(f.view.tile->inFocus);
        EXPECT_EQ(f.view.tile->pedal, 3);
        f.showAmp();
        EXPECT_EQ(f.view.tile, nullptr) << "the amp replaces the tile";
        ASSERT_NE(f.view.ampFace, nullptr);
        EXPECT_EQ(f.view.ampFace->getBounds(), c.face) << c.w;
        EXPECT_EQ(f.view.ampFace->getParentComponent(), &f.view);
        if (c.w == 1280)
        {
            EXPECT_NEAR(f.view.labelHeight(), 13.71, 0.005);
            const auto box = f.view.labelBox();
            EXPECT_FLOAT_EQ(box.getX(), 16.0f);
            EXPECT_FLOAT_EQ(box.getY(), 16.0f);
            EXPECT_FLOAT_EQ(box.getWidth(), 128.0f);
            EXPECT_NEAR(box.getHeight(), 45.71, 0.005);
        }
        f.view.showEngine(0);
        EXPECT_EQ(f.view.ampFace, nullptr) << "a pedal replaces the amp";
        EXPECT_NE(f.view.tile, nullptr);
    }
}

TEST(BoardFocus, EscapeAndPlainClicksClose)
{
    Focus f;
    f.view.showEngine(1);
    EXPECT_TRUE(f.view.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_EQ(f.closes, 1);
    EXPECT_FALSE(f.view.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE(f.view.keyPressed(juce::KeyPress('a')));
    EXPECT_EQ(f.closes, 1);

    f.view.mouseUp(mouse(f.view, {100, 400}, {40, 400}, true));
    EXPECT_EQ(f.closes, 1) << "a dragged press does not close";
    f.view.mouseUp(mouse(f.view, {100, 400}, {100, 400}));
    EXPECT_EQ(f.closes, 2);

    BoardFocus bare(f.processor); // no callbacks: Escape is still consumed, a click does nothing
    EXPECT_TRUE(bare.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    bare.mouseUp(mouse(bare, {1, 1}, {1, 1}));
}

TEST(BoardFocus, ThePinOfTheLargeTileReachesTheOwner)
{
    Focus f;
    f.view.showEngine(5);
    auto& tile = *f.view.tile;
    const juce::Point<float> pin(63.0f * tile.scale + tile.offset.x, 555.0f * tile.scale + tile.offset.y);
    ASSERT_TRUE(tile.onPin(pin));
    const bool before = tile.pinned;
    tile.mouseDown(mouse(tile, pin, pin));
    tile.mouseUp(mouse(tile, pin, pin));
    EXPECT_NE(tile.pinned, before);
    EXPECT_EQ(f.pins, std::vector<int>{5});
    EXPECT_EQ(f.closes, 0);
}

TEST(BoardFocus, HidingReleasesAndReopeningBuildsAfresh)
{
    Focus f;
    juce::Component parent;
    parent.setBounds(0, 0, 1280, 800);
    parent.addChildComponent(f.view);
    f.view.setVisible(true);
    f.view.showEngine(2);
    const auto* first = f.view.tile.get();
    f.view.setVisible(false);
    EXPECT_EQ(f.view.tile, nullptr);
    f.view.setVisible(true);
    f.view.showEngine(2);
    ASSERT_NE(f.view.tile, nullptr);
    EXPECT_EQ(f.view.tile->getParentComponent(), &f.view);
    (void)first; // (the old one is gone; a new one was built)
    f.showAmp();
    f.view.setVisible(false);
    EXPECT_EQ(f.view.ampFace, nullptr);
    EXPECT_EQ(f.view.tile, nullptr);
}

TEST(BoardFocus, LosingTheAmpFaceLeavesOtherMenusOpen)
{
    BoardProcessor processor;
    juce::Component window;
    window.setSize(1280, 800);
    window.addToDesktop(0);
    window.setVisible(true);
    board::TunerSheet sheet(processor);
    window.addChildComponent(sheet);
    sheet.setBounds(window.getLocalBounds());
    sheet.open();
    board::AmpTile ampTile(processor); // the board's own amp face lives on, as in the editor
    window.addAndMakeVisible(ampTile);
    ampTile.setBounds(30, 300, 105, 180);
    BoardFocus view(processor);
    view.setBounds(window.getLocalBounds());
    window.addChildComponent(view);
    view.showAmp(std::unique_ptr<juce::Component>(processor.amp->createEditor()));

    auto& modal = *juce::ModalComponentManager::getInstance();
    sheet.showTuningMenu();
    ASSERT_EQ(modal.getNumModalComponents(), 1);
    view.showEngine(4); // deletes the amp's face
    EXPECT_EQ(modal.getNumModalComponents(), 1) << "the board's tuning menu stays open";
    view.setVisible(false);
    EXPECT_EQ(modal.getNumModalComponents(), 1);
    juce::PopupMenu::dismissAllActiveMenus();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    sheet.close();
    window.removeFromDesktop();
}

TEST(BoardFocus, Pictures)
{
    {
        Focus f;
        f.view.showEngine(1);
        writePicture(snapshot(f.view), "focus-pedal");
    }
    {
        Focus f;
        f.showAmp();
        const auto image = snapshot(f.view);
        // The face paints over the dark view: its middle is not the view's near-black.
        const auto middle = image.getPixelAt(640, 69 + 365);
        EXPECT_GT(middle.getBrightness(), 0.05f);
        writePicture(image, "focus-amp");
    }
}

} // namespace
