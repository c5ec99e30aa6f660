// Quorrel's face in a window on a laptop screen smaller than it: shown smaller as a whole, the window inside the
// screen; on a screen it fits, at full size (picture into tests/output/quorrel).
#include "board/BoardEditor.h"
#include "framework/platform/WindowFit.h"
#include "tests/board/face/FaceSupport.h"

#include <memory>

namespace
{
using namespace board::test;

/** Holds a face as the stand-alone wrapper's window content does: its size follows the face as shown. */
class FaceHolder final : public juce::Component, private juce::ComponentListener
{
public:
    explicit FaceHolder(juce::Component& shown) : face(shown)
    {
        addAndMakeVisible(face);
        face.addComponentListener(this);
        follow();
    }
    ~FaceHolder() override { face.removeComponentListener(this); }

private:
    void componentMovedOrResized(juce::Component&, bool, bool) override { follow(); }
    void follow()
    {
        const auto shown = getLocalArea(&face, face.getLocalBounds());
        setSize(shown.getWidth(), shown.getHeight());
    }

    juce::Component& face;
};

using WindowFitTest = BoardFaceTest;

TEST_F(WindowFitTest, QuorrelIsShownSmallerAsAWholeOnASmallScreenAndFullSizeWhereItFits)
{
    board::BoardProcessor processor;
    auto face = std::make_unique<board::BoardEditor>(processor);
    const auto own = face->getLocalBounds();
    juce::DocumentWindow window("Quorrel", juce::Colours::black, juce::DocumentWindow::closeButton, false);
    FaceHolder holder(*face);
    window.setContentNonOwned(&holder, true);
    ASSERT_GT(window.getHeight(), 768);

    // Placed as JUCE centres it on the small screen: its top above the edge.
    const juce::Rectangle<int> laptop(0, 0, 1366, 768);
    window.setTopLeftPosition(laptop.getCentreX() - window.getWidth() / 2, laptop.getCentreY() - window.getHeight() / 2);
    tolvane::fitWindowInto(window, *face, laptop);
    EXPECT_TRUE(laptop.contains(window.getBounds())) << window.getBounds().toString();
    EXPECT_GT(window.getHeight(), 768 - 8) << "no more smaller than it must be";
    EXPECT_EQ(face->getLocalBounds(), own) << "its own layout is unchanged";
    const auto& shown = face->getTransform();
    EXPECT_LT(shown.mat00, 1.0f);
    EXPECT_EQ(shown.mat00, shown.mat11) << "scaled as a whole";
    writePicture(snapshot(window), "window-fit-1366x768");

    // Where it has room again, it is back at full size.
    tolvane::fitWindowInto(window, *face, {0, 0, 1920, 1080});
    EXPECT_TRUE(face->getTransform().isIdentity());
    EXPECT_EQ(window.getLocalArea(face.get(), face->getLocalBounds()).getHeight(), own.getHeight());

    // On a screen it fits, it is shown at full size.
    auto second = std::make_unique<board::BoardEditor>(processor);
    juce::DocumentWindow roomy("Quorrel", juce::Colours::black, juce::DocumentWindow::closeButton, false);
    FaceHolder held(*second);
    roomy.setContentNonOwned(&held, true);
    const juce::Point<int> size{roomy.getWidth(), roomy.getHeight()};
    const juce::Rectangle<int> desktop(0, 0, 1920, 1080);
    roomy.setTopLeftPosition(-50, 400);
    tolvane::fitWindowInto(roomy, *second, desktop);
    EXPECT_TRUE(second->getTransform().isIdentity());
    EXPECT_EQ(roomy.getBounds(), juce::Rectangle<int>(0, 1080 - size.y, size.x, size.y)) << "moved the least";
}

} // namespace
